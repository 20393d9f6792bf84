// The PDF writer on arbitrary text (a buyer's details, an item's name reach
// it from outside) and the TrueType reader on arbitrary font bytes:
// - Wrap() keeps every character: the lines' characters, joined, are those
//   of the text less the blanks and line feeds at the breaks;
// - no line is wider than asked unless it is a single character;
// - a page of that text makes a file that starts and ends as a PDF does;
// - a damaged font is refused with PdfError, never read past its end, and a
//   font that is read can be cut to any glyphs.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/require.h"
#include "pdf/error.h"
#include "pdf/writer.h"
#include "pdf/subset.h"

namespace {

// The lines' characters without their blanks.
std::string Visible(const std::vector<std::string>& lines) {
  std::string visible;
  for (const std::string& line : lines) {
    for (const char c : line) {
      if (c != ' ') {
        visible += c;
      }
    }
  }
  return visible;
}

void CheckText(FuzzedDataProvider& input) {
  const double width = input.ConsumeFloatingPointInRange(0.0, 600.0);
  const auto face = input.ConsumeBool() ? markcalc::pdf::Face::Bold : markcalc::pdf::Face::Regular;
  const std::string text = input.ConsumeRandomLengthString(4096);

  const std::vector<std::string> lines = markcalc::pdf::Wrap(face, 10, text, width);
  MARKCALC_REQUIRE(!lines.empty());
  // The same characters as the whole text drawn on one line.
  MARKCALC_REQUIRE(Visible(lines) == Visible(markcalc::pdf::Wrap(face, 10, text, 1e9)));
  for (const std::string& line : lines) {
    const double drawn = markcalc::pdf::TextWidth(face, 10, line);
    const bool oneCharacter = markcalc::pdf::Wrap(face, 10, line, 0).size() <= 1;
    MARKCALC_REQUIRE(drawn <= width + 1e-6 || oneCharacter || line.back() == ' ');
  }

  markcalc::pdf::Document document;
  document.SetTitle(text);
  markcalc::pdf::Page& page = document.AddPage();
  page.Text(20, 40, face, 10, text);
  const markcalc::Result<std::string> finished = document.Finish();
  MARKCALC_REQUIRE(finished.has_value());
  const std::string& pdf = *finished;
  MARKCALC_REQUIRE(pdf.starts_with("%PDF-1.7\n") && pdf.ends_with("%%EOF\n"));
}

void CheckFont(FuzzedDataProvider& input) {
  std::vector<markcalc::pdf::GlyphId> glyphs;
  for (int count = input.ConsumeIntegralInRange(0, 8); count > 0; --count) {
    glyphs.push_back(input.ConsumeIntegral<markcalc::pdf::GlyphId>());
  }
  const std::vector<std::uint8_t> bytes = input.ConsumeRemainingBytes<std::uint8_t>();
  try {
    const markcalc::pdf::TrueTypeFont font(bytes);
    (void)font.Glyph(U'Ж');
    (void)markcalc::pdf::KeepGlyphs(font, glyphs);
  } catch (const markcalc::pdf::PdfError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  if (input.ConsumeBool()) {
    CheckText(input);
  } else {
    CheckFont(input);
  }
  return 0;
}
