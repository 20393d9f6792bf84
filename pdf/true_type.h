// A TrueType font as the PDF writer needs it: which glyph draws a character
// (the `cmap`, formats 4 and 12), how far each glyph advances (`hmtx`,
// `hhea`), the font's units and box (`head`) and its cap height (`OS/2`).
// Reading checks every offset against the data: a cut or damaged font is
// refused with a PdfError, never read past its end. The font keeps a view
// of the bytes it was read from; they must outlive it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pdf/error.h"

namespace markcalc::pdf {

using GlyphId = std::uint16_t;

class TrueTypeFont {
 public:
  // Throws PdfError naming what is wrong with `bytes`.
  explicit TrueTypeFont(std::span<const std::uint8_t> bytes);

  // The glyph of `codePoint`, or 0 (.notdef) when the font has none.
  GlyphId Glyph(char32_t codePoint) const;
  // Advance width of `glyph` in font units; glyphs past the font's count get 0.
  std::uint16_t Advance(GlyphId glyph) const;
  std::size_t GlyphCount() const { return advances_.size(); }

  int UnitsPerEm() const { return unitsPerEm_; }
  int Ascender() const { return ascender_; }
  int Descender() const { return descender_; }  // negative below the baseline
  int CapHeight() const { return capHeight_; }
  // xMin, yMin, xMax, yMax in font units.
  const std::int16_t (&BoundingBox() const)[4] { return box_; }
  std::span<const std::uint8_t> Bytes() const { return bytes_; }

 private:
  std::span<const std::uint8_t> bytes_;
  int unitsPerEm_ = 0;
  int ascender_ = 0;
  int descender_ = 0;
  int capHeight_ = 0;
  std::int16_t box_[4] = {};
  std::vector<std::uint16_t> advances_;
  std::unordered_map<char32_t, GlyphId> glyphs_;
};

}  // namespace markcalc::pdf
