/*
 * Checks the price-break tables, which list an order's amounts at many quantities, against the
 * single-quote calculators. For label, tape and tag orders, a list of quantities goes through the
 * order reader and the matching PriceBreaks builder. Each resulting row is then compared with the
 * calculator given the same input, with only the quantity text changed. Further tests fix the
 * sorting of rows, the dropping of refused quantities and the first quantity at the discount cap.
 * The rest cover the default quantity ladders, LargestEntry, the text layout of the table and
 * where MemoWithPriceBreaks puts it.
 */
#include "calc/price_breaks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <variant>
#include <vector>

namespace markcalc {
namespace {

// Both equal LargestEntry of their digit counts, as LargestEntryIsAllNines checks. They are passed
// as the upper limit of the ladders and of the search for the cap.
constexpr std::int32_t LargestPieces = 99999;   // the quantity fields take 5 digits
constexpr std::int32_t LargestMetres = 999999;  // the tape length takes 6

// Every row must be what "Рассчитать" shows after typing its quantity.
void ExpectRowsAreSingleQuotes(const PriceBreaks& breaks, const auto& calculateAt) {
  // The rows come in ascending quantity, so comparing each row's discount with the one before
  // checks that it never falls. Starting at 0 lets the first row have any non-negative percent.
  int lastPercent = 0;
  for (const PriceBreak& row : breaks.rows) {
    // The quantity is handed over as text, as typed in the field, so the calculator's own parsing
    // is part of the comparison.
    const Outcome outcome = calculateAt(std::to_string(row.quantity));
    // An ASSERT in a helper returns only from the helper: a row that gets no Quote ends the check
    // of this table, not the whole test.
    ASSERT_TRUE(std::holds_alternative<Quote>(outcome)) << row.quantity;
    const Quote& quote = std::get<Quote>(outcome);
    // Every amount is formatted with the comma separator, the same one the callers pass to the
    // calculators, so both sides compare as identical strings.
    EXPECT_EQ(FormatAmount(row.amounts.unitPrice, ","), quote.price1) << row.quantity;
    EXPECT_EQ(FormatAmount(row.amounts.discountedPrice, ","), quote.price2) << row.quantity;
    EXPECT_EQ(FormatAmount(row.amounts.total, ","), quote.price3) << row.quantity;
    EXPECT_EQ(FormatAmount(row.amounts.weight, ","), quote.weight) << row.quantity;
    // The discount only grows with the quantity, up to the cap.
    EXPECT_GE(row.amounts.discountPercent, lastPercent) << row.quantity;
    EXPECT_LE(row.amounts.discountPercent, row.amounts.discountCap) << row.quantity;
    lastPercent = row.amounts.discountPercent;
  }
}

// Adds quantities the ladder usually lacks: a few small ones, both sides of 5000, and the top two
// of the entry range. Duplicates do no harm, since the rows hold each quantity once. For 300 of
// 99999 pieces, the ladder's 13 values plus these 7 give 20 quantities.
std::vector<std::int32_t> LadderAndEdges(std::int32_t entered, std::int32_t largest, QuantityUnit unit) {
  std::vector<std::int32_t> quantities = DefaultQuantities(entered, largest, unit);
  quantities.insert(quantities.end(), {2, 3, 7, 4999, 5001, largest - 1, largest});
  return quantities;
}

// Six label orders vary the size, the two counts, the material index and the flag, from 10 mm
// labels to 9999 mm ones. Each order's whole table is checked row by row.
TEST(PriceBreaks, EveryLabelRowIsTheQuoteAtItsQuantity) {
  const LabelInput orders[] = {
      {"200", "200", "1", "1", 0, false},  {"300", "200", "500", "3", 1, true}, {"289", "343", "1534", "17", 2, true},
      {"3000", "4000", "4", "2", 1, false}, {"10", "10", "5", "5", 0, true},    {"9999", "9999", "1", "1", 2, false},
  };
  for (const LabelInput& input : orders) {
    const LabelOrder order = ReadLabelOrder(input);
    // The ladder is built from the parsed order's quantity, so the entered quantity is one of the
    // rows when it lies within the limit.
    const PriceBreaks breaks = LabelPriceBreaks(
        order, LadderAndEdges(order.quantity, LargestPieces, QuantityUnit::Pieces), LargestPieces);
    // Without this, an empty table would pass the row checks with nothing checked.
    ASSERT_FALSE(breaks.rows.empty());
    // Copies the input and replaces only the quantity text, so the quote is asked for the same
    // order the table was built from.
    ExpectRowsAreSingleQuotes(breaks, [&](const std::string& quantity) {
      LabelInput at = input;
      at.quantity = quantity;
      return CalculateLabel(at, ",");
    });
  }
}

// Tape orders run from 1 and 5 metres up to the largest length, 999999, which is also
// LargestMetres.
TEST(PriceBreaks, EveryTapeRowIsTheQuoteAtItsLength) {
  const TapeInput orders[] = {
      {"50", "1", 0, 0},     {"50", "5", 0, 1},   {"100", "200", 1, 1},
      {"1000", "300", 2, 1}, {"230", "100", 1, 0}, {"9999", "999999", 2, 0},
  };
  for (const TapeInput& input : orders) {
    const TapeOrder order = ReadTapeOrder(input);
    const PriceBreaks breaks =
        TapePriceBreaks(order, LadderAndEdges(order.length, LargestMetres, QuantityUnit::Metres), LargestMetres);
    ASSERT_FALSE(breaks.rows.empty());
    ExpectRowsAreSingleQuotes(breaks, [&](const std::string& length) {
      TapeInput at = input;
      at.length = length;
      return CalculateTape(at, ",");
    });
  }
}

// One order per tag material, with the two flags varied by index: material 0 gets both, 1 neither,
// 2 the first and 3 the second. This way the materials are priced both with and without each
// extra.
TEST(PriceBreaks, EveryTagRowIsTheQuoteAtItsQuantity) {
  std::vector<TagInput> orders;
  for (int material = 0; material < TagMaterialCount; ++material) {
    orders.push_back({"100", "100", "100", material, material % 2 == 0, material % 3 == 0});
  }
  orders.push_back({"300", "200", "50", 5, true, true});
  orders.push_back({"10", "10", "1", 0, false, false});
  for (const TagInput& input : orders) {
    const TagOrder order = ReadTagOrder(input);
    const PriceBreaks breaks =
        TagPriceBreaks(order, LadderAndEdges(order.quantity, LargestPieces, QuantityUnit::Pieces), LargestPieces);
    ASSERT_FALSE(breaks.rows.empty());
    ExpectRowsAreSingleQuotes(breaks, [&](const std::string& quantity) {
      TagInput at = input;
      at.quantity = quantity;
      return CalculateTag(at, ",");
    });
  }
}

// Five quantities in no order, with 500 and 10 given twice, must give three rows sorted ascending.
TEST(PriceBreaks, RowsAreAscendingEachQuantityOnce) {
  const std::vector<std::int32_t> quantities{500, 10, 500, 1, 10};
  // The table is built from the list exactly as given, not from a ladder, for the default tag
  // input.
  const PriceBreaks breaks = TagPriceBreaks(ReadTagOrder({}), quantities, LargestPieces);
  ASSERT_EQ(breaks.rows.size(), 3U);
  EXPECT_EQ(breaks.rows[0].quantity, 1);
  EXPECT_EQ(breaks.rows[1].quantity, 10);
  EXPECT_EQ(breaks.rows[2].quantity, 500);
}

TEST(PriceBreaks, LeaveOutQuantitiesThatFailACheck) {
  // 30 layouts: fewer than 30 labels fail the check.
  const PriceBreaks labels =
      LabelPriceBreaks(ReadLabelOrder({"200", "200", "30", "30"}), std::vector<std::int32_t>{0, 1, 10, 29, 30, 50}, LargestPieces);
  // Collects the quantities of the rows kept, so that a single comparison shows which were
  // dropped.
  std::vector<std::int32_t> shown;
  for (const PriceBreak& row : labels.rows) {
    shown.push_back(row.quantity);
  }
  EXPECT_EQ(shown, (std::vector<std::int32_t>{30, 50}));

  // Both -1 and 0 are refused for the default tape and tag orders, so of the three only 1 gives a
  // row.
  const std::vector<std::int32_t> quantities{-1, 0, 1};
  EXPECT_EQ(TapePriceBreaks(ReadTapeOrder({}), quantities, LargestMetres).rows.size(), 1U);
  EXPECT_EQ(TagPriceBreaks(ReadTagOrder({}), quantities, LargestPieces).rows.size(), 1U);

  // A size that fails its check fails at every quantity: no rows, no cap.
  const PriceBreaks narrow = TagPriceBreaks(ReadTagOrder({"9", "100", "100"}), quantities, LargestPieces);
  EXPECT_TRUE(narrow.rows.empty());
  // The cap is looked for among quantities that pass the checks, so none is reported here either.
  EXPECT_FALSE(narrow.maxDiscount.has_value());
}

// The cap is reached at `from` and not one below it; the quantities come from
// the order values worked out by hand: labels 30 + 45q, tape 35L, tags 18n + 100
// roubles; 1 % per 5000, halves to even (49.5 gives 50, 39.5 gives 40).
TEST(PriceBreaks, FindTheFirstQuantityAtTheCap) {
  // The member at is a plain function pointer; the captureless lambdas below convert to it, which
  // lets one array hold all three kinds of order.
  struct Case {
    const char* what;
    Amounts (*at)(std::int32_t);
    PriceBreaks breaks;
    int cap;
    std::int32_t from;
  };
  // Each lambda prices the default order with only the quantity set, skipping text parsing, so the
  // discount can be read directly at from and at from − 1.
  const auto labelAt = [](std::int32_t quantity) {
    LabelOrder order = ReadLabelOrder({});
    order.quantity = quantity;
    return PriceLabelOrder(order);
  };
  const auto tapeAt = [](std::int32_t length) {
    TapeOrder order = ReadTapeOrder({});
    order.length = length;
    return PriceTapeOrder(order);
  };
  const auto tagAt = [](std::int32_t quantity) {
    TagOrder order = ReadTagOrder({});
    order.quantity = quantity;
    return PriceTagOrder(order);
  };
  // The list of quantities is empty, so there are no rows, yet the cap is still found: its search
  // does not depend on the listed quantities.
  const std::vector<std::int32_t> none;
  // Traced for labels: 5500 are worth 30 + 247500 = 247530 roubles, which is 49.506 % and rounds
  // to 50, while 5499 give 49.497 %, which rounds to 49. For tape, 5643 m give 197505 roubles,
  // 39.501 % → 40, and 5642 m give 39.494 % → 39. For tags, 13745 give 247510 roubles, 49.502 % →
  // 50, and 13744 give 49.498 % → 49.
  const Case cases[] = {
      {"labels", labelAt, LabelPriceBreaks(ReadLabelOrder({}), none, LargestPieces), 50, 5500},
      {"tape", tapeAt, TapePriceBreaks(ReadTapeOrder({}), none, LargestMetres), 40, 5643},
      {"tags", tagAt, TagPriceBreaks(ReadTagOrder({}), none, LargestPieces), 50, 13745},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.breaks.maxDiscount.has_value()) << c.what;
    EXPECT_EQ(c.breaks.maxDiscount->percent, c.cap) << c.what;
    EXPECT_EQ(c.breaks.maxDiscount->from, c.from) << c.what;
    EXPECT_EQ(c.at(c.from).discountPercent, c.cap) << c.what;
    EXPECT_LT(c.at(c.from - 1).discountPercent, c.cap) << c.what;
  }
}

TEST(PriceBreaks, FindTheCapWhereverTheChecksAllowIt) {
  // Already at the cap with one label: the smallest quantity that passes the checks.
  const PriceBreaks big = LabelPriceBreaks(ReadLabelOrder({"9999", "9999", "1", "1", 2}), {}, LargestPieces);
  ASSERT_TRUE(big.maxDiscount.has_value());
  // The 9999 mm label reaches the cap with a single label, so the cap starts at 1.
  EXPECT_EQ(big.maxDiscount->from, 1);
  // With 40 layouts, fewer than 40 labels fail the checks, so the cap is first found at 40, even
  // though the discount is already at the cap below that.
  const PriceBreaks manyLayouts = LabelPriceBreaks(ReadLabelOrder({"9999", "9999", "40", "40", 2}), {}, LargestPieces);
  ASSERT_TRUE(manyLayouts.maxDiscount.has_value());
  EXPECT_EQ(manyLayouts.maxDiscount->from, 40);

  // 10 × 10 mm PET tags: 99 999 of them are worth 49.4 % of discount.
  EXPECT_FALSE(TagPriceBreaks(ReadTagOrder({"10", "10", "1", 0}), {}, LargestPieces).maxDiscount.has_value());
  // Within a smaller limit the cap of the default tags is out of reach.
  EXPECT_FALSE(TagPriceBreaks(ReadTagOrder({}), {}, 13744).maxDiscount.has_value());
  // The limit itself is searched: at a limit of 13745, the cap appears exactly at the limit.
  EXPECT_EQ(TagPriceBreaks(ReadTagOrder({}), {}, 13745).maxDiscount->from, 13745);
  // A limit of 0 leaves no quantity to search.
  EXPECT_FALSE(TagPriceBreaks(ReadTagOrder({}), {}, 0).maxDiscount.has_value());
}

TEST(PriceBreaks, PriceByTheListTheyAreGiven) {
  // Film at 1100 per m², 1 % per 1000 roubles, at most 10 %: 200 × 200 mm labels
  // are worth 30 + 49q, which reaches 9.5 % at q = 194 (9.487 % at 193).
  PriceList prices;
  prices.discount.roublesPerPercent = 1000;
  prices.label.maxDiscountPercent = 10;
  prices.label.materials[0].pricePerSquareMetre = 1100;
  // This is the default label input; its ladder starts at 1, so the first row is one label.
  const LabelInput input;
  const LabelOrder order = ReadLabelOrder(input);
  const PriceBreaks breaks = LabelPriceBreaks(
      order, LadderAndEdges(order.quantity, LargestPieces, QuantityUnit::Pieces), LargestPieces, prices);
  ASSERT_TRUE(breaks.maxDiscount.has_value());
  EXPECT_EQ(breaks.maxDiscount->percent, 10);
  EXPECT_EQ(breaks.maxDiscount->from, 194);
  EXPECT_EQ(FormatAmount(breaks.rows.front().amounts.unitPrice, ","), "79");
  ExpectRowsAreSingleQuotes(breaks, [&](const std::string& quantity) {
    LabelInput at = input;
    at.quantity = quantity;
    // The same price list goes to the calculator; without it, the rows would be compared with
    // quotes at the built-in prices.
    return CalculateLabel(at, ",", prices);
  });
}

TEST(PriceBreaks, DefaultLaddersHoldTheEnteredQuantityWithinTheLimit) {
  using Q = std::vector<std::int32_t>;
  struct Case {
    std::int32_t entered;
    std::int32_t largest;
    QuantityUnit unit;
    Q expected;
  };
  // The pieces ladder runs 1, 10, 50, 100, 250, 500, 1000, 2500 and so on, cut at the limit (7 of
  // 999 ends at 500). The entered quantity is inserted in order when it lies between 1 and the
  // limit and is not already there: 100 appears once, 0 is left out, and 99999 ends the list.
  // Metres use 1, 5, 10, 25 and so on; with a limit of 99 the ladder stops at 50 and the entered
  // 5000 is dropped.
  const Case cases[] = {
      {300, 99999, QuantityUnit::Pieces, {1, 10, 50, 100, 250, 300, 500, 1000, 2500, 5000, 10000, 25000, 50000}},
      {100, 99999, QuantityUnit::Pieces, {1, 10, 50, 100, 250, 500, 1000, 2500, 5000, 10000, 25000, 50000}},
      {99999, 99999, QuantityUnit::Pieces,
       {1, 10, 50, 100, 250, 500, 1000, 2500, 5000, 10000, 25000, 50000, 99999}},
      {7, 999, QuantityUnit::Pieces, {1, 7, 10, 50, 100, 250, 500}},
      {0, 99999, QuantityUnit::Pieces, {1, 10, 50, 100, 250, 500, 1000, 2500, 5000, 10000, 25000, 50000}},
      {1, 999999, QuantityUnit::Metres, {1, 5, 10, 25, 50, 100, 250, 500, 1000, 2500, 5000}},
      {123456, 999999, QuantityUnit::Metres, {1, 5, 10, 25, 50, 100, 250, 500, 1000, 2500, 5000, 123456}},
      {5000, 99, QuantityUnit::Metres, {1, 5, 10, 25, 50}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DefaultQuantities(c.entered, c.largest, c.unit), c.expected) << c.entered << " of " << c.largest;
  }
}

// Gives the largest number of n digits, all nines: 0 digits give 0. From 10 digits on, the value
// is clamped to the int32 maximum, since 9999999999 is larger than 2147483647.
TEST(PriceBreaks, LargestEntryIsAllNines) {
  EXPECT_EQ(LargestEntry(0), 0);
  EXPECT_EQ(LargestEntry(1), 9);
  EXPECT_EQ(LargestEntry(5), 99999);
  EXPECT_EQ(LargestEntry(6), 999999);
  EXPECT_EQ(LargestEntry(9), 999999999);
  EXPECT_EQ(LargestEntry(10), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(LargestEntry(40), std::numeric_limits<std::int32_t>::max());
}

// ---- The table as text -----------------------------------------------------------

TEST(PriceBreakTable, LinesUpRightAlignedColumnsAndMarksTheEnteredQuantity) {
  // Columns are right-aligned to their header's width in characters: "тираж (шт.)" has 11, so the
  // 1 is led by 10 blanks. The entered 10 gets "◄" after two spaces, and the lines are joined by
  // CRLF with none after the last.
  const std::vector<std::int32_t> quantities{1, 10, 1000};
  // Traced with 30 + 45q roubles: one label costs 75; ten cost 48 each, 480 in all. 1000 labels
  // cost 45.03 each, worth 45030 roubles or 9 % at 1 % per 5000, hence 40.98 each and 40977.3 in
  // total.
  const PriceBreaks breaks = LabelPriceBreaks(ReadLabelOrder({}), quantities, LargestPieces);
  EXPECT_EQ(PriceBreakTable(breaks, QuantityUnit::Pieces, 10, ",", TablePadding::Blanks),
            "тираж (шт.)  цена (руб)  скидка %  цена (опт)  стоимость  вес (кг)\r\n"
            "          1          75         0          75         75      0,01\r\n"
            "         10          48         0          48        480       0,1  ◄\r\n"
            "       1000       45,03         9       40,98    40977,3        10");
  // The cap line repeats what FindTheFirstQuantityAtTheCap finds for the default labels.
  EXPECT_EQ(MaxDiscountLine(breaks, QuantityUnit::Pieces), "Максимальная скидка 50% — от 5500 шт.");

  const PriceBreaks tape = TapePriceBreaks(ReadTapeOrder({}), quantities, LargestMetres);
  // FigureSpaces puts U+2007 wherever blanks would stand, including the gaps between headers, and
  // the amounts use "." as the separator.
  const std::string figures = PriceBreakTable(tape, QuantityUnit::Metres, 7, ".", TablePadding::FigureSpaces);
  EXPECT_EQ(figures.substr(0, figures.find("\r\n")),
            "тираж (м)\u2007\u2007цена (руб)\u2007\u2007скидка %\u2007\u2007цена (опт)\u2007\u2007стоимость"
            "\u2007\u2007вес (кг)");
  EXPECT_EQ(figures.find("◄"), std::string::npos);  // 7 m is not in the table
  // The header "тираж (м)" is 9 characters wide, so 1000 is led by five figure spaces.
  EXPECT_NE(figures.find("\r\n\u2007\u2007\u2007\u2007\u20071000\u2007\u2007"), std::string::npos);
  EXPECT_EQ(MaxDiscountLine(tape, QuantityUnit::Metres), "Максимальная скидка 40% — от 5643 м");

  // With no cap found, the line is empty rather than a sentence.
  EXPECT_EQ(MaxDiscountLine(TagPriceBreaks(ReadTagOrder({"10", "10", "1", 0}), {}, LargestPieces),
                            QuantityUnit::Pieces),
            "");
  // Without rows the table is its header.
  EXPECT_EQ(PriceBreakTable(PriceBreaks{}, QuantityUnit::Pieces, 1, ",", TablePadding::Blanks),
            "тираж (шт.)  цена (руб)  скидка %  цена (опт)  стоимость  вес (кг)");
}

TEST(PriceBreakTable, GoesBetweenTheOrderSummaryAndTheDescription) {
  // The default tag quote; its memo starts with its body.
  const Quote quote = std::get<Quote>(CalculateTag({}, ","));
  EXPECT_EQ(MemoWithPriceBreaks(quote, "T\r\nM"),
            quote.body + "\r\n\r\nT\r\nM\r\n\r\n" + quote.memo.substr(quote.body.size() + 4));
  Quote foreign = quote;
  foreign.body = "x";
  // A body that differs from the start of the memo is refused with invalid_argument.
  EXPECT_THROW(MemoWithPriceBreaks(foreign, "T"), std::invalid_argument);
}

}  // namespace
}  // namespace markcalc
