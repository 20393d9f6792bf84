// The commercial offer as a PDF: its text as a PDF reader extracts it
// (pdftotext from poppler-utils), its pages, its fonts, its structure as qpdf
// checks it, and files written whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "calc/calculators.h"
#include "offer/document.h"
#include "pdf_tools.h"
#include "texts/offer_texts.h"

namespace markcalc::offer {
namespace {

using testing::PageCount;
using testing::PdfFonts;
using testing::PdfText;
using testing::QpdfProblems;
using testing::TempDir;
using testing::Words;

// The document of an offer that has figures.
std::string Rendered(const Offer& offer) {
  // A rendering error is recorded as a non-fatal failure and an empty string is returned, so the
  // calling test carries on with an empty document.
  Result<std::string> pdf = RenderOfferPdf(offer);
  if (!pdf) {
    ADD_FAILURE() << pdf.error().message;
    return {};
  }
  return std::move(pdf).value();
}

std::string ReadFile(const std::filesystem::path& path) {
  // Binary mode keeps the PDF bytes unchanged.
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream content;
  content << stream.rdbuf();
  return content.str();
}

OfferItem ItemOf(const Outcome& outcome, const ItemQuantity& quantity) {
  // std::get throws std::bad_variant_access if the calculator gave anything other than a Quote,
  // which ends the test with an exception.
  return MakeOfferItem(std::get<Quote>(outcome), quantity);
}

// Three items come from the label, tape and tag calculators, the tag with every input left at its
// default; every seller detail is set, and the number and date are fixed so that tests can search
// for them.
Offer SampleOffer() {
  Offer offer;
  offer.number = "КП-20261231-2359";
  offer.date = Date{std::chrono::year(2026), std::chrono::month(12), std::chrono::day(31)};
  offer.customer.name = "ООО «Ромашка»";
  offer.decimalSeparator = ",";
  offer.settings.shop = {.name = "ООО «Маркировка»",
                         .inn = "7700000009",
                         .kpp = "770001001",
                         .ogrn = "1027700000008",
                         .address = "Москва, ул. Примерная, 1",
                         .phone = "+7 495 000-00-00",
                         .email = "zakaz@markirovka.example",
                         .site = "https://markirovka.example",
                         .bank = "р/с 40702810000000000000 в ПАО Банк, БИК 044525000"};
  LabelInput label;
  label.width = "289";
  label.height = "343";
  label.quantity = "10";
  label.layouts = "2";
  label.material = 2;
  label.laminate = true;
  TapeInput tape;
  tape.length = "25";
  offer.items = {ItemOf(CalculateLabel(label, ","), QuantityOf(label)), ItemOf(CalculateTape(tape, ","), QuantityOf(tape)),
                 ItemOf(CalculateTag(TagInput{}, ","), QuantityOf(TagInput{}))};
  return offer;
}

TEST(OfferDocument, CarriesEveryFigureAndTextOfTheOfferAsSearchableText) {
  const Offer offer = SampleOffer();
  const OfferFigures figures = Figure(offer).value();
  const std::string pdf = RenderOfferPdf(offer, figures).value();
  ASSERT_TRUE(pdf.starts_with("%PDF"));
  // The extracted text and each expected piece both pass through Words, so the two are compared in
  // the same form.
  const std::string text = Words(PdfText(pdf));

  // The validity date, 10.01.2027, is ten days after the offer's date of 31.12.2026; the last four
  // pieces are description captions.
  const std::string expected[] = {
      "Поставщик: ООО «Маркировка»",
      "ИНН 7700000009, КПП 770001001, ОГРН 1027700000008",
      "Адрес: Москва, ул. Примерная, 1",
      "Телефон: +7 495 000-00-00",
      "Банковские реквизиты: р/с 40702810000000000000 в ПАО Банк, БИК 044525000",
      "Коммерческое предложение № КП-20261231-2359 от 31.12.2026",
      "Покупатель: ООО «Ромашка»",
      "Итого: " + figures.totalLines[0].amount,
      figures.totalLines[1].caption + ": " + figures.totalLines[1].amount,
      figures.amountInWords,
      "Общий вес: " + figures.weightText + " кг",
      "Предложение действительно до 10.01.2027",
      "E-mail: zakaz@markirovka.example",
      "Сайт: https://markirovka.example",
      "ФОТОЛЮМИНЕСЦЕНТНАЯ ПЛЕНКА",
      "ЛАМИНАЦИЯ",
      "САМОКЛЕЮЩАЯСЯ ПЛЕНКА",
      "ПЛАСТИК ПВХ толщиной 2мм",
  };
  for (const std::string& piece : expected) {
    EXPECT_NE(text.find(Words(piece)), std::string::npos) << piece << "\n in: " << text;
  }
  for (const OfferRow& item : figures.rows) {
    // Row numbers start at 1; `index` is used only in failure messages.
    const std::size_t index = item.number - 1;
    // The row: its number, summary, quantity, unit, price and sum, in order.
    const std::string row = Words(std::to_string(index + 1) + " " + item.summary);
    // Only the start of the row is sought, because the rest of a long summary need not come out of
    // the extractor in one piece.
    const std::size_t at = text.find(row.substr(0, 20));
    ASSERT_NE(at, std::string::npos) << row;
    std::size_t from = at;
    // Each cell is sought after the one before it, so the cells must appear in this order; once
    // `from` is npos, every later find also gives npos.
    for (const std::string& cell : {item.quantity, item.unit, item.priceText, item.sumText}) {
      from = text.find(Words(cell), from);
      EXPECT_NE(from, std::string::npos) << cell << " of item " << index + 1;
    }
  }
  // The total is the sum of the rows.
  std::int64_t rows = 0;
  for (const OfferRow& row : figures.rows) {
    rows += row.sum;
  }
  EXPECT_EQ(figures.total, rows);
  // Each description once, though two items share the self-adhesive film's.
  EXPECT_EQ(text.find("ФОТОЛЮМИНЕСЦЕНТНАЯ ПЛЕНКА"), text.rfind("ФОТОЛЮМИНЕСЦЕНТНАЯ ПЛЕНКА"));
}

TEST(OfferDocument, RunsOverPagesWithTheTableHeaderOnEach) {
  Offer offer = SampleOffer();
  const OfferItem item = offer.items[2];
  offer.items.assign(1, item);
  // One item fits on one page.
  EXPECT_EQ(PageCount(Rendered(offer)), 1);
  offer.items.assign(80, item);
  const std::string pdf = Rendered(offer);
  const int pages = PageCount(pdf);
  // 80 copies of the tag item must run to at least three pages.
  ASSERT_GE(pages, 3);
  for (int page = 1; page <= pages; ++page) {
    const std::string text = PdfText(pdf, page, page);
    // Every page but the last must repeat the table header; the last may hold only totals and
    // terms.
    if (page < pages) {
      EXPECT_NE(text.find("Наименование"), std::string::npos) << "page " << page;
      EXPECT_NE(text.find("Сумма с"), std::string::npos) << "page " << page;
    }
    EXPECT_NE(text.find("КП-20261231-2359"), std::string::npos) << "page " << page;
    EXPECT_NE(text.find("Страница " + std::to_string(page) + " из " + std::to_string(pages)), std::string::npos)
        << "page " << page;
  }
  // "80 Бирка" shows that the eightieth row is present.
  EXPECT_NE(Words(PdfText(pdf)).find("80 Бирка"), std::string::npos);
}

TEST(OfferDocument, PrintsOnlyTheSellersDetailsThatAreSet) {
  Offer offer = SampleOffer();
  // With only the seller's name set and no customer, no label of an unset detail may appear
  // anywhere in the text.
  offer.settings.shop = {};
  offer.settings.shop.name = "ИП Иванов";
  offer.settings.terms.vat = VatMode::None;
  offer.customer = {};
  const std::string text = PdfText(Rendered(offer));
  EXPECT_NE(text.find("Поставщик: ИП Иванов"), std::string::npos);
  EXPECT_NE(text.find(texts::OfferNoVat), std::string::npos);
  // Raw extracted text is searched here, since each label is one word.
  for (const char* absent : {"ИНН", "ОГРН", "Адрес", "Телефон", "Сайт", "E-mail", "Покупатель", "Банковские"}) {
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  }
}

// Every text the figures hold is on the page, in each VAT mode: the seller's
// and the buyer's details, the headings (the VAT column's too), the totals,
// the amount in words, the terms, the notice, the signature and the
// descriptions with their rows.
TEST(OfferDocument, PrintsEveryTextOfTheFigures) {
  // Each VAT mode is rendered with every optional detail filled in.
  for (const VatMode mode : {VatMode::Included, VatMode::Added, VatMode::None}) {
    Offer offer = SampleOffer();
    offer.customer = {.name = "ООО «Ромашка»", .inn = "7707083893", .kpp = "770701001",
                      .address = "Москва, ул. Цветочная, 5", .contact = "Сидорова Анна"};
    offer.settings.shop.signatoryPosition = "Генеральный директор";
    offer.settings.shop.signatoryName = "Иванов И. И.";
    offer.settings.shop.contact = "Петров Пётр";
    OfferTerms& terms = offer.settings.terms;
    terms.vat = mode;
    terms.vatExemption = "п. 2 ст. 346.11 НК РФ";
    terms.payment = "100% предоплата";
    terms.leadTime = "5 рабочих дней";
    terms.delivery = "самовывоз";
    terms.warranty = "12 месяцев";
    // The notice holds a line break, so its two lines are expected as separate pieces below.
    terms.notice = "Цены действуют\nпри заказе от 1000 шт.";
    const OfferFigures figures = Figure(offer).value();
    const std::string pdf = RenderOfferPdf(offer, figures).value();
    EXPECT_EQ(QpdfProblems(pdf), "");
    const std::string text = Words(PdfText(pdf));

    std::vector<std::string> expected = figures.sellerLines;
    expected.insert(expected.end(), figures.buyerLines.begin(), figures.buyerLines.end());
    expected.insert(expected.end(), figures.termsLines.begin(), figures.termsLines.end());
    const OfferColumns& columns = figures.columns;
    for (const std::string* heading : {&columns.number, &columns.name, &columns.quantity, &columns.unit,
                                       &columns.price, &columns.sum, &columns.vat}) {
      std::istringstream words(*heading);  // a heading may wrap in its cell: word by word
      for (std::string word; words >> word;) {
        expected.push_back(word);
      }
    }
    for (const TotalLine& line : figures.totalLines) {
      // A total line with an empty amount is expected as its caption alone.
      expected.push_back(line.amount.empty() ? line.caption : line.caption + ": " + line.amount);
    }
    for (const OfferRow& row : figures.rows) {
      // Only rows that carry VAT text are checked, and that text must follow the row's sum.
      if (!row.vatText.empty()) {
        expected.push_back(row.sumText + " " + row.vatText);
      }
    }
    for (const OfferDescription& description : figures.descriptions) {
      expected.push_back(description.caption);
    }
    // A missing signature returns from the whole test, so the remaining modes are not checked.
    ASSERT_TRUE(figures.signature.has_value());
    expected.insert(expected.end(), {figures.title, figures.amountInWords, figures.weightLine, figures.validUntilText,
                                     figures.termsHeading, "Цены действуют", "при заказе от 1000 шт.",
                                     figures.contactsLine, figures.descriptionsHeading, figures.signature->position,
                                     "/ " + figures.signature->name + " /", figures.signature->stamp});
    for (const std::string& piece : expected) {
      EXPECT_NE(text.find(Words(piece)), std::string::npos)
          << VatModeName(mode) << ": " << piece << "\n in: " << text.substr(0, 3000);
    }
  }
}

// Every document the tests make is sound for qpdf and carries both faces
// embedded, with the maps that make its text searchable and copyable.
TEST(OfferDocument, EveryDocumentIsSoundAndEmbedsItsFontsWithUnicodeMaps) {
  Offer bare = SampleOffer();
  bare.settings.shop = {};
  bare.customer = {};
  bare.settings.terms.vat = VatMode::None;
  Offer added = SampleOffer();
  added.settings.terms.vat = VatMode::Added;
  Offer many = SampleOffer();
  many.items.assign(120, many.items[0]);
  // Four offers: the sample, one with no seller, no buyer and no VAT, one with VAT added, and one
  // with 120 rows over several pages.
  const std::pair<const char*, Offer> cases[] = {
      {"three items", SampleOffer()}, {"no seller, no buyer, no VAT", bare}, {"VAT added", added}, {"120 items", many}};
  for (const auto& [name, offer] : cases) {
    const std::string pdf = Rendered(offer);
    EXPECT_EQ(QpdfProblems(pdf), "") << name;
    const std::string fonts = PdfFonts(pdf);
    // The leading "+" ends the subset tag before the font name, and the trailing blank keeps
    // "+DejaVuSans " from matching the start of "+DejaVuSans-Bold".
    for (const char* face : {"+DejaVuSans ", "+DejaVuSans-Bold "}) {
      const std::size_t at = fonts.find(face);
      ASSERT_NE(at, std::string::npos) << name << ": " << face << " in\n" << fonts;
      // Only that font's line of the listing is checked.
      const std::string line = fonts.substr(at, fonts.find('\n', at) - at);
      // type CID TrueType, Identity-H, embedded, subset, ToUnicode.
      EXPECT_NE(line.find("CID TrueType"), std::string::npos) << line;
      EXPECT_NE(line.find("Identity-H"), std::string::npos) << line;
      EXPECT_NE(line.find("yes yes yes"), std::string::npos) << line;
    }
  }
}

// The № column holds four digits: the 1000th row's number is one word on
// one line, as are the numbers before it.
TEST(OfferDocument, RowNumbersUpToAThousandStayOnOneLine) {
  Offer offer = SampleOffer();
  // The tag item is repeated 1000 times.
  offer.items.assign(1000, offer.items[2]);
  const std::string pdf = Rendered(offer);
  EXPECT_EQ(QpdfProblems(pdf), "");
  const std::string text = Words(PdfText(pdf));
  // These numbers sit at each change in digit count, and each must be followed directly by the
  // item's name, which fails if a number is split across lines.
  for (const int number : {1, 9, 10, 99, 100, 999, 1000}) {
    EXPECT_NE(text.find(" " + std::to_string(number) + " Бирка (пластик 2мм"), std::string::npos) << number;
  }
}

// The words of `text` are found in `in` in their order; the first missing one, or empty.
std::string FirstMissingWord(const std::string& text, const std::string& in) {
  // Each word is sought after the end of the previous match, so the words must appear in order,
  // with other text allowed between them; empty `text` gives an empty result.
  std::size_t from = 0;
  std::istringstream words(text);
  std::string word;
  while (words >> word) {
    from = in.find(word, from);
    if (from == std::string::npos) {
      return word;
    }
    // Moving past the match means a repeated word must be found again further on.
    from += word.size();
  }
  return {};
}

// For example, NumberedWords(3, "a") gives "a1 a2 a3"; the numbers make the words differ, so a
// dropped or reordered word is caught.
std::string NumberedWords(int count, std::string_view stem) {
  std::string text;
  for (int index = 1; index <= count; ++index) {
    text += (index > 1 ? " " : "") + std::string(stem) + std::to_string(index);
  }
  return text;
}

// Text longer than a page runs on over the next pages, word for word, in a
// paragraph and in a table cell alike; a word wider than its column is
// broken, never cut.
TEST(OfferDocument, TextLongerThanAPageRunsOnToTheNextPagesWhole) {
  struct Case {
    const char* name;
    std::string customer;
    std::string summary;
  };
  // 1500 numbered words, long enough to fill more than one page.
  const std::string longText = NumberedWords(1500, "реквизит");
  const Case cases[] = {
      {"the buyer", longText, {}},
      {"an item's name", {}, longText},
      {"a word wider than the column", {}, std::string(400, 'W')},
  };
  for (const Case& test : cases) {
    Offer offer = SampleOffer();
    if (!test.customer.empty()) {
      offer.customer.name = test.customer;
    }
    if (!test.summary.empty()) {
      // Item index 1 is the table's second row.
      offer.items[1].summary = test.summary;
    }
    const std::string pdf = Rendered(offer);
    EXPECT_EQ(QpdfProblems(pdf), "") << test.name;
    // Texts over 1000 bytes must push the document to at least three pages; the 400-letter word
    // needs only one.
    EXPECT_GE(PageCount(pdf), test.summary.size() > 1000 || test.customer.size() > 1000 ? 3 : 1) << test.name;
    const std::string text = PdfText(pdf);
    // A broken word cannot be found whole, so for that case its letters are counted instead: all
    // 400 'W's must appear, with none lost.
    const bool brokenWord = test.summary.starts_with("W");
    if (!brokenWord) {
      EXPECT_EQ(FirstMissingWord(test.customer + " " + test.summary, text), "") << test.name;
    }
    // In the other cases, no 'W' appears anywhere in the document.
    EXPECT_EQ(std::count(text.begin(), text.end(), 'W'), brokenWord ? 400 : 0) << test.name;
    // The row's figures follow its name, and the totals the table.
    const OfferFigures figures = Figure(offer).value();
    const OfferRow& row = figures.rows[1];
    // The row's number 2, its cells, the next row's number 3 and then "Итого:" must follow in this
    // order, so the long name cannot push the figures or the totals out of place.
    EXPECT_EQ(FirstMissingWord("2 " + row.quantity + " " + row.unit + " " + Words(row.priceText) + " " +
                                   Words(row.sumText) + " 3 Итого:",
                               Words(text)),
              "")
        << test.name;
  }
}

TEST(OfferFiles, ANewOfferInTheSameMinuteNeverReplacesAnEarlierOne) {
  const TempDir folder;
  // 09:54 on 15 December 2026, whose number, КП-20261215-0954, is already taken by the file
  // written next.
  const Minute made{Date{std::chrono::year(2026), std::chrono::month(12), std::chrono::day(15)}, 9, 54};
  folder.Write("КП-20261215-0954.pdf", "earlier");
  Offer unnumbered = SampleOffer();
  unnumbered.number.clear();  // numbered from the minute
  const Result<SavedOffer> first = SaveOfferInFolder(unnumbered, folder.path(), made);
  const Result<SavedOffer> second = SaveOfferInFolder(unnumbered, folder.path(), made);
  ASSERT_TRUE(first.has_value()) << first.error().message;
  ASSERT_TRUE(second.has_value()) << second.error().message;
  // The first free number gets suffix -2, and the next save, in the same minute, gets -3.
  EXPECT_EQ(first->number, "КП-20261215-0954-2");
  EXPECT_EQ(first->path, folder.path() / "КП-20261215-0954-2.pdf");
  EXPECT_EQ(second->number, "КП-20261215-0954-3");
  // The earlier file keeps its content.
  EXPECT_EQ(ReadFile(folder.path() / "КП-20261215-0954.pdf"), "earlier");
  // The number in the document is the number of its file.
  EXPECT_NE(PdfText(ReadFile(second->path)).find("№ КП-20261215-0954-3 от"), std::string::npos);
  // A number given is the file's name, with a copy's suffix only when taken.
  const Result<SavedOffer> numbered = SaveOfferInFolder(SampleOffer(), folder.path(), made);
  ASSERT_TRUE(numbered.has_value()) << numbered.error().message;
  EXPECT_EQ(numbered->number, SampleOffer().number);
  // Nothing else is left in the folder: no temporary files.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 4);
}

TEST(OfferFiles, AFolderThatCannotTakeTheFileIsToldWithItsPathAndLeavesNothing) {
  const TempDir folder;
  const std::filesystem::path missing = folder.path() / "Документы";
  // A default Minute is enough, since nothing can be written into a folder that does not exist.
  const Result<SavedOffer> saved = SaveOfferInFolder(SampleOffer(), missing, {});
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().kind, ProblemKind::Unavailable);
  EXPECT_NE(saved.error().message.find(missing.string()), std::string::npos) << saved.error().message;
  // The missing folder is not created.
  EXPECT_FALSE(std::filesystem::exists(missing));

  // A path that is a folder is not replaced by the document.
  std::filesystem::create_directory(folder.path() / "offer.pdf");
  // Replacement is allowed here, yet a directory at the path is still not replaced.
  EXPECT_FALSE(WriteWholeFile(folder.path() / "offer.pdf", "%PDF", true).has_value());
  EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "offer.pdf"));
  // Only the directory remains, with no temporary file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(OfferFiles, AnExplicitFileIsReplacedWholeOnlyWhenAsked) {
  const TempDir folder;
  const std::filesystem::path file = folder.Write("offer.pdf", "old");
  // With replacement not allowed, an existing file is refused and left as it was.
  EXPECT_FALSE(WriteWholeFile(file, "new", false).has_value());
  EXPECT_EQ(ReadFile(file), "old");
  EXPECT_TRUE(WriteWholeFile(file, "new", true).has_value());
  EXPECT_EQ(ReadFile(file), "new");
  // After replacing, the folder holds just that file, with no temporary file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

}  // namespace
}  // namespace markcalc::offer
