#include "offer/settings.h"

#include <algorithm>

#include "texts/settings.h"

namespace markcalc::offer {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view text) { return std::all_of(text.begin(), text.end(), IsDigit); }

// Characters of UTF-8 text: the bytes that do not continue a character.
std::size_t Characters(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A control character (C0, DEL, C1) or a line or paragraph separator: the
// text would not stay on its one line of the document.
bool BreaksTheLine(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) {
      return true;
    }
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {  // U+0080 .. U+009F
      return true;
    }
    if (byte == 0xE2 && next == 0x80 && i + 2 < text.size() &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      return true;  // U+2028, U+2029
    }
  }
  return false;
}

std::string OneLineProblem(std::string_view text, std::size_t longest) {
  if (BreaksTheLine(text)) {
    return "must be one line without control characters";
  }
  if (Characters(text) > longest) {
    return "must be at most " + std::to_string(longest) + " characters";
  }
  return {};
}

}  // namespace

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

std::string_view VatModeName(VatMode mode) {
  switch (mode) {
    case VatMode::Included:
      return "included";
    case VatMode::Added:
      return "added";
    case VatMode::None:
      break;
  }
  return "none";
}

OfferSettings BuiltInOfferSettings() {
  static_assert(OfferVatRatePercent >= 0 && OfferVatRatePercent <= MaxVatRatePercent);
  static_assert(OfferValidDays >= MinValidDays && OfferValidDays <= MaxValidDays);
  static_assert(OfferVat == "included" || OfferVat == "added" || OfferVat == "none");
  OfferSettings settings;
  settings.shop = {std::string(ShopName),    std::string(ShopInn),   std::string(ShopKpp),
                   std::string(ShopOgrn),    std::string(ShopAddress), std::string(ShopPhone),
                   std::string(ShopEmail),   std::string(ShopSite),  std::string(ShopBank)};
  settings.terms = {*ReadVatMode(OfferVat), OfferVatRatePercent, OfferValidDays, std::string(OfferNumberPrefix)};
  return settings;
}

std::string ShopDetailProblem(ShopDetail detail, std::string_view text) {
  if (std::string problem = OneLineProblem(text, MaxDetailCharacters); !problem.empty()) {
    return problem;
  }
  if (text.empty()) {
    return {};
  }
  switch (detail) {
    case ShopDetail::Inn:
      if (!AllDigits(text) || (text.size() != 10 && text.size() != 12)) {
        return "must be 10 digits (an organisation's ИНН) or 12 (an entrepreneur's), or empty";
      }
      break;
    case ShopDetail::Kpp:
      if (text.size() != 9 || !std::all_of(text.begin(), text.end(), [](char c) { return IsDigit(c) || (c >= 'A' && c <= 'Z'); })) {
        return "must be 9 digits or capital Latin letters, or empty";
      }
      break;
    case ShopDetail::Ogrn:
      if (!AllDigits(text) || (text.size() != 13 && text.size() != 15)) {
        return "must be 13 digits (ОГРН) or 15 (ОГРНИП), or empty";
      }
      break;
    case ShopDetail::Email: {
      const std::size_t at = text.find('@');
      const bool blank = std::any_of(text.begin(), text.end(), [](char c) { return c == ' '; });
      if (blank || at == 0 || at == std::string_view::npos || at + 1 == text.size() ||
          text.find('@', at + 1) != std::string_view::npos) {
        return "must be one e-mail address such as zakaz@example.ru, or empty";
      }
      break;
    }
    case ShopDetail::Site:
      if (text.find(' ') != std::string_view::npos) {
        return "must be an address without spaces, or empty";
      }
      break;
    case ShopDetail::Name:
    case ShopDetail::Address:
    case ShopDetail::Phone:
    case ShopDetail::Bank:
      break;
  }
  return {};
}

std::string NumberPrefixProblem(std::string_view text) {
  if (std::string problem = OneLineProblem(text, MaxNumberPrefixCharacters); !problem.empty()) {
    return problem;
  }
  constexpr std::string_view NotInFileNames = "/\\:*?\"<>|";
  if (text.find_first_of(NotInFileNames) != std::string_view::npos) {
    return "must not hold any of / \\ : * ? \" < > | (the number names the offer's PDF file)";
  }
  return {};
}

}  // namespace markcalc::offer
