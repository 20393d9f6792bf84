// Price breaks of an order: which quantities it is also priced at (the
// command line's --quantities and --breaks, the batch and service keys
// "quantities" and "breaks"), and how the table is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "calc/price_breaks.h"
#include "orders/order.h"

namespace markcalc::orders {

// More rows than this make no price list; the limit also bounds the work one
// order may ask for.
inline constexpr std::size_t MaxBreakQuantities = 100;

// Which quantities the order is priced at besides its own.
struct BreaksRequest {
  enum class Kind { None, DefaultLadder, Quantities };
  Kind kind = Kind::None;
  std::vector<std::int32_t> quantities;  // for Kind::Quantities
};

// The name of the field that price breaks vary ("quantity", "length"); none
// for a product without a quantity (stencils).
std::optional<std::string_view> BreaksFieldName(const Order& order);

// What that field counts: pieces or metres; none for stencils.
std::optional<QuantityUnit> BreaksUnit(const Order& order);

// One quantity as the order's quantity field would take it, or BadInput.
Result<std::int32_t> ReadBreakQuantity(const Order& order, std::string_view text);

// The quantities of a comma-separated list ("100,500,1000"), or BadInput.
Result<std::vector<std::int32_t>> ReadBreakQuantityList(const Order& order, std::string_view list);

// Reads the batch key "quantities" (a list of whole numbers or digit texts)
// or "breaks" (true, false, 1 or 0) of a JSON order into `request`; BadInput
// (without the key's name in its message) when it cannot be read.
Result<void> ReadBreaksJson(const Order& order, std::string_view key, const nlohmann::json& value,
                            BreaksRequest& request);

// Whether `key` is one of the batch keys of price breaks.
bool IsBreaksKey(std::string_view key);

// BadInput, naming both keys, for a batch order that asks for both kinds of
// price breaks ("breaks": true and "quantities").
Result<void> CheckBreaksKeys(const nlohmann::json& order);

// The table of the order priced by `prices`, or none when none was asked for.
std::optional<PriceBreaks> PriceBreaksOf(const Order& order, const BreaksRequest& request,
                                         const PriceList& prices = BuiltInPriceList());

// The table with its max-discount line for the terminal, lines ending in LF.
std::string PriceBreaksText(const Order& order, const PriceBreaks& breaks, std::string_view decimalSeparator);

// Adds "breaks": [{"quantity", "price1", "discount", "price2", "price3",
// "weight"}, ...], "max_discount_from" (a text, or null) and
// "max_discount_line" (the line the terminal table ends with, or null) to the
// object of `order`'s quote.
void AddPriceBreaksJson(nlohmann::ordered_json& object, const Order& order, const PriceBreaks& breaks,
                        std::string_view decimalSeparator);

}  // namespace markcalc::orders
