/*
 * Checks which catalogue description paragraphs the label, tape, tag and stencil selection
 * functions return for a material index, and how several paragraphs are combined with
 * JoinParagraphs. Indices past the listed ones, and negative ones where tried, give std::nullopt.
 * The expected values are the paragraph constants themselves, so two selections that should read
 * alike can be compared directly.
 */
#include "calc/selection.h"
#include "texts/join.h"

#include <gtest/gtest.h>

#include "texts/paragraphs.h"

namespace markcalc::texts {
namespace {

TEST(SelectionTexts, LabelFilmIsShownAlone) {
  EXPECT_EQ(LabelMaterialSelectionText(0), TextSelfAdhesiveFilm);
  EXPECT_EQ(LabelMaterialSelectionText(1), TextReflectiveFilm);
  EXPECT_EQ(LabelMaterialSelectionText(2), TextPhotoluminescentFilm);
  EXPECT_EQ(LabelMaterialSelectionText(3), std::nullopt);
  EXPECT_EQ(LabelMaterialSelectionText(-1), std::nullopt);
  EXPECT_EQ(LaminationSelectionText(), TextLamination);
  EXPECT_EQ(GrommetSelectionText(), TextGrommet);
}

// For material 0 the background picks the film: background 0 gives colour film, any other value
// gives self-adhesive film. For reflective and photoluminescent film, background 0 gives the film
// alone and any other value, 1 or -1 here, appends the matching image paragraph.
TEST(SelectionTexts, TapePairsColourFilmWithThePlainBackground) {
  EXPECT_EQ(TapeSelectionText(0, 0), TextColorFilm);
  EXPECT_EQ(TapeSelectionText(0, 1), TextSelfAdhesiveFilm);
  EXPECT_EQ(TapeSelectionText(1, 0), TextReflectiveFilm);
  EXPECT_EQ(TapeSelectionText(1, 1), JoinParagraphs({TextReflectiveFilm, TextReflectiveImage}));
  EXPECT_EQ(TapeSelectionText(2, 0), TextPhotoluminescentFilm);
  EXPECT_EQ(TapeSelectionText(2, 1), JoinParagraphs({TextPhotoluminescentFilm, TextPhotoluminescentImage}));
  // Only the first background counts as plain.
  EXPECT_EQ(TapeSelectionText(1, -1), TapeSelectionText(1, 1));
  EXPECT_EQ(TapeSelectionText(-1, 0), std::nullopt);
}

TEST(SelectionTexts, TagMaterialWithAndWithoutImage) {
  struct Case {
    int material;
    std::string plain;
    std::string_view image;
  };
  // Material 1 is the only one with its own image paragraph; materials 2 to 5 reuse the PET image.
  // The PVC thicknesses share one body under different headings.
  const Case cases[] = {
      {0, std::string(TextPet), TextPetImage},
      {1, JoinParagraphs({TextPvcHeading03, TextPvcBody}), TextPvc03Image},
      {2, JoinParagraphs({TextPvcHeading05, TextPvcBody}), TextPetImage},
      {3, JoinParagraphs({TextPvcHeading1, TextPvcBody}), TextPetImage},
      {4, JoinParagraphs({TextPvcHeading2, TextPvcBody}), TextPetImage},
      {5, JoinParagraphs({TextPvcHeading4, TextPvcBody}), TextPetImage},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TagSelectionText(c.material, false), c.plain);
    EXPECT_EQ(TagSelectionText(c.material, true), JoinParagraphs({c.plain, c.image}));
  }
  EXPECT_EQ(TagSelectionText(6, false), std::nullopt);
}

TEST(SelectionTexts, StencilMaterialsSeparateHeadingAndBodyByAnEmptyLine) {
  EXPECT_EQ(StencilSelectionText(0), JoinParagraphs({TextPvcHeading05, TextPvcBody}));
  EXPECT_EQ(StencilSelectionText(1), TextPet);
  // The PET stencil is the same text as the PET tag without its image.
  EXPECT_EQ(StencilSelectionText(1), TagSelectionText(0, false));
  EXPECT_EQ(StencilSelectionText(2), JoinParagraphs({TextPvcHeading2, TextPvcBody}));
  EXPECT_EQ(StencilSelectionText(3), std::nullopt);
}

}  // namespace
}  // namespace markcalc::texts
