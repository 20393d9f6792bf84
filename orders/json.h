// Reading JSON text from outside: every reader of an order, a batch line, an
// offer request or a service body goes through here, so that each refuses the
// same things with the same words. Text nested deeper than JsonDepthLimit is
// refused before it is parsed (nothing recursive ever walks it), and a key
// given twice in one object is refused instead of silently keeping the last.
// Reading takes time and memory linear in the text: the value is built in
// the one pass that finds repeated keys and counts the values of each list.
#pragma once

#include <cstddef>
#include <limits>
#include <string_view>

#include <nlohmann/json.hpp>

#include "problem/problem.h"

namespace markcalc::orders {

// The deepest nesting of arrays and objects a JSON text may hold (an order
// with its price breaks needs two, an offer request four).
inline constexpr std::size_t JsonDepthLimit = 16;

// No limit on the values of an array or an object.
inline constexpr std::size_t AnyNumberOfValues = std::numeric_limits<std::size_t>::max();

// BadInput when `text` nests arrays and objects deeper than JsonDepthLimit.
// A scan of the brackets outside strings, in constant stack space; the text
// need not be JSON.
Result<void> CheckJsonDepth(std::string_view text);

// Which objects a repeated key is looked for in.
enum class RepeatedKeys {
  TopObject,  // the keys of the outermost object only (an order's fields)
  Anywhere,   // every object at every depth (a request holding orders)
};

// The object `text` holds, or the BadInput problem refusing it, checked in
// this order: too deep (CheckJsonDepth); "not JSON: " and the parser's
// reason; "<path>: more than N values" for the first array or object (the
// outermost one too, without a path) with more than `mostValues` values or
// keys, told as soon as its next one is seen (the text is read no further);
// `notAnObject` and the type found ("got array") when the value is no
// object; "<path>: given more than once" for the first repeated key. A path
// names the key from the outermost object inward: "width" at the top,
// "customer.name", "items[2].width".
Result<nlohmann::json> ReadJsonObject(std::string_view text, std::string_view notAnObject, RepeatedKeys where,
                                      std::size_t mostValues = AnyNumberOfValues);

}  // namespace markcalc::orders
