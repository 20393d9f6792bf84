// The seller and the terms a commercial offer is made with. The program is
// built with defaults (the CMake cache variables MARKCALC_SHOP_* and
// MARKCALC_OFFER_*); the [shop] and [offer] sections of a price file replace
// them key by key. No Qt, no file format: the price file reader and the
// offer both use these.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace markcalc::offer {

struct ShopDetails {
  std::string name;
  std::string inn;
  std::string kpp;
  std::string ogrn;
  std::string address;
  std::string phone;
  std::string email;
  std::string site;
  std::string bank;

  bool operator==(const ShopDetails&) const = default;
};

enum class VatMode {
  Included,  // prices include VAT: "в т.ч. НДС R%: X"
  Added,     // VAT comes on top: "НДС R%: X", "Всего с НДС: Y"
  None,      // "НДС не облагается"
};

inline constexpr int MaxVatRatePercent = 100;
inline constexpr int MinValidDays = 1;
inline constexpr int MaxValidDays = 3650;

// "included", "added", "none".
std::optional<VatMode> ReadVatMode(std::string_view name);
std::string_view VatModeName(VatMode mode);

struct OfferTerms {
  VatMode vat = VatMode::Included;
  int vatRatePercent = 22;  // 0 .. MaxVatRatePercent
  int validDays = 10;       // MinValidDays .. MaxValidDays
  std::string numberPrefix = "КП-";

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
// Each detail is printed as one line of the offer; an empty one is left out.

enum class ShopDetail { Name, Inn, Kpp, Ogrn, Address, Phone, Email, Site, Bank };

// The longest detail, in characters: a bank's details fit well within it.
inline constexpr std::size_t MaxDetailCharacters = 300;
// The longest number prefix, in characters.
inline constexpr std::size_t MaxNumberPrefixCharacters = 20;

// Why `text` cannot be the detail, or empty when it can.
std::string ShopDetailProblem(ShopDetail detail, std::string_view text);
// Why `text` cannot begin an offer's number (which also names its PDF file),
// or empty when it can.
std::string NumberPrefixProblem(std::string_view text);

}  // namespace markcalc::offer
