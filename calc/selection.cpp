/*
 * Turns a pick of a material, background or option into memo text by looking up catalog item
 * descriptions and joining their paragraphs. Each material function first bounds-checks its index
 * through DescriptionAt and gives no text when the index falls outside the table. The option
 * functions take their description straight from the field table, by name.
 */
#include "calc/selection.h"

#include "calc/catalog.h"
#include "texts/join.h"
#include "texts/order_texts.h"
#include "texts/paragraphs.h"

namespace markcalc {

namespace {

template <typename Items>
const ItemDescription* DescriptionAt(const Items& items, int index) {
  // A negative or too-large index, such as -1 for a radio group with nothing selected, gives null
  // rather than throwing as detail::RowAt does.
  if (index < 0 || static_cast<std::size_t>(index) >= items.size()) {
    return nullptr;
  }
  return &items[static_cast<std::size_t>(index)].description;
}

}  // namespace

std::optional<std::string> LabelMaterialSelectionText(int material) {
  const ItemDescription* film = DescriptionAt(LabelMaterialItems, material);
  if (film == nullptr) {
    return std::nullopt;
  }
  return std::string(film->text);
}

std::string_view LaminationSelectionText() {
  return OptionNamed<LabelInput>(LabelFields, "laminate").description;
}

std::optional<std::string> TapeSelectionText(int material, int background) {
  const ItemDescription* film = DescriptionAt(TapeMaterialItems, material);
  if (film == nullptr) {
    return std::nullopt;
  }
  // Background 0 is plain; any other value, say 1 or 5, counts as the image one.
  const bool plain = background == 0;
  if (!film->colour.empty()) {
    // On a mere selection the colour film's paragraph goes with the plain
    // background; the tape calculation pairs them the other way round.
    return std::string(plain ? film->colour : film->text);
  }
  return plain || film->image.empty() ? std::string(film->text) : texts::JoinParagraphs({film->text, film->image});
}

std::optional<std::string> TagSelectionText(int material, bool image) {
  const ItemDescription* sheet = DescriptionAt(TagMaterialItems, material);
  if (sheet == nullptr) {
    return std::nullopt;
  }
  // The text is built as the heading, then the body if there is one, then the image paragraph only
  // when an image is asked for and the sheet has one.
  std::string text(sheet->text);
  if (!sheet->body.empty()) {
    text += texts::ParagraphBreak;
    text += sheet->body;
  }
  if (image && !sheet->image.empty()) {
    text += texts::ParagraphBreak;
    text += sheet->image;
  }
  return text;
}

std::string_view GrommetSelectionText() {
  return OptionNamed<TagInput>(TagFields, "grommet").description;
}

std::optional<std::string> StencilSelectionText(int material) {
  const ItemDescription* sheet = DescriptionAt(StencilMaterialItems, material);
  if (sheet == nullptr) {
    return std::nullopt;
  }
  return sheet->body.empty() ? std::string(sheet->text) : texts::JoinParagraphs({sheet->text, sheet->body});
}

}  // namespace markcalc
