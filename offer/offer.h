// The commercial offer (КП) as figures and texts: the items as the
// calculators printed them, the total, the VAT, the number, the dates and the
// seller. No Qt: the document is drawn from this by offer/document.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "calc/calculators.h"
#include "offer/settings.h"

namespace markcalc::offer {

// ---- Items -------------------------------------------------------------------

// What an order counts and in which unit, as the offer's table shows it.
struct ItemQuantity {
  std::string count;  // as the window's field holds it
  std::string_view unit;
};

ItemQuantity QuantityOf(const LabelInput& input);    // labels, pieces
ItemQuantity QuantityOf(const TapeInput& input);     // tape, metres
ItemQuantity QuantityOf(const TagInput& input);      // tags, pieces
ItemQuantity QuantityOf(const StencilInput& input);  // one stencil

// One line of the offer, every figure the text a result field shows.
struct OfferItem {
  std::string summary;  // OrderBody
  std::string count;
  std::string unit;
  std::string price;   // EditPrice2, the discounted unit price
  std::string sum;     // EditPrice3
  std::string weight;  // EditWeight, kg
  std::string description;
};

OfferItem MakeOfferItem(const Quote& quote, const ItemQuantity& quantity);

// ---- Dates and numbers --------------------------------------------------------

using Date = std::chrono::year_month_day;

// The local minute an offer is made in; its number is made from it.
struct Minute {
  Date date;
  int hour = 0;
  int minute = 0;
};

// The minute of the computer's local clock.
Minute LocalMinuteNow();

// "YYYY-MM-DD" (a valid calendar date, years 1000 to 9999).
std::optional<Date> ReadIsoDate(std::string_view text);
// "dd.mm.yyyy"
std::string DottedDate(Date date);
// "YYYY-MM-DD"
std::string IsoDate(Date date);
// The day `days` days after `date`, across month and year ends.
Date AddDays(Date date, int days);

// prefix + "YYYYMMDD-HHMM"; the second and later offers of the same minute
// get "-2", "-3", … (`copy` counts from 1).
std::string OfferNumber(std::string_view prefix, const Minute& made, int copy = 1);

// ---- The offer and its figures ------------------------------------------------

struct Offer {
  std::string number;
  Date date;
  std::string customer;  // optional
  std::vector<OfferItem> items;
  OfferSettings settings;
  std::string decimalSeparator = ".";
};

// A line under the table: a caption and an amount (empty for "НДС не облагается").
struct TotalLine {
  std::string caption;
  std::string amount;
};

// Figures in kopecks (weights in hundredths of a kilogram), exact integers.
struct OfferFigures {
  std::int64_t total = 0;  // "Итого": the sum of the items' sums as printed
  std::int64_t vat = 0;
  std::int64_t totalWithVat = 0;  // the total the buyer pays
  std::int64_t weight = 0;
  Date validUntil;
  std::vector<TotalLine> totalLines;  // "Итого" and the VAT lines, formatted
  std::string weightText;             // the total weight, formatted
  std::vector<std::string> descriptions;  // each distinct description once, in item order
};

// The figures of `offer`, or why it has none (no items, an amount that is
// not one the calculators print, a total beyond what the arithmetic holds).
std::variant<OfferFigures, std::string> Figure(const Offer& offer);

// An amount as a result field shows it ("118,18", "16,5", "75") in hundredths.
std::optional<std::int64_t> ReadAmount(std::string_view text, std::string_view decimalSeparator);
// Hundredths as a result field shows them (calc/frame.h).
using markcalc::FormatHundredths;

// VAT in kopecks on a total in kopecks, integer arithmetic, halves away from
// zero; nothing when the product does not fit in 64 bits.
std::optional<std::int64_t> VatOf(std::int64_t total, VatMode mode, int ratePercent);

}  // namespace markcalc::offer
