// Texts of the commercial offer (КП): the document, its button in the window
// and the window's message when the document cannot be written.
#pragma once

#include <string_view>

#include "texts/order_texts.h"
#include "texts/window_texts.h"

namespace markcalc::texts {

inline constexpr std::string_view ButtonCaptionOffer = "КП (PDF)";
inline constexpr std::string_view TooltipOffer =
    "Нажмите, чтобы сохранить коммерческое предложение в PDF в папку документов и открыть его";

// "Коммерческое предложение № {number} от {dd.mm.yyyy}"
inline constexpr std::string_view OfferTitleStart = "Коммерческое предложение № ";
inline constexpr std::string_view OfferTitleDate = " от ";
inline constexpr std::string_view OfferCustomer = "Покупатель: ";

// The seller's block; each detail is printed only when the shop has it.
inline constexpr std::string_view OfferSeller = "Поставщик: ";
inline constexpr std::string_view OfferInn = "ИНН ";
inline constexpr std::string_view OfferKpp = "КПП ";
inline constexpr std::string_view OfferOgrn = "ОГРН ";
inline constexpr std::string_view OfferAddress = "Адрес: ";
inline constexpr std::string_view OfferPhone = "Телефон: ";
inline constexpr std::string_view OfferEmail = "E-mail: ";
inline constexpr std::string_view OfferSite = "Сайт: ";
inline constexpr std::string_view OfferBank = "Банковские реквизиты: ";

// The columns of the items' table.
inline constexpr std::string_view OfferColumnNumber = "№";
inline constexpr std::string_view OfferColumnName = "Наименование";
inline constexpr std::string_view OfferColumnQuantity = "Кол-во";
inline constexpr std::string_view OfferColumnUnit = "Ед.";
inline constexpr std::string_view OfferColumnPrice = "Цена, руб.";
inline constexpr std::string_view OfferColumnSum = "Сумма, руб.";

// Units of the quantity column: pieces for labels, tags and stencils, metres for tape.
inline constexpr std::string_view OfferUnitPieces = "шт.";
inline constexpr std::string_view OfferUnitMetres = "м";

// The totals: "Итого", then by the VAT mode "в т.ч. НДС R%: X"; "НДС R%: X" and
// "Всего с НДС: Y"; or "НДС не облагается".
inline constexpr std::string_view OfferTotal = "Итого";
inline constexpr std::string_view OfferVatIncluded = "в т.ч. НДС ";
inline constexpr std::string_view OfferVatAdded = "НДС ";
inline constexpr std::string_view OfferTotalWithVat = "Всего с НДС";
inline constexpr std::string_view OfferNoVat = "НДС не облагается";
inline constexpr std::string_view OfferWeight = "Общий вес";
inline constexpr std::string_view OfferWeightUnit = " кг";
inline constexpr std::string_view OfferValidUntil = "Предложение действительно до ";
inline constexpr std::string_view OfferDescriptions = "Описание";
inline constexpr std::string_view OfferContacts = "Связаться с нами: ";
// The foot of every page: "Страница N из M".
inline constexpr std::string_view OfferPage = "Страница ";
inline constexpr std::string_view OfferPageOf = " из ";

// The welcome text's sentence that the estimate is preliminary and the
// manager decides the final price: the second line of its heading.
inline constexpr std::string_view OfferEstimateNotice = InfoHeader.substr(InfoHeader.find(LineBreak) + LineBreak.size());

// The window's memo when the offer cannot be written; the path and the
// system's reason follow on lines of their own.
inline constexpr std::string_view OfferWriteFailed = "Не удалось сохранить коммерческое предложение:";

}  // namespace markcalc::texts
