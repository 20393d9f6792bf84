// The commercial offer as a PDF: its text as a PDF reader extracts it
// (pdftotext from poppler-utils), its pages, and files written whole.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QStringList>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <variant>

#include "calc/calculators.h"
#include "offer/document.h"
#include "temp_dir.h"
#include "texts/offer_texts.h"

namespace markcalc::offer {
namespace {

using testing::TempDir;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream content;
  content << stream.rdbuf();
  return content.str();
}

// What a PDF reader gets out of `pdf` (pages `first` to `last`, 0 for all).
std::string PdfText(const std::string& pdf, int first = 0, int last = 0) {
  const TempDir folder;
  const std::filesystem::path file = folder.Write("offer.pdf", pdf);
  QStringList arguments;
  if (first > 0) {
    arguments << QStringLiteral("-f") << QString::number(first) << QStringLiteral("-l") << QString::number(last);
  }
  arguments << QString::fromStdString(file.string()) << QStringLiteral("-");
  QProcess pdftotext;
  pdftotext.start(QStringLiteral("pdftotext"), arguments);
  if (!pdftotext.waitForFinished(60000) || pdftotext.exitCode() != 0) {
    ADD_FAILURE() << "pdftotext failed: " << pdftotext.readAllStandardError().toStdString();
    return {};
  }
  return pdftotext.readAllStandardOutput().toStdString();
}

int PageCount(const std::string& pdf) {
  const TempDir folder;
  const std::filesystem::path file = folder.Write("offer.pdf", pdf);
  QProcess pdfinfo;
  pdfinfo.start(QStringLiteral("pdfinfo"), {QString::fromStdString(file.string())});
  pdfinfo.waitForFinished(60000);
  const QString info = QString::fromUtf8(pdfinfo.readAllStandardOutput());
  for (const QString& line : info.split(QLatin1Char('\n'))) {
    if (line.startsWith(QStringLiteral("Pages:"))) {
      return line.mid(6).trimmed().toInt();
    }
  }
  return 0;
}

OfferItem ItemOf(const Outcome& outcome, const ItemQuantity& quantity) {
  return MakeOfferItem(std::get<Quote>(outcome), quantity);
}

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

// pdftotext breaks lines where the layout does; the words stay in order. A
// no-break space (money's groups of digits) is a blank between words too.
std::string Words(const std::string& text) {
  std::string words;
  bool blank = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool noBreakSpace = text.compare(i, 2, "\u00A0") == 0;
    i += noBreakSpace ? 1 : 0;
    const bool space = c == ' ' || c == '\n' || c == '\f' || c == '\r' || noBreakSpace;
    if (space) {
      blank = !words.empty();
    } else {
      if (blank) {
        words += ' ';
      }
      blank = false;
      words += c;
    }
  }
  return words;
}

TEST(OfferDocument, CarriesEveryFigureAndTextOfTheOfferAsSearchableText) {
  const Offer offer = SampleOffer();
  const OfferFigures figures = std::get<OfferFigures>(Figure(offer));
  const std::string pdf = RenderOfferPdf(offer, figures);
  ASSERT_TRUE(pdf.starts_with("%PDF"));
  const std::string text = Words(PdfText(pdf));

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
    const std::size_t index = item.number - 1;
    // The row: its number, summary, quantity, unit, price and sum, in order.
    const std::string row = Words(std::to_string(index + 1) + " " + item.summary);
    const std::size_t at = text.find(row.substr(0, 20));
    ASSERT_NE(at, std::string::npos) << row;
    std::size_t from = at;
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
  EXPECT_EQ(PageCount(RenderOfferPdf(offer)), 1);
  offer.items.assign(80, item);
  const std::string pdf = RenderOfferPdf(offer);
  const int pages = PageCount(pdf);
  ASSERT_GE(pages, 3);
  for (int page = 1; page <= pages; ++page) {
    const std::string text = PdfText(pdf, page, page);
    if (page < pages) {
      EXPECT_NE(text.find("Наименование"), std::string::npos) << "page " << page;
      EXPECT_NE(text.find("Сумма с"), std::string::npos) << "page " << page;
    }
    EXPECT_NE(text.find("КП-20261231-2359 · " + std::to_string(page) + "/" + std::to_string(pages)), std::string::npos);
  }
  EXPECT_NE(Words(PdfText(pdf)).find("80 Бирка"), std::string::npos);
}

TEST(OfferDocument, PrintsOnlyTheSellersDetailsThatAreSet) {
  Offer offer = SampleOffer();
  offer.settings.shop = {};
  offer.settings.shop.name = "ИП Иванов";
  offer.settings.terms.vat = VatMode::None;
  offer.customer = {};
  const std::string text = PdfText(RenderOfferPdf(offer));
  EXPECT_NE(text.find("Поставщик: ИП Иванов"), std::string::npos);
  EXPECT_NE(text.find(texts::OfferNoVat), std::string::npos);
  for (const char* absent : {"ИНН", "ОГРН", "Адрес", "Телефон", "Сайт", "E-mail", "Покупатель", "Банковские"}) {
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  }
}

TEST(OfferFiles, ANewOfferInTheSameMinuteNeverReplacesAnEarlierOne) {
  const TempDir folder;
  const Minute made{Date{std::chrono::year(2026), std::chrono::month(12), std::chrono::day(15)}, 9, 54};
  folder.Write("КП-20261215-0954.pdf", "earlier");
  const auto first = SaveOfferInFolder(SampleOffer(), folder.path(), made);
  const auto second = SaveOfferInFolder(SampleOffer(), folder.path(), made);
  ASSERT_TRUE(std::holds_alternative<SavedOffer>(first)) << std::get<std::string>(first);
  ASSERT_TRUE(std::holds_alternative<SavedOffer>(second)) << std::get<std::string>(second);
  EXPECT_EQ(std::get<SavedOffer>(first).number, "КП-20261215-0954-2");
  EXPECT_EQ(std::get<SavedOffer>(first).path, folder.path() / "КП-20261215-0954-2.pdf");
  EXPECT_EQ(std::get<SavedOffer>(second).number, "КП-20261215-0954-3");
  EXPECT_EQ(ReadFile(folder.path() / "КП-20261215-0954.pdf"), "earlier");
  // The number in the document is the number of its file.
  EXPECT_NE(PdfText(ReadFile(std::get<SavedOffer>(second).path)).find("№ КП-20261215-0954-3 от"), std::string::npos);
  // Nothing else is left in the folder: no temporary files.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 3);
}

TEST(OfferFiles, AFolderThatCannotTakeTheFileIsToldWithItsPathAndLeavesNothing) {
  const TempDir folder;
  const std::filesystem::path missing = folder.path() / "Документы";
  const auto saved = SaveOfferInFolder(SampleOffer(), missing, {});
  ASSERT_TRUE(std::holds_alternative<std::string>(saved));
  EXPECT_NE(std::get<std::string>(saved).find(missing.string()), std::string::npos) << std::get<std::string>(saved);
  EXPECT_FALSE(std::filesystem::exists(missing));

  // A path that is a folder is not replaced by the document.
  std::filesystem::create_directory(folder.path() / "offer.pdf");
  EXPECT_NE(WriteWholeFile(folder.path() / "offer.pdf", "%PDF", true), "");
  EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "offer.pdf"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(OfferFiles, AnExplicitFileIsReplacedWholeOnlyWhenAsked) {
  const TempDir folder;
  const std::filesystem::path file = folder.Write("offer.pdf", "old");
  EXPECT_NE(WriteWholeFile(file, "new", false), "");
  EXPECT_EQ(ReadFile(file), "old");
  EXPECT_EQ(WriteWholeFile(file, "new", true), "");
  EXPECT_EQ(ReadFile(file), "new");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

// The fonts the document is laid out with need a QGuiApplication for the run.
class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { gui_ = std::make_unique<GuiForDocuments>(); }
  void TearDown() override { gui_.reset(); }

 private:
  std::unique_ptr<GuiForDocuments> gui_;
};

[[maybe_unused]] ::testing::Environment* const Gui = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace
}  // namespace markcalc::offer
