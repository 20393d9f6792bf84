// Texts the window writes into its memo: the welcome text, the information
// text of each tab and the hint of each entry field.
#pragma once

#include <string>
#include <string_view>

namespace markcalc::texts {

// The window's title: the site's domain, then what the program is.
std::string WindowCaption();

// Heading shared by the welcome and information texts.
inline constexpr std::string_view InfoHeader =
    "Калькулятор заказной маркировки, маркировочной ленты, бирок и трафаретов\r\n"
    "Расчет стоимости является оценочным и примерным, решение об окончательной стоимости принимает менеджер";

// Closing block shared by the welcome and information texts: the site and the link bar.
std::string InfoFooter();

// What the memo holds at start-up.
std::string WelcomeText();

// What each tab's "Информация" button shows.
std::string InfoTextLabel();
std::string InfoTextLenta();
std::string InfoTextBirka();
std::string InfoTextStencil();

// The line the information texts end with when a price file is in force:
// its name and the day it holds from (DD.MM.YYYY), each left out when the
// file gives none.
std::string PriceListLine(std::string_view name, std::string_view validFrom);

// What the memo shows instead of any price when the price file was refused;
// `faults` holds one fault a line.
std::string PriceListRefusedText(std::string_view faults);

// Hints shown when an entry field is clicked. Several fields share one.
inline constexpr std::string_view HintWidth = "ШИРИНА - указывается в милиметрах";
inline constexpr std::string_view HintHeight = "ВЫСОТА - указывается в милиметрах";
inline constexpr std::string_view HintQuantity =
    "КОЛИЧЕСТВО - указывается общее количество - одинакового размера и материала";
inline constexpr std::string_view HintLayouts =
    "МАКЕТЫ - указывается количество отличных друг от друга маркировок - разных по содержанию, но одинаковых по "
    "размеру и материалу";
inline constexpr std::string_view HintTapeLength = "ДЛИНА - указывается в метрах";
inline constexpr std::string_view HintPictureWidth = "Укажите в миллиметрах ширину планируемого изображения на трафарете";
inline constexpr std::string_view HintPictureHeight = "Укажите в миллиметрах высоту планируемого изображения на трафарете";
inline constexpr std::string_view HintStencilWidth =
    "Поле закрыто для ввода - автоматически рассчитывается ширина трафарета с полями - примерно 25% от указанной "
    "ширины изображения";
inline constexpr std::string_view HintStencilHeight =
    "Поле закрыто для ввода - автоматически рассчитывается высота трафарета с полями - примерно 25% от указанной "
    "высоты изображения";

}  // namespace markcalc::texts
