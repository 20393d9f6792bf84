#include "offer/offer.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>

#include "texts/offer_texts.h"
#include "texts/order_texts.h"

namespace markcalc::offer {

namespace {

constexpr std::int64_t HundredthsPerUnit = 100;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string TwoDigits(unsigned value) {
  char text[3] = {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10), '\0'};
  return text;
}

// a × b / c rounded half away from zero, all non-negative; nothing on overflow.
std::optional<std::int64_t> MultiplyDivideRounded(std::int64_t a, std::int64_t b, std::int64_t c) {
  std::int64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) {
    return std::nullopt;
  }
  const std::int64_t quotient = product / c;
  const std::int64_t remainder = product % c;
  // remainder >= c - remainder, written without doubling the remainder.
  return remainder >= c - remainder ? quotient + 1 : quotient;
}

}  // namespace

// ---- Items -------------------------------------------------------------------

ItemQuantity QuantityOf(const LabelInput& input) { return {input.quantity, texts::OfferUnitPieces}; }
ItemQuantity QuantityOf(const TapeInput& input) { return {input.length, texts::OfferUnitMetres}; }
ItemQuantity QuantityOf(const TagInput& input) { return {input.quantity, texts::OfferUnitPieces}; }
ItemQuantity QuantityOf(const StencilInput&) { return {"1", texts::OfferUnitPieces}; }

OfferItem MakeOfferItem(const Quote& quote, const ItemQuantity& quantity) {
  // The memo is the summary, an empty line, then the description.
  std::string_view description = quote.memo;
  const std::string prefix = quote.body + std::string(texts::ParagraphBreak);
  if (description.starts_with(prefix)) {
    description.remove_prefix(prefix.size());
  }
  return {quote.body, quantity.count, std::string(quantity.unit), quote.price2, quote.price3, quote.weight,
          std::string(description)};
}

// ---- Dates and numbers --------------------------------------------------------

Minute LocalMinuteNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return {Date{std::chrono::year(local.tm_year + 1900), std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
               std::chrono::day(static_cast<unsigned>(local.tm_mday))},
          local.tm_hour, local.tm_min};
}

std::optional<Date> ReadIsoDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
    return std::nullopt;
  }
  const auto number = [text](std::size_t start, std::size_t length) -> std::optional<int> {
    int value = 0;
    for (std::size_t i = start; i < start + length; ++i) {
      if (!IsDigit(text[i])) {
        return std::nullopt;
      }
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  const auto year = number(0, 4);
  const auto month = number(5, 2);
  const auto day = number(8, 2);
  if (!year || !month || !day || *year < 1000) {
    return std::nullopt;
  }
  const Date date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                  std::chrono::day(static_cast<unsigned>(*day))};
  if (!date.ok()) {
    return std::nullopt;
  }
  return date;
}

std::string DottedDate(Date date) {
  return TwoDigits(static_cast<unsigned>(date.day())) + "." + TwoDigits(static_cast<unsigned>(date.month())) + "." +
         std::to_string(static_cast<int>(date.year()));
}

std::string IsoDate(Date date) {
  return std::to_string(static_cast<int>(date.year())) + "-" + TwoDigits(static_cast<unsigned>(date.month())) + "-" +
         TwoDigits(static_cast<unsigned>(date.day()));
}

Date AddDays(Date date, int days) { return Date(std::chrono::sys_days(date) + std::chrono::days(days)); }

std::string OfferNumber(std::string_view prefix, const Minute& made, int copy) {
  std::string number(prefix);
  number += std::to_string(static_cast<int>(made.date.year()));
  number += TwoDigits(static_cast<unsigned>(made.date.month()));
  number += TwoDigits(static_cast<unsigned>(made.date.day()));
  number += '-';
  number += TwoDigits(static_cast<unsigned>(made.hour));
  number += TwoDigits(static_cast<unsigned>(made.minute));
  if (copy > 1) {
    number += '-';
    number += std::to_string(copy);
  }
  return number;
}

// ---- Amounts -------------------------------------------------------------------

std::optional<std::int64_t> ReadAmount(std::string_view text, std::string_view decimalSeparator) {
  const std::size_t digits = static_cast<std::size_t>(
      std::find_if(text.begin(), text.end(), [](char c) { return !IsDigit(c); }) - text.begin());
  // At most 15 digits of whole roubles: far beyond any calculator, well within 64 bits.
  if (digits == 0 || digits > 15) {
    return std::nullopt;
  }
  std::int64_t whole = 0;
  std::from_chars(text.data(), text.data() + digits, whole);
  std::string_view rest = text.substr(digits);
  std::int64_t fraction = 0;
  if (!rest.empty()) {
    if (decimalSeparator.empty() || !rest.starts_with(decimalSeparator)) {
      return std::nullopt;
    }
    rest.remove_prefix(decimalSeparator.size());
    if (rest.empty() || rest.size() > 2 || !std::all_of(rest.begin(), rest.end(), IsDigit)) {
      return std::nullopt;
    }
    fraction = (rest[0] - '0') * 10 + (rest.size() == 2 ? rest[1] - '0' : 0);
  }
  return whole * HundredthsPerUnit + fraction;
}

std::optional<std::int64_t> VatOf(std::int64_t total, VatMode mode, int ratePercent) {
  switch (mode) {
    case VatMode::Included:
      // The VAT a gross total holds: total × R / (100 + R).
      return MultiplyDivideRounded(total, ratePercent, 100 + ratePercent);
    case VatMode::Added:
      return MultiplyDivideRounded(total, ratePercent, 100);
    case VatMode::None:
      break;
  }
  return 0;
}

// ---- The offer's figures -------------------------------------------------------

std::variant<OfferFigures, std::string> Figure(const Offer& offer) {
  if (offer.items.empty()) {
    return std::string("the offer has no items");
  }
  const OfferTerms& terms = offer.settings.terms;
  if (terms.vatRatePercent < 0 || terms.vatRatePercent > MaxVatRatePercent) {
    return "the VAT rate " + std::to_string(terms.vatRatePercent) + "% is not within 0 to 100";
  }
  if (terms.validDays < 0 || terms.validDays > MaxValidDays) {
    return "the validity of " + std::to_string(terms.validDays) + " days is not within 0 to 3650";
  }
  OfferFigures figures;
  for (std::size_t index = 0; index < offer.items.size(); ++index) {
    const OfferItem& item = offer.items[index];
    const auto sum = ReadAmount(item.sum, offer.decimalSeparator);
    const auto weight = ReadAmount(item.weight, offer.decimalSeparator);
    if (!sum || !weight || !ReadAmount(item.price, offer.decimalSeparator)) {
      return "item " + std::to_string(index + 1) + " has an amount that is not a price";
    }
    if (__builtin_add_overflow(figures.total, *sum, &figures.total) ||
        __builtin_add_overflow(figures.weight, *weight, &figures.weight)) {
      return std::string("the total is too large");
    }
    if (std::find(figures.descriptions.begin(), figures.descriptions.end(), item.description) ==
            figures.descriptions.end() &&
        !item.description.empty()) {
      figures.descriptions.push_back(item.description);
    }
  }
  const auto vat = VatOf(figures.total, terms.vat, terms.vatRatePercent);
  if (!vat) {
    return std::string("the total is too large");
  }
  figures.vat = *vat;
  figures.totalWithVat = figures.total;
  if (terms.vat == VatMode::Added && __builtin_add_overflow(figures.total, figures.vat, &figures.totalWithVat)) {
    return std::string("the total is too large");
  }
  figures.validUntil = AddDays(offer.date, terms.validDays);

  const std::string_view separator = offer.decimalSeparator;
  const std::string rate = std::to_string(terms.vatRatePercent) + "%";
  figures.totalLines.push_back({std::string(texts::OfferTotal), FormatHundredths(figures.total, separator)});
  switch (terms.vat) {
    case VatMode::Included:
      figures.totalLines.push_back({std::string(texts::OfferVatIncluded) + rate, FormatHundredths(figures.vat, separator)});
      break;
    case VatMode::Added:
      figures.totalLines.push_back({std::string(texts::OfferVatAdded) + rate, FormatHundredths(figures.vat, separator)});
      figures.totalLines.push_back(
          {std::string(texts::OfferTotalWithVat), FormatHundredths(figures.totalWithVat, separator)});
      break;
    case VatMode::None:
      figures.totalLines.push_back({std::string(texts::OfferNoVat), {}});
      break;
  }
  figures.weightText = FormatHundredths(figures.weight, separator);
  return figures;
}

}  // namespace markcalc::offer
