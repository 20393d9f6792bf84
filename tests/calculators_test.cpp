/*
 * Pins the four calculators (labels, tape, tags and stencils) to worked examples. These cover the
 * three prices and the weight each shows, the order's subject, summary and memo, and the report of
 * failed checks, with its messages in order. Every call passes "," as the decimal separator, so
 * the shown figures use a comma. Outcomes are read through ExpectShown(), QuoteOf() and
 * ReportOf(). The stencil tests also fix how a picture's side becomes the stencil's side, and the
 * last test fixes that a selection outside a table throws std::out_of_range.
 */
#include "calc/calculators.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <variant>

#include "texts/paragraphs.h"
#include "calc/selection.h"
#include "texts/join.h"

namespace markcalc {
namespace {

using texts::JoinParagraphs;

// The four result fields in the order EditPrice1, EditPrice2, EditPrice3, EditWeight.
struct Shown {
  // Each holds the text as shown, with a comma as the decimal separator.
  std::string price1, price2, price3, weight;
};

void ExpectShown(const Outcome& outcome, const Shown& shown) {
  // The streamed report is evaluated only when the assertion fails, that is when the outcome holds
  // no Quote. ASSERT ends this helper, not the calling test.
  ASSERT_TRUE(std::holds_alternative<Quote>(outcome)) << std::get<ValidationReport>(outcome).Text();
  const Quote& quote = std::get<Quote>(outcome);
  EXPECT_EQ(quote.price1, shown.price1);
  EXPECT_EQ(quote.price2, shown.price2);
  EXPECT_EQ(quote.price3, shown.price3);
  EXPECT_EQ(quote.weight, shown.weight);
}

// std::get throws std::bad_variant_access when the outcome is a report, which fails the test at
// that line.
const Quote& QuoteOf(const Outcome& outcome) { return std::get<Quote>(outcome); }

std::string ReportOf(const Outcome& outcome) {
  // "(no report)" stands for a quote, so a case with no failed checks is compared as a string like
  // the others.
  return std::holds_alternative<ValidationReport>(outcome) ? std::get<ValidationReport>(outcome).Text()
                                                           : "(no report)";
}

// ---- Marking labels --------------------------------------------------------

struct LabelCase {
  LabelInput input;
  Shown shown;
};

class LabelPrices : public testing::TestWithParam<LabelCase> {};

// Label input runs width, height, quantity, layouts, material and a flag for lamination. An empty
// input gives the defaults: 200 by 200 film, one label, one layout.
TEST_P(LabelPrices, MatchTheWorkedExamples) { ExpectShown(CalculateLabel(GetParam().input, ","), GetParam().shown); }

INSTANTIATE_TEST_SUITE_P(
    Examples, LabelPrices,
    testing::Values(
        LabelCase{{}, {"75", "75", "75", "0,01"}},
        LabelCase{{"300", "200", "500", "3", 1, true}, {"118,18", "104", "52000,96", "16,5"}},
        // Only extended precision gives the last kopeck of this total (doubles give ,04).
        LabelCase{{"289", "343", "1534", "17", 2, true}, {"500,97", "250,48", "384243,05", "136,85"}},
        LabelCase{{"3000", "4000", "4", "2", 1, false}, {"15625", "13750", "55000", "19,2"}},
        LabelCase{{"250", "250", "8", "1", 0, false}, {"71,25", "71,25", "570", "0,12"}},
        LabelCase{{"250", "250", "24", "1", 0, false}, {"68,75", "68,75", "1650", "0,38"}},
        LabelCase{{"200", "200", "1", "1", 0, true}, {"97", "97", "97", "0,02"}},
        LabelCase{{"10", "10", "5", "5", 0, false}, {"35,1", "35,1", "175,5", "0"}}));

TEST(LabelCalculator, BuildsTheOrderSummaryAndMemo) {
  const Quote quote = QuoteOf(CalculateLabel({}, ","));
  EXPECT_EQ(quote.subject, "ЗАКАЗ МАРКИРОВКИ");
  EXPECT_EQ(quote.body, "Заказная маркировка (пленка, 200х200мм) - 1 шт. (1 макет)");
  EXPECT_EQ(quote.memo, quote.body + "\r\n\r\n" + std::string(texts::TextSelfAdhesiveFilm));

  // Material 1 with the flag set names the reflective film and the lamination, and the memo adds
  // one paragraph for each.
  const Quote laminated = QuoteOf(CalculateLabel({"300", "200", "500", "3", 1, true}, ","));
  EXPECT_EQ(laminated.body, "Заказная маркировка (СО-пленка, ламинат, 300х200мм) - 500 шт. (3 макета)");
  EXPECT_EQ(laminated.memo,
            laminated.body + "\r\n\r\n" +
                JoinParagraphs({texts::TextReflectiveFilm, texts::TextReflectiveImage, texts::TextLamination}));

  const Quote photo = QuoteOf(CalculateLabel({"289", "343", "1534", "17", 2, false}, ","));
  EXPECT_EQ(photo.body, "Заказная маркировка (ФЛ-пленка, 289х343мм) - 1534 шт. (17 макетов)");
  EXPECT_EQ(photo.memo, photo.body + "\r\n\r\n" +
                            JoinParagraphs({texts::TextPhotoluminescentFilm, texts::TextPhotoluminescentImage}));

  // The word after the layout count follows the number: 1 макет, 3 макета, and 17 and 21 макетов
  // as pinned here.
  EXPECT_EQ(QuoteOf(CalculateLabel({"200", "200", "30", "21", 0, false}, ",")).body,
            "Заказная маркировка (пленка, 200х200мм) - 30 шт. (21 макетов)");
}

TEST(LabelCalculator, ReportsEveryFailedCheckInOrder) {
  struct Case {
    LabelInput input;
    const char* report;
  };
  // Every check runs, so one input can fail several. Each message takes its own line, in a fixed
  // order: width, height, quantity, then layouts against quantity.
  const Case cases[] = {
      {{"10", "10", "1", "1"}, "(no report)"},
      {{"9", "10", "1", "1"}, "Ширина маркировочного щитка не должна быть менее 10мм!\r\n"},
      {{"10", "9", "1", "1"}, "Высота маркировочного щитка не должна быть менее 10мм!\r\n"},
      {{"200", "200", "5", "5"}, "(no report)"},
      {{"200", "200", "5", "6"}, "Количество макетов не должно быть меньше общего количества маркировки\r\n"},
      {{"200", "200", "0", "1"},
       "Укажите количество маркировки\r\nКоличество макетов не должно быть меньше общего количества "
       "маркировки\r\n"},
      {{"200", "200", "1", "0"}, "Укажите количество макетов\r\n"},
      {{"", "abc", "0", "0"},
       "Ширина маркировочного щитка не должна быть менее 10мм!\r\nВысота маркировочного щитка не должна быть "
       "менее 10мм!\r\nУкажите количество маркировки\r\nУкажите количество макетов\r\n"},
      {{"200", "200", "-3", "-5"}, "Укажите количество маркировки\r\nУкажите количество макетов\r\n"},
  };
  // Layouts above the quantity are refused (6 for 5), but zero layouts are only reported as
  // missing. A quantity of 0 with 1 layout fails both quantity checks. Empty, non-numeric or
  // negative fields count as missing.
  for (const Case& c : cases) {
    EXPECT_EQ(ReportOf(CalculateLabel(c.input, ",")), c.report) << c.input.width << "x" << c.input.height;
  }
}

// ---- Marking tape ------------------------------------------------------------

struct TapeCase {
  TapeInput input;
  Shown shown;
};

class TapePrices : public testing::TestWithParam<TapeCase> {};

// Tape input runs width, length in metres, material, and a second selection of 0 or 1. With plain
// film that selection swaps in the colour film's paragraph, and with the other films it adds the
// image paragraph. The largest case shows that totals in the billions stay exact and are written
// out in full.
TEST_P(TapePrices, MatchTheWorkedExamples) { ExpectShown(CalculateTape(GetParam().input, ","), GetParam().shown); }

INSTANTIATE_TEST_SUITE_P(
    Examples, TapePrices,
    testing::Values(TapeCase{{}, {"35", "35", "35", "0,01"}},
                    TapeCase{{"50", "1", 0, 1}, {"110", "110", "110", "0,01"}},
                    TapeCase{{"50", "1", 1, 0}, {"50", "50", "50", "0,02"}},
                    TapeCase{{"50", "1", 1, 1}, {"125", "125", "125", "0,02"}},
                    TapeCase{{"50", "1", 2, 0}, {"235", "235", "235", "0,04"}},
                    TapeCase{{"50", "1", 2, 1}, {"335", "335", "335", "0,04"}},
                    TapeCase{{"50", "5", 0, 1}, {"110", "70", "350", "0,06"}},
                    TapeCase{{"230", "100", 0, 0}, {"125", "122,5", "12250", "5,75"}},
                    TapeCase{{"330", "100", 0, 0}, {"175", "168", "16800", "8,25"}},
                    TapeCase{{"100", "200", 1, 1}, {"190", "131,84", "26367", "8"}},
                    TapeCase{{"1000", "300", 2, 1}, {"5560", "3306,1", "991830", "225"}},
                    TapeCase{{"9999", "999999", 0, 0}, {"5009,5", "3005,7", "3005696994,3", "2499747,5"}}));

TEST(TapeCalculator, BuildsTheOrderSummaryAndMemo) {
  const Quote quote = QuoteOf(CalculateTape({}, ","));
  EXPECT_EQ(quote.subject, "ЗАКАЗ МАРКИРОВОЧНОЙ ЛЕНТЫ");
  EXPECT_EQ(quote.body, "Заказная маркировочная лента (пленка, 50мм) - 1 метр");
  EXPECT_EQ(quote.memo, quote.body + "\r\n\r\n" + std::string(texts::TextSelfAdhesiveFilm));

  struct Case {
    TapeInput input;
    std::string body;
    std::string description;
  };
  const Case cases[] = {
      {{"50", "1", 0, 1}, "Заказная маркировочная лента (пленка, 50мм) - 1 метр", std::string(texts::TextColorFilm)},
      {{"50", "3", 1, 0}, "Заказная маркировочная лента (СО-пленка, 50мм) - 3 метра",
       std::string(texts::TextReflectiveFilm)},
      {{"50", "25", 1, 1}, "Заказная маркировочная лента (СО-пленка, 50мм) - 25 метров",
       JoinParagraphs({texts::TextReflectiveFilm, texts::TextReflectiveImage})},
      {{"50", "101", 2, 0}, "Заказная маркировочная лента (ФЛ-пленка, 50мм) - 101 метр",
       std::string(texts::TextPhotoluminescentFilm)},
      {{"50", "7", 2, 1}, "Заказная маркировочная лента (ФЛ-пленка, 50мм) - 7 метров",
       JoinParagraphs({texts::TextPhotoluminescentFilm, texts::TextPhotoluminescentImage})},
  };
  // The word after the metre count follows the number: 1 and 101 метр, 3 метра, 7 and 25 метров.
  for (const Case& c : cases) {
    const Quote q = QuoteOf(CalculateTape(c.input, ","));
    EXPECT_EQ(q.body, c.body);
    EXPECT_EQ(q.memo, c.body + "\r\n\r\n" + c.description);
  }
}

TEST(TapeCalculator, ReportsEveryFailedCheckInOrder) {
  // Width 10 is the smallest allowed, and 0 metres counts as missing. Empty fields fail both
  // checks, width first.
  EXPECT_EQ(ReportOf(CalculateTape({"10", "1"}, ",")), "(no report)");
  EXPECT_EQ(ReportOf(CalculateTape({"9", "1"}, ",")), "Ширина ленты не должна быть менее 10мм\r\n");
  EXPECT_EQ(ReportOf(CalculateTape({"50", "0"}, ",")), "Укажите длину ленты\r\n");
  EXPECT_EQ(ReportOf(CalculateTape({"", ""}, ",")),
            "Ширина ленты не должна быть менее 10мм\r\nУкажите длину ленты\r\n");
}

// ---- Tags --------------------------------------------------------------------

struct TagCase {
  TagInput input;
  Shown shown;
};

class TagPrices : public testing::TestWithParam<TagCase> {};

// Tag input runs width, height, quantity, material index, then two flags that add text printing
// and a grommet. The defaults give 100 by 100 of 2 mm plastic, 100 pieces.
TEST_P(TagPrices, MatchTheWorkedExamples) { ExpectShown(CalculateTag(GetParam().input, ","), GetParam().shown); }

INSTANTIATE_TEST_SUITE_P(Examples, TagPrices,
                         testing::Values(TagCase{{}, {"118", "19", "1900", "1,25"}},
                                         TagCase{{"10", "10", "1", 0}, {"102,47", "102,47", "102,47", "0"}},
                                         TagCase{{"250", "250", "200", 2}, {"162", "61,25", "12250", "8,75"}},
                                         TagCase{{"100", "100", "20000", 4}, {"118", "9", "180050", "250"}},
                                         TagCase{{"300", "200", "50", 5, true, true}, {"293", "191,1", "9555", "7,6"}}));

TEST(TagCalculator, BuildsTheOrderSummaryAndMemo) {
  const Quote quote = QuoteOf(CalculateTag({}, ","));
  EXPECT_EQ(quote.subject, "ЗАКАЗ БИРОК");
  EXPECT_EQ(quote.body, "Бирка (пластик 2мм, 100х100мм) - 100 шт.");
  // A plastic tag gets a thickness heading and the shared body, while a PET tag gets one
  // paragraph. The text and grommet flags each add a paragraph after the material's.
  EXPECT_EQ(quote.memo, quote.body + "\r\n\r\n" + JoinParagraphs({texts::TextPvcHeading2, texts::TextPvcBody}));

  const Quote both = QuoteOf(CalculateTag({"300", "200", "50", 5, true, true}, ","));
  EXPECT_EQ(both.body, "Бирка (пластик 4мм, 300х200мм, текст, люверс) - 50 шт.");
  EXPECT_EQ(both.memo, both.body + "\r\n\r\n" +
                           JoinParagraphs({texts::TextPvcHeading4, texts::TextPvcBody, texts::TextPetImage,
                                           texts::TextGrommet}));

  struct Case {
    TagInput input;
    std::string body;
    std::string description;
  };
  // Material indexes 0 to 3 give PET 0.8 mm and plastic 0.3, 0.5 and 1 mm; 5 gives 4 mm plastic.
  const Case cases[] = {
      {{"100", "100", "100", 0}, "Бирка (ПЭТ 0.8мм, 100х100мм) - 100 шт.", std::string(texts::TextPet)},
      {{"100", "100", "100", 0, true}, "Бирка (ПЭТ 0.8мм, 100х100мм, текст) - 100 шт.",
       JoinParagraphs({texts::TextPet, texts::TextPetImage})},
      {{"100", "100", "100", 1, true}, "Бирка (пластик 0.3мм, 100х100мм, текст) - 100 шт.",
       JoinParagraphs({texts::TextPvcHeading03, texts::TextPvcBody, texts::TextPvc03Image})},
      {{"100", "100", "100", 2, false, true}, "Бирка (пластик 0.5мм, 100х100мм, люверс) - 100 шт.",
       JoinParagraphs({texts::TextPvcHeading05, texts::TextPvcBody, texts::TextGrommet})},
      {{"100", "100", "100", 3}, "Бирка (пластик 1мм, 100х100мм) - 100 шт.",
       JoinParagraphs({texts::TextPvcHeading1, texts::TextPvcBody})},
  };
  for (const Case& c : cases) {
    const Quote q = QuoteOf(CalculateTag(c.input, ","));
    EXPECT_EQ(q.body, c.body);
    EXPECT_EQ(q.memo, c.body + "\r\n\r\n" + c.description);
  }
}

TEST(TagCalculator, ReportsEveryFailedCheckInOrder) {
  // Each check adds its line even when an earlier check failed, and an empty quantity counts as
  // missing.
  EXPECT_EQ(ReportOf(CalculateTag({"9", "9", "0"}, ",")),
            "Ширина бирки не должна быть менее 10мм\r\nВысота бирки не должна быть менее 10мм\r\nУкажите "
            "количество бирок\r\n");
  EXPECT_EQ(ReportOf(CalculateTag({"10", "9", "1"}, ",")), "Высота бирки не должна быть менее 10мм\r\n");
  EXPECT_EQ(ReportOf(CalculateTag({"10", "10", ""}, ",")), "Укажите количество бирок\r\n");
}

// A list built in the program, not read from a file, can make figures too
// large to be exact; they are refused, never shown rounded or in exponent form.
TEST(EveryCalculator, RefusesFiguresBeyondTheExactRange) {
  PriceList dear;
  // These prices are raised so that the tape's total, and for the tag its weight alone, go past
  // the limit of exact figures.
  dear.tape.materials[2].pricePerSquareMetreWithImage = 1e9;
  dear.tag.materials[0].weightPerSquareMetre = 1e9;
  const std::string refusal = "Заказ слишком велик: суммы и вес рассчитываются точно лишь до 10000000000000\r\n";
  EXPECT_EQ(ReportOf(CalculateTape({"9999", "999999", 2, 1}, ",", dear)), refusal);
  EXPECT_EQ(ReportOf(CalculateTag({"9999", "9999", "99999", 0, false, false}, ",", dear)), refusal);  // the weight
  // The same orders by the built-in prices are quoted.
  EXPECT_TRUE(std::holds_alternative<Quote>(CalculateTape({"9999", "999999", 2, 1}, ",")));
  EXPECT_TRUE(std::holds_alternative<Quote>(CalculateTag({"9999", "9999", "99999", 0, false, false}, ",")));
}

// ---- Stencils ----------------------------------------------------------------

TEST(StencilSide, IsThePictureSideTimesOneAndAQuarterHalfToEven) {
  struct Case {
    const char* picture;
    const char* stencil;
  };
  // The side times 1.25 is rounded half to even. For example, 2 gives 2.5 and so 2, 6 gives 7.5
  // and so 8, 82 gives 102.5 and so 102, 86 gives 107.5 and so 108, and 401 gives 501.25 and so
  // 501. An empty side counts as 0.
  const Case cases[] = {
      {"0", "0"},     {"", "0"},      {"2", "2"},     {"6", "8"},       {"79", "99"},
      {"80", "100"},  {"82", "102"},  {"86", "108"},  {"150", "188"},   {"200", "250"},
      {"400", "500"}, {"401", "501"}, {"600", "750"}, {"601", "751"},   {"9999", "12499"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeriveStencilSide(c.picture), c.stencil) << c.picture;
  }
}

struct StencilCase {
  const char* pictureWidth;
  const char* pictureHeight;
  int material;
  const char* price;
  const char* weight;
};

class StencilPrices : public testing::TestWithParam<StencilCase> {};

TEST_P(StencilPrices, MatchTheWorkedExamples) {
  const StencilCase& c = GetParam();
  // FromPicture gives the stencil sides from the picture's, and the one price appears in all three
  // price fields.
  ExpectShown(CalculateStencil(StencilInput::FromPicture(c.pictureWidth, c.pictureHeight, c.material), ","),
              {c.price, c.price, c.price, c.weight});
}

INSTANTIATE_TEST_SUITE_P(Examples, StencilPrices,
                         testing::Values(StencilCase{"200", "200", 0, "208,75", "0,03"},
                                         StencilCase{"200", "200", 1, "221,25", "0,05"},
                                         StencilCase{"200", "200", 2, "272,5", "0,06"},
                                         StencilCase{"300", "150", 0, "216,15", "0,04"},
                                         StencilCase{"400", "600", 0, "502,5", "0,19"},
                                         StencilCase{"600", "400", 2, "885", "0,38"},
                                         StencilCase{"80", "80", 0, "159,4", "0,01"}));

TEST(StencilCalculator, BuildsTheOrderSummaryAndMemo) {
  const Quote quote = QuoteOf(CalculateStencil({}, ","));
  EXPECT_EQ(quote.subject, "ЗАКАЗ ТРАФАРЕТОВ");
  EXPECT_EQ(quote.body, "Заказной трафарет (пластик 0.5мм, 250х250мм, изображение = 200х200мм)");
  EXPECT_EQ(quote.memo, quote.body + "\r\n\r\n" + std::string(texts::TextPvcHeading05) + "\r\n" +
                            std::string(texts::TextPvcBody));

  // The stencil sides in the summary come from the picture's: 300 by 150 gives 375 by 188, with
  // 187.5 rounded to even.
  const Quote pet = QuoteOf(CalculateStencil(StencilInput::FromPicture("300", "150", 1), ","));
  EXPECT_EQ(pet.body, "Заказной трафарет (ПЭТ 0.8 мм, 375х188мм, изображение = 300х150мм)");
  EXPECT_EQ(pet.memo, pet.body + "\r\n\r\n" + std::string(texts::TextPet));

  const Quote thick = QuoteOf(CalculateStencil(StencilInput::FromPicture("600", "400", 2), ","));
  EXPECT_EQ(thick.body, "Заказной трафарет (пластик 2мм, 750х500мм, изображение = 600х400мм)");
  EXPECT_EQ(thick.memo, thick.body + "\r\n\r\n" + std::string(texts::TextPvcHeading2) + "\r\n" +
                            std::string(texts::TextPvcBody));
}

TEST(StencilCalculator, ChecksTheStencilSizeInclusively) {
  const std::string small = "сторона трафарета должна быть не менее 100мм\r\n";
  const std::string large = "габариты трафарета должны быть не более 750 х 500 мм\r\n";
  struct Case {
    const char* pictureWidth;
    const char* pictureHeight;
    std::string report;
  };
  // Picture 80 gives side 100 and passes, while 79 gives 99, too small. The largest stencil is 750
  // by 500 either way round: 400 by 600 gives 500 by 750 and passes, 401 by 600 gives 501 by 750
  // and fails, and 50 by 700 gives 62 by 875 and fails both checks.
  const Case cases[] = {
      {"80", "80", "(no report)"},  {"79", "80", small},         {"600", "400", "(no report)"},
      {"400", "600", "(no report)"}, {"401", "600", large},      {"601", "100", large},
      {"401", "401", large},        {"50", "700", small + large}, {"0", "200", small},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReportOf(CalculateStencil(StencilInput::FromPicture(c.pictureWidth, c.pictureHeight, 0), ",")),
              c.report)
        << c.pictureWidth << "x" << c.pictureHeight;
  }
}

TEST(StencilCalculator, ReadsTheStencilSidesAsTheFieldsHoldThem) {
  // The calculation never derives the stencil size itself.
  StencilInput input;
  // Stencil sides set directly rather than through FromPicture(); the price follows these sides.
  input.stencilWidth = "100";
  input.stencilHeight = "100";
  ExpectShown(CalculateStencil(input, ","), {"193", "193", "193", "0,01"});
}

// ---- Selections outside the tables --------------------------------------------

TEST(Calculators, RejectASelectionOutsideTheirTables) {
  // An index past the end of its table throws, and so does a negative one for labels. This holds
  // for the label, tape and stencil materials, the tape's second selection, and the tag materials.
  EXPECT_THROW(CalculateLabel({"200", "200", "1", "1", 3}, ","), std::out_of_range);
  EXPECT_THROW(CalculateLabel({"200", "200", "1", "1", -1}, ","), std::out_of_range);
  EXPECT_THROW(CalculateTape({"50", "1", 3, 0}, ","), std::out_of_range);
  EXPECT_THROW(CalculateTape({"50", "1", 0, 2}, ","), std::out_of_range);
  EXPECT_THROW(CalculateTag({"100", "100", "100", 6}, ","), std::out_of_range);
  EXPECT_THROW(CalculateStencil(StencilInput::FromPicture("200", "200", 3), ","), std::out_of_range);
}

}  // namespace
}  // namespace markcalc
