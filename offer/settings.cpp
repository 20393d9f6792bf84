/*
 * Reads, names and checks the seller's details and the offer's terms. ReadVatMode and ReadVatBy
 * map exact lowercase names to enums, and VatModeName and VatByName map them back.
 * BuiltInOfferSettings fills OfferSettings from build-time constants. The Check* functions and
 * ShopProblem apply CheckTextLine plus rules for each kind of detail, and report the first failure
 * as an error text or as a DetailProblem keyed by the detail's name.
 */
#include "offer/settings.h"

#include <algorithm>
#include <tuple>

#include "offer/checks.h"

#include "texts/settings.h"

namespace markcalc::offer {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// True for an empty text, so callers must check the length separately.
bool AllDigits(std::string_view text) { return std::all_of(text.begin(), text.end(), IsDigit); }

// A text of several lines: each line as CheckTextLine() sees it.
bool HasControls(std::string_view text) {
  // Each line feed becomes a space so that CheckTextLine sees one line. Because the length limit
  // is the text's own size, only control characters can fail it, and a line feed is never one of
  // them.
  std::string oneLine(text);
  std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
  return !CheckTextLine(oneLine, oneLine.size());
}

}  // namespace

// Only these exact, case-sensitive names are read; "Included" or " none" give nothing.
std::optional<VatMode> ReadVatMode(std::string_view name) {
  if (name == "included") {
    return VatMode::Included;
  }
  if (name == "added") {
    return VatMode::Added;
  }
  if (name == "none") {
    return VatMode::None;
  }
  return std::nullopt;
}

std::optional<VatBy> ReadVatBy(std::string_view name) {
  if (name == "row") {
    return VatBy::Row;
  }
  if (name == "total") {
    return VatBy::Total;
  }
  return std::nullopt;
}

// Any value other than Total is named "row".
std::string_view VatByName(VatBy by) { return by == VatBy::Total ? "total" : "row"; }

std::string_view VatModeName(VatMode mode) {
  switch (mode) {
    case VatMode::Included:
      return "included";
    case VatMode::Added:
      return "added";
    case VatMode::None:
      break;
  }
  // None and any value outside the enum both fall through to "none".
  return "none";
}

OfferSettings BuiltInOfferSettings() {
  // These asserts check the built-in names and numbers at compile time, so the dereferenced
  // ReadVatMode and ReadVatBy results below always hold a value.
  static_assert(OfferVatRatePercent >= 0 && OfferVatRatePercent <= MaxVatRatePercent);
  static_assert(OfferValidDays >= MinValidDays && OfferValidDays <= MaxValidDays);
  static_assert(OfferVat == "included" || OfferVat == "added" || OfferVat == "none");
  static_assert(OfferVatBy == "row" || OfferVatBy == "total");
  OfferSettings settings;
  ShopDetails& shop = settings.shop;
  shop.name = ShopName;
  shop.inn = ShopInn;
  shop.kpp = ShopKpp;
  shop.ogrn = ShopOgrn;
  shop.address = ShopAddress;
  shop.phone = ShopPhone;
  shop.email = ShopEmail;
  shop.site = ShopSite;
  shop.bank = ShopBank;
  shop.bik = ShopBik;
  shop.account = ShopAccount;
  shop.correspondentAccount = ShopCorrespondentAccount;
  shop.contact = ShopContact;
  shop.signatoryPosition = ShopSignatoryPosition;
  shop.signatoryName = ShopSignatoryName;
  OfferTerms& terms = settings.terms;
  terms.vat = *ReadVatMode(OfferVat);
  terms.vatRatePercent = OfferVatRatePercent;
  terms.validDays = OfferValidDays;
  terms.numberPrefix = OfferNumberPrefix;
  terms.vatBy = *ReadVatBy(OfferVatBy);
  terms.vatExemption = OfferVatExemption;
  terms.payment = OfferPayment;
  terms.leadTime = OfferLeadTime;
  terms.delivery = OfferDelivery;
  terms.warranty = OfferWarranty;
  terms.notice = OfferNotice;
  terms.signature = OfferWithSignature;
  terms.descriptions = OfferWithDescriptions;
  return settings;
}

Result<void> CheckShopDetail(ShopDetail detail, std::string_view text) {
  // The one-line and length check comes first, for every detail. Only after it does an empty text
  // pass, whatever its kind.
  if (Result<void> line = CheckTextLine(text, MaxDetailCharacters); !line) {
    return line;
  }
  if (text.empty()) {
    return {};
  }
  switch (detail) {
    case ShopDetail::Inn:
      return CheckInn(text);
    case ShopDetail::Kpp:
      return CheckKpp(text);
    case ShopDetail::Ogrn:
      return CheckOgrn(text);
    case ShopDetail::Bik:
      return CheckBik(text);
    case ShopDetail::Account:
    case ShopDetail::CorrespondentAccount:
      // For example, a 19- or 21-digit account, or one holding a space, fails. Whether it agrees
      // with the BIK is checked later in ShopProblem.
      if (!AllDigits(text) || text.size() != 20) {
        return BadInput("must be 20 digits, or empty");
      }
      break;
    case ShopDetail::Email: {
      const std::size_t at = text.find('@');
      const bool blank = std::any_of(text.begin(), text.end(), [](char c) { return c == ' '; });
      // Exactly one '@', neither first nor last, and no spaces. "a@b" passes; "@b", "a@" and
      // "a@b@c" fail.
      if (blank || at == 0 || at == std::string_view::npos || at + 1 == text.size() ||
          text.find('@', at + 1) != std::string_view::npos) {
        return BadInput("must be one e-mail address such as zakaz@example.ru, or empty");
      }
      break;
    }
    case ShopDetail::Site:
      if (text.find(' ') != std::string_view::npos) {
        return BadInput("must be an address without spaces, or empty");
      }
      break;
    case ShopDetail::Name:
    case ShopDetail::Address:
    case ShopDetail::Phone:
    case ShopDetail::Bank:
    case ShopDetail::Contact:
    case ShopDetail::SignatoryPosition:
    case ShopDetail::SignatoryName:
      break;
  }
  return {};
}

std::optional<DetailProblem> ShopProblem(const ShopDetails& shop) {
  // The keys name the details in error reports and set the order of the checks. The first detail
  // that fails is the one reported.
  const std::tuple<std::string_view, ShopDetail, const std::string*> details[] = {
      {"name", ShopDetail::Name, &shop.name},
      {"inn", ShopDetail::Inn, &shop.inn},
      {"kpp", ShopDetail::Kpp, &shop.kpp},
      {"ogrn", ShopDetail::Ogrn, &shop.ogrn},
      {"address", ShopDetail::Address, &shop.address},
      {"phone", ShopDetail::Phone, &shop.phone},
      {"email", ShopDetail::Email, &shop.email},
      {"site", ShopDetail::Site, &shop.site},
      {"bank", ShopDetail::Bank, &shop.bank},
      {"bik", ShopDetail::Bik, &shop.bik},
      {"account", ShopDetail::Account, &shop.account},
      {"correspondent_account", ShopDetail::CorrespondentAccount, &shop.correspondentAccount},
      {"contact", ShopDetail::Contact, &shop.contact},
      {"signatory_position", ShopDetail::SignatoryPosition, &shop.signatoryPosition},
      {"signatory_name", ShopDetail::SignatoryName, &shop.signatoryName},
  };
  for (const auto& [key, detail, text] : details) {
    if (Result<void> checked = CheckShopDetail(detail, *text); !checked) {
      return DetailProblem{key, std::move(checked).error().message};
    }
  }
  // These run only when every detail has passed on its own. The last argument tells the
  // correspondent account from the settlement account in the check against the BIK.
  if (Result<void> checked = CheckAccount(shop.account, shop.bik, false); !checked) {
    return DetailProblem{"account", std::move(checked).error().message};
  }
  if (Result<void> checked = CheckAccount(shop.correspondentAccount, shop.bik, true); !checked) {
    return DetailProblem{"correspondent_account", std::move(checked).error().message};
  }
  return std::nullopt;
}

Result<void> CheckTermLine(std::string_view text) { return CheckTextLine(text, MaxDetailCharacters); }

Result<void> CheckNotice(std::string_view text) {
  // A notice may span lines, unlike a term line. Its length is counted by Characters() against its
  // own larger limit.
  if (HasControls(text)) {
    return BadInput("must hold no control characters but line breaks");
  }
  if (Characters(text) > MaxNoticeCharacters) {
    return BadInput("must be at most " + std::to_string(MaxNoticeCharacters) + " characters");
  }
  return {};
}

Result<void> CheckNumberPrefix(std::string_view text) {
  if (Result<void> line = CheckTextLine(text, MaxNumberPrefixCharacters); !line) {
    return line;
  }
  // These characters cannot appear in file names on common systems, and the prefix begins the
  // PDF's name.
  constexpr std::string_view NotInFileNames = "/\\:*?\"<>|";
  if (text.find_first_of(NotInFileNames) != std::string_view::npos) {
    return BadInput("must not hold any of / \\ : * ? \" < > | (the number names the offer's PDF file)");
  }
  return {};
}

}  // namespace markcalc::offer
