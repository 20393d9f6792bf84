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

// The buyer's block; each detail is printed only when it is given.
inline constexpr std::string_view OfferCustomer = "Покупатель: ";
inline constexpr std::string_view OfferContactPerson = "Контактное лицо: ";

// The seller's block; each detail is printed only when the shop has it.
inline constexpr std::string_view OfferSeller = "Поставщик: ";
inline constexpr std::string_view OfferInn = "ИНН ";
inline constexpr std::string_view OfferKpp = "КПП ";
inline constexpr std::string_view OfferOgrn = "ОГРН ";
inline constexpr std::string_view OfferOgrnip = "ОГРНИП ";
inline constexpr std::string_view OfferAddress = "Адрес: ";
inline constexpr std::string_view OfferPhone = "Телефон: ";
inline constexpr std::string_view OfferEmail = "E-mail: ";
inline constexpr std::string_view OfferSite = "Сайт: ";
// A bank's line of an older price file, printed as it is after this.
inline constexpr std::string_view OfferBank = "Банковские реквизиты: ";
// "р/с 40702810… в ПАО Банк, БИК 044525…, к/с 30101810…"
inline constexpr std::string_view OfferAccount = "р/с ";
inline constexpr std::string_view OfferInBank = " в ";
inline constexpr std::string_view OfferBankName = "Банк: ";
inline constexpr std::string_view OfferBik = "БИК ";
inline constexpr std::string_view OfferCorrespondentAccount = "к/с ";
inline constexpr std::string_view OfferDetailSeparator = ", ";

// The columns of the items' table; the price, the sum and the VAT by the VAT mode.
inline constexpr std::string_view OfferColumnNumber = "№";
inline constexpr std::string_view OfferColumnName = "Наименование";
inline constexpr std::string_view OfferColumnQuantity = "Кол-во";
inline constexpr std::string_view OfferColumnUnit = "Ед.";
inline constexpr std::string_view OfferColumnPrice = "Цена, руб.";
inline constexpr std::string_view OfferColumnPriceWithVat = "Цена с НДС, руб.";
inline constexpr std::string_view OfferColumnPriceWithoutVat = "Цена без НДС, руб.";
inline constexpr std::string_view OfferColumnSum = "Сумма, руб.";
inline constexpr std::string_view OfferColumnSumWithVat = "Сумма с НДС, руб.";
inline constexpr std::string_view OfferColumnSumWithoutVat = "Сумма без НДС, руб.";
// "в т.ч. НДС 22 %, руб.", "НДС 22 %, руб."
inline constexpr std::string_view OfferColumnVatIncluded = "в т.ч. НДС ";
inline constexpr std::string_view OfferColumnVatAdded = "НДС ";
inline constexpr std::string_view OfferColumnVatEnd = ", руб.";

// Units of the quantity column: pieces for labels, tags and stencils, metres for tape.
inline constexpr std::string_view OfferUnitPieces = "шт.";
inline constexpr std::string_view OfferUnitMetres = "м";

// Money: "1 234,50 руб.".
inline constexpr std::string_view OfferRoubles = " руб.";
// The percent sign after a rate: "22 %" (a no-break space between).
inline constexpr std::string_view OfferPercent = "\u00A0%";

// The totals by the VAT mode: "Итого", "в т.ч. НДС 22 %"; "Итого без НДС",
// "НДС 22 %", "Всего с НДС"; "Итого", "Без НДС" and its legal basis.
inline constexpr std::string_view OfferTotal = "Итого";
inline constexpr std::string_view OfferTotalWithoutVat = "Итого без НДС";
inline constexpr std::string_view OfferVatIncluded = "в т.ч. НДС ";
inline constexpr std::string_view OfferVatAdded = "НДС ";
inline constexpr std::string_view OfferTotalWithVat = "Всего с НДС";
inline constexpr std::string_view OfferNoVat = "Без НДС";
inline constexpr std::string_view OfferTotalSeparator = ": ";
// "Всего на сумму: Сто двадцать рублей 00 копеек"
inline constexpr std::string_view OfferAmountInWords = "Всего на сумму: ";

inline constexpr std::string_view OfferWeight = "Общий вес";
inline constexpr std::string_view OfferWeightUnit = " кг";
inline constexpr std::string_view OfferValidUntil = "Предложение действительно до ";

// The terms under the table, each printed only when set.
inline constexpr std::string_view OfferTerms = "Условия";
inline constexpr std::string_view OfferPayment = "Оплата: ";
inline constexpr std::string_view OfferLeadTime = "Срок изготовления: ";
inline constexpr std::string_view OfferDelivery = "Доставка: ";
inline constexpr std::string_view OfferWarranty = "Гарантия: ";

// Descriptions, each once with the rows it belongs to: "к позиции 2", "к позициям 1, 3".
inline constexpr std::string_view OfferDescriptions = "Описание";
inline constexpr std::string_view OfferDescriptionRow = "к позиции ";
inline constexpr std::string_view OfferDescriptionRows = "к позициям ";

inline constexpr std::string_view OfferContacts = "Связаться с нами: ";
// Under the signature line.
inline constexpr std::string_view OfferStamp = "М.П.";

// What GET /api/v1/prices says of the VAT of the list in force: "Цены
// указаны с НДС 22 %", "Цены указаны без НДС, НДС 22 % начисляется сверху",
// "НДС не облагается".
inline constexpr std::string_view VatTermsIncluded = "Цены указаны с НДС ";
inline constexpr std::string_view VatTermsAddedStart = "Цены указаны без НДС, НДС ";
inline constexpr std::string_view VatTermsAddedEnd = " начисляется сверху";
inline constexpr std::string_view VatTermsNone = "НДС не облагается";

// The welcome text's sentence that the estimate is preliminary and the
// manager decides the final price: the second line of its heading. Not on
// an offer; kept for the window's own texts.
inline constexpr std::string_view OfferEstimateNotice = InfoHeader.substr(InfoHeader.find(LineBreak) + LineBreak.size());

// The window's memo when the offer cannot be written; the path and the
// system's reason follow on lines of their own.
inline constexpr std::string_view OfferWriteFailed = "Не удалось сохранить коммерческое предложение:";

}  // namespace markcalc::texts
