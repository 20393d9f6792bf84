// The PDF writer: its files as qpdf and poppler-utils read them (structure,
// text, fonts), its cross-reference table read by hand, measuring against
// the widths DejaVu Sans itself declares, wrapping, and drawing on several
// threads at once.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <future>
#include <limits>
#include <string>
#include <vector>

#include "pdf/error.h"
#include "pdf/fonts.h"
#include "pdf/true_type.h"
#include "pdf/writer.h"
#include "pdf_tools.h"

namespace markcalc::pdf {
namespace {

using markcalc::testing::PdfFonts;
using markcalc::testing::PdfText;
using markcalc::testing::QpdfProblems;

// A document of `pages` pages, each with a line in both faces and a few rules.
std::string SampleDocument(int pages) {
  Document document;
  document.SetTitle("Коммерческое предложение № 7");
  for (int index = 0; index < pages; ++index) {
    Page& page = document.AddPage();
    page.Text(56, 80, Face::Bold, 13, "Страница " + std::to_string(index + 1));
    page.Text(56, 100, Face::Regular, 9.5, "Поставщик: ООО «Маркировка» — ИНН 7700000000, № 1000");
    page.Line(56, 110, 540, 110, 0.5);
    page.Box(56, 120, 100, 30, 0.5);
    page.FilledBox(200, 120, 100, 30, 0.9);
  }
  return document.Finish().value();
}

std::size_t NumberAt(const std::string& text, std::size_t at) {
  std::size_t value = 0;
  std::from_chars(text.data() + at, text.data() + text.size(), value);
  return value;
}

// Every object the table lists starts where the table says, startxref points
// at the table, and the trailer's /Size counts the table's entries.
TEST(PdfWriter, TheCrossReferenceTablePointsAtEveryObject) {
  for (const int pages : {0, 1, 3}) {
    const std::string pdf = SampleDocument(pages);
    ASSERT_TRUE(pdf.starts_with("%PDF-1.7\n")) << pages;
    ASSERT_TRUE(pdf.ends_with("%%EOF\n")) << pages;
    const std::size_t startxref = pdf.rfind("startxref\n");
    ASSERT_NE(startxref, std::string::npos);
    const std::size_t table = NumberAt(pdf, startxref + 10);
    ASSERT_EQ(pdf.compare(table, 7, "xref\n0 "), 0) << pages;
    const std::size_t count = NumberAt(pdf, table + 7);
    const std::size_t entries = pdf.find('\n', table + 7) + 1;
    EXPECT_EQ(pdf.compare(entries, 20, "0000000000 65535 f\r\n"), 0);
    for (std::size_t object = 1; object < count; ++object) {
      const std::string entry = pdf.substr(entries + 20 * object, 20);
      ASSERT_EQ(entry.substr(10), " 00000 n\r\n") << "object " << object;
      const std::size_t offset = NumberAt(entry, 0);
      EXPECT_EQ(pdf.compare(offset, std::to_string(object).size() + 7, std::to_string(object) + " 0 obj\n"), 0)
          << "object " << object << " at " << offset;
    }
    EXPECT_NE(pdf.find("/Size " + std::to_string(count) + " "), std::string::npos);
    EXPECT_EQ(QpdfProblems(pdf), "") << pages << " pages";
  }
}

TEST(PdfWriter, TextComesBackAsGivenAndTheFacesAreEmbeddedWithUnicodeMaps) {
  const std::string pdf = SampleDocument(2);
  const std::string text = PdfText(pdf);
  EXPECT_NE(text.find("Поставщик: ООО «Маркировка» — ИНН 7700000000, № 1000"), std::string::npos) << text;
  EXPECT_NE(text.find("Страница 2"), std::string::npos) << text;
  const std::string fonts = PdfFonts(pdf);
  EXPECT_NE(fonts.find("+DejaVuSans "), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("+DejaVuSans-Bold "), std::string::npos) << fonts;
  EXPECT_EQ(fonts.find(" no "), std::string::npos) << "every font embedded, subset, with ToUnicode:\n" << fonts;
}

// What cannot be drawn is told by a visible mark, and nothing else is lost.
TEST(PdfWriter, CharactersAreDrawnOrReplacedVisibly) {
  const struct {
    const char* given;
    const char* read;
  } cases[] = {
      // The no-break space is drawn with the space's glyph, and read back as a space.
      {"«Ёлка» – №\u00A05 ◄ ►", "«Ёлка» – № 5 ◄ ►"},
      {"Zürich, Łódź, Ωμέγα", "Zürich, Łódź, Ωμέγα"},
      {"漢字 ok", "?? ok"},
      {"a\xFF\xFE" "b", "a??b"},
      {"tab\there", "tab here"},
      {"bell\x07 gone", "bell gone"},
  };
  for (const auto& test : cases) {
    Document document;
    document.AddPage().Text(40, 60, Face::Regular, 10, test.given);
    const std::string pdf = document.Finish().value();
    EXPECT_EQ(QpdfProblems(pdf), "");
    std::string text = PdfText(pdf);
    text = text.substr(0, text.find_first_of("\n\f"));
    EXPECT_EQ(text, test.read) << test.given;
  }
}

// The widths DejaVu Sans declares (2048 units to the em), as fontTools reads them.
TEST(PdfWriter, TextIsMeasuredWithTheFontsOwnWidths) {
  const struct {
    Face face;
    const char* text;
    int units;
  } cases[] = {
      {Face::Regular, "", 0},
      {Face::Regular, "A", 1401},
      {Face::Regular, "0000", 4 * 1303},
      {Face::Regular, "Ж № « —", 2206 + 651 + 2130 + 651 + 1253 + 651 + 2048},
      {Face::Regular, "Итого: 1 000,00", 16768},
      {Face::Bold, "A", 1585},
      {Face::Bold, "Итого: 1 000,00", 18358},
  };
  for (const auto& test : cases) {
    EXPECT_DOUBLE_EQ(TextWidth(test.face, 10, test.text), test.units * 10.0 / 2048) << test.text;
    EXPECT_DOUBLE_EQ(TextWidth(test.face, 5, test.text) * 2, TextWidth(test.face, 10, test.text)) << test.text;
  }
  EXPECT_EQ(FontOf(Face::Regular).UnitsPerEm(), 2048);
  // A character missing from the faces is measured as the "?" it is drawn as.
  EXPECT_DOUBLE_EQ(TextWidth(Face::Regular, 10, "漢"), TextWidth(Face::Regular, 10, "?"));
}

TEST(PdfWriter, WrapsAtSpacesAndBreaksOnlyWordsWiderThanTheLine) {
  const auto width = [](const char* text) { return TextWidth(Face::Regular, 10, text); };
  const struct {
    const char* name;
    std::string text;
    double width;
    std::vector<std::string> lines;
  } cases[] = {
      {"empty text", "", 100, {""}},
      {"fits", "один два три", width("один два три"), {"один два три"}},
      {"breaks at the last space that fits", "один два три", width("один два"), {"один два", "три"}},
      {"drops the spaces at a break", "один   два", width("один"), {"один", "два"}},
      {"a line feed always breaks", "a\n\nb", 100, {"a", "", "b"}},
      {"a word wider than the line is broken", "ЖЖЖЖЖ", width("ЖЖ") + 0.01, {"ЖЖ", "ЖЖ", "Ж"}},
      {"the no-break space holds", "сумма 1\u00A0000\u00A0руб.", width("сумма 1 000"), {"сумма", "1\u00A0000\u00A0руб."}},
      {"no room at all: a character a line", "ab", 0, {"a", "b"}},
      {"leading spaces stay", "  a", 100, {"  a"}},
      {"a long word after a short one starts its own line", "a ЖЖЖЖ", width("ЖЖ") + 0.01, {"a", "ЖЖ", "ЖЖ"}},
  };
  for (const auto& test : cases) {
    const std::vector<std::string> lines = Wrap(Face::Regular, 10, test.text, test.width);
    EXPECT_EQ(lines, test.lines) << test.name;
    for (const std::string& line : lines) {
      if (line.size() > 2) {
        EXPECT_LE(width(line.c_str()), test.width + 1e-9) << test.name << ": " << line;
      }
    }
  }
}

// No state is shared between documents: the same document drawn on several
// threads at once comes out byte for byte the same.
TEST(PdfWriter, DocumentsAreDrawnOnSeveralThreadsAtOnce) {
  const std::string expected = SampleDocument(5);
  std::vector<std::future<std::string>> drawn;
  for (int thread = 0; thread < 4; ++thread) {
    drawn.push_back(std::async(std::launch::async, [] { return SampleDocument(5); }));
  }
  for (auto& document : drawn) {
    EXPECT_EQ(document.get(), expected);
  }
}

// A damaged font is refused with a reason, never read past its end.
// A figure that cannot be written refuses the document with the first fault
// and its page; nothing throws out of the writer.
TEST(Document, RefusesAFigureThatIsNotFinite) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinite = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    void (*draw)(Page&, double);
  } cases[] = {
      {"text", [](Page& page, double bad) { page.Text(bad, 100, Face::Regular, 10, "Итого"); }},
      {"text size", [](Page& page, double bad) { page.Text(56, 100, Face::Bold, bad, "Итого"); }},
      {"line", [](Page& page, double bad) { page.Line(56, bad, 540, 110, 0.5); }},
      {"box", [](Page& page, double bad) { page.Box(56, 120, bad, 30, 0.5); }},
      {"filled box", [](Page& page, double bad) { page.FilledBox(200, 120, 100, bad, 0.9); }},
  };
  for (const auto& test : cases) {
    for (const double bad : {nan, infinite, -infinite}) {
      Document document;
      document.AddPage().Text(56, 80, Face::Regular, 10, "Страница 1");
      Page& second = document.AddPage();
      test.draw(second, bad);
      second.Text(56, 80, Face::Regular, 10, "drawn after the fault");
      const Result<std::string> finished = document.Finish();
      ASSERT_FALSE(finished.has_value()) << test.name << ' ' << bad;
      EXPECT_EQ(finished.error().kind, ProblemKind::Unavailable) << test.name;
      EXPECT_EQ(finished.error().message, "PDF: page 2: a position or size is not a finite number") << test.name;
    }
  }
}

TEST(TrueTypeFont, RefusesDamagedFonts) {
  const auto original = FontOf(Face::Regular).Bytes();
  const std::vector<std::uint8_t> whole(original.begin(), original.end());
  const auto cut = [&whole](std::size_t size) { return std::vector<std::uint8_t>(whole.begin(), whole.begin() + size); };
  std::vector<std::uint8_t> notTrueType = whole;
  notTrueType[0] = 'O';
  std::vector<std::uint8_t> tableOutside = whole;
  tableOutside[12 + 8] = 0x7F;  // the first table's offset far past the end
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"the directory cut", cut(20)},
      {"half the font", cut(whole.size() / 2)},
      {"not TrueType", notTrueType},
      {"a table outside the file", tableOutside},
  };
  for (const auto& test : cases) {
    EXPECT_THROW(TrueTypeFont font(test.bytes), PdfError) << test.name;
  }
  const TrueTypeFont font(whole);
  EXPECT_NE(font.Glyph(U'Ж'), 0);
  EXPECT_EQ(font.Glyph(U'漢'), 0);
  EXPECT_EQ(font.Advance(static_cast<GlyphId>(font.GlyphCount())), 0);
}

}  // namespace
}  // namespace markcalc::pdf
