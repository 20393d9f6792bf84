#include "calc/selection.h"

#include <array>

#include "texts/join.h"
#include "texts/order_texts.h"
#include "texts/paragraphs.h"

namespace markcalc {

using namespace texts;

namespace {

template <typename Table>
bool HasRow(const Table& table, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < table.size();
}

// Film paragraph and the paragraph on how an image goes onto it; the image
// paragraph is empty for self-adhesive film, which uses another pairing.
struct FilmTexts {
  std::string_view film;
  std::string_view image;
};
constexpr std::array<FilmTexts, LabelMaterialCount> Films{{
    {TextSelfAdhesiveFilm, {}},
    {TextReflectiveFilm, TextReflectiveImage},
    {TextPhotoluminescentFilm, TextPhotoluminescentImage},
}};

// Tag materials: the first paragraph, whether the PVC body follows, and the
// image paragraph. Only the 0,3 mm plastic has an image paragraph of its own.
struct TagTexts {
  std::string_view heading;
  bool pvcBody;
  std::string_view image;
};
constexpr std::array<TagTexts, TagMaterialCount> TagMaterials{{
    {TextPet, false, TextPetImage},
    {TextPvcHeading03, true, TextPvc03Image},
    {TextPvcHeading05, true, TextPetImage},
    {TextPvcHeading1, true, TextPetImage},
    {TextPvcHeading2, true, TextPetImage},
    {TextPvcHeading4, true, TextPetImage},
}};

}  // namespace

std::optional<std::string> LabelMaterialSelectionText(int material) {
  if (!HasRow(Films, material)) {
    return std::nullopt;
  }
  return std::string(Films[material].film);
}

std::string_view LaminationSelectionText() { return TextLamination; }

std::optional<std::string> TapeSelectionText(int material, int background) {
  if (!HasRow(Films, material)) {
    return std::nullopt;
  }
  const bool plain = background == 0;
  if (material == 0) {
    // On a mere selection the coloured-film paragraph goes with the plain
    // background; the tape calculation pairs them the other way round.
    return std::string(plain ? TextColorFilm : TextSelfAdhesiveFilm);
  }
  const FilmTexts& film = Films[material];
  return plain ? std::string(film.film) : JoinParagraphs({film.film, film.image});
}

std::optional<std::string> TagSelectionText(int material, bool image) {
  if (!HasRow(TagMaterials, material)) {
    return std::nullopt;
  }
  const TagTexts& tag = TagMaterials[material];
  std::string text(tag.heading);
  if (tag.pvcBody) {
    text += ParagraphBreak;
    text += TextPvcBody;
  }
  if (image) {
    text += ParagraphBreak;
    text += tag.image;
  }
  return text;
}

std::string_view GrommetSelectionText() { return TextGrommet; }

std::optional<std::string> StencilSelectionText(int material) {
  static constexpr std::array<std::string_view, StencilMaterialCount> Headings{TextPvcHeading05, TextPet, TextPvcHeading2};
  if (!HasRow(Headings, material)) {
    return std::nullopt;
  }
  if (material == 1) {
    return std::string(TextPet);
  }
  return JoinParagraphs({Headings[material], TextPvcBody});
}

}  // namespace markcalc
