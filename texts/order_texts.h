// Fixed texts of the calculations: e-mail subjects, order-summary pieces and
// the messages of the input checks.
#pragma once

#include <string_view>

namespace markcalc::texts {

// Separates paragraphs of the memo, and the order summary from its description.
inline constexpr std::string_view ParagraphBreak = "\r\n\r\n";
inline constexpr std::string_view LineBreak = "\r\n";
// Cyrillic "х" (U+0445) between two sizes.
inline constexpr std::string_view SizeTimes = "х";

// The film of labels and tape as the order summary names it.
inline constexpr std::string_view FilmWordSelfAdhesive = "пленка, ";
inline constexpr std::string_view FilmWordReflective = "СО-пленка, ";
inline constexpr std::string_view FilmWordPhotoluminescent = "ФЛ-пленка, ";

// Any product: an order whose sums or weight are too large to be exact to the
// kopeck; the limit follows.
inline constexpr std::string_view MessageBeyondExactAmounts =
    "Заказ слишком велик: суммы и вес рассчитываются точно лишь до ";

// Marking labels.
inline constexpr std::string_view LabelSubject = "ЗАКАЗ МАРКИРОВКИ";
inline constexpr std::string_view LabelBodyStart = "Заказная маркировка (";
inline constexpr std::string_view LabelBodyLaminate = "ламинат, ";
inline constexpr std::string_view LabelBodySizeEnd = "мм) - ";
inline constexpr std::string_view LabelBodyPieces = " шт. (";
inline constexpr std::string_view LabelBodyLayout = " макет";
inline constexpr std::string_view LabelBodyEnd = ")";
inline constexpr std::string_view LabelMessageWidth = "Ширина маркировочного щитка не должна быть менее 10мм!";
inline constexpr std::string_view LabelMessageHeight = "Высота маркировочного щитка не должна быть менее 10мм!";
inline constexpr std::string_view LabelMessageQuantity = "Укажите количество маркировки";
inline constexpr std::string_view LabelMessageLayouts = "Укажите количество макетов";
inline constexpr std::string_view LabelMessageLayoutsAboveQuantity =
    "Количество макетов не должно быть меньше общего количества маркировки";

// Marking tape.
inline constexpr std::string_view TapeSubject = "ЗАКАЗ МАРКИРОВОЧНОЙ ЛЕНТЫ";
inline constexpr std::string_view TapeBodyStart = "Заказная маркировочная лента (";
inline constexpr std::string_view TapeBodyWidthEnd = "мм) - ";
inline constexpr std::string_view TapeBodyMetre = " метр";
inline constexpr std::string_view TapeMessageWidth = "Ширина ленты не должна быть менее 10мм";
inline constexpr std::string_view TapeMessageLength = "Укажите длину ленты";

// Tags.
inline constexpr std::string_view TagSubject = "ЗАКАЗ БИРОК";
inline constexpr std::string_view TagBodyStart = "Бирка (";
inline constexpr std::string_view TagWordPet = "ПЭТ 0.8мм, ";
inline constexpr std::string_view TagWordPvc03 = "пластик 0.3мм, ";
inline constexpr std::string_view TagWordPvc05 = "пластик 0.5мм, ";
inline constexpr std::string_view TagWordPvc1 = "пластик 1мм, ";
inline constexpr std::string_view TagWordPvc2 = "пластик 2мм, ";
inline constexpr std::string_view TagWordPvc4 = "пластик 4мм, ";
inline constexpr std::string_view TagBodySizeEnd = "мм";
inline constexpr std::string_view TagBodyImage = ", текст";
inline constexpr std::string_view TagBodyGrommet = ", люверс";
inline constexpr std::string_view TagBodyEnd = ") - ";
inline constexpr std::string_view TagBodyPieces = " шт.";
inline constexpr std::string_view TagMessageWidth = "Ширина бирки не должна быть менее 10мм";
inline constexpr std::string_view TagMessageHeight = "Высота бирки не должна быть менее 10мм";
inline constexpr std::string_view TagMessageQuantity = "Укажите количество бирок";

// Stencils.
inline constexpr std::string_view StencilSubject = "ЗАКАЗ ТРАФАРЕТОВ";
inline constexpr std::string_view StencilBodyStart = "Заказной трафарет (";
inline constexpr std::string_view StencilWordPvc05 = "пластик 0.5мм, ";
inline constexpr std::string_view StencilWordPet = "ПЭТ 0.8 мм, ";
inline constexpr std::string_view StencilWordPvc2 = "пластик 2мм, ";
inline constexpr std::string_view StencilBodySizeEnd = "мм";
inline constexpr std::string_view StencilBodyPicture = ", изображение = ";
inline constexpr std::string_view StencilBodyEnd = "мм)";
inline constexpr std::string_view StencilMessageSideTooSmall = "сторона трафарета должна быть не менее 100мм";
inline constexpr std::string_view StencilMessageTooLarge = "габариты трафарета должны быть не более 750 х 500 мм";

// Follows the order summary in the order e-mail's body; the two "%0d" are the
// line breaks between them.
inline constexpr std::string_view OrderMailReminder =
    "%0d%0dНЕ ЗАБУДЬТЕ ПРИКРЕПИТЬ РЕКВИЗИТЫ, УКАЗАТЬ КОНТАКТЫ, ОСТАВИТЬ КОММЕНТАРИЙ И ПРИСЛАТЬ ТЕХНИЧЕСКОЕ ЗАДАНИЕ";

}  // namespace markcalc::texts
