// What an order costs at other quantities ("and for 500? and for 1000?"):
// the order priced at each of a list of quantities, every row exactly as its
// calculator prices that quantity, and the quantity from which the quantity
// discount stops growing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "calc/calculators.h"
#include "calc/catalog.h"

namespace markcalc {

// The order at one quantity.
struct PriceBreak {
  std::int32_t quantity;
  Amounts amounts;
};

// The discount cap and the smallest quantity that gets it.
struct MaxDiscount {
  int percent;
  std::int32_t from;
};

struct PriceBreaks {
  // Ascending, each quantity once; quantities that fail a check are left out.
  std::vector<PriceBreak> rows;
  // None when no quantity up to the largest enterable one reaches the cap.
  std::optional<MaxDiscount> maxDiscount;
};

// The largest number a field that takes `digits` digits can hold (99999 for 5).
std::int32_t LargestEntry(int digits);

// The entered quantity and the usual steps of a price list (pieces: 1, 10, 50,
// 100 ... 50 000; metres: 1, 5, 10, 25 ... 5000), those from 1 to `largest`,
// ascending, each once.
std::vector<std::int32_t> DefaultQuantities(std::int32_t entered, std::int32_t largest, QuantityUnit unit);

// The order with its own quantity replaced by each of `quantities` in turn.
// `largest` is the largest quantity the order's field takes; the search for
// the discount cap goes no further. Every row is priced by `prices`.
PriceBreaks LabelPriceBreaks(const LabelOrder& order, std::span<const std::int32_t> quantities, std::int32_t largest,
                             const PriceList& prices = BuiltInPriceList());
PriceBreaks TapePriceBreaks(const TapeOrder& order, std::span<const std::int32_t> quantities, std::int32_t largest,
                            const PriceList& prices = BuiltInPriceList());
PriceBreaks TagPriceBreaks(const TagOrder& order, std::span<const std::int32_t> quantities, std::int32_t largest,
                           const PriceList& prices = BuiltInPriceList());

// How the table's columns are padded: blanks for a terminal; figure spaces
// (as wide as a digit in most fonts) for text that a word processor may set
// in a proportional face.
enum class TablePadding { Blanks, FigureSpaces };

// The table as text lines joined by CR LF, without a final line break: a
// header line, one line per row with its amounts as the result fields show
// them, the row of `entered` marked. Columns are right-aligned for a
// fixed-pitch face.
std::string PriceBreakTable(const PriceBreaks& breaks, QuantityUnit unit, std::int32_t entered,
                            std::string_view decimalSeparator, TablePadding padding);

// "Максимальная скидка 50% — от 3367 шт.", or nothing when the cap is out of reach.
std::string MaxDiscountLine(const PriceBreaks& breaks, QuantityUnit unit);

// The memo of a successful quote with `block` (the table, and under it the
// max-discount line) between the order summary and the description, with an
// empty line on either side.
std::string MemoWithPriceBreaks(const Quote& quote, std::string_view block);

// The products whose price breaks vary with a quantity: the quantity entered
// and how the core prices the order at other quantities. Stencils are one
// piece each and have none. The quantity's field and what it counts are the
// catalogue's (CatalogProduct::quantity, ::unit).
template <typename Input>
struct Breakable {
  static constexpr bool Offered = false;
};

template <>
struct Breakable<LabelInput> {
  static constexpr bool Offered = true;
  static std::int32_t Entered(const LabelInput& input) { return ReadLabelOrder(input).quantity; }
  static PriceBreaks At(const LabelInput& input, std::span<const std::int32_t> quantities, std::int32_t largest,
                        const PriceList& prices) {
    return LabelPriceBreaks(ReadLabelOrder(input), quantities, largest, prices);
  }
};

template <>
struct Breakable<TapeInput> {
  static constexpr bool Offered = true;
  static std::int32_t Entered(const TapeInput& input) { return ReadTapeOrder(input).length; }
  static PriceBreaks At(const TapeInput& input, std::span<const std::int32_t> quantities, std::int32_t largest,
                        const PriceList& prices) {
    return TapePriceBreaks(ReadTapeOrder(input), quantities, largest, prices);
  }
};

template <>
struct Breakable<TagInput> {
  static constexpr bool Offered = true;
  static std::int32_t Entered(const TagInput& input) { return ReadTagOrder(input).quantity; }
  static PriceBreaks At(const TagInput& input, std::span<const std::int32_t> quantities, std::int32_t largest,
                        const PriceList& prices) {
    return TagPriceBreaks(ReadTagOrder(input), quantities, largest, prices);
  }
};

}  // namespace markcalc
