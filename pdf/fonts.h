// The faces documents are set in: DejaVu Sans regular and bold, cut at build
// time to the characters documents use (Latin, Cyrillic, Greek, digits,
// punctuation, №, «», dashes, arrows and pointers such as ◄, the no-break
// space) and carried inside the library, so a document looks the same on
// every computer and needs no font installed. A character outside the cut
// is drawn as "?" (see Writer).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "pdf/true_type.h"

namespace markcalc::pdf {

enum class Face { Regular, Bold };

// The face read from its embedded bytes; read once, then only read from, so
// any thread may use it.
const TrueTypeFont& FontOf(Face face);

// The PostScript name the face is embedded under.
std::string_view FontName(Face face);

}  // namespace markcalc::pdf
