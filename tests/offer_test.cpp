// The commercial offer's figures: amounts as printed, VAT in whole kopecks,
// numbers, dates.
#include <gtest/gtest.h>

#include <variant>

#include "calc/calculators.h"
#include "offer/offer.h"
#include "texts/offer_texts.h"

namespace markcalc::offer {
namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::year;

// Takes the year as a signed int, so the refusal cases can build years such as 999 and 10001
// outside the four-digit range.
Date D(int y, unsigned m, unsigned d) { return Date{year(y), month(m), day(d)}; }

// Passes the same text as both price and sum, with a count of one, so a row's sum is exactly the
// text given; rows that do not care about grouping share the default description.
OfferItem Item(std::string sum, std::string weight, std::string description = "ОПИСАНИЕ") {
  return {"Бирка", "1", "шт.", sum, sum, std::move(weight), std::move(description)};
}

// Every offer here has the same number and date and uses a comma as its decimal symbol, so the
// items' amounts must be written with commas; VAT defaults to included at 22 %.
Offer OfferOf(std::vector<OfferItem> items, VatMode vat = VatMode::Included, int rate = 22) {
  Offer offer;
  offer.number = "КП-20261215-0954";
  offer.date = D(2026, 12, 15);
  offer.items = std::move(items);
  offer.settings.terms.vat = vat;
  offer.settings.terms.vatRatePercent = rate;
  offer.decimalSeparator = ",";
  return offer;
}

// On a refusal this records a non-fatal failure carrying the message and returns empty figures, so
// the checks after it fail visibly instead of reading a value that is not there.
OfferFigures Figures(const Offer& offer) {
  Result<OfferFigures> figured = Figure(offer);
  if (!figured) {
    ADD_FAILURE() << figured.error().message;
    return {};
  }
  return std::move(figured).value();
}

TEST(OfferAmounts, ReadBackEveryTextAResultFieldShows) {
  for (const std::string_view separator : {",", ".", "٫"}) {
    // Covers zero, amounts under a rouble, thousands and eight integer digits, each with every
    // separator.
    for (const Extended amount : {0.0L, 0.05L, 0.5L, 16.5L, 75.0L, 118.18L, 52000.96L, 61879.99L, 99999999.99L}) {
      const std::string shown = FormatAmount(amount, separator);
      const auto hundredths = ReadAmount(shown, separator);
      ASSERT_TRUE(hundredths.has_value()) << shown;
      EXPECT_EQ(FormatHundredths(*hundredths, separator), shown);
    }
  }
  // Refused texts: no integer part, no decimals after the symbol, three decimals, the wrong
  // symbol, a sign, a space inside, a letter and sixteen digits.
  for (const char* notAnAmount : {"", ",5", "1,", "1,234", "1.5", "-1", "1 000", "12a", "1234567890123456"}) {
    EXPECT_FALSE(ReadAmount(notAnAmount, ",").has_value()) << notAnAmount;
  }
}

// The expected figures follow total × rate / (100 + rate) when VAT is included and total × rate /
// 100 when it is added, rounded half away from zero: 803079 × 22 / 122 is 144817.5, giving 144818,
// and 75 × 22 / 100 is 16.5, giving 17. Mode None and rate 0 give no VAT.
TEST(OfferVat, WholeKopecksHalvesAwayFromZero) {
  const struct {
    std::int64_t total;
    VatMode mode;
    int rate;
    std::int64_t vat;
  } cases[] = {
      {803079, VatMode::Included, 22, 144818},  // 8030,79 holds 1448,175… of VAT
      {12200, VatMode::Included, 22, 2200},
      {3, VatMode::Included, 20, 1},   // 0,5 kopeck: up, not to the even 0
      {15, VatMode::Included, 20, 3},  // 2,5 kopecks: up, not to the even 2
      {9, VatMode::Included, 20, 2},   // 1,5
      {2, VatMode::Included, 20, 0},   // 0,33…
      {75, VatMode::Added, 22, 17},    // 16,5 kopecks: up, not to the even 16
      {25, VatMode::Added, 22, 6},
      {10000, VatMode::Added, 22, 2200},
      {10000, VatMode::Added, 5, 500},
      {10050, VatMode::Included, 5, 479},  // 478,57…
      {10000, VatMode::None, 22, 0},
      {10000, VatMode::Added, 0, 0},
      {0, VatMode::Included, 22, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VatOf(c.total, c.mode, c.rate), c.vat) << c.total << " " << VatModeName(c.mode) << " " << c.rate;
  }
  // INT64_MAX / 10 times 22 does not fit in 64 bits, so VatOf answers with no value rather than a
  // wrapped number.
  EXPECT_FALSE(VatOf(INT64_MAX / 10, VatMode::Added, 22).has_value());
}

TEST(OfferFigures, TotalIsTheSumOfTheRowsWithTheVatLinesOfTheMode) {
  // The sums add to 5017,67 + 875 + 1900 + 238,12 = 8030,79, that is 803079 kopecks; the weights
  // add to 0,89 + 0,31 + 1,25 + 0,05 = 2,50, held as 250 and printed without the trailing zero.
  const std::vector<OfferItem> items{Item("5017,67", "0,89", "ФЛ"), Item("875", "0,31", "ПЛЕНКА"),
                                     Item("1900", "1,25", "ФЛ"), Item("238,12", "0,05", "ПЛЕНКА")};
  const OfferFigures included = Figures(OfferOf(items, VatMode::Included));
  EXPECT_EQ(included.total, 803079);
  EXPECT_EQ(included.totalWithVat, 803079);
  EXPECT_EQ(included.weight, 250);
  EXPECT_EQ(included.weightText, "2,5");
  // Ten days after the offer's date of 2026-12-15.
  EXPECT_EQ(included.validUntil, D(2026, 12, 25));
  // Rows sharing a description are grouped once, in the order first seen, with captions naming
  // their positions counted from 1.
  ASSERT_EQ(included.descriptions.size(), 2u);
  EXPECT_EQ(included.descriptions[0].text, "ФЛ");
  EXPECT_EQ(included.descriptions[0].caption, "к позициям 1, 3");
  EXPECT_EQ(included.descriptions[1].text, "ПЛЕНКА");
  EXPECT_EQ(included.descriptions[1].caption, "к позициям 2, 4");
  ASSERT_EQ(included.totalLines.size(), 2u);
  EXPECT_EQ(included.totalLines[0].caption, texts::OfferTotal);
  // Printed amounts group thousands with a no-break space and end in roubles; the included VAT is
  // the 144818 kopecks worked out in the VAT table.
  EXPECT_EQ(included.totalLines[0].amount, "8\u00A0030,79 руб.");
  EXPECT_EQ(included.totalLines[1].caption, "в т.ч. НДС 22\u00A0%");
  EXPECT_EQ(included.totalLines[1].amount, "1\u00A0448,18 руб.");

  // At 10 % added: 803079 × 10 / 100 = 80307.9, rounded to 80308 kopecks, and the total with VAT
  // is 803079 + 80308 = 883387.
  const OfferFigures added = Figures(OfferOf(items, VatMode::Added, 10));
  ASSERT_EQ(added.totalLines.size(), 3u);
  EXPECT_EQ(added.totalLines[0].caption, texts::OfferTotalWithoutVat);
  EXPECT_EQ(added.totalLines[1].caption, "НДС 10\u00A0%");
  EXPECT_EQ(added.totalLines[1].amount, "803,08 руб.");
  EXPECT_EQ(added.totalLines[2].caption, texts::OfferTotalWithVat);
  EXPECT_EQ(added.totalLines[2].amount, "8\u00A0833,87 руб.");

  // Without VAT the second line is a caption alone, with neither a printed amount nor kopecks.
  const OfferFigures none = Figures(OfferOf(items, VatMode::None));
  ASSERT_EQ(none.totalLines.size(), 2u);
  EXPECT_EQ(none.totalLines[1].caption, texts::OfferNoVat);
  EXPECT_EQ(none.totalLines[1].amount, "");
  EXPECT_FALSE(none.totalLines[1].kopecks.has_value());
}

TEST(OfferFigures, RefuseWhatTheyCannotFigure) {
  // Refused as the calculators' checks refuse an order: the service answers 422.
  const auto error = [](const Offer& offer) {
    const Result<OfferFigures> figured = Figure(offer);
    if (figured) {
      return std::string();
    }
    EXPECT_EQ(figured.error().kind, ProblemKind::ChecksFailed) << figured.error().message;
    return figured.error().message;
  };
  EXPECT_NE(error(OfferOf({})), "");
  EXPECT_NE(error(OfferOf({Item("12.5", "1")})), "");  // not the offer's decimal symbol
  EXPECT_NE(error(OfferOf({Item("1", "1")}, VatMode::Added, 101)), "");
  std::vector<OfferItem> huge(700, Item("999999999999999", "1"));  // beyond 64 bits of kopecks together
  const std::string mostInWords = "the total is too large: an offer's total, VAT included, is at most "
                                  "999999999999.99 roubles";
  EXPECT_EQ(error(OfferOf(huge)), mostInWords);
  // 999999999999,99 plus 0,01 reaches one kopeck over the maximum, while the same amount alone is
  // accepted.
  EXPECT_EQ(error(OfferOf({Item("999999999999,99", "1"), Item("0,01", "1")}, VatMode::None)), mostInWords);
  EXPECT_EQ(error(OfferOf({Item("999999999999,99", "1")}, VatMode::None)), "");

  // Dates of four-digit years only, the validity's end included: a clock set
  // far out is told, never printed as "10009-12-28".
  Offer late = OfferOf({Item("1", "1")});
  // From 9990-01-01 the decade ahead holds the leap years 9992 and 9996, so 3650 days end on
  // 9999-12-30, still inside the range.
  late.settings.terms.validDays = 3650;
  late.date = D(9990, 1, 1);
  EXPECT_EQ(error(late), "");
  late.date = D(9999, 12, 31);
  EXPECT_EQ(error(late), "the offer of 9999-12-31 would be valid until after 9999-12-31 (3650 days): give an "
                         "earlier date or fewer days (valid_days)");
  // Years of five digits or of three are refused whatever the validity.
  for (const Date outside : {D(10001, 1, 1), D(999, 12, 31)}) {
    late.date = outside;
    EXPECT_NE(error(late).find("is outside the years 1000 to 9999 (is the clock right?)"), std::string::npos)
        << error(late);
  }
}

TEST(OfferItems, CarryTheQuoteAsPrintedAndTheQuantityOfTheOrder) {
  const TagInput tags;
  // A default tag order is priced with a comma, and its quote becomes an offer row.
  const auto quote = std::get<Quote>(CalculateTag(tags, ","));
  const OfferItem item = MakeOfferItem(quote, QuantityOf(tags));
  EXPECT_EQ(item.summary, "Бирка (пластик 2мм, 100х100мм) - 100 шт.");
  EXPECT_EQ(item.count, "100");
  EXPECT_EQ(item.unit, "шт.");
  EXPECT_EQ(item.price, quote.price2);
  EXPECT_EQ(item.sum, quote.price3);
  EXPECT_EQ(item.weight, quote.weight);
  // The quote's memo is the row's summary, a blank line, then its description.
  EXPECT_EQ(quote.memo, item.summary + "\r\n\r\n" + item.description);

  TapeInput tape;
  tape.length = "25";
  // A tape is counted by its length in metres; a default stencil counts as one piece.
  EXPECT_EQ(QuantityOf(tape).count, "25");
  EXPECT_EQ(QuantityOf(tape).unit, texts::OfferUnitMetres);
  EXPECT_EQ(QuantityOf(StencilInput{}).count, "1");
}

TEST(OfferNumbers, FromTheMinuteWithACopySuffix) {
  const Minute made{D(2026, 12, 15), 9, 54};
  // The number is the prefix, the date as yyyymmdd, a hyphen and the zero-padded hour and minute;
  // a copy number follows after another hyphen, and an empty prefix leaves the rest unchanged.
  EXPECT_EQ(OfferNumber("КП-", made), "КП-20261215-0954");
  EXPECT_EQ(OfferNumber("КП-", made, 2), "КП-20261215-0954-2");
  EXPECT_EQ(OfferNumber("", {D(2027, 1, 2), 0, 5}, 11), "20270102-0005-11");
}

TEST(OfferDates, ValidityCrossesMonthAndYearEnds) {
  const struct {
    Date from;
    int days;
    Date until;
  } cases[] = {
      {D(2026, 12, 15), 10, D(2026, 12, 25)}, {D(2026, 12, 25), 10, D(2027, 1, 4)},
      {D(2027, 1, 25), 10, D(2027, 2, 4)},    {D(2027, 2, 20), 10, D(2027, 3, 2)},
      {D(2028, 2, 20), 10, D(2028, 3, 1)},    {D(2026, 4, 30), 0, D(2026, 4, 30)},
  };
  // 2027 is no leap year, so 20 February plus ten days is 2 March; in 2028 February has 29 days,
  // giving 1 March. Zero days leaves the date as it is.
  for (const auto& c : cases) {
    EXPECT_EQ(AddDays(c.from, c.days), c.until) << IsoDate(c.from);
  }
  // Day, month and a four-digit year, each zero-padded.
  EXPECT_EQ(DottedDate(D(2027, 1, 4)), "04.01.2027");
  EXPECT_EQ(ReadIsoDate("2028-02-29"), D(2028, 2, 29));
  // Refused: 29 February outside a leap year, months 13 and 00, a two-digit year, a one-digit
  // month, slashes and the empty text.
  for (const char* notADate : {"2027-02-29", "2026-13-01", "2026-00-10", "26-01-01", "2026-1-01", "2026/01/01", ""}) {
    EXPECT_FALSE(ReadIsoDate(notADate).has_value()) << notADate;
  }
}

}  // namespace
}  // namespace markcalc::offer
