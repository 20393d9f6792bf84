// Texts of the price-break table: what an order costs at other quantities.
#pragma once

#include <string_view>

namespace markcalc::texts {

inline constexpr std::string_view ButtonCaptionPriceBreaks = "Тиражи";
inline constexpr std::string_view TooltipPriceBreaks =
    "Рассчитать заказ и показать, сколько он стоит при других тиражах и с какого тиража скидка максимальна";

// Column headings; the price, total and weight columns carry the captions of
// the result fields.
inline constexpr std::string_view PriceBreakHeadingPieces = "тираж (шт.)";
inline constexpr std::string_view PriceBreakHeadingMetres = "тираж (м)";
inline constexpr std::string_view PriceBreakHeadingDiscount = "скидка %";
// Follows the row of the quantity the order was priced at. One character
// keeps the table within the memo's width.
inline constexpr std::string_view PriceBreakEnteredMark = "◄";

// "Максимальная скидка 50% — от 3367 шт."
inline constexpr std::string_view MaxDiscountStart = "Максимальная скидка ";
inline constexpr std::string_view MaxDiscountFrom = "% — от ";
inline constexpr std::string_view MaxDiscountPieces = " шт.";
inline constexpr std::string_view MaxDiscountMetres = " м";

}  // namespace markcalc::texts
