/*
 * Turns the reason an offer refuses a buyer detail into the Russian text the memo shows after the
 * field's caption, taking every phrase from texts/detail_texts.h.
 */
#include "window/detail_refusal.h"

#include "texts/detail_texts.h"

namespace markcalc::window {

std::string RefusalInRussian(const offer::DetailRefusal& refusal) {
  using offer::DetailFault;
  // Several faults share one text: both zero-filled numbers give the same zeros text, and both
  // failed control digits of the two registration numbers give the same control-digit text.
  switch (refusal.fault) {
    case DetailFault::NotOneLine:
      return std::string(texts::DetailNotOneLine);
    case DetailFault::ControlCharacter:
      return std::string(texts::DetailControlCharacter);
    case DetailFault::TooLong:
      // The too-long text splices the refusal's `longest` count between its start and end phrases.
      return std::string(texts::DetailTooLongStart) + std::to_string(refusal.longest) +
             std::string(texts::DetailTooLongEnd);
    case DetailFault::InnForm:
      return std::string(texts::DetailInnForm);
    case DetailFault::InnControl:
      return std::string(texts::DetailInnControl);
    case DetailFault::InnZeros:
    case DetailFault::KppZeros:
      return std::string(texts::DetailZeros);
    case DetailFault::KppForm:
      return std::string(texts::DetailKppForm);
    case DetailFault::KppOfEntrepreneur:
      return std::string(texts::DetailKppOfEntrepreneur);
    case DetailFault::OgrnForm:
      return std::string(texts::DetailOgrnForm);
    case DetailFault::OgrnControl:
    case DetailFault::OgrnipControl:
      return std::string(texts::DetailControlDigit);
    case DetailFault::BikForm:
      return std::string(texts::DetailBikForm);
    case DetailFault::AccountForm:
      return std::string(texts::DetailAccountForm);
    case DetailFault::AccountKey:
      // The account-key text names the refusal's `bik`, the bank code the account was checked
      // against.
      return std::string(texts::DetailAccountKeyStart) + refusal.bik + std::string(texts::DetailAccountKeyEnd);
    case DetailFault::AccountWithoutBik:
      return std::string(texts::DetailAccountWithoutBik);
    case DetailFault::EmailForm:
      return std::string(texts::DetailEmailForm);
    case DetailFault::SiteForm:
      return std::string(texts::DetailSiteForm);
    case DetailFault::NumberPrefixCharacter:
      // This case leaves the switch for the final return, which also answers any value the cases
      // do not list.
      break;
  }
  return std::string(texts::DetailNumberPrefixCharacter);
}

}  // namespace markcalc::window
