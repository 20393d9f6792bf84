// The one rule for the decimal symbol of amounts, whichever front end is
// given it (an option of markcalc-cli or markcalc-server, a setting), and the
// symbol the environment's locale names when none is given.
#pragma once

#include <string>
#include <string_view>

#include "problem/problem.h"

namespace markcalc::orders {

// Whether `text` may be the decimal symbol of amounts: one printable
// character of valid UTF-8, neither a digit nor a space.
bool IsDecimalSymbol(std::string_view text);

// `text` as the decimal symbol, or the BadInput problem refusing it (its
// message names neither the option nor the program).
Result<std::string> ReadDecimalSymbol(std::string_view text);

// The decimal symbol of the locale the environment names (LC_ALL, LC_NUMERIC,
// LANG); "." when that locale is not available. Leaves the program's own
// locale as it found it.
std::string EnvironmentDecimalSeparator();

}  // namespace markcalc::orders
