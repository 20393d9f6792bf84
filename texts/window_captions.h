// What the window's controls show: tab and group captions, field labels,
// radio items, check boxes, buttons, the link bar and the tooltips of the
// result panel. The texts the memo shows are in window_texts.h.
#pragma once

#include <string_view>

namespace markcalc::texts {

// Tabs of the page control, left to right.
inline constexpr std::string_view TabCaptionLabel = "Маркировка";
inline constexpr std::string_view TabCaptionLenta = "Маркировочная лента";
inline constexpr std::string_view TabCaptionBirka = "Бирки";
inline constexpr std::string_view TabCaptionStencil = "Трафареты";

// Group boxes. The blanks keep the caption clear of the frame line.
inline constexpr std::string_view GroupCaptionLabelSize = " Габариты маркировки ";
inline constexpr std::string_view GroupCaptionLabelMaterial = " Материал маркировки ";
inline constexpr std::string_view GroupCaptionTapeSize = " Размеры ленты ";
// Both radio groups of the tape tab carry this caption.
inline constexpr std::string_view GroupCaptionTapeMaterial = " Материал ленты ";
inline constexpr std::string_view GroupCaptionTagSize = " Габариты бирки ";
// The tag material group shares its caption with the tape tab.
inline constexpr std::string_view GroupCaptionTagMaterial = GroupCaptionTapeMaterial;
inline constexpr std::string_view GroupCaptionPictureSize = " Габариты изображения ";
inline constexpr std::string_view GroupCaptionStencilSize = " Габариты трафарета ";
inline constexpr std::string_view GroupCaptionStencilMaterial = " Материал трафарета ";
inline constexpr std::string_view GroupCaptionResult = " Ответ ";

// Labels above the entry and result fields.
inline constexpr std::string_view FieldCaptionWidth = "ширина (мм)";
inline constexpr std::string_view FieldCaptionHeight = "высота (мм)";
inline constexpr std::string_view FieldCaptionQuantity = "количество";
inline constexpr std::string_view FieldCaptionLayouts = "макеты";
inline constexpr std::string_view FieldCaptionTapeLength = "длина (м)";
inline constexpr std::string_view FieldCaptionPrice = "цена (руб)";
inline constexpr std::string_view FieldCaptionWholesalePrice = "цена (опт)";
inline constexpr std::string_view FieldCaptionTotal = "стоимость";
inline constexpr std::string_view FieldCaptionWeight = "вес (кг)";

// Radio items. Their order in a group is the catalogue's (calc/catalog.h).
inline constexpr std::string_view ItemCaptionSelfAdhesiveFilm = "самоклеющаяся пленка";
inline constexpr std::string_view ItemCaptionReflectiveFilm = "светоотражающая пленка";
inline constexpr std::string_view ItemCaptionPhotoluminescentFilm = "фотолюминесцентная пленка";
inline constexpr std::string_view ItemCaptionPlainBackground = "цветная (однотонная)";
inline constexpr std::string_view ItemCaptionImageBackground = "с изображением";
// The tag sheets write a decimal comma, the stencil sheets a point.
inline constexpr std::string_view ItemCaptionTagPet = "прозрачный ПЭТ 0.8 мм";
inline constexpr std::string_view ItemCaptionTagPvc03 = "пластик 0,3 мм";
inline constexpr std::string_view ItemCaptionTagPvc05 = "пластик 0,5 мм";
inline constexpr std::string_view ItemCaptionTagPvc1 = "пластик 1 мм";
inline constexpr std::string_view ItemCaptionTagPvc2 = "пластик 2 мм";
inline constexpr std::string_view ItemCaptionTagPvc4 = "пластик 4 мм";
inline constexpr std::string_view ItemCaptionStencilPvc05 = "пластик 0.5 мм";
inline constexpr std::string_view ItemCaptionStencilPet = "прозрачный ПЭТ 0.8 мм";
inline constexpr std::string_view ItemCaptionStencilPvc2 = "пластик 2 мм";

// Check boxes.
inline constexpr std::string_view CheckCaptionLamination = "ламинация";
inline constexpr std::string_view CheckCaptionImage = "изображение";
inline constexpr std::string_view CheckCaptionGrommet = "люверс";

// Buttons.
inline constexpr std::string_view ButtonCaptionInfo = "Информация";
inline constexpr std::string_view ButtonCaptionCalculate = "Рассчитать";
inline constexpr std::string_view ButtonCaptionPrint = "Распечатать";

inline constexpr std::string_view LabelCaptionDescription = "Описание";

// The link bar, left to right.
inline constexpr std::string_view LinkCaptionCatalogues = "КАТАЛОГИ";
inline constexpr std::string_view LinkCaptionPriceLists = "ПРАЙС-ЛИСТЫ";
inline constexpr std::string_view LinkCaptionOrder = "ЗАКАЗАТЬ";
inline constexpr std::string_view LinkCaptionCable = "маркировка кабеля";
inline constexpr std::string_view LinkCaptionPipes = "маркировка труб";
inline constexpr std::string_view LinkCaptionDangerousGoods = "маркировка опасных грузов";
inline constexpr std::string_view LinkCaptionDangerousPlaces = "маркировка опасных мест";
inline constexpr std::string_view LinkCaptionStencils = "трафареты";

// Tooltips: only the result panel has them.
inline constexpr std::string_view TooltipPrice = "Цена за одну расчетную единицу";
inline constexpr std::string_view TooltipWholesalePrice =
    "Цена за указанное количество изделий - чем больше, тем меньше цена за штуку";
// Two blanks before the last word, as the shop wrote it.
inline constexpr std::string_view TooltipTotal = "Общая стоимость заказа с максимальной  скидкой";
inline constexpr std::string_view TooltipWeight = "Общий вес заказа";
inline constexpr std::string_view TooltipPrint = "Нажмите, чтобы вывести информацию в WORD";
inline constexpr std::string_view TooltipDescription = "Нажмите, чтобы открыть описание в WORD";

// The dialog "КП (PDF)" opens for the buyer's details, every one optional.
inline constexpr std::string_view BuyerDialogTitle = "Покупатель";
inline constexpr std::string_view BuyerCaptionName = "Покупатель (организация или имя)";
inline constexpr std::string_view BuyerCaptionInn = "ИНН";
inline constexpr std::string_view BuyerCaptionKpp = "КПП";
inline constexpr std::string_view BuyerCaptionAddress = "Адрес";
inline constexpr std::string_view BuyerCaptionContact = "Контактное лицо";
// The buttons of the native Windows dialog (Qt's own dialog translates its own).
inline constexpr std::string_view DialogCaptionOk = "ОК";
inline constexpr std::string_view DialogCaptionCancel = "Отмена";
inline constexpr std::string_view TooltipBuyerDetail =
    "Необязательно; программа помнит введённое до своего закрытия";
// The memo's first line when a buyer's detail cannot go into the offer.
inline constexpr std::string_view OfferBuyerRefused = "Коммерческое предложение не сохранено: неверные данные покупателя";

// The error box's message for a failure that carries no message of its own.
inline constexpr std::string_view UnknownErrorMessage = "Неизвестная ошибка";

}  // namespace markcalc::texts
