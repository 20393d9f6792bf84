/*
 * Connects each product's catalogue entry to its calculator, reads values given as text or yes/no
 * into an Order, and prices it. SetField looks up the field by name in the active product's spec
 * and dispatches on the field's kind: a number goes through ReadEntry, a radio choice through
 * ReadChoice, and a flag through ReadYesNo or a given bool. Calculate picks the same spec, through
 * the SpecOf overload of the variant's active type, and calls its calculator. Refusals quote at
 * most 40 characters of the value through Shown.
 */
#include "orders/order.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "calc/entry_filter.h"
#include "texts/utf8.h"

namespace markcalc::orders {

namespace {

// ---- The four tabs ---------------------------------------------------------

// The window derives the stencil sides from the picture sides as they are
// typed; the calculation then reads the derived fields.
Outcome CalculateStencilFromPicture(const StencilInput& input, std::string_view decimalSeparator,
                                    const PriceList& prices) {
  // Only the picture sides and the material of `input` reach the calculation; FromPicture derives
  // every other field from them, just as the window does while they are typed.
  return CalculateStencil(StencilInput::FromPicture(input.pictureWidth, input.pictureHeight, input.material),
                          decimalSeparator, prices);
}

// Copies the catalogue's name, help and field list and pairs them with the product's calculator;
// SpecOf hands out references to the four specs built from it.
template <typename Input>
constexpr ProductSpec<Input> SpecFrom(const CatalogProduct<Input>& product, Calculator<Input> calculate) {
  return {product.name, product.help, product.fields, calculate};
}

const ProductSpec<LabelInput> LabelSpec = SpecFrom(LabelProduct, {&CalculateLabel});
const ProductSpec<TapeInput> TapeSpec = SpecFrom(TapeProduct, {&CalculateTape});
const ProductSpec<TagInput> TagSpec = SpecFrom(TagProduct, {&CalculateTag});
const ProductSpec<StencilInput> StencilSpec = SpecFrom(StencilProduct, {&CalculateStencilFromPicture});

// ---- Values ----------------------------------------------------------------

// The start of a value for a message: enough to recognise it, never a whole line.
std::string Shown(std::string_view text) {
  // A 50-character value shows as its first 40 characters followed by "...", and a 10-character
  // value shows whole; both are put in quotes.
  const std::string_view start = Utf8Start(text, 40);  // not inside a character
  std::string shown(1, '"');
  shown.append(start);
  shown.append(start.size() < text.size() ? "...\"" : "\"");
  return shown;
}

bool SameName(std::string_view given, std::string_view name) {
  // Folds only ASCII letters, so "TRUE" matches "true" but other scripts must match exactly. The
  // four-iterator std::equal also requires equal lengths.
  return std::equal(given.begin(), given.end(), name.begin(), name.end(), [](char a, char b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
  });
}

// Dash and underscore spellings of an option name are the same name.
bool SameFieldName(std::string_view given, std::string_view name) {
  // Only a given '_' may stand for the name's '-', so "picture_width" matches "picture-width";
  // every other character must match exactly, letter case included.
  return std::equal(given.begin(), given.end(), name.begin(), name.end(),
                    [](char a, char b) { return a == b || (a == '_' && b == '-'); });
}

bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The index of the radio item given by index digits or by name.
Result<int> ReadChoice(std::string_view text, std::span<const ChoiceItem> items) {
  // With three items this reads "give 0-2 or one of " followed by the item names.
  const std::string expected = "give 0-" + std::to_string(items.size() - 1) + " or one of " + ItemNames(items);
  if (!text.empty() && AllDigits(text)) {
    // Skips leading zeros but keeps the last digit, so "000" becomes "0" and "002" becomes "2".
    // Only one significant digit is accepted, so numbers can reach at most the first ten items.
    const std::size_t significant = std::min(text.find_first_not_of('0'), text.size() - 1);
    const std::string_view digits = text.substr(significant);
    if (digits.size() == 1 && static_cast<std::size_t>(digits[0] - '0') < items.size()) {
      return digits[0] - '0';
    }
    return BadInput("unknown item " + Shown(text) + "; " + expected);
  }
  // An all-digit text never reaches the name search, so an item can't be named by digits.
  for (std::size_t index = 0; index < items.size(); ++index) {
    if (SameName(text, items[index].name)) {
      return static_cast<int>(index);
    }
  }
  return BadInput("unknown item " + Shown(text) + "; " + expected);
}

template <typename Input>
Result<void> SetKnownField(Input& input, const Field<Input>& field, const GivenValue& value) {
  // A null text means the value was given as a bool, which only a flag accepts.
  const auto* text = std::get_if<std::string_view>(&value);
  if (const auto* number = std::get_if<NumberField<Input>>(&field.kind)) {
    if (text == nullptr) {
      return BadInput("takes a number, not true/false");
    }
    Result<std::string> entry = ReadEntry(*text, number->entryLimit);
    if (!entry) {
      return std::move(entry).error();
    }
    // Stores the text as the window field would hold it, through the member pointer held by the
    // field.
    input.*(number->text) = std::move(*entry);
    return {};
  }
  if (const auto* choice = std::get_if<ChoiceField<Input>>(&field.kind)) {
    if (text == nullptr) {
      return BadInput("takes an item number or name (" + ItemNames(choice->items) + "), not true/false");
    }
    Result<int> index = ReadChoice(*text, choice->items);
    if (!index) {
      return std::move(index).error();
    }
    input.*(choice->index) = *index;
    return {};
  }
  // A field that is neither a number nor a choice is taken to be a flag.
  const auto& flag = std::get<FlagField<Input>>(field.kind);
  // A bool is used as given; a text must be true/false or 1/0.
  Result<bool> ticked = text == nullptr ? Result<bool>(std::get<bool>(value)) : ReadYesNo(*text);
  if (!ticked) {
    return std::move(ticked).error();
  }
  input.*(flag.ticked) = *ticked;
  return {};
}

}  // namespace

const ProductSpec<LabelInput>& SpecOf(const LabelInput&) { return LabelSpec; }
const ProductSpec<TapeInput>& SpecOf(const TapeInput&) { return TapeSpec; }
const ProductSpec<TagInput>& SpecOf(const TagInput&) { return TagSpec; }
const ProductSpec<StencilInput>& SpecOf(const StencilInput&) { return StencilSpec; }

// Gives nullopt for an unknown product. A known product gets a value-initialised input of its
// type, which holds the window's initial values.
std::optional<Order> NewOrder(std::string_view product) {
  std::optional<Order> order;
  ForEachProduct([&](const auto& spec) {
    using Input = typename std::decay_t<decltype(spec)>::InputType;
    if (spec.name == product) {
      order = Input{};
    }
  });
  return order;
}

std::string KeyName(std::string_view optionName) {
  std::string key(optionName);
  std::replace(key.begin(), key.end(), '-', '_');
  return key;
}

Result<void> SetField(Order& order, std::string_view name, const GivenValue& value) {
  // std::visit picks the spec of the product the order holds, so the lookup covers only that
  // product's fields.
  return std::visit(
      [&](auto& input) -> Result<void> {
        const auto& spec = SpecOf(input);
        std::string names;
        // Names are collected while searching, so when no field matches, `names` lists every field
        // of the product in catalogue order, in batch spelling.
        for (const auto& field : spec.fields) {
          if (SameFieldName(name, field.name)) {
            return SetKnownField(input, field, value);
          }
          names += names.empty() ? "" : ", ";
          names += KeyName(field.name);
        }
        return BadInput(std::string(spec.name) + " has no such field (it has " + names + ")");
      },
      order);
}

bool IsFieldName(std::string_view name) {
  bool known = false;
  // Checks every field of all four products, with no early stop; the result is true if any one
  // matches.
  ForEachProduct([&](const auto& spec) {
    for (const auto& field : spec.fields) {
      known = known || SameFieldName(name, field.name);
    }
  });
  return known;
}

Result<std::string> ReadEntry(std::string_view text, int entryLimit) {
  const std::string rule = "a whole number of at most " + std::to_string(entryLimit) + " digits";
  if (text.empty()) {
    return BadInput("empty value; give " + rule);
  }
  if (!AllDigits(text)) {
    return BadInput(Shown(text) + " is not " + rule + " (digits 0-9 only)");
  }
  // Typed key by key into the window, every leading zero vanishes as it is
  // typed, so the field's limit counts the digits that remain.
  const std::u16string typed(text.begin(), text.end());
  const FilteredEntry entry = NumericEntryFilter(typed, static_cast<int>(typed.size()));
  // "0042" with a limit of 2 passes as "42": the limit counts the digits left after the filter,
  // not the digits given.
  if (entry.text.size() > static_cast<std::size_t>(entryLimit)) {
    return BadInput(Shown(text) + " is too long: the field takes " + rule);
  }
  return std::string(entry.text.begin(), entry.text.end());
}

Result<bool> ReadYesNo(std::string_view text) {
  // "1" and "0" must match exactly, while true/false ignore letter case; "yes" is refused.
  if (SameName(text, "true") || text == "1") {
    return true;
  }
  if (SameName(text, "false") || text == "0") {
    return false;
  }
  return BadInput(Shown(text) + " is not true/false or 1/0");
}

Outcome Calculate(const Order& order, std::string_view decimalSeparator, const PriceList& prices) {
  // The active alternative selects the SpecOf overload, so each input goes to its own product's
  // calculator.
  return std::visit([&](const auto& input) { return SpecOf(input).calculate(input, decimalSeparator, prices); },
                    order);
}

}  // namespace markcalc::orders
