// Money as the offer writes it (figures and words), the document's row
// arithmetic and VAT by row or by total, and the checks of the codes a
// seller or buyer gives (control digits of ИНН, ОГРН, bank accounts).
#include <gtest/gtest.h>

#include <variant>

#include "offer/offer.h"
#include "terms/checks.h"

namespace markcalc::offer {
namespace {

// U+00A0, the no-break space. The expected money texts put it between digit groups, and the VAT
// captions put it before "%", so the tests spell every expected string the same way the code under
// test writes it.
const std::string Nbsp = "\u00A0";

// MoneyText takes a whole number of kopecks. It writes the roubles in groups of three digits from
// the right, then a comma, then always two kopeck digits, with a minus sign in front when the
// amount is negative. For example, 123450 is 1 234 roubles and 50 kopecks, giving "1 234,50".
TEST(OfferMoney, GroupsOfThreeWithNoBreakSpacesAndACommaAndTwoKopeckDigits) {
  const struct {
    std::int64_t kopecks;
    std::string text;
  } cases[] = {
      {0, "0,00"},
      {5, "0,05"},
      {50, "0,50"},
      {100, "1,00"},
      {99999, "999,99"},
      {100000, "1" + Nbsp + "000,00"},
      {123450, "1" + Nbsp + "234,50"},
      {38882493, "388" + Nbsp + "824,93"},
      {100000000, "1" + Nbsp + "000" + Nbsp + "000,00"},
      {123456789012, "1" + Nbsp + "234" + Nbsp + "567" + Nbsp + "890,12"},
      {-123450, "-1" + Nbsp + "234,50"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MoneyText(c.kopecks), c.text) << c.kopecks;
  }
  // INT64_MIN is the one int64 whose magnitude has no positive int64 counterpart. The expectation
  // requires all of its 9 223 372 036 854 775 808 kopecks to be printed, grouped like any other
  // amount.
  EXPECT_EQ(MoneyText(INT64_MIN), "-92" + Nbsp + "233" + Nbsp + "720" + Nbsp + "368" + Nbsp + "547" + Nbsp + "758,08");
}

// The noun's form follows the last one or two digits of each number. A number ending in 1 takes
// the singular, one ending in 2 to 4 takes the genitive singular, and anything else, including 11
// to 19, takes the genitive plural. "тысяча" is feminine, so it takes "одна"/"две", while roubles,
// millions and billions take "один"/"два". For example, 1221 gives 12 roubles with "рублей" (a
// teen) and 21 kopecks with "копейка".
TEST(OfferMoney, AmountsInWordsWithTheNumeralsGrammar) {
  const struct {
    std::int64_t kopecks;
    const char* words;
  } cases[] = {
      {0, "Ноль рублей 00 копеек"},
      {100, "Один рубль 00 копеек"},
      {101, "Один рубль 01 копейка"},
      {202, "Два рубля 02 копейки"},
      {505, "Пять рублей 05 копеек"},
      {1111, "Одиннадцать рублей 11 копеек"},
      {1221, "Двенадцать рублей 21 копейка"},
      {1914, "Девятнадцать рублей 14 копеек"},
      {2122, "Двадцать один рубль 22 копейки"},
      {11100, "Сто одиннадцать рублей 00 копеек"},
      {100000, "Одна тысяча рублей 00 копеек"},
      {200000, "Две тысячи рублей 00 копеек"},
      {500000, "Пять тысяч рублей 00 копеек"},
      {1100000, "Одиннадцать тысяч рублей 00 копеек"},
      {2100000, "Двадцать одна тысяча рублей 00 копеек"},
      {2200100, "Двадцать две тысячи один рубль 00 копеек"},
      {38882493, "Триста восемьдесят восемь тысяч восемьсот двадцать четыре рубля 93 копейки"},
      {100000000, "Один миллион рублей 00 копеек"},
      {300000000, "Три миллиона рублей 00 копеек"},
      {1200000000, "Двенадцать миллионов рублей 00 копеек"},
      {100100100, "Один миллион одна тысяча один рубль 00 копеек"},
      {100000000000, "Один миллиард рублей 00 копеек"},
      {400000000000, "Четыре миллиарда рублей 00 копеек"},
      {9999999999999, "Девяносто девять миллиардов девятьсот девяносто девять миллионов девятьсот девяносто девять "
                      "тысяч девятьсот девяносто девять рублей 99 копеек"},
      {14000001, "Сто сорок тысяч рублей 01 копейка"},
      {70000000, "Семьсот тысяч рублей 00 копеек"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AmountInWords(c.kopecks), c.words) << c.kopecks;
  }
}

// A one-item-kind offer: `count` of a unit priced `price`.
OfferItem Row(std::string count, std::string price, std::string calculatorSum) {
  // The calculator's sum is passed along as given, but the arithmetic test shows the document
  // works out each row's sum again from count and price.
  return {"Этикетка", std::move(count), "шт.", std::move(price), std::move(calculatorSum), "1", "ПЛЕНКА"};
}

// The number and date are fixed, so no numbering is involved. The comma separator matches the
// prices these tests write and the texts they expect back.
Offer OfferOf(std::vector<OfferItem> items, VatMode mode, VatBy by, int rate = 22) {
  Offer offer;
  offer.number = "КП-2026-0001";
  offer.date = Date{std::chrono::year(2026), std::chrono::month(12), std::chrono::day(15)};
  offer.items = std::move(items);
  offer.settings.terms.vat = mode;
  offer.settings.terms.vatBy = by;
  offer.settings.terms.vatRatePercent = rate;
  offer.decimalSeparator = ",";
  return offer;
}

// When Figure fails, the failure is recorded without stopping the test, and empty figures are
// returned. The calling test then fails on its own expectations instead of aborting on an error
// held in the Result.
OfferFigures Figures(const Offer& offer) {
  Result<OfferFigures> figured = Figure(offer);
  if (!figured) {
    ADD_FAILURE() << figured.error().message;
    return {};
  }
  return std::move(figured).value();
}

// Row sums come from count × price, not from the calculator. 500 × 17,84 = 8 920,00 (892000), not
// the calculator's 8 918. Likewise 3 × 0,33 = 0,99 (99), not the "1" passed in.
TEST(OfferArithmetic, EachRowIsQuantityTimesPriceAndTheTotalTheirSum) {
  // The calculator's 8 918 for 500 at 17,84 (its unit price rounded) is 8 920 on the document.
  const OfferFigures figures =
      Figures(OfferOf({Row("500", "17,84", "8918"), Row("3", "0,33", "1"), Row("1", "75", "75")}, VatMode::Included,
                      VatBy::Row));
  ASSERT_EQ(figures.rows.size(), 3u);
  EXPECT_EQ(figures.rows[0].sum, 892000);
  EXPECT_EQ(figures.rows[0].sumText, "8" + Nbsp + "920,00");
  EXPECT_EQ(figures.rows[0].priceText, "17,84");
  EXPECT_EQ(figures.rows[1].sum, 99);
  EXPECT_EQ(figures.rows[2].sum, 7500);
  EXPECT_EQ(figures.total, 892000 + 99 + 7500);
}

// A VAT column appears only when VAT is charged and worked out by row. With VAT included, the
// total stays 30 and the VAT is only the part inside it. The Added cases round 2,2 to 2 on each
// row (6 in all) but 6,6 to 7 on the total. The Included cases likewise round 1,8 to 2 on each row
// but 5,4 to 5 on the total.
TEST(OfferVat, ByRowSumsTheRowsRoundedVatAndByTotalRoundsOnce) {
  // Three rows of 0,10 with VAT on top at 22 %: 2,2 kopecks each.
  const std::vector<OfferItem> rows{Row("1", "0,10", "0,1"), Row("1", "0,10", "0,1"), Row("1", "0,10", "0,1")};
  const struct {
    VatMode mode;
    VatBy by;
    std::int64_t vat;
    std::int64_t totalWithVat;
    std::vector<std::string> captions;
    std::string vatColumn;
    std::string priceColumn;
  } cases[] = {
      {VatMode::Added, VatBy::Row, 6, 36, {"Итого без НДС", "НДС 22" + Nbsp + "%", "Всего с НДС"},
       "НДС 22" + Nbsp + "%, руб.", "Цена без НДС, руб."},
      {VatMode::Added, VatBy::Total, 7, 37, {"Итого без НДС", "НДС 22" + Nbsp + "%", "Всего с НДС"}, "",
       "Цена без НДС, руб."},
      // 10 × 22 / 122 = 1,8 kopecks a row; 30 × 22 / 122 = 5,4 on the total.
      {VatMode::Included, VatBy::Row, 6, 30, {"Итого", "в т.ч. НДС 22" + Nbsp + "%"},
       "в т.ч. НДС 22" + Nbsp + "%, руб.", "Цена с НДС, руб."},
      {VatMode::Included, VatBy::Total, 5, 30, {"Итого", "в т.ч. НДС 22" + Nbsp + "%"}, "", "Цена с НДС, руб."},
      {VatMode::None, VatBy::Row, 0, 30, {"Итого", "Без НДС"}, "", "Цена, руб."},
      {VatMode::None, VatBy::Total, 0, 30, {"Итого", "Без НДС"}, "", "Цена, руб."},
  };
  for (const auto& c : cases) {
    const OfferFigures figures = Figures(OfferOf(rows, c.mode, c.by));
    // This labels each failure with the case's mode and basis, since one loop runs all six cases.
    const std::string name = std::string(VatModeName(c.mode)) + " by " + std::string(VatByName(c.by));
    EXPECT_EQ(figures.vat, c.vat) << name;
    EXPECT_EQ(figures.totalWithVat, c.totalWithVat) << name;
    std::vector<std::string> captions;
    for (const TotalLine& line : figures.totalLines) {
      captions.push_back(line.caption);
    }
    EXPECT_EQ(captions, c.captions) << name;
    EXPECT_EQ(figures.columns.vat, c.vatColumn) << name;
    EXPECT_EQ(figures.columns.price, c.priceColumn) << name;
    std::int64_t rowVats = 0;
    for (const OfferRow& row : figures.rows) {
      rowVats += row.vat;
      // A row has VAT text exactly when the case expects a VAT column.
      EXPECT_EQ(row.vatText.empty(), c.vatColumn.empty()) << name;
    }
    // The per-row VAT must add up to the VAT line only when the column is printed. By total, the
    // rows' shares are not shown.
    if (!c.vatColumn.empty()) {
      EXPECT_EQ(rowVats, figures.vat) << name;  // the column adds up to the VAT line
    }
    // The words always spell the amount with VAT, prefixed by "Всего на сумму: ".
    EXPECT_EQ(figures.amountInWords, "Всего на сумму: " + AmountInWords(c.totalWithVat)) << name;
  }
}

// Without VAT, the second total line keeps its "Без НДС" caption and carries the exemption's legal
// basis as its amount.
TEST(OfferVat, TheExemptionsLegalBasisFollowsWithoutVat) {
  Offer offer = OfferOf({Row("1", "10", "10")}, VatMode::None, VatBy::Row);
  offer.settings.terms.vatExemption = "п. 2 ст. 346.11 НК РФ";
  const OfferFigures figures = Figures(offer);
  ASSERT_EQ(figures.totalLines.size(), 2u);
  EXPECT_EQ(figures.totalLines[1].caption, "Без НДС");
  EXPECT_EQ(figures.totalLines[1].amount, "п. 2 ст. 346.11 НК РФ");
}

// Rows 1 and 3 keep Row's description and row 2 gets another one. Each distinct description is
// listed once, captioned with every position that uses it: plural "позициям" for several
// positions, "позиции" for one. The buyer's empty KPP and address give no line, and the bank
// details are joined into one seller line.
TEST(OfferTexts, DescriptionsOnceWithTheirRowsTermsSignatureAndParties) {
  Offer offer = OfferOf({Row("1", "1", "1"), Row("2", "1", "2"), Row("3", "1", "3")}, VatMode::Included, VatBy::Row);
  offer.items[1].description = "ЛЕНТА";
  offer.settings.shop.name = "ООО «Метки»";
  offer.settings.shop.bank = "АО «Банк»";
  offer.settings.shop.bik = "049999123";
  offer.settings.shop.account = "40702810300000000001";
  offer.settings.shop.signatoryPosition = "Директор";
  offer.settings.shop.signatoryName = "Петров П. П.";
  offer.settings.terms.payment = "100 % предоплата";
  offer.settings.terms.warranty = "12 месяцев";
  offer.customer = {"ООО «Ромашка»", "5023456783", "", "", "Анна"};
  OfferFigures figures = Figures(offer);
  ASSERT_EQ(figures.descriptions.size(), 2u);
  EXPECT_EQ(figures.descriptions[0].caption, "к позициям 1, 3");
  EXPECT_EQ(figures.descriptions[1].caption, "к позиции 2");
  EXPECT_EQ(figures.termsLines, (std::vector<std::string>{"Оплата: 100 % предоплата", "Гарантия: 12 месяцев"}));
  ASSERT_TRUE(figures.signature.has_value());
  EXPECT_EQ(figures.signature->position, "Директор");
  EXPECT_EQ(figures.signature->stamp, "М.П.");
  EXPECT_EQ(figures.sellerLines,
            (std::vector<std::string>{"Поставщик: ООО «Метки»",
                                      "Банковские реквизиты: р/с 40702810300000000001 в АО «Банк», БИК 049999123"}));
  EXPECT_EQ(figures.buyerLines, (std::vector<std::string>{"Покупатель: ООО «Ромашка»", "ИНН 5023456783",
                                                          "Контактное лицо: Анна"}));
  EXPECT_TRUE(figures.notice.empty());

  // The same offer is figured again with both options turned off, so the descriptions and the
  // signature block disappear while everything else stays put.
  offer.settings.terms.descriptions = false;
  offer.settings.terms.signature = false;
  figures = Figures(offer);
  EXPECT_TRUE(figures.descriptions.empty());
  EXPECT_FALSE(figures.signature.has_value());
}

// An INN has 10 or 12 digits; 8 or 11 digits, or a letter, is refused. In the 12-digit case both
// final digits are checked: changing either the last or the one before it is refused. An OGRN has
// 13 or 15 digits, and 14 digits are refused.
TEST(OfferCodes, ControlDigitsOfInnOgrnAndAccounts) {
  const struct {
    const char* text;
    bool right;
  } inns[] = {
      {"5023456783", true},    {"5023456780", false}, {"3801234567", true},  {"3801234568", false},
      {"631012345600", true},  {"631012345601", false}, {"631012345610", false}, {"7701234560", true},
      {"770123456703", true},  {"770123456789", false}, {"50234567", false},  {"50234567830", false},
      {"502345678a", false},   {"0000000000", false},   {"000000000000", false},  // zeros pass the control digits
  };
  for (const auto& c : inns) {
    // A refusal holding a value means the code was refused, so a right code must give none.
    EXPECT_EQ(InnRefusal(c.text).has_value(), !c.right) << c.text;
  }
  const struct {
    const char* text;
    bool right;
  } ogrns[] = {
      {"1155000000000", true},    {"1155000000001", false},   {"5087700000009", true}, {"5087700000000", false},
      {"316500000000005", true},  {"316500000000004", false}, {"304770000000008", true},
      {"31650000000000", false},
  };
  for (const auto& c : ogrns) {
    EXPECT_EQ(OgrnRefusal(c.text).has_value(), !c.right) << c.text;
  }
  const struct {
    const char* account;
    const char* bik;
    bool correspondent;
    bool right;
  } accounts[] = {
      {"40702810300000000001", "049999123", false, true},
      {"40702810400000000001", "049999123", false, false},  // the key mistyped
      {"40702810300000000010", "049999123", false, false},  // two digits swapped
      {"40702810300000000001", "049999124", false, false},  // another bank
      {"30101810600000000123", "049999123", true, true},
      {"30101810600000000123", "049999123", false, false},  // keyed as a correspondent account, not a settlement one
      {"30101810700000000123", "049999123", true, false},
      {"40702810000000000002", "044599001", false, true},   // at a Bank of Russia centre: keyed by digits 5-6
      {"40702810300000000001", "", false, false},           // no БИК to check it against
  };
  for (const auto& c : accounts) {
    // An account is checked against its bank's БИК. The same digits pass or fail depending on
    // whether they are read as a correspondent or a settlement account.
    EXPECT_EQ(AccountRefusal(c.account, c.bik, c.correspondent).has_value(), !c.right) << c.account << " " << c.bik;
  }
}

// Each faulty case has exactly one faulty detail. The address exactly at MaxDetailCharacters
// passes, so that limit is inclusive, and the fault found there is the tab in the contact. A KPP
// is refused alongside a 12-digit INN.
TEST(OfferCodes, OneCheckOfTheBuyerAndOfTheNumberForEveryChannel) {
  const struct {
    BuyerDetails buyer;
    const char* key;  // of the first faulty detail, or "" when all can be printed
    // The fault is compared only when a problem is found, so the default never matters for the
    // cases expecting none.
    DetailFault fault = DetailFault::NotOneLine;
  } cases[] = {
      {{}, ""},
      {{"ООО «Ромашка»", "5023456783", "502301001", "Москва", "Анна, +7 900 000-00-00"}, ""},
      {{"ИП Иванов", "770123456703", "", "Тула", ""}, ""},
      {{"ООО\nРомашка", "", "", "", ""}, "name", DetailFault::NotOneLine},
      {{"ООО\u0085Ромашка", "", "", "", ""}, "name", DetailFault::NotOneLine},  // a C1 control
      {{"", "5023456780", "", "", ""}, "inn", DetailFault::InnControl},
      {{"", "0000000000", "", "", ""}, "inn", DetailFault::InnZeros},
      {{"", "", "50230100", "", ""}, "kpp", DetailFault::KppForm},
      {{"", "", "000000000", "", ""}, "kpp", DetailFault::KppZeros},
      {{"", "770123456703", "770101001", "", ""}, "kpp", DetailFault::KppOfEntrepreneur},
      {{"", "", "", std::string(MaxDetailCharacters + 1, 'x'), ""}, "address", DetailFault::TooLong},
      {{"", "", "", std::string(MaxDetailCharacters, 'x'), "\t"}, "contact", DetailFault::NotOneLine},
  };
  for (const auto& c : cases) {
    const std::optional<DetailProblem> problem = BuyerProblem(c.buyer);
    // An empty string stands for "no problem", which lets one comparison cover both outcomes.
    EXPECT_EQ(problem ? std::string(problem->key) : std::string(), c.key) << c.buyer.name;
    if (problem) {
      EXPECT_EQ(problem->refusal.fault, c.fault) << c.key;
      // The message must be exactly what RefusalMessage gives for the refusal, so the text for
      // each fault comes from one place.
      EXPECT_EQ(problem->message, RefusalMessage(problem->refusal)) << c.key;
    }
  }
  // These are refused as bad input, each with a message: empty, only a space, or broken by a
  // newline, by U+0085 (a C1 control) or by U+2028 (the line separator).
  for (const char* number : {"", " ", "КП\n1", "КП\u00851", "КП\u20281"}) {
    const Result<void> checked = CheckOfferNumber(number);
    ASSERT_FALSE(checked.has_value()) << number;
    EXPECT_EQ(checked.error().kind, ProblemKind::BadInput) << number;
    EXPECT_NE(checked.error().message, "") << number;
  }
  // The length limit is inclusive: MaxNumberCharacters characters pass, and one more is refused.
  EXPECT_FALSE(CheckOfferNumber(std::string(MaxNumberCharacters + 1, '7')).has_value());
  EXPECT_TRUE(CheckOfferNumber(std::string(MaxNumberCharacters, '7')).has_value());
  // The number form that OfferOf sets on every offer passes.
  EXPECT_TRUE(CheckOfferNumber("КП-2026-0001").has_value());
}

}  // namespace
}  // namespace markcalc::offer
