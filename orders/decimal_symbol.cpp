#include "orders/decimal_symbol.h"

#include <algorithm>
#include <clocale>
#include <iterator>
#include <optional>

namespace markcalc::orders {

namespace {

// The code point of a text that is exactly one character of valid UTF-8.
std::optional<char32_t> SingleCodePoint(std::string_view text) {
  if (text.empty()) {
    return std::nullopt;
  }
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || text.size() != length) {
    return std::nullopt;
  }
  char32_t code = length == 1 ? lead : lead & (0x7FU >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto continuation = static_cast<unsigned char>(text[i]);
    if ((continuation & 0xC0) != 0x80) {
      return std::nullopt;
    }
    code = code << 6 | (continuation & 0x3FU);
  }
  constexpr char32_t Shortest[] = {0, 0, 0x80, 0x800, 0x10000};  // smaller ones are overlong forms
  if (code < Shortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return std::nullopt;
  }
  return code;
}

}  // namespace

bool IsDecimalSymbol(std::string_view text) {
  const std::optional<char32_t> code = SingleCodePoint(text);
  if (!code) {
    return false;
  }
  // Controls, digits, spaces, marks that combine with the digit before them
  // and invisible formatting characters would split, hide or reorder amounts.
  struct Range {
    char32_t first, last;
  };
  constexpr Range Refused[] = {
      {0x0000, 0x0020}, {0x0030, 0x0039}, {0x007F, 0x00A0}, {0x00AD, 0x00AD}, {0x0300, 0x036F},
      {0x061C, 0x061C}, {0x0660, 0x0669}, {0x06F0, 0x06F9}, {0x1680, 0x1680}, {0x180E, 0x180E},
      {0x2000, 0x200F}, {0x2028, 0x202F}, {0x205F, 0x206F}, {0x3000, 0x3000}, {0xFDD0, 0xFDEF},
      {0xFE00, 0xFE0F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0xE0000, 0xE0FFF},
  };
  const bool refused = std::any_of(std::begin(Refused), std::end(Refused),
                                   [&](const Range& range) { return *code >= range.first && *code <= range.last; });
  const bool nonCharacter = (*code & 0xFFFE) == 0xFFFE;
  return !refused && !nonCharacter;
}

Result<std::string> ReadDecimalSymbol(std::string_view text) {
  if (!IsDecimalSymbol(text)) {
    return BadInput("the decimal separator must be one printable character other than a digit");
  }
  return std::string(text);
}

std::string EnvironmentDecimalSeparator() {
  const char* current = std::setlocale(LC_NUMERIC, nullptr);
  const std::string previous = current != nullptr ? current : "C";
  std::string separator = ".";
  if (std::setlocale(LC_NUMERIC, "") != nullptr) {
    const std::lconv* conventions = std::localeconv();
    if (conventions != nullptr && conventions->decimal_point != nullptr && *conventions->decimal_point != '\0') {
      separator = conventions->decimal_point;
    }
  }
  std::setlocale(LC_NUMERIC, previous.c_str());
  return separator;
}

}  // namespace markcalc::orders
