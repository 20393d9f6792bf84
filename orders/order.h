// An order as data, whichever front end gives it (the command line's options,
// a batch line or record, a service request): a product and values for some
// of its fields, each checked by the rule of the window's field it stands for.
// Every field left out keeps the window's initial value.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "calc/calculators.h"
#include "calc/catalog.h"
#include "problem/problem.h"

namespace markcalc::orders {

// One item of a radio group: the name the command line accepts and the
// window's caption, from the products' catalogue.
using ChoiceItem = CatalogItem;

// The fields are the catalogue's.
template <typename Input>
using Field = CatalogField<Input>;

// A product's calculator; the price list may be left out for the built-in one.
template <typename Input>
struct Calculator {
  Outcome (*function)(const Input& input, std::string_view decimalSeparator, const PriceList& prices);

  Outcome operator()(const Input& input, std::string_view decimalSeparator,
                     const PriceList& prices = BuiltInPriceList()) const {
    return function(input, decimalSeparator, prices);
  }
};

template <typename Input>
struct ProductSpec {
  using InputType = Input;
  std::string_view name;  // subcommand and batch "product" value
  std::string_view help;
  std::span<const Field<Input>> fields;
  Calculator<Input> calculate;
};

const ProductSpec<LabelInput>& SpecOf(const LabelInput&);
const ProductSpec<TapeInput>& SpecOf(const TapeInput&);
const ProductSpec<TagInput>& SpecOf(const TagInput&);
const ProductSpec<StencilInput>& SpecOf(const StencilInput&);

// The window's inputs of one tab.
using Order = std::variant<LabelInput, TapeInput, TagInput, StencilInput>;

// Calls `visit(spec)` for every product, in the order of the window's tabs.
template <typename Visitor>
void ForEachProduct(Visitor&& visit) {
  visit(SpecOf(LabelInput{}));
  visit(SpecOf(TapeInput{}));
  visit(SpecOf(TagInput{}));
  visit(SpecOf(StencilInput{}));
}

// The order of the named product with the window's initial values, if there is such a product.
std::optional<Order> NewOrder(std::string_view product);

// A value as given: text (an option's argument, a CSV cell, a JSON string or
// the digits of a JSON integer) or a yes/no.
using GivenValue = std::variant<std::string_view, bool>;

// Sets the field called `name` (dash or underscore spelling) of `order` to
// the value as the field holds it, or gives the BadInput problem refusing it,
// whose message names neither the field nor the product. Unknown field: the
// message says which names the product has.
Result<void> SetField(Order& order, std::string_view name, const GivenValue& value);

// The batch and service spelling of a field's name: '_' for the command
// line's '-' ("picture_width" for "picture-width").
std::string KeyName(std::string_view optionName);

// Whether any product has a field of that name (dash or underscore spelling).
bool IsFieldName(std::string_view name);

// The text a window field would hold after the user typed `text`: its digits
// with leading zeros dropped; BadInput when `text` is not a number of at most
// `entryLimit` significant digits.
Result<std::string> ReadEntry(std::string_view text, int entryLimit);

// A yes/no as text: true/false or 1/0, letter case ignored; BadInput for
// another text.
Result<bool> ReadYesNo(std::string_view text);

// Prices the order as the window does.
Outcome Calculate(const Order& order, std::string_view decimalSeparator, const PriceList& prices = BuiltInPriceList());

}  // namespace markcalc::orders
