/*
 * Builds the window's longer texts at run time: its caption, the welcome memo, the four
 * information memos, the price-list line and the message for a refused price list. Each
 * information memo is InfoHeader, a ParagraphBreak, the section's lines passed through JoinLines,
 * a second ParagraphBreak and InfoFooter; WelcomeText uses the same frame with no section. The
 * site's domain and address, the header and the breaks come from the included headers, so these
 * texts change with them.
 */
#include "texts/window_texts.h"

#include <initializer_list>

#include "texts/join.h"
#include "texts/order_texts.h"
#include "texts/settings.h"

namespace markcalc::texts {

namespace {

// Every information section has this line between the instructions and the
// explanation of the results.
constexpr std::string_view CalculateLine =
    "Нажмите кнопку \"рассчитать\" - калькулятор рассчитает стоимость:";

// The order of header, break, section, break and footer is the frame every tab's memo shares.
std::string InfoText(std::initializer_list<std::string_view> section) {
  std::string text(InfoHeader);
  text += ParagraphBreak;
  text += JoinLines(section);
  text += ParagraphBreak;
  text += InfoFooter();
  return text;
}

}  // namespace

// The site's domain leads the title, before the fixed description.
std::string WindowCaption() {
  std::string caption(SiteDomainText);
  caption += " - Калькулятор заказной маркировки, маркировочной ленты, бирок и трафаретов";
  return caption;
}

// The site address ends the first line, and LineBreak puts the link list below it; the empty item
// sits between the three button links and the topic links.
std::string InfoFooter() {
  std::string footer = "Внизу калькулятора расположены ссылки в интернет на наш сайт ";
  footer += SiteAddressText;
  footer += LineBreak;
  footer += JoinLines({
      "КАТАЛОГ - ссылка на каталог нашей маркировки в формате pdf",
      "ПРАЙС-ЛИСТ - ссылка на прайс маркировки в формате xls - можно выбрать интересующую маркировку, посмотреть "
      "цены и указать требуемое количество для заказа",
      "ЗАКАЗАТЬ - ссылка автоматически создает письмо нам - Вам остается указать Ваши контакты, добавить "
      "комментарий и отправить письмо",
      "",
      "маркировка кабеля, маркировка труб, маркировка опасных грузов, маркировка опасных мест, трафареты - ссылки "
      "на наш сайт с полезной информацией",
  });
  return footer;
}

// A single ParagraphBreak separates header and footer, since there is no section between them.
std::string WelcomeText() {
  std::string text(InfoHeader);
  text += ParagraphBreak;
  text += InfoFooter();
  return text;
}

// The lines follow the label tab from its fields to its results: size, quantity, layouts, material
// and lamination, then the two price fields.
std::string InfoTextLabel() {
  return InfoText({
      "Данный калькулятор позволяет рассчитывать стоимость маркировочного знака:",
      "Укажите ширину маркировочного щитка, его длину и количество наклеек",
      "Обязательно укажите количество макетов маркировки - разных по содержанию, но одинаковых по размеру и "
      "материалу",
      "Выберите материал маркировки и укажите необходимость ламинирования",
      CalculateLine,
      "цена (руб) - средняя цена за одну штуку",
      "цена (опт) - средняя цена за штуку при указанном количестве",
      "Чем больше одинаковых щитков, тем меньше цена за штуку",
      "Чем больше маркировки - тем меньше стоимость",
  });
}

// Prices here are per running metre, so the wholesale line speaks of metres rather than pieces.
std::string InfoTextLenta() {
  return InfoText({
      "Данный калькулятор позволяет рассчитывать стоимость маркировочной ленты:",
      "Укажите ширину маркировочной ленты в милиметрах",
      "Укажите длину ленты в метрах",
      "Выберите материал ленты",
      "Укажите, будет ли изображение на ленте",
      CalculateLine,
      "цена (руб) - цена за один погонный метр",
      "цена (опт) - цена за один метр со скидкой (на указанное количество метров)",
      "Чем больше погонных метров маркировочной ленты, тем меньше стоимость за метр",
  });
}

// Carries the averaging rule for tags with different texts, worked as 100 tags with 10 texts
// entered as 10.
std::string InfoTextBirka() {
  return InfoText({
      "Данный калькулятор позволяет рассчитывать стоимость бирок:",
      "Укажите габариты бирки в миллиметрах - ширину и высоту",
      "Форма и размер бирки может быть любой - фигурной и с отвертиями",
      "Выберите материал бирки",
      "Укажите, будет ли изображение на бирке",
      "Если изображения на бирке будут разные, то указывается среднее количество бирок, например: 100 бирок с 10 "
      "разными надписями - 100:10 = 10 - указываем 10 бирок",
      "Укажите, требуется ли люверс",
      CalculateLine,
      "цена (руб) - цена за одну запрашиваемую бирку",
      "цена (опт) - цена за одну бирку при указанном тираже",
      "Чем больше одинаковых бирок - тем меньше стоимость за штуку",
  });
}

// Explains only the price field; this section has no wholesale line.
std::string InfoTextStencil() {
  return InfoText({
      "Данный калькулятор позволяет рассчитывать стоимость трафаретов:",
      "Укажите габариты трафарета в миллиметрах - ширину и высоту",
      "Поля трафарета составляют примерно 25% от размера изображения",
      "Выберите материал трафарета",
      CalculateLine,
      "цена (руб) - цена за запрашиваемый трафарет",
  });
}

// With both parts this gives "Прайс-лист: name, действует с validFrom"; with no name the date
// follows a colon instead of a comma, and with neither only "Прайс-лист" remains.
std::string PriceListLine(std::string_view name, std::string_view validFrom) {
  std::string line = "Прайс-лист";
  if (!name.empty()) {
    line += ": ";
    line += name;
  }
  if (!validFrom.empty()) {
    line += name.empty() ? ": действует с " : ", действует с ";
    line += validFrom;
  }
  return line;
}

// Puts each LF-separated line of `faults` on its own CR LF line after the fixed sentence. Empty
// faults leave the sentence alone, and a trailing LF adds no empty line because the loop stops on
// an empty rest: "a\nb\n" gives the sentence, then "a" and "b". An empty line between two others
// is kept.
std::string PriceListRefusedText(std::string_view faults) {
  std::string text = "Прайс-лист не принят, расчет невозможен. Исправьте файл и запустите программу снова.";
  std::string_view rest = faults;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    text += "\r\n";
    text += rest.substr(0, end);
    // npos means the last line had no LF; substr(0, npos) has already taken all of it, so the rest
    // becomes empty and the loop ends.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return text;
}

}  // namespace markcalc::texts
