/*
 * Answers price-break questions about an order, whose product type is chosen through std::visit
 * over the Order variant. Most entry points first look up the product's quantity field with
 * QuantityField; a missing field or a product whose Breakable trait is not offered leads to
 * BadInput or to nothing. Quantities are read from a comma-separated list or from JSON keys into a
 * BreaksRequest. PriceBreaksOf turns that request into a table through the trait. PriceBreaksText
 * and AddPriceBreaksJson then write the table for the terminal or into a JSON answer.
 */
#include "orders/breaks.h"

#include <span>
#include <type_traits>
#include <variant>

#include "orders/report.h"

namespace markcalc::orders {

namespace {

// The two batch keys; IsBreaksKey, CheckBreaksKeys and ReadBreaksJson all compare against these,
// and the error messages spell the keys from them.
constexpr std::string_view QuantitiesKey = "quantities";
constexpr std::string_view BreaksKey = "breaks";

// The field of the product's command-line spec that holds its quantity.
template <typename Input>
const Field<Input>* QuantityField(const Input& input) {
  // For a product type whose trait is not offered the loop is compiled out, so the result is null.
  // Otherwise only a number field whose name equals the product's quantity name counts.
  if constexpr (Breakable<Input>::Offered) {
    for (const Field<Input>& field : SpecOf(input).fields) {
      const auto* number = std::get_if<NumberField<Input>>(&field.kind);
      if (number != nullptr && field.name == ProductOf(input).quantity) {
        return &field;
      }
    }
  }
  return nullptr;
}

}  // namespace

// The view returned points into the found field's name; no copy is made.
std::optional<std::string_view> BreaksFieldName(const Order& order) {
  return std::visit(
      [](const auto& input) -> std::optional<std::string_view> {
        const auto* field = QuantityField(input);
        return field != nullptr ? std::optional<std::string_view>(field->name) : std::nullopt;
      },
      order);
}

std::optional<QuantityUnit> BreaksUnit(const Order& order) {
  return std::visit(
      [](const auto& input) -> std::optional<QuantityUnit> {
        using Input = std::decay_t<decltype(input)>;
        // This is decided by the trait alone, without QuantityField, unlike BreaksFieldName, which
        // also needs the field to be found.
        if constexpr (Breakable<Input>::Offered) {
          return ProductOf(input).unit;
        }
        return std::nullopt;
      },
      order);
}

Result<std::int32_t> ReadBreakQuantity(const Order& order, std::string_view text) {
  return std::visit(
      [&](const auto& input) -> Result<std::int32_t> {
        const auto* field = QuantityField(input);
        if (field == nullptr) {
          return BadInput("this product has no quantity to price at other values");
        }
        // The text goes through the same entry reader and limit as the field's own value, then
        // ReadInteger, so a break quantity is bounded like the order's quantity.
        Result<std::string> entry = ReadEntry(text, EntryLimit(*field));
        if (!entry) {
          return std::move(entry).error();
        }
        return ReadInteger(*entry);
      },
      order);
}

Result<std::vector<std::int32_t>> ReadBreakQuantityList(const Order& order, std::string_view list) {
  std::vector<std::int32_t> quantities;
  // For "100,500": comma is 3 and "100" is read, start becomes 4, no comma is left and "500" is
  // read, then the list is returned.
  for (std::size_t start = 0;;) {
    const std::size_t comma = list.find(',', start);
    // This is checked before each entry, so the list fails on entry MaxBreakQuantities + 1 without
    // reading it.
    if (quantities.size() == MaxBreakQuantities) {
      return BadInput("more than " + std::to_string(MaxBreakQuantities) + " quantities");
    }
    // When no comma is left, comma - start is huge and substr keeps the rest. An empty piece, as
    // after a trailing comma, still goes to ReadBreakQuantity.
    Result<std::int32_t> quantity = ReadBreakQuantity(order, list.substr(start, comma - start));
    if (!quantity) {
      return std::move(quantity).error();
    }
    quantities.push_back(*quantity);
    if (comma == std::string_view::npos) {
      return quantities;
    }
    start = comma + 1;
  }
}

bool IsBreaksKey(std::string_view key) { return key == QuantitiesKey || key == BreaksKey; }

Result<void> CheckBreaksKeys(const nlohmann::json& order) {
  const auto breaks = order.find(BreaksKey);
  // Only true or 1 counts as asking, so "breaks": false or 0 beside "quantities" is no conflict.
  const bool wanted = breaks != order.end() && (*breaks == true || *breaks == 1);
  if (wanted && order.contains(QuantitiesKey)) {
    return BadInput(std::string(BreaksKey) + ", " + std::string(QuantitiesKey) + ": give either \"" +
                    std::string(BreaksKey) + "\" or \"" + std::string(QuantitiesKey) + "\", not both");
  }
  return {};
}

Result<void> ReadBreaksJson(const Order& order, std::string_view key, const nlohmann::json& value,
                            BreaksRequest& request) {
  // This is refused before the value is looked at, so either key fails on a product without a
  // quantity field whatever it holds.
  if (!BreaksFieldName(order)) {
    return BadInput("this product has no quantity to price at other values");
  }
  if (key == BreaksKey) {
    bool wanted = false;
    if (value.is_boolean()) {
      wanted = value.get<bool>();
    } else if (value.is_number_unsigned() && value.get<std::uint64_t>() <= 1) {
      wanted = value.get<std::uint64_t>() == 1;  // yes/no as 1/0, as the batch's other yes/no keys
    } else {
      return BadInput("takes true or false");
    }
    // False leaves `request` as it was rather than setting Kind::None.
    if (wanted) {
      request.kind = BreaksRequest::Kind::DefaultLadder;
    }
    return {};
  }
  if (!value.is_array() || value.empty()) {
    return BadInput("takes a list of quantities, such as [100, 500, 1000]");
  }
  if (value.size() > MaxBreakQuantities) {
    return BadInput("more than " + std::to_string(MaxBreakQuantities) + " quantities");
  }
  std::vector<std::int32_t> quantities;
  for (const nlohmann::json& item : value) {
    std::string digits;
    // Whole numbers are turned back into digits so they pass through ReadBreakQuantity exactly as
    // digit texts do. A float such as 100.0 is refused even when whole.
    if (item.is_number_integer()) {
      digits = item.dump();
    } else if (item.is_string()) {
      digits = item.get<std::string>();
    } else if (item.is_number()) {
      return BadInput(item.dump() + " is not a whole number");
    } else {
      return BadInput(std::string("takes whole numbers or digit texts, not ") + item.type_name());
    }
    Result<std::int32_t> quantity = ReadBreakQuantity(order, digits);
    if (!quantity) {
      return std::move(quantity).error();
    }
    quantities.push_back(*quantity);
  }
  // The request is assigned only after every item is read, so a failing item leaves it unchanged.
  request = {BreaksRequest::Kind::Quantities, std::move(quantities)};
  return {};
}

std::optional<PriceBreaks> PriceBreaksOf(const Order& order, const BreaksRequest& request,
                                         const PriceList& prices) {
  if (request.kind == BreaksRequest::Kind::None) {
    return std::nullopt;
  }
  return std::visit(
      [&](const auto& input) -> std::optional<PriceBreaks> {
        using Input = std::decay_t<decltype(input)>;
        const auto* field = QuantityField(input);
        if constexpr (Breakable<Input>::Offered) {
          if (field != nullptr) {
            // The largest quantity the field accepts bounds the default ladder, which is built
            // from the entered quantity and unit, and is also handed to At.
            const std::int32_t largest = LargestEntry(EntryLimit(*field));
            const std::vector<std::int32_t> quantities =
                request.kind == BreaksRequest::Kind::DefaultLadder
                    ? DefaultQuantities(Breakable<Input>::Entered(input), largest, ProductOf(input).unit)
                    : request.quantities;
            return Breakable<Input>::At(input, quantities, largest, prices);
          }
        }
        return std::nullopt;
      },
      order);
}

std::string PriceBreaksText(const Order& order, const PriceBreaks& breaks, std::string_view decimalSeparator) {
  return std::visit(
      [&](const auto& input) -> std::string {
        using Input = std::decay_t<decltype(input)>;
        if constexpr (Breakable<Input>::Offered) {
          std::string text = TerminalLines(PriceBreakTable(breaks, ProductOf(input).unit,
                                                           Breakable<Input>::Entered(input), decimalSeparator,
                                                           TablePadding::Blanks));
          // TerminalLines' result gets its final LF here. The max-discount line, with its own LF,
          // is added only when it is not empty.
          text += '\n';
          const std::string maxDiscount = MaxDiscountLine(breaks, ProductOf(input).unit);
          if (!maxDiscount.empty()) {
            text += maxDiscount;
            text += '\n';
          }
          return text;
        }
        return {};
      },
      order);
}

void AddPriceBreaksJson(nlohmann::ordered_json& object, const Order& order, const PriceBreaks& breaks,
                        std::string_view decimalSeparator) {
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (const PriceBreak& row : breaks.rows) {
    nlohmann::ordered_json item;
    // Every value is a text: quantity and discount via to_string, amounts via FormatAmount so they
    // carry the chosen decimal separator.
    item["quantity"] = std::to_string(row.quantity);
    item["price1"] = FormatAmount(row.amounts.unitPrice, decimalSeparator);
    item["discount"] = std::to_string(row.amounts.discountPercent);
    item["price2"] = FormatAmount(row.amounts.discountedPrice, decimalSeparator);
    item["price3"] = FormatAmount(row.amounts.total, decimalSeparator);
    item["weight"] = FormatAmount(row.amounts.weight, decimalSeparator);
    rows.push_back(std::move(item));
  }
  object["breaks"] = std::move(rows);
  object["max_discount_from"] =
      breaks.maxDiscount ? nlohmann::ordered_json(std::to_string(breaks.maxDiscount->from)) : nlohmann::ordered_json();
  // Whole, so that a page shows the line without knowing how it is worded.
  const std::optional<QuantityUnit> unit = BreaksUnit(order);
  // This is null when there is no max discount or the order's product has no unit.
  object["max_discount_line"] = breaks.maxDiscount && unit ? nlohmann::ordered_json(MaxDiscountLine(breaks, *unit))
                                                           : nlohmann::ordered_json();
}

}  // namespace markcalc::orders
