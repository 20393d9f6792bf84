// The seller and the terms a commercial offer is made with. The program is
// built with defaults (the CMake cache variables MARKCALC_SHOP_* and
// MARKCALC_OFFER_*); the [shop] and [offer] sections of a price file replace
// them key by key (terms/keys.h). No Qt, no file format: the price file
// reader, the offer and the front ends all use these. The library sits on
// the core's row so that the price file reads and writes them without
// building on the offer; its names are the offer's (namespace offer).
//
// Every text here has passed ShopProblem() or TermsProblem() before it
// reaches an offer: one line, no control characters, within its length;
// codes (ИНН, ОГРН, accounts) with their control digits right. The offer
// prints what it is given and checks nothing again.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "problem/problem.h"
#include "terms/checks.h"

namespace markcalc::offer {

struct ShopDetails {
  std::string name{};
  std::string inn{};   // 10 digits (an organisation) or 12 (an entrepreneur)
  std::string kpp{};   // 9 characters
  std::string ogrn{};  // 13 digits (ОГРН) or 15 (ОГРНИП)
  std::string address{};
  std::string phone{};
  std::string email{};
  std::string site{};
  // The bank's name. A file written before the bank's codes had keys of
  // their own holds the whole line of bank details here; it prints as it is.
  std::string bank{};
  std::string bik{};                   // БИК, 9 digits
  std::string account{};               // расчётный счёт, 20 digits, keyed to the БИК
  std::string correspondentAccount{};  // корреспондентский счёт, 20 digits, keyed to the БИК
  std::string contact{};               // the person to ask about the offer
  std::string signatoryPosition{};     // who signs: "Генеральный директор"
  std::string signatoryName{};         // "Иванов И. И."

  bool operator==(const ShopDetails&) const = default;
};

enum class VatMode {
  Included,  // prices include VAT: "Итого", "в т.ч. НДС R %"
  Added,     // VAT comes on top: "Итого без НДС", "НДС R %", "Всего с НДС"
  None,      // "Без НДС", and the legal basis when one is set
};

// How the VAT of an offer is counted.
enum class VatBy {
  Row,    // each row's VAT rounded to the kopeck, then summed: as accounting programs do
  Total,  // the VAT of the total, rounded once
};

inline constexpr int MaxVatRatePercent = 100;
inline constexpr int MinValidDays = 1;
inline constexpr int MaxValidDays = 3650;

// The names a price file gives the VAT modes and ways, in the order of
// their enumerations.
inline constexpr std::string_view VatModeNames[] = {"included", "added", "none"};
inline constexpr std::string_view VatByNames[] = {"row", "total"};

// "included", "added", "none".
std::optional<VatMode> ReadVatMode(std::string_view name);
std::string_view VatModeName(VatMode mode);
// "row", "total".
std::optional<VatBy> ReadVatBy(std::string_view name);
std::string_view VatByName(VatBy by);

struct OfferTerms {
  VatMode vat = VatMode::Included;
  int vatRatePercent = 22;  // 0 .. MaxVatRatePercent
  int validDays = 10;       // MinValidDays .. MaxValidDays
  std::string numberPrefix = "КП-";
  VatBy vatBy = VatBy::Row;
  // Printed after "Без НДС" when the VAT mode is None ("п. 2 ст. 346.11 НК РФ"); empty: nothing.
  std::string vatExemption{};
  // The lines under "Условия", each printed only when set.
  std::string payment{};   // "Оплата: …"
  std::string leadTime{};  // "Срок изготовления: …"
  std::string delivery{};  // "Доставка: …"
  std::string warranty{};  // "Гарантия: …"
  // A paragraph printed at the end of the offer; empty: none.
  std::string notice{};
  // The signatory's position, a line to sign on, the name and "М.П.".
  bool signature = true;
  // The products' descriptions under the table, each once.
  bool descriptions = true;

  bool operator==(const OfferTerms&) const = default;
};

struct OfferSettings {
  ShopDetails shop;
  OfferTerms terms;

  bool operator==(const OfferSettings&) const = default;
};

// The seller and terms the program was built with.
OfferSettings BuiltInOfferSettings();

// ---- What a detail may be ----------------------------------------------------
// Each detail is printed on the offer; an empty one is left out. What each
// detail and term may hold is stated once, in the rows of terms/keys.h.

// The longest detail, in characters: of the seller, of the buyer, and of a
// line of the terms. A bank's details fit well within it.
inline constexpr std::size_t MaxDetailCharacters = 300;
// The longest notice, in characters.
inline constexpr std::size_t MaxNoticeCharacters = 2000;
// The longest number prefix, in characters.
inline constexpr std::size_t MaxNumberPrefixCharacters = 20;

// A detail that cannot stay, by the key a price file or a request names it
// with: each front end names it by that key (a price file's key, an option, a
// field of the window), so the key travels beside the refusal.
struct DetailProblem {
  std::string_view key;
  DetailRefusal refusal;
  // The refusal in English (RefusalMessage), as the price file, markcalc-cli
  // and the service give it; a window words `refusal` in its own language.
  std::string message;
};

// The problem of the detail `key` refused so.
DetailProblem RefusedDetail(std::string_view key, DetailRefusal refusal);

// The first detail of `shop` that cannot be printed, the accounts checked
// against the БИК; nothing when every detail can.
std::optional<DetailProblem> ShopProblem(const ShopDetails& shop);

// The first text of `terms` that cannot be printed, named by its key;
// nothing when every one can.
std::optional<DetailProblem> TermsProblem(const OfferTerms& terms);

}  // namespace markcalc::offer
