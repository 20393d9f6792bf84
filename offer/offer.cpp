/*
 * Builds everything a printed offer shows from an Offer. Catalogue inputs become OfferItems, and
 * dates, amounts and offer numbers are read and written in fixed formats. Figure checks the offer,
 * then computes each row's sum, the VAT by row or by total, the totals and the weight. It also
 * gathers the seller, buyer, terms, description and signature texts into OfferFigures. Money,
 * weights and counts are integers in hundredths throughout, and every overflow in Figure ends with
 * the same too-large problem.
 */
#include "offer/offer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <ctime>

#include "calc/catalog.h"
#include "terms/checks.h"
#include "texts/offer_texts.h"
#include "texts/order_texts.h"

namespace markcalc::offer {

namespace {

// Amounts, weights and counts are kept in hundredths: 12.50 is 1250.
constexpr std::int64_t HundredthsPerUnit = 100;
constexpr std::string_view NoBreakSpace = "\u00A0";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Only the last two decimal digits are kept: 5 gives "05", and 2026 gives "26".
std::string TwoDigits(unsigned value) {
  char text[3] = {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10), '\0'};
  return text;
}

// a × b / c rounded half away from zero, all non-negative; nothing on overflow.
std::optional<std::int64_t> MultiplyDivideRounded(std::int64_t a, std::int64_t b, std::int64_t c) {
  std::int64_t product = 0;
  // Only the product can overflow. The callers pass 100 or 100 plus a rate as `c`.
  if (__builtin_mul_overflow(a, b, &product)) {
    return std::nullopt;
  }
  // Example: 1000 × 20 / 120 is 166 with remainder 80; since 80 >= 40, the result rounds up to
  // 167.
  const std::int64_t quotient = product / c;
  const std::int64_t remainder = product % c;
  // remainder >= c - remainder, written without doubling the remainder.
  return remainder >= c - remainder ? quotient + 1 : quotient;
}

}  // namespace

// ---- Items -------------------------------------------------------------------

// The count and unit are the catalogue's.
template <typename Input>
ItemQuantity CatalogQuantity(const Input& input) {
  // Items sold in metres show the metres unit, and every other unit shows pieces.
  const bool metres = ProductOf(input).unit == QuantityUnit::Metres;
  return {QuantityText(input), metres ? texts::OfferUnitMetres : texts::OfferUnitPieces};
}

ItemQuantity QuantityOf(const LabelInput& input) { return CatalogQuantity(input); }
ItemQuantity QuantityOf(const TapeInput& input) { return CatalogQuantity(input); }
ItemQuantity QuantityOf(const TagInput& input) { return CatalogQuantity(input); }
ItemQuantity QuantityOf(const StencilInput& input) { return CatalogQuantity(input); }

OfferItem MakeOfferItem(const Quote& quote, const ItemQuantity& quantity) {
  // The memo is the summary, an empty line, then the description.
  std::string_view description = quote.memo;
  // A memo that is only the body, with no break after it, is kept whole, so the description then
  // repeats the summary.
  const std::string prefix = quote.body + std::string(texts::ParagraphBreak);
  if (description.starts_with(prefix)) {
    description.remove_prefix(prefix.size());
  }
  return {quote.body, quantity.count, std::string(quantity.unit), quote.price2, quote.price3, quote.weight,
          std::string(description)};
}

// ---- Dates and numbers --------------------------------------------------------

Minute LocalMinuteNow() {
  // Uses the machine's local time through the per-platform thread-safe localtime form. tm_year
  // counts from 1900 and tm_mon from 0, hence the offsets.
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
  // Only the exact YYYY-MM-DD form is read; "2026-3-05" has the wrong length and is refused.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
    return std::nullopt;
  }
  // Plain digits only, so a sign or a space anywhere fails the read.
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
  // Only the lower year bound is checked here; the upper bound is left to Figure.
  if (!year || !month || !day || *year < FirstOfferYear) {
    return std::nullopt;
  }
  const Date date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                  std::chrono::day(static_cast<unsigned>(*day))};
  // ok() refuses month 13 and impossible days: 2025-02-29 is refused, while 2024-02-29 is kept.
  if (!date.ok()) {
    return std::nullopt;
  }
  return date;
}

// 5 March 2026 gives "05.03.2026".
std::string DottedDate(Date date) {
  return TwoDigits(static_cast<unsigned>(date.day())) + "." + TwoDigits(static_cast<unsigned>(date.month())) + "." +
         std::to_string(static_cast<int>(date.year()));
}

std::string IsoDate(Date date) {
  return std::to_string(static_cast<int>(date.year())) + "-" + TwoDigits(static_cast<unsigned>(date.month())) + "-" +
         TwoDigits(static_cast<unsigned>(date.day()));
}

// Adding goes through sys_days, so days carry across months and years: 2026-12-30 plus 5 days is
// 2027-01-04.
Date AddDays(Date date, int days) { return Date(std::chrono::sys_days(date) + std::chrono::days(days)); }

// Prefix "P", made on 2026-03-05 at 09:07 with copy 2, gives "P20260305-0907-2". A copy of 1 or
// less adds no suffix.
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
  // The leading digits are counted first, so a sign, a leading space or empty text gives zero
  // digits and is refused.
  const std::size_t digits = static_cast<std::size_t>(
      std::find_if(text.begin(), text.end(), [](char c) { return !IsDigit(c); }) - text.begin());
  // At most 15 digits of whole roubles: far beyond any calculator, well within 64 bits.
  if (digits == 0 || digits > 15) {
    return std::nullopt;
  }
  std::int64_t whole = 0;
  // At most 15 digits always fit in 64 bits, and whole × 100 still fits, so the result needs no
  // check.
  std::from_chars(text.data(), text.data() + digits, whole);
  std::string_view rest = text.substr(digits);
  std::int64_t fraction = 0;
  if (!rest.empty()) {
    // An empty separator accepts whole amounts only.
    if (decimalSeparator.empty() || !rest.starts_with(decimalSeparator)) {
      return std::nullopt;
    }
    rest.remove_prefix(decimalSeparator.size());
    if (rest.empty() || rest.size() > 2 || !std::all_of(rest.begin(), rest.end(), IsDigit)) {
      return std::nullopt;
    }
    // One fraction digit means tenths. With "," as the separator, "12,5" gives 1250, "12,05" gives
    // 1205, and "12,345" is refused.
    fraction = (rest[0] - '0') * 10 + (rest.size() == 2 ? rest[1] - '0' : 0);
  }
  return whole * HundredthsPerUnit + fraction;
}

// With Added, 10000 at 20% gives 2000. With Included, 12000 at 20% gives 12000 × 20 / 120 = 2000.
// With None, the result is 0. Nothing is returned only when the product overflows.
std::optional<std::int64_t> VatOf(std::int64_t amount, VatMode mode, int ratePercent) {
  switch (mode) {
    case VatMode::Included:
      // The VAT a gross amount holds: amount × R / (100 + R).
      return MultiplyDivideRounded(amount, ratePercent, 100 + ratePercent);
    case VatMode::Added:
      return MultiplyDivideRounded(amount, ratePercent, 100);
    case VatMode::None:
      break;
  }
  return 0;
}

// ---- Money as Russian documents write it -----------------------------------------

std::string MoneyText(std::int64_t kopecks) {
  const bool negative = kopecks < 0;
  // Unsigned, so that the most negative amount has a magnitude too.
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(kopecks) : static_cast<std::uint64_t>(kopecks);
  // A no-break space goes before each group of three digits counted from the right: 123456789
  // kopecks become "1 234 567,89".
  const std::string whole = std::to_string(magnitude / 100);
  std::string text = negative ? "-" : "";
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) {
      text += NoBreakSpace;
    }
    text += whole[i];
  }
  text += ',';
  text += TwoDigits(static_cast<unsigned>(magnitude % 100));
  return text;
}

namespace {

// "рубль", "рубля", "рублей" by the number before it.
std::string_view FormOf(std::uint64_t number, const std::array<std::string_view, 3>& forms) {
  // The teens take the third form whatever their last digit: 1 and 21 take forms[0], 2 to 4 and 22
  // take forms[1], and 0, 5 to 20 and 111 take forms[2].
  const std::uint64_t lastTwo = number % 100;
  const std::uint64_t last = number % 10;
  if (lastTwo >= 11 && lastTwo <= 19) {
    return forms[2];
  }
  if (last == 1) {
    return forms[0];
  }
  if (last >= 2 && last <= 4) {
    return forms[1];
  }
  return forms[2];
}

// 1 .. 999 in words; `feminine` for thousands ("одна", "две").
std::string HundredsInWords(unsigned number, bool feminine) {
  constexpr std::array<std::string_view, 10> Hundreds{"",        "сто",      "двести",   "триста",    "четыреста",
                                                      "пятьсот", "шестьсот", "семьсот",  "восемьсот", "девятьсот"};
  constexpr std::array<std::string_view, 10> Tens{"",          "",          "двадцать",   "тридцать",  "сорок",
                                                  "пятьдесят", "шестьдесят", "семьдесят", "восемьдесят", "девяносто"};
  constexpr std::array<std::string_view, 10> Teens{"десять",      "одиннадцать", "двенадцать",   "тринадцать",
                                                   "четырнадцать", "пятнадцать",  "шестнадцать", "семнадцать",
                                                   "восемнадцать", "девятнадцать"};
  constexpr std::array<std::string_view, 10> Units{"",     "один",  "два",    "три",    "четыре",
                                                   "пять", "шесть", "семь", "восемь", "девять"};
  // Words are pushed for the hundreds, tens and units, and empty ones are skipped when joining.
  // 215 gives "двести пятнадцать", 301 gives "триста один", and 0 gives an empty string.
  std::vector<std::string_view> words;
  words.push_back(Hundreds[number / 100]);
  const unsigned tens = number / 10 % 10;
  const unsigned units = number % 10;
  // A tens digit of 1 makes a teen word that stands for both the tens and the units.
  if (tens == 1) {
    words.push_back(Teens[units]);
  } else {
    words.push_back(Tens[tens]);
    // The thousands use the feminine forms, so 21 thousand reads "двадцать одна".
    words.push_back(feminine && units == 1 ? "одна" : feminine && units == 2 ? "две" : Units[units]);
  }
  std::string text;
  for (const std::string_view word : words) {
    if (!word.empty()) {
      text += text.empty() ? "" : " ";
      text += word;
    }
  }
  return text;
}

// The first letter of Russian words in capitals.
std::string Capitalised(std::string text) {
  // Works on the two UTF-8 bytes of the first letter. Any other start, such as figures written for
  // groups above the scales, is returned unchanged.
  if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xD0 && static_cast<unsigned char>(text[1]) >= 0xB0 &&
      static_cast<unsigned char>(text[1]) <= 0xBF) {
    text[1] = static_cast<char>(static_cast<unsigned char>(text[1]) - 0x20);  // а..п
  } else if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xD1 &&
             static_cast<unsigned char>(text[1]) >= 0x80 && static_cast<unsigned char>(text[1]) <= 0x8F) {
    // Capitals for this range sit under the other lead byte, so both bytes change.
    text[0] = static_cast<char>(0xD0);  // р..я
    text[1] = static_cast<char>(static_cast<unsigned char>(text[1]) + 0x20);
  }
  return text;
}

}  // namespace

std::string AmountInWords(std::int64_t kopecks) {
  // A negative amount is written as zero.
  const std::uint64_t magnitude = kopecks < 0 ? 0 : static_cast<std::uint64_t>(kopecks);
  const std::uint64_t roubles = magnitude / 100;
  const unsigned cents = static_cast<unsigned>(magnitude % 100);
  struct Scale {
    std::uint64_t size;
    bool feminine;
    std::array<std::string_view, 3> forms;
  };
  // Groups are taken largest first, and the rest below a thousand follows them in words. For
  // 202100050 kopecks the words are "Два миллиона двадцать одна тысяча рублей 50 копеек".
  constexpr Scale Scales[] = {
      {1'000'000'000'000, false, {"триллион", "триллиона", "триллионов"}},
      {1'000'000'000, false, {"миллиард", "миллиарда", "миллиардов"}},
      {1'000'000, false, {"миллион", "миллиона", "миллионов"}},
      {1'000, true, {"тысяча", "тысячи", "тысяч"}},
  };
  std::string words;
  std::uint64_t rest = roubles;
  for (const Scale& scale : Scales) {
    const std::uint64_t group = rest / scale.size;
    rest %= scale.size;
    if (group == 0) {
      continue;
    }
    // Above a trillion the groups are told in figures: no offer gets there.
    words += words.empty() ? "" : " ";
    words += group < 1000 ? HundredsInWords(static_cast<unsigned>(group), scale.feminine) : std::to_string(group);
    words += ' ';
    words += FormOf(group, scale.forms);
  }
  if (rest > 0) {
    words += words.empty() ? "" : " ";
    words += HundredsInWords(static_cast<unsigned>(rest), false);
  }
  // Zero roubles read "ноль", so 5 kopecks give "Ноль рублей 05 копеек".
  if (words.empty()) {
    words = "ноль";
  }
  words += ' ';
  words += FormOf(roubles, {"рубль", "рубля", "рублей"});
  words += ' ';
  // The kopecks are always written as two figures, never in words.
  words += TwoDigits(cents);
  words += ' ';
  words += FormOf(cents, {"копейка", "копейки", "копеек"});
  return Capitalised(std::move(words));
}

// ---- The buyer and the number ---------------------------------------------------

std::optional<DetailProblem> BuyerProblem(const BuyerDetails& buyer) {
  // The details are checked in this order, and the first refusal is returned under its key. The
  // line check runs on every detail. The INN and KPP checks run only on non-empty values, and a
  // KPP is also checked against the buyer's INN.
  const std::pair<std::string_view, const std::string*> details[] = {
      {"name", &buyer.name}, {"inn", &buyer.inn}, {"kpp", &buyer.kpp}, {"address", &buyer.address},
      {"contact", &buyer.contact}};
  for (const auto& [key, text] : details) {
    std::optional<DetailRefusal> refusal = TextLineRefusal(*text, MaxDetailCharacters);
    if (!refusal && !text->empty() && key == "inn") {
      refusal = InnRefusal(*text);
    } else if (!refusal && !text->empty() && key == "kpp") {
      refusal = KppRefusal(*text);
      if (!refusal) {
        refusal = KppBesideInnRefusal(*text, buyer.inn);
      }
    }
    if (refusal) {
      return RefusedDetail(key, std::move(*refusal));
    }
  }
  return std::nullopt;
}

Result<void> CheckOfferNumber(std::string_view text) {
  // The checks run in order: empty, then the line check, then blank. Only the ' ' character counts
  // as blank here.
  if (text.empty()) {
    return BadInput("must not be empty");
  }
  if (const std::optional<DetailRefusal> refusal = TextLineRefusal(text, MaxNumberCharacters)) {
    return BadInput(RefusalMessage(*refusal));
  }
  if (text.find_first_not_of(' ') == std::string_view::npos) {
    return BadInput("must not be blank");
  }
  return {};
}

// ---- The offer's figures -------------------------------------------------------

namespace {

// Empty parts are dropped together with their separator: "a", "" and "b" joined with ", " give "a,
// b".
std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (const std::string& part : parts) {
    if (!part.empty()) {
      text += text.empty() ? "" : std::string(separator);
      text += part;
    }
  }
  return text;
}

std::string Captioned(std::string_view caption, const std::string& value) {
  // An empty value gives an empty line, so the caption never prints alone and the line can be
  // erased later.
  return value.empty() ? std::string() : std::string(caption) + value;
}

std::string RatePercent(int rate) { return std::to_string(rate) + std::string(texts::OfferPercent); }

std::vector<std::string> SellerLines(const ShopDetails& shop) {
  std::vector<std::string> lines;
  lines.push_back(Captioned(texts::OfferSeller, shop.name));
  // An OGRN of 15 characters takes the OGRNIP caption, and any other length takes the OGRN
  // caption.
  lines.push_back(Join({Captioned(texts::OfferInn, shop.inn), Captioned(texts::OfferKpp, shop.kpp),
                        Captioned(shop.ogrn.size() == 15 ? texts::OfferOgrnip : texts::OfferOgrn, shop.ogrn)},
                       texts::OfferDetailSeparator));
  lines.push_back(Captioned(texts::OfferAddress, shop.address));
  lines.push_back(Captioned(texts::OfferPhone, shop.phone));
  lines.push_back(Captioned(texts::OfferEmail, shop.email));
  lines.push_back(Captioned(texts::OfferSite, shop.site));
  // "р/с … в <bank>, БИК …, к/с …"; an older file's whole line in `bank` alone prints as it is.
  const std::string account =
      shop.account.empty() ? shop.bank
                           : std::string(texts::OfferAccount) + shop.account + Captioned(texts::OfferInBank, shop.bank);
  lines.push_back(Captioned(texts::OfferBank,
                            Join({account, Captioned(texts::OfferBik, shop.bik),
                                  Captioned(texts::OfferCorrespondentAccount, shop.correspondentAccount)},
                                 texts::OfferDetailSeparator)));
  lines.push_back(Captioned(texts::OfferContactPerson, shop.contact));
  // Lines left empty because their values were empty are removed, so missing details leave no
  // gaps.
  std::erase(lines, std::string());
  return lines;
}

std::vector<std::string> BuyerLines(const BuyerDetails& buyer) {
  std::vector<std::string> lines{
      buyer.name,
      Join({Captioned(texts::OfferInn, buyer.inn), Captioned(texts::OfferKpp, buyer.kpp)}, texts::OfferDetailSeparator),
      Captioned(texts::OfferAddress, buyer.address), Captioned(texts::OfferContactPerson, buyer.contact)};
  std::erase(lines, std::string());
  // The customer caption goes on whichever line is first after erasing, which is the INN and KPP
  // line when the name is empty.
  if (!lines.empty()) {
    lines.front() = std::string(texts::OfferCustomer) + lines.front();
  }
  return lines;
}

OfferColumns ColumnsOf(const OfferTerms& terms) {
  OfferColumns columns{std::string(texts::OfferColumnNumber), std::string(texts::OfferColumnName),
                       std::string(texts::OfferColumnQuantity), std::string(texts::OfferColumnUnit),
                       std::string(texts::OfferColumnPrice), std::string(texts::OfferColumnSum), {}};
  // The VAT column is filled only when VAT is by row and the mode is Included or Added; otherwise
  // `vat` stays empty.
  const bool vatColumn = terms.vatBy == VatBy::Row;
  switch (terms.vat) {
    case VatMode::Included:
      columns.price = texts::OfferColumnPriceWithVat;
      columns.sum = texts::OfferColumnSumWithVat;
      if (vatColumn) {
        columns.vat = std::string(texts::OfferColumnVatIncluded) + RatePercent(terms.vatRatePercent) +
                      std::string(texts::OfferColumnVatEnd);
      }
      break;
    case VatMode::Added:
      columns.price = texts::OfferColumnPriceWithoutVat;
      columns.sum = texts::OfferColumnSumWithoutVat;
      if (vatColumn) {
        columns.vat = std::string(texts::OfferColumnVatAdded) + RatePercent(terms.vatRatePercent) +
                      std::string(texts::OfferColumnVatEnd);
      }
      break;
    case VatMode::None:
      break;
  }
  return columns;
}

// Each distinct description once, in the order of its first row, with every row it belongs to.
std::vector<OfferDescription> DescriptionsOf(const std::vector<OfferItem>& items) {
  std::vector<OfferDescription> descriptions;
  // Rows are numbered from 1, as in the table. If items 1 and 3 share a text and item 2 has
  // another, the first description lists rows 1 and 3 and the second lists row 2.
  for (std::size_t index = 0; index < items.size(); ++index) {
    const std::string& text = items[index].description;
    if (text.empty()) {
      continue;
    }
    auto found = std::find_if(descriptions.begin(), descriptions.end(),
                              [&](const OfferDescription& description) { return description.text == text; });
    if (found == descriptions.end()) {
      descriptions.push_back({text, {}, {}});
      found = descriptions.end() - 1;
    }
    found->rows.push_back(index + 1);
  }
  for (OfferDescription& description : descriptions) {
    std::vector<std::string> numbers;
    for (const std::size_t row : description.rows) {
      numbers.push_back(std::to_string(row));
    }
    // The singular lead is used for one row and the plural lead for several, followed by the row
    // numbers joined with ", ".
    description.caption = std::string(description.rows.size() == 1 ? texts::OfferDescriptionRow
                                                                    : texts::OfferDescriptionRows) +
                          Join(numbers, ", ");
  }
  return descriptions;
}

std::string Roubles(std::int64_t kopecks) { return MoneyText(kopecks) + std::string(texts::OfferRoubles); }

}  // namespace

std::string VatTerms(const OfferTerms& terms) {
  switch (terms.vat) {
    case VatMode::Included:
      return std::string(texts::VatTermsIncluded) + RatePercent(terms.vatRatePercent);
    case VatMode::Added:
      return std::string(texts::VatTermsAddedStart) + RatePercent(terms.vatRatePercent) +
             std::string(texts::VatTermsAddedEnd);
    case VatMode::None:
      break;
  }
  return std::string(texts::VatTermsNone);
}

Result<OfferFigures> Figure(const Offer& offer) {
  // All checks run before any figure is computed: the item count, the rate, the validity days, the
  // date's year, and then the end of validity.
  if (offer.items.empty()) {
    return ChecksFailed("the offer has no items");
  }
  if (offer.items.size() > MaxOfferItems) {
    return ChecksFailed("the offer has more than " + std::to_string(MaxOfferItems) +
                        " items (the most an offer holds)");
  }
  const OfferTerms& terms = offer.settings.terms;
  if (terms.vatRatePercent < 0 || terms.vatRatePercent > MaxVatRatePercent) {
    return ChecksFailed("the VAT rate " + std::to_string(terms.vatRatePercent) + "% is not within 0 to 100");
  }
  if (terms.validDays < 0 || terms.validDays > MaxValidDays) {
    return ChecksFailed("the validity of " + std::to_string(terms.validDays) + " days is not within 0 to 3650");
  }
  // Words reach a trillion roubles; a total beyond is no offer's.
  constexpr std::int64_t MostKopecksInWords = 100'000'000'000'000 - 1;
  // This same problem is returned for every overflow below.
  const Problem tooLarge = ChecksFailed("the total is too large: an offer's total, VAT included, is at most " +
                                        FormatHundredths(MostKopecksInWords, ".") + " roubles");
  const auto yearOf = [](Date date) { return static_cast<int>(date.year()); };
  if (yearOf(offer.date) < FirstOfferYear || yearOf(offer.date) > LastOfferYear) {
    return ChecksFailed("the offer's date " + IsoDate(offer.date) + " is outside the years " +
                        std::to_string(FirstOfferYear) + " to " + std::to_string(LastOfferYear) +
                        " (is the clock right?)");
  }
  // A validity of 30 days from 2026-12-15 ends on 2027-01-14.
  const Date validUntil = AddDays(offer.date, terms.validDays);
  if (yearOf(validUntil) > LastOfferYear) {
    return ChecksFailed("the offer of " + IsoDate(offer.date) + " would be valid until after " +
                        std::to_string(LastOfferYear) + "-12-31 (" + std::to_string(terms.validDays) +
                        " days): give an earlier date or fewer days (valid_days)");
  }
  OfferFigures figures;
  figures.columns = ColumnsOf(terms);
  const bool vatPerRow = terms.vatBy == VatBy::Row && terms.vat != VatMode::None;
  std::int64_t rowVats = 0;
  for (std::size_t index = 0; index < offer.items.size(); ++index) {
    const OfferItem& item = offer.items[index];
    const auto price = ReadAmount(item.price, offer.decimalSeparator);
    const auto weight = ReadAmount(item.weight, offer.decimalSeparator);
    const auto count = ReadAmount(item.count, offer.decimalSeparator);
    // The count text must be digits only, so "2,5" is refused even though ReadAmount would read
    // it.
    const bool whole = !item.count.empty() && std::all_of(item.count.begin(), item.count.end(), IsDigit);
    if (!price || !weight || !ReadAmount(item.sum, offer.decimalSeparator)) {
      return ChecksFailed("item " + std::to_string(index + 1) + " has an amount that is not a price");
    }
    if (!count || !whole) {
      return ChecksFailed("item " + std::to_string(index + 1) + " has a quantity that is not a whole number");
    }
    OfferRow row;
    row.number = index + 1;
    row.summary = item.summary;
    row.quantity = item.count;
    row.unit = item.unit;
    row.price = *price;
    // The count is in hundredths, so dividing by 100 gives the whole count: 3 items at 1250 give a
    // sum of 3750.
    if (__builtin_mul_overflow(*count / HundredthsPerUnit, *price, &row.sum)) {
      return tooLarge;
    }
    // Row VAT is rounded on each row and then summed, so it can differ by kopecks from VAT
    // computed on the total.
    if (vatPerRow) {
      const auto vat = VatOf(row.sum, terms.vat, terms.vatRatePercent);
      if (!vat || __builtin_add_overflow(rowVats, *vat, &rowVats)) {
        return tooLarge;
      }
      row.vat = *vat;
      row.vatText = MoneyText(row.vat);
    }
    row.priceText = MoneyText(row.price);
    row.sumText = MoneyText(row.sum);
    if (__builtin_add_overflow(figures.total, row.sum, &figures.total) ||
        __builtin_add_overflow(figures.weight, *weight, &figures.weight)) {
      return tooLarge;
    }
    figures.rows.push_back(std::move(row));
  }
  if (vatPerRow) {
    figures.vat = rowVats;
  } else {
    // By total, the VAT is rounded once on the whole sum; with None it is 0.
    const auto vat = VatOf(figures.total, terms.vat, terms.vatRatePercent);
    if (!vat) {
      return tooLarge;
    }
    figures.vat = *vat;
  }
  // Only Added raises the total that is payable; with Included the VAT is already inside `total`.
  figures.totalWithVat = figures.total;
  if (terms.vat == VatMode::Added && __builtin_add_overflow(figures.total, figures.vat, &figures.totalWithVat)) {
    return tooLarge;
  }
  // The check is made after VAT so that the amount in words stays within the trillion scale.
  if (figures.totalWithVat > MostKopecksInWords) {
    return tooLarge;
  }
  figures.validUntil = validUntil;

  figures.title = std::string(texts::OfferTitleStart) + offer.number + std::string(texts::OfferTitleDate) +
                  DottedDate(offer.date);
  figures.sellerLines = SellerLines(offer.settings.shop);
  figures.buyerLines = BuyerLines(offer.customer);

  const std::string rate = RatePercent(terms.vatRatePercent);
  // Each mode gives its own total lines. With None, the second line shows the exemption text and
  // carries no amount.
  switch (terms.vat) {
    case VatMode::Included:
      figures.totalLines.push_back({std::string(texts::OfferTotal), Roubles(figures.total), figures.total});
      figures.totalLines.push_back({std::string(texts::OfferVatIncluded) + rate, Roubles(figures.vat), figures.vat});
      break;
    case VatMode::Added:
      figures.totalLines.push_back({std::string(texts::OfferTotalWithoutVat), Roubles(figures.total), figures.total});
      figures.totalLines.push_back({std::string(texts::OfferVatAdded) + rate, Roubles(figures.vat), figures.vat});
      figures.totalLines.push_back(
          {std::string(texts::OfferTotalWithVat), Roubles(figures.totalWithVat), figures.totalWithVat});
      break;
    case VatMode::None:
      figures.totalLines.push_back({std::string(texts::OfferTotal), Roubles(figures.total), figures.total});
      figures.totalLines.push_back({std::string(texts::OfferNoVat), terms.vatExemption, std::nullopt});
      break;
  }
  figures.amountInWords = std::string(texts::OfferAmountInWords) + AmountInWords(figures.totalWithVat);
  // The weight is summed in hundredths like the prices and written with a comma.
  figures.weightText = FormatHundredths(figures.weight, ",");
  figures.weightLine = std::string(texts::OfferWeight) + std::string(texts::OfferTotalSeparator) + figures.weightText +
                       std::string(texts::OfferWeightUnit);
  figures.validUntilText = std::string(texts::OfferValidUntil) + DottedDate(figures.validUntil);
  figures.termsHeading = texts::OfferTerms;
  figures.termsLines = {Captioned(texts::OfferPayment, terms.payment), Captioned(texts::OfferLeadTime, terms.leadTime),
                        Captioned(texts::OfferDelivery, terms.delivery),
                        Captioned(texts::OfferWarranty, terms.warranty)};
  // Terms with empty values leave no line.
  std::erase(figures.termsLines, std::string());
  figures.descriptionsHeading = texts::OfferDescriptions;
  // The descriptions heading is always set, but the descriptions themselves are filled only when
  // the terms ask for them.
  if (terms.descriptions) {
    figures.descriptions = DescriptionsOf(offer.items);
  }
  figures.notice = terms.notice;
  // A signature block appears only when the terms ask for one, and it uses the shop's signatory
  // fields.
  if (terms.signature) {
    figures.signature = OfferSignature{offer.settings.shop.signatoryPosition, offer.settings.shop.signatoryName,
                                       std::string(texts::OfferStamp)};
  }
  const ShopDetails& shop = offer.settings.shop;
  // The email and site are joined, and with both empty the contacts line is empty.
  const std::string contacts =
      Join({Captioned(texts::OfferEmail, shop.email), Captioned(texts::OfferSite, shop.site)}, ", ");
  figures.contactsLine = Captioned(texts::OfferContacts, contacts);
  return figures;
}

}  // namespace markcalc::offer
