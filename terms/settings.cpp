/*
 * Turns the VAT names into their enumerations and back, builds the offer settings from the
 * build-time defaults, and finds the first detail that cannot be printed. ShopProblem() and
 * TermsProblem() walk the rows of ShopSection() and TermsSection() through SectionProblem(), which
 * checks only the text rows, each with TextRefusal(). The shop then has its two accounts checked
 * against the БИК. Each refusal becomes a DetailProblem through RefusedDetail(), which words it
 * with RefusalMessage().
 */
#include "terms/settings.h"

#include <algorithm>
#include <span>
#include <string>
#include <variant>

#include "terms/keys.h"

#include "texts/settings.h"

namespace markcalc::offer {

namespace {

// The index of `name` in `names`, or nothing.
std::optional<std::size_t> IndexOf(std::span<const std::string_view> names, std::string_view name) {
  // A linear search over a few names. The index is the iterator's distance from the start, so it
  // matches the enumeration only while the names keep the enumeration's order.
  const auto found = std::find(names.begin(), names.end(), name);
  if (found == names.end()) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(found - names.begin());
}

// The first text of `section` in `values` that cannot be printed.
template <class Section>
std::optional<DetailProblem> SectionProblem(const SettingsSection<Section>& section, const Section& values) {
  for (const SettingKey<Section>& key : section.keys) {
    // Only text rows are checked here; whole numbers, choices and flags pass by. Because the rows
    // run in the written file's order, that order decides which of several bad texts is reported.
    if (const auto* text = std::get_if<TextKind<Section>>(&key.kind)) {
      if (std::optional<DetailRefusal> refusal = TextRefusal(text->form, values.*(text->member))) {
        return RefusedDetail(key.key, std::move(*refusal));
      }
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
  // A build-time default that is out of range, or names no mode, stops the build here. That is
  // also why the dereferences of ReadVatMode() and ReadVatBy() below never meet an empty optional.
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

DetailProblem RefusedDetail(std::string_view key, DetailRefusal refusal) {
  // The message is made before `refusal` is moved into the result; in the other order
  // RefusalMessage() would read a moved-from refusal.
  std::string message = RefusalMessage(refusal);
  return DetailProblem{key, std::move(refusal), std::move(message)};
}

std::optional<DetailProblem> ShopProblem(const ShopDetails& shop) {
  if (std::optional<DetailProblem> problem = SectionProblem(ShopSection(), shop)) {
    return problem;
  }
  // The accounts are checked only after every text row passes. Their keys are written out because
  // these checks belong to no row of ShopSection(). The last argument is false for the settlement
  // account and true for the correspondent one.
  if (std::optional<DetailRefusal> refusal = AccountRefusal(shop.account, shop.bik, false)) {
    return RefusedDetail("account", std::move(*refusal));
  }
  if (std::optional<DetailRefusal> refusal = AccountRefusal(shop.correspondentAccount, shop.bik, true)) {
    return RefusedDetail("correspondent_account", std::move(*refusal));
  }
  return std::nullopt;
}

std::optional<DetailProblem> TermsProblem(const OfferTerms& terms) { return SectionProblem(TermsSection(), terms); }

}  // namespace markcalc::offer
