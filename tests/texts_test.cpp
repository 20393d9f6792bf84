/*
 * Checks the fixed paragraph and window texts line by line, splitting them on CRLF. Each
 * description paragraph is matched against its expected heading, its line count and the index from
 * which every line is a "- " item. Each information text is checked to be the shared header, an
 * empty line, its own section, an empty line and the footer. The few irregular spacings the shape
 * test only tolerates are pinned by a test of their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "texts/paragraphs.h"
#include "texts/settings.h"
#include "texts/window_texts.h"

namespace markcalc::texts {
namespace {

// Splits on CRLF only, so a lone LF stays inside a line where the tests can find it. The result
// has one more element than there are separators: "a\r\n\r\nb" gives "a", "", "b", and an empty
// text gives one empty line.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) {
      return lines;
    }
    start = end + 2;
  }
}

// The layout of each description paragraph: its heading, how many lines
// follow, and from which following line on every line is a "- " item.
struct ParagraphShape {
  const char* name;
  std::string_view text;
  std::string_view heading;
  std::size_t linesAfterHeading;
  std::size_t firstItem;  // index among the following lines; == linesAfterHeading when none
};

class DescriptionParagraph : public testing::TestWithParam<ParagraphShape> {};

TEST_P(DescriptionParagraph, HasItsHeadingLinesAndItems) {
  const ParagraphShape& shape = GetParam();
  const std::vector<std::string_view> lines = SplitLines(shape.text);
  ASSERT_EQ(lines.front(), shape.heading);
  // SplitLines never returns an empty vector, so lines.size() - 1 cannot wrap around.
  ASSERT_EQ(lines.size() - 1, shape.linesAfterHeading);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].find('\r'), std::string_view::npos) << "line " << i;
    EXPECT_EQ(lines[i].find('\n'), std::string_view::npos) << "line " << i;
    const bool item = i - 1 >= shape.firstItem;
    if (item) {
      // One leading blank is allowed before the dash, as in the last PET line.
      const std::string_view body = lines[i].substr(lines[i].starts_with(" ") ? 1 : 0);
      EXPECT_TRUE(body.starts_with("- ")) << "line " << i << ": " << lines[i];
    } else if (!lines[i].empty()) {
      EXPECT_FALSE(lines[i].starts_with("-")) << "line " << i << ": " << lines[i];
    }
  }
}

// firstItem equal to linesAfterHeading means no items, and 0 means every following line is one.
// Each instance is named after its name field.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, DescriptionParagraph,
    testing::Values(
        ParagraphShape{"SelfAdhesiveFilm", TextSelfAdhesiveFilm, "САМОКЛЕЮЩАЯСЯ ПЛЕНКА", 8, 8},
        ParagraphShape{"ReflectiveFilm", TextReflectiveFilm, "СВЕТООТРАЖАЮЩАЯ ПЛЕНКА", 8, 8},
        ParagraphShape{"ReflectiveImage", TextReflectiveImage, "Изображение наносится одним из следующих способов:",
                       3, 0},
        ParagraphShape{"PhotoluminescentFilm", TextPhotoluminescentFilm, "ФОТОЛЮМИНЕСЦЕНТНАЯ ПЛЕНКА", 6, 6},
        ParagraphShape{"PhotoluminescentImage", TextPhotoluminescentImage,
                       "Изображение на фотолюминесцентную пленку наносится одним из следующих способов:", 2, 0},
        ParagraphShape{"ColorFilm", TextColorFilm, "ЦВЕТНАЯ ПЛЕНКА", 8, 8},
        ParagraphShape{"Lamination", TextLamination, "ЛАМИНАЦИЯ", 4, 1},
        ParagraphShape{"Pet", TextPet,
                       "ПЭТ - полиэтилентерефталат (полиэфир) - гибкий и прочный на разрыв материал толщиной 0,8мм", 7,
                       1},
        ParagraphShape{"PetImage", TextPetImage,
                       "Изображение наносится на белую или прозрачную самоклеющуюся пленку и затем накатывается на "
                       "поверхность",
                       1, 1},
        ParagraphShape{"PvcBody", TextPvcBody,
                       "Представляет собой вспененный лист из поливинилхлорида, с матовой белой поверхностью:", 8, 0},
        ParagraphShape{"Grommet", TextGrommet, "ЛЮВЕРС - декоративное отверстие", 3, 1}),
    [](const testing::TestParamInfo<ParagraphShape>& info) { return std::string(info.param.name); });

// These lines are spacings the shape test accepts without requiring, so each is pinned here on its
// own.
TEST(DescriptionParagraphs, KeepTheirParticularSpacing) {
  const std::vector<std::string_view> pet = SplitLines(TextPet);
  EXPECT_EQ(pet[1], "") << "an empty line follows the PET heading";
  EXPECT_TRUE(pet[7].starts_with(" - "));
  EXPECT_TRUE(SplitLines(TextPvcBody)[2].ends_with(" ")) << "the second PVC item ends with a blank";
  const std::string_view grommetFirst = SplitLines(TextGrommet)[1];
  EXPECT_TRUE(grommetFirst.starts_with("металлическая")) << "begins with a small letter";
}

TEST(WindowTexts, WelcomeIsHeaderEmptyLineFooter) {
  // The welcome text is the header, one empty line and the footer, with no line break at the end.
  EXPECT_EQ(WelcomeText(), std::string(InfoHeader) + "\r\n\r\n" + InfoFooter());
  EXPECT_FALSE(WelcomeText().ends_with("\n"));
  EXPECT_TRUE(InfoFooter().starts_with("Внизу калькулятора расположены ссылки в интернет на наш сайт " +
                                       std::string(SiteAddressText) + "\r\nКАТАЛОГ - "));
  EXPECT_EQ(WindowCaption(), std::string(SiteDomainText) +
                                 " - Калькулятор заказной маркировки, маркировочной ленты, бирок и трафаретов");
}

TEST(WindowTexts, InformationTextsWrapTheirSectionInHeaderAndFooter) {
  struct Case {
    std::string text;
    std::string_view firstLine;
    std::size_t sectionLines;
  };
  const Case cases[] = {
      {InfoTextLabel(), "Данный калькулятор позволяет рассчитывать стоимость маркировочного знака:", 9},
      {InfoTextLenta(), "Данный калькулятор позволяет рассчитывать стоимость маркировочной ленты:", 9},
      {InfoTextBirka(), "Данный калькулятор позволяет рассчитывать стоимость бирок:", 11},
      {InfoTextStencil(), "Данный калькулятор позволяет рассчитывать стоимость трафаретов:", 6},
  };
  // Whatever lies between head and foot is the text's own section. It must have no empty line and
  // exactly one line asking to press the calculate button.
  const std::string head = std::string(InfoHeader) + "\r\n\r\n";
  const std::string foot = "\r\n\r\n" + InfoFooter();
  for (const Case& c : cases) {
    ASSERT_TRUE(c.text.starts_with(head));
    ASSERT_TRUE(c.text.ends_with(foot));
    const std::string section = c.text.substr(head.size(), c.text.size() - head.size() - foot.size());
    const std::vector<std::string_view> lines = SplitLines(section);
    EXPECT_EQ(lines.size(), c.sectionLines);
    EXPECT_EQ(lines.front(), c.firstLine);
    int calculateLines = 0;
    for (const std::string_view line : lines) {
      EXPECT_FALSE(line.empty());
      // The comparison adds 1 for each line that matches exactly.
      calculateLines += line == "Нажмите кнопку \"рассчитать\" - калькулятор рассчитает стоимость:";
    }
    EXPECT_EQ(calculateLines, 1);
  }
}

}  // namespace
}  // namespace markcalc::texts
