/*
 * Defines the settings sections for the seller's details and the offer's terms. Each key pairs a
 * setting name and a Russian description with a kind that reads and writes one member of
 * ShopDetails or OfferTerms. Text kinds carry a TextForm, whose one-line or paragraph rule, length
 * limit and optional check are applied together by TextRefusal. ShopSection and TermsSection
 * expose the two key tables as compile-time constant sections.
 */
#include "terms/keys.h"

#include <type_traits>

namespace markcalc::offer {

namespace {

// Reads an enum member as its index in the choice's name list. SetName does the reverse, casting
// an index back to the member's own enum type, which it finds by stripping cv and reference from
// the type of the member access.
template <auto Member>
std::size_t NameOf(const OfferTerms& terms) {
  return static_cast<std::size_t>(terms.*Member);
}

template <auto Member>
void SetName(OfferTerms& terms, std::size_t name) {
  using Enum = std::remove_cvref_t<decltype(terms.*Member)>;
  terms.*Member = static_cast<Enum>(name);
}

using Shop = SettingKey<ShopDetails>;
using Text = TextKind<ShopDetails>;

// A Text built with {} has no check, so such a detail gets only TextRefusal's line and length
// rules. The two account keys check only the 20-digit form here; matching the key against the БИК
// needs both fields and is AccountRefusal's job.
constexpr Shop ShopKeys[] = {
    {"name", "продавец", Text{&ShopDetails::name, {}}},
    {"inn", "ИНН: 10 цифр (организация) или 12 (ИП)", Text{&ShopDetails::inn, {.check = InnRefusal}}},
    {"kpp", "КПП: 9 знаков", Text{&ShopDetails::kpp, {.check = KppRefusal}}},
    {"ogrn", "ОГРН: 13 цифр, ОГРНИП: 15", Text{&ShopDetails::ogrn, {.check = OgrnRefusal}}},
    {"address", "адрес", Text{&ShopDetails::address, {}}},
    {"phone", "телефон", Text{&ShopDetails::phone, {}}},
    {"email", "e-mail", Text{&ShopDetails::email, {.check = EmailRefusal}}},
    {"site", "сайт", Text{&ShopDetails::site, {.check = SiteRefusal}}},
    {"bank", "название банка", Text{&ShopDetails::bank, {}}},
    {"bik", "БИК банка: 9 цифр", Text{&ShopDetails::bik, {.check = BikRefusal}}},
    {"account", "расчётный счёт: 20 цифр, ключ сверяется с БИК",
     Text{&ShopDetails::account, {.check = AccountNumberRefusal}}},
    {"correspondent_account", "корреспондентский счёт банка: 20 цифр, ключ сверяется с БИК",
     Text{&ShopDetails::correspondentAccount, {.check = AccountNumberRefusal}}},
    {"contact", "контактное лицо", Text{&ShopDetails::contact, {}}},
    {"signatory_position", "должность подписывающего", Text{&ShopDetails::signatoryPosition, {}}},
    {"signatory_name", "фамилия и инициалы подписывающего", Text{&ShopDetails::signatoryName, {}}},
};

using Term = SettingKey<OfferTerms>;
using TermText = TextKind<OfferTerms>;
using TermWhole = WholeKind<OfferTerms>;
using TermChoice = ChoiceKind<OfferTerms>;
using TermFlag = FlagKind<OfferTerms>;

// vat and vat_by are choices whose name lists are indexed through NameOf and SetName. Whole-number
// terms carry their lower and upper bounds, and notice is the only paragraph, with its own
// longest.
constexpr Term TermsKeys[] = {
    {"vat", "НДС: included — в ценах, added — сверху, none — не облагается",
     TermChoice{VatModeNames, NameOf<&OfferTerms::vat>, SetName<&OfferTerms::vat>}},
    {"vat_rate_percent", "ставка НДС, %",
     TermWhole{&OfferTerms::vatRatePercent, 0, MaxVatRatePercent, " (a percentage)"}},
    {"valid_days", "предложение действительно столько дней",
     TermWhole{&OfferTerms::validDays, MinValidDays, MaxValidDays, " (days)"}},
    {"number_prefix", "начало номера: {number_prefix}ГГГГ-NNNN",
     TermText{&OfferTerms::numberPrefix, {.longest = MaxNumberPrefixCharacters, .check = NumberPrefixRefusal}}},
    {"vat_by", "НДС: row — по каждой строке и сумма строк, total — от итога",
     TermChoice{VatByNames, NameOf<&OfferTerms::vatBy>, SetName<&OfferTerms::vatBy>}},
    {"vat_exemption", "основание «Без НДС» (при vat = \"none\"); пусто — не печатается",
     TermText{&OfferTerms::vatExemption, {}}},
    {"payment", "условия оплаты («Условия»)", TermText{&OfferTerms::payment, {}}},
    {"lead_time", "срок изготовления", TermText{&OfferTerms::leadTime, {}}},
    {"delivery", "условия доставки", TermText{&OfferTerms::delivery, {}}},
    {"warranty", "гарантия", TermText{&OfferTerms::warranty, {}}},
    {"notice", "абзац в конце предложения; пусто — нет",
     TermText{&OfferTerms::notice, {.paragraph = true, .longest = MaxNoticeCharacters}}},
    {"signature", "подпись: должность, линия, фамилия, «М.П.»", TermFlag{&OfferTerms::signature}},
    {"descriptions", "описания изделий под таблицей", TermFlag{&OfferTerms::descriptions}},
};

}  // namespace

std::optional<DetailRefusal> TextRefusal(const TextForm& form, std::string_view text) {
  std::optional<DetailRefusal> lines =
      form.paragraph ? ParagraphRefusal(text, form.longest) : TextLineRefusal(text, form.longest);
  // The line rules apply to every text, the empty one included. An empty text that passes them
  // skips the form's check, so any detail may be left blank. For example, an empty inn gives
  // nullopt here, whereas InnRefusal("") would give InnForm.
  if (lines || text.empty() || form.check == nullptr) {
    return lines;
  }
  return form.check(text);
}

const SettingsSection<ShopDetails>& ShopSection() {
  // The function-local static constexpr section is built at compile time from the key array and
  // returned by reference, so each call yields the same object.
  static constexpr SettingsSection<ShopDetails> section{
      "shop", "Продавец в коммерческом предложении (КП); пустой реквизит не печатается", ShopKeys};
  return section;
}

const SettingsSection<OfferTerms>& TermsSection() {
  static constexpr SettingsSection<OfferTerms> section{"offer", "Условия коммерческого предложения", TermsKeys};
  return section;
}

}  // namespace markcalc::offer
