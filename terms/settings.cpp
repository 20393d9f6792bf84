#include "terms/settings.h"

#include <algorithm>
#include <span>
#include <string>
#include <variant>

#include "terms/checks.h"
#include "terms/keys.h"

#include "texts/settings.h"

namespace markcalc::offer {

namespace {

// The index of `name` in `names`, or nothing.
std::optional<std::size_t> IndexOf(std::span<const std::string_view> names, std::string_view name) {
  const auto found = std::find(names.begin(), names.end(), name);
  if (found == names.end()) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(found - names.begin());
}

// The first key of `section` whose value in `values` a price file could not
// hold, with why.
template <class Section>
std::optional<DetailProblem> SectionProblem(const SettingsSection<Section>& section, const Section& values) {
  for (const SettingKey<Section>& key : section.keys) {
    Result<void> checked;
    if (const auto* text = std::get_if<TextKind<Section>>(&key.kind)) {
      checked = CheckText(text->form, values.*(text->member));
    } else if (const auto* whole = std::get_if<WholeKind<Section>>(&key.kind)) {
      const int value = values.*(whole->member);
      if (value < whole->lowest || value > whole->highest) {
        checked = BadInput("must be from " + std::to_string(whole->lowest) + " to " + std::to_string(whole->highest) +
                           std::string(whole->unit));
      }
    }
    if (!checked) {
      return DetailProblem{key.key, std::move(checked).error().message};
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<VatMode> ReadVatMode(std::string_view name) {
  const std::optional<std::size_t> index = IndexOf(VatModeNames, name);
  return index ? std::optional(static_cast<VatMode>(*index)) : std::nullopt;
}

std::string_view VatModeName(VatMode mode) { return VatModeNames[static_cast<std::size_t>(mode)]; }

std::optional<VatBy> ReadVatBy(std::string_view name) {
  const std::optional<std::size_t> index = IndexOf(VatByNames, name);
  return index ? std::optional(static_cast<VatBy>(*index)) : std::nullopt;
}

std::string_view VatByName(VatBy by) { return VatByNames[static_cast<std::size_t>(by)]; }

OfferSettings BuiltInOfferSettings() {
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

std::optional<DetailProblem> ShopProblem(const ShopDetails& shop) {
  if (std::optional<DetailProblem> problem = SectionProblem(ShopSection(), shop)) {
    return problem;
  }
  if (Result<void> checked = CheckAccount(shop.account, shop.bik, false); !checked) {
    return DetailProblem{"account", std::move(checked).error().message};
  }
  if (Result<void> checked = CheckAccount(shop.correspondentAccount, shop.bik, true); !checked) {
    return DetailProblem{"correspondent_account", std::move(checked).error().message};
  }
  return std::nullopt;
}

std::optional<DetailProblem> TermsProblem(const OfferTerms& terms) { return SectionProblem(TermsSection(), terms); }

}  // namespace markcalc::offer
