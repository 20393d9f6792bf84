#include "pdf/fonts.h"

#include "pdf/embedded_fonts.h"

namespace markcalc::pdf {

const TrueTypeFont& FontOf(Face face) {
  // Static locals are made once, safely across threads, and never changed.
  static const TrueTypeFont regular(embedded::DejaVuSans);
  static const TrueTypeFont bold(embedded::DejaVuSansBold);
  return face == Face::Bold ? bold : regular;
}

std::string_view FontName(Face face) { return face == Face::Bold ? "DejaVuSans-Bold" : "DejaVuSans"; }

}  // namespace markcalc::pdf
