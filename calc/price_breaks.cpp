/*
 * Prices an order at a list of other quantities and lays the results out as text. Each
 * calculator's order is copied into a Repricer. The Repricer overwrites the order's quantity field
 * through a member pointer and runs the calculator's own check and price at each quantity. It also
 * bisects for the smallest quantity at the discount cap. PriceBreakTable and MaxDiscountLine turn
 * the result into lines, and MemoWithPriceBreaks puts that block into a quote's memo after the
 * order summary.
 */
#include "calc/price_breaks.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>

#include "texts/order_texts.h"
#include "texts/price_break_texts.h"
#include "texts/utf8.h"
#include "texts/window_captions.h"

namespace markcalc {

namespace {

// Price-list steps; DefaultQuantities keeps only those from 1 to the field's largest entry.
constexpr std::array<std::int32_t, 12> PieceSteps{1, 10, 50, 100, 250, 500, 1000, 2500, 5000, 10000, 25000, 50000};
constexpr std::array<std::int32_t, 11> MetreSteps{1, 5, 10, 25, 50, 100, 250, 500, 1000, 2500, 5000};

// Sorting comes first because unique drops only adjacent repeats: {50, 1, 50} becomes {1, 50}.
std::vector<std::int32_t> AscendingOnce(std::vector<std::int32_t> quantities) {
  std::sort(quantities.begin(), quantities.end());
  quantities.erase(std::unique(quantities.begin(), quantities.end()), quantities.end());
  return quantities;
}

// A cap of 0 never counts as reached. VolumeDiscount clamps the percent to the cap, so reaching
// the cap means being equal to it.
bool ReachesCap(const Amounts& amounts) {
  return amounts.discountCap > 0 && amounts.discountPercent >= amounts.discountCap;
}

// Prices `order` at other quantities with the calculator's own check and price.
template <typename Order>
class Repricer {
 public:
  using Check = ValidationReport (*)(const Order&);
  using Price = Amounts (*)(const Order&, const PriceList&);

  // The order is held as a copy, and the member pointer picks the field to vary (length for tape).
  // The price list is held by reference and must outlive this object.
  Repricer(Order order, std::int32_t Order::*quantity, Check check, Price price, const PriceList& prices)
      : order_(order), quantity_(quantity), check_(check), price_(price), prices_(prices) {}

  // The amounts at `quantity`, or none when the order fails a check there.
  std::optional<Amounts> At(std::int32_t quantity) {
    // Each call sets the quantity before checking, so the value left by an earlier call never
    // carries into the next one.
    order_.*quantity_ = quantity;
    if (!check_(order_).messages.empty()) {
      return std::nullopt;
    }
    return price_(order_, prices_);
  }

  PriceBreaks Breaks(std::span<const std::int32_t> quantities, std::int32_t largest) {
    PriceBreaks breaks;
    for (const std::int32_t quantity : AscendingOnce({quantities.begin(), quantities.end()})) {
      if (const std::optional<Amounts> amounts = At(quantity)) {
        breaks.rows.push_back({quantity, *amounts});
      }
    }
    // Searched independently of the listed quantities, so the cap can fall between two rows.
    breaks.maxDiscount = MaxDiscountUpTo(largest);
    return breaks;
  }

 private:
  // The order value before the discount grows with the quantity, and so do
  // the discount and the passing of the checks (a quantity passes from some
  // smallest one on): the first quantity at the cap is found by bisection.
  std::optional<MaxDiscount> MaxDiscountUpTo(std::int32_t largest) {
    if (largest < 1) {
      return std::nullopt;
    }
    const std::optional<Amounts> top = At(largest);
    if (!top || !ReachesCap(*top)) {
      return std::nullopt;
    }
    // Invariant: below is never at the cap and atCap always is. Quantity 0 is never priced,
    // because the loop only tries quantities strictly between the two.
    std::int32_t below = 0;  // reaches no cap (or fails a check)
    std::int32_t atCap = largest;
    while (atCap - below > 1) {
      // Written as an offset so the midpoint cannot overflow near the 32-bit maximum. For a
      // largest entry of 99999 the loop prices at most 17 quantities.
      const std::int32_t middle = below + (atCap - below) / 2;
      const std::optional<Amounts> amounts = At(middle);
      (amounts && ReachesCap(*amounts) ? atCap : below) = middle;
    }
    return MaxDiscount{top->discountCap, atCap};
  }

  Order order_;
  std::int32_t Order::*quantity_;
  Check check_;
  Price price_;
  const PriceList& prices_;
};

}  // namespace

// Stops once the value passes the 32-bit maximum, then clamps: 10 digits give 2147483647, and 0
// digits give 0.
std::int32_t LargestEntry(int digits) {
  std::int64_t largest = 0;
  for (int digit = 0; digit < digits && largest <= std::numeric_limits<std::int32_t>::max(); ++digit) {
    largest = largest * 10 + 9;
  }
  return static_cast<std::int32_t>(std::min<std::int64_t>(largest, std::numeric_limits<std::int32_t>::max()));
}

// The entered quantity joins the steps only when it lies in 1..largest. Entered 300 with largest
// 999 in pieces gives 1, 10, 50, 100, 250, 300, 500.
std::vector<std::int32_t> DefaultQuantities(std::int32_t entered, std::int32_t largest, QuantityUnit unit) {
  std::vector<std::int32_t> quantities;
  const auto add = [&](std::int32_t quantity) {
    if (quantity >= 1 && quantity <= largest) {
      quantities.push_back(quantity);
    }
  };
  add(entered);
  if (unit == QuantityUnit::Pieces) {
    std::for_each(PieceSteps.begin(), PieceSteps.end(), add);
  } else {
    std::for_each(MetreSteps.begin(), MetreSteps.end(), add);
  }
  return AscendingOnce(std::move(quantities));
}

PriceBreaks LabelPriceBreaks(const LabelOrder& order, std::span<const std::int32_t> quantities, std::int32_t largest,
                             const PriceList& prices) {
  return Repricer<LabelOrder>(order, &LabelOrder::quantity, &CheckLabelOrder, &PriceLabelOrder, prices)
      .Breaks(quantities, largest);
}

PriceBreaks TapePriceBreaks(const TapeOrder& order, std::span<const std::int32_t> quantities, std::int32_t largest,
                            const PriceList& prices) {
  return Repricer<TapeOrder>(order, &TapeOrder::length, &CheckTapeOrder, &PriceTapeOrder, prices)
      .Breaks(quantities, largest);
}

PriceBreaks TagPriceBreaks(const TagOrder& order, std::span<const std::int32_t> quantities, std::int32_t largest,
                           const PriceList& prices) {
  return Repricer<TagOrder>(order, &TagOrder::quantity, &CheckTagOrder, &PriceTagOrder, prices)
      .Breaks(quantities, largest);
}

std::string PriceBreakTable(const PriceBreaks& breaks, QuantityUnit unit, std::int32_t entered,
                            std::string_view decimalSeparator, TablePadding padding) {
  constexpr std::size_t Columns = 6;
  using Line = std::array<std::string, Columns>;
  std::vector<Line> lines;
  lines.push_back({std::string(unit == QuantityUnit::Pieces ? texts::PriceBreakHeadingPieces
                                                            : texts::PriceBreakHeadingMetres),
                   std::string(texts::FieldCaptionPrice), std::string(texts::PriceBreakHeadingDiscount),
                   std::string(texts::FieldCaptionWholesalePrice), std::string(texts::FieldCaptionTotal),
                   std::string(texts::FieldCaptionWeight)});
  for (const PriceBreak& row : breaks.rows) {
    const Amounts& amounts = row.amounts;
    lines.push_back({std::to_string(row.quantity), FormatAmount(amounts.unitPrice, decimalSeparator),
                     std::to_string(amounts.discountPercent), FormatAmount(amounts.discountedPrice, decimalSeparator),
                     FormatAmount(amounts.total, decimalSeparator), FormatAmount(amounts.weight, decimalSeparator)});
  }

  // Widths count UTF-8 characters, not bytes, so Cyrillic headings and the multi-byte figure space
  // line up.
  std::array<std::size_t, Columns> widths{};
  for (const Line& line : lines) {
    for (std::size_t column = 0; column < Columns; ++column) {
      widths[column] = std::max(widths[column], Utf8Characters(line[column]));
    }
  }
  // U+2007 FIGURE SPACE
  const std::string_view pad = padding == TablePadding::Blanks ? std::string_view(" ") : std::string_view("\u2007");
  constexpr std::size_t Gap = 2;

  std::string table;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    if (index > 0) {
      table += texts::LineBreak;
    }
    for (std::size_t column = 0; column < Columns; ++column) {
      const std::string& cell = lines[index][column];
      // Right-aligns each cell, with two extra pads before every column but the first. Width 5 and
      // the cell "75" take 3 + 2 = 5 pads.
      const std::size_t fill = widths[column] - Utf8Characters(cell) + (column > 0 ? Gap : 0);
      for (std::size_t i = 0; i < fill; ++i) {
        table += pad;
      }
      table += cell;
    }
    if (index > 0 && breaks.rows[index - 1].quantity == entered) {
      for (std::size_t i = 0; i < Gap; ++i) {
        table += pad;
      }
      table += texts::PriceBreakEnteredMark;
    }
  }
  return table;
}

std::string MaxDiscountLine(const PriceBreaks& breaks, QuantityUnit unit) {
  if (!breaks.maxDiscount) {
    return {};
  }
  std::string line(texts::MaxDiscountStart);
  line += std::to_string(breaks.maxDiscount->percent);
  line += texts::MaxDiscountFrom;
  line += std::to_string(breaks.maxDiscount->from);
  line += unit == QuantityUnit::Pieces ? texts::MaxDiscountPieces : texts::MaxDiscountMetres;
  return line;
}

std::string MemoWithPriceBreaks(const Quote& quote, std::string_view block) {
  // The memo is the order summary, an empty line and the description.
  if (!quote.memo.starts_with(quote.body)) {
    // Fails loudly rather than splicing the block into a memo of another shape.
    throw std::invalid_argument("the memo does not begin with the order summary");
  }
  std::string memo = quote.body;
  memo += texts::ParagraphBreak;
  memo += block;
  // Appends the rest of the memo after the summary, so the block sits between the summary and the
  // description.
  memo.append(quote.memo, quote.body.size());
  return memo;
}

}  // namespace markcalc
