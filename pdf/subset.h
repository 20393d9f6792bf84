// A face cut down to the glyphs one document draws: the same font file with
// every other glyph's outline left empty, so glyph numbers, widths and the
// character map stay as they were and only the outlines shrink.
#pragma once

#include <span>
#include <string>

#include "pdf/true_type.h"

namespace markcalc::pdf {

// The font program of `font` drawing `glyphs` (the glyphs they are built of
// and .notdef come along). Throws PdfError for a damaged font.
std::string KeepGlyphs(const TrueTypeFont& font, std::span<const GlyphId> glyphs);

}  // namespace markcalc::pdf
