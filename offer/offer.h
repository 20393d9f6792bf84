// The commercial offer (КП) as figures and texts: the items as the
// calculators priced them, the document's arithmetic on them, the VAT, the
// totals in figures and in words, the number, the dates, the seller, the
// buyer and the terms. No Qt, no layout: the document is drawn from an Offer
// and its OfferFigures by offer/document.h, which computes and words nothing
// itself: every text it prints is here, ready.
//
// The document's arithmetic: a row's price is the order's wholesale unit
// price as the calculator shows it ("цена (опт)", whole kopecks), its sum is
// quantity × price exactly, "Итого" is the sum of the rows. So a row always
// multiplies out, and the offer's sum may differ from the calculator's total
// by less than half a kopeck per unit.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "calc/calculators.h"
#include "terms/settings.h"

namespace markcalc::offer {

// An offer holds at most this many items, on every channel: one offer is
// drawn at a time, and one request must not hold it for long.
inline constexpr std::size_t MaxOfferItems = 1000;
// The longest offer number, in characters.
inline constexpr std::size_t MaxNumberCharacters = 60;

// ---- Items -------------------------------------------------------------------

// What an order counts and in which unit, as the offer's table shows it.
struct ItemQuantity {
  std::string count;  // as the window's field holds it: digits
  std::string_view unit;
};

ItemQuantity QuantityOf(const LabelInput& input);    // labels, pieces
ItemQuantity QuantityOf(const TapeInput& input);     // tape, metres
ItemQuantity QuantityOf(const TagInput& input);      // tags, pieces
ItemQuantity QuantityOf(const StencilInput& input);  // one stencil

// One order of the offer, every figure the text a result field shows.
struct OfferItem {
  std::string summary;  // OrderBody
  std::string count;
  std::string unit;
  std::string price;   // EditPrice2, the discounted unit price
  std::string sum;     // EditPrice3, the calculator's total (the offer's row sum is count × price)
  std::string weight;  // EditWeight, kg
  std::string description;
};

OfferItem MakeOfferItem(const Quote& quote, const ItemQuantity& quantity);

// ---- The buyer -----------------------------------------------------------------

// Who the offer is made for; every detail optional, an empty one not printed.
struct BuyerDetails {
  std::string name{};
  std::string inn{};  // checked as the seller's: 10 or 12 digits, control digits right
  std::string kpp{};
  std::string address{};
  std::string contact{};

  bool operator==(const BuyerDetails&) const = default;
};

// The first detail of `buyer` that cannot be printed, named by its key
// ("name", "inn", "kpp", "address", "contact"), in that order; a КПП beside
// an entrepreneur's 12-digit ИНН is the КПП's fault. Nothing when all can.
// The one check for every channel: the window, markcalc-cli offer, the
// service.
std::optional<DetailProblem> BuyerProblem(const BuyerDetails& buyer);

// Whether `text` can be an offer's number (which also names its PDF file):
// not empty, one line, at most MaxNumberCharacters; BadInput when not.
Result<void> CheckOfferNumber(std::string_view text);

// ---- Dates and numbers --------------------------------------------------------

using Date = std::chrono::year_month_day;

// The local minute an offer is made in.
struct Minute {
  Date date;
  int hour = 0;
  int minute = 0;
};

// The minute of the computer's local clock.
Minute LocalMinuteNow();

// The years an offer's dates may have: those of four digits.
inline constexpr int FirstOfferYear = 1000;
inline constexpr int LastOfferYear = 9999;

// "YYYY-MM-DD" (a valid calendar date, years FirstOfferYear to LastOfferYear).
std::optional<Date> ReadIsoDate(std::string_view text);
// "dd.mm.yyyy"
std::string DottedDate(Date date);
// "YYYY-MM-DD"
std::string IsoDate(Date date);
// The day `days` days after `date`, across month and year ends.
Date AddDays(Date date, int days);

// prefix + "YYYYMMDD-HHMM"; the second and later offers of the same minute
// get "-2", "-3", … (`copy` counts from 1). Where no state folder keeps the
// sequence (offer/numbering.h), the window's offers still get one of these.
std::string OfferNumber(std::string_view prefix, const Minute& made, int copy = 1);

// ---- The offer and its figures ------------------------------------------------

struct Offer {
  std::string number;
  Date date;
  BuyerDetails customer;  // optional, every detail
  std::vector<OfferItem> items;
  OfferSettings settings;
  std::string decimalSeparator = ".";  // of the items' texts; the document always writes a comma
};

// One row of the table. Amounts in kopecks, and as the document writes them.
struct OfferRow {
  std::size_t number = 0;  // 1, 2, …
  std::string summary;
  std::string quantity;  // digits
  std::string unit;      // "шт.", "м"
  std::int64_t price = 0;
  std::int64_t sum = 0;  // quantity × price
  std::int64_t vat = 0;  // the row's VAT, when the VAT column is shown; else 0
  std::string priceText;  // "1 234,50"
  std::string sumText;
  std::string vatText;  // empty when the VAT column is not shown
};

// The table's column headings. `vat` is empty when the table has no VAT column.
struct OfferColumns {
  std::string number;    // "№"
  std::string name;      // "Наименование"
  std::string quantity;  // "Кол-во"
  std::string unit;      // "Ед."
  std::string price;     // "Цена с НДС, руб." / "Цена без НДС, руб." / "Цена, руб."
  std::string sum;       // "Сумма с НДС, руб." / "Сумма без НДС, руб." / "Сумма, руб."
  std::string vat;       // "в т.ч. НДС 22 %, руб." / "НДС 22 %, руб." / ""
};

// A line under the table: "Итого: 1 234,50 руб.". For the VAT-free line the
// caption is "Без НДС", `amount` the legal basis (maybe empty) and
// `kopecks` nothing.
struct TotalLine {
  std::string caption;  // "Итого", "в т.ч. НДС 22 %", "Итого без НДС", "НДС 22 %", "Всего с НДС", "Без НДС"
  std::string amount;   // "1 234,50 руб."
  std::optional<std::int64_t> kopecks;
};

// A description printed once for every row it belongs to.
struct OfferDescription {
  std::string text;                  // lines separated by CR LF, as the calculators write them
  std::vector<std::size_t> rows;     // the rows' numbers, ascending
  std::string caption;               // "к позиции 2" / "к позициям 1, 3"
};

// The signature block: the position, a line to sign on, the name, "М.П.".
struct OfferSignature {
  std::string position;  // may be empty
  std::string name;      // may be empty
  std::string stamp;     // "М.П."
};

// Everything the document prints, worked out. Amounts in kopecks, weights in
// hundredths of a kilogram, exact integers; texts ready to print.
struct OfferFigures {
  std::int64_t total = 0;         // the sum of the rows
  std::int64_t vat = 0;           // by terms.vatBy; 0 without VAT
  std::int64_t totalWithVat = 0;  // the total the buyer pays
  std::int64_t weight = 0;
  Date validUntil;

  std::string title;  // "Коммерческое предложение № КП-2026-0001 от 15.12.2026"
  std::vector<std::string> sellerLines;  // "Поставщик: …", "ИНН … КПП …", bank lines, …; empty details left out
  std::vector<std::string> buyerLines;   // "Покупатель: …", "ИНН … КПП …", "Адрес: …", "Контактное лицо: …"
  OfferColumns columns;
  std::vector<OfferRow> rows;
  std::vector<TotalLine> totalLines;  // by the VAT mode
  std::string amountInWords;          // "Всего на сумму: Триста … рубля 93 копейки"
  std::string weightText;             // "12,5" (kilograms, as the calculators give weights)
  std::string weightLine;             // "Общий вес: 12,5 кг"
  std::string validUntilText;         // "Предложение действительно до 25.12.2026"
  std::string termsHeading;           // "Условия"
  std::vector<std::string> termsLines;  // "Оплата: …", "Срок изготовления: …", "Доставка: …", "Гарантия: …"
  std::string descriptionsHeading;      // "Описание"
  std::vector<OfferDescription> descriptions;  // empty when none or when turned off
  std::string notice;                          // empty: none
  std::optional<OfferSignature> signature;     // nothing when turned off
  std::string contactsLine;                    // "Связаться с нами: E-mail: …, Сайт: …"; may be empty
};

// The figures of `offer`, or why it has none (no items or too many, an
// amount that is not one the calculators print, a total beyond what the
// arithmetic holds, a date outside FirstOfferYear to LastOfferYear or valid
// until past LastOfferYear): ChecksFailed, as the offer's items failing the
// calculators' checks are.
Result<OfferFigures> Figure(const Offer& offer);

// An amount as a result field shows it ("118,18", "16,5", "75") in hundredths.
std::optional<std::int64_t> ReadAmount(std::string_view text, std::string_view decimalSeparator);
// Hundredths as a result field shows them (calc/frame.h).
using markcalc::FormatHundredths;

// VAT in kopecks on an amount in kopecks, integer arithmetic, halves away
// from zero; nothing when the product does not fit in 64 bits.
std::optional<std::int64_t> VatOf(std::int64_t amount, VatMode mode, int ratePercent);

// One line of the VAT the prices of a list are given with, for a page or a
// window beside the prices: "Цены указаны с НДС 22 %", "Цены указаны без
// НДС, НДС 22 % начисляется сверху", "НДС не облагается".
std::string VatTerms(const OfferTerms& terms);

// ---- Money as Russian documents write it -----------------------------------------

// "1 234 567,05": groups of three split by a no-break space (U+00A0), a
// decimal comma, always two kopeck digits; whatever the locale.
std::string MoneyText(std::int64_t kopecks);
// "Триста восемьдесят восемь тысяч восемьсот двадцать четыре рубля 93
// копейки": roubles in words, capitalised, kopecks in figures. Up to
// 999 999 999 999 roubles; negative amounts are not words of a document.
std::string AmountInWords(std::int64_t kopecks);

}  // namespace markcalc::offer
