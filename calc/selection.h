// What the memo shows when the user picks a material, a background or an
// option. Each text is one description paragraph or several joined by an
// empty line. A radio group with no item selected (index out of its table)
// gives no text: the memo keeps what it had.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "calc/calculators.h"

namespace markcalc {

std::optional<std::string> LabelMaterialSelectionText(int material);
std::string_view LaminationSelectionText();
// Any background other than the first ("цветная (однотонная)") counts as the image one.
std::optional<std::string> TapeSelectionText(int material, int background);
std::optional<std::string> TagSelectionText(int material, bool image);
std::string_view GrommetSelectionText();
std::optional<std::string> StencilSelectionText(int material);

}  // namespace markcalc
