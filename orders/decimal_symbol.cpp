/*
 * Decides which texts may serve as the decimal symbol: exactly one well-formed UTF-8 code point,
 * outside a table of refused ranges and not a noncharacter. ReadDecimalSymbol wraps that check as
 * a Result. EnvironmentDecimalSeparator briefly switches LC_NUMERIC to the environment's locale to
 * read its decimal point, then switches back.
 */
#include "orders/decimal_symbol.h"

#include <algorithm>
#include <clocale>
#include <iterator>
#include <optional>

#include "texts/utf8.h"

namespace markcalc::orders {

namespace {

// The code point of a text that is exactly one character of valid UTF-8.
std::optional<char32_t> SingleCodePoint(std::string_view text) {
  if (text.empty()) {
    return std::nullopt;
  }
  const Utf8Character first = FirstUtf8Character(text);
  // A first character shorter than the text means more than one character: for "ab" the length is
  // 1 against a size of 2.
  if (!first.wellFormed || first.length != text.size()) {
    return std::nullopt;
  }
  return first.code;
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
  // This catches the last two code points of every plane: 0x1FFFE & 0xFFFE and 0x1FFFF & 0xFFFE
  // both give 0xFFFE.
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
  // The name is copied because the text setlocale returns may be overwritten by the next setlocale
  // call.
  const std::string previous = current != nullptr ? current : "C";
  std::string separator = ".";
  // An empty name selects the locale the environment names. If that fails, or its decimal point is
  // empty, the separator stays ".".
  if (std::setlocale(LC_NUMERIC, "") != nullptr) {
    const std::lconv* conventions = std::localeconv();
    if (conventions != nullptr && conventions->decimal_point != nullptr && *conventions->decimal_point != '\0') {
      separator = conventions->decimal_point;
    }
  }
  // The locale is restored on every path, failure included.
  std::setlocale(LC_NUMERIC, previous.c_str());
  return separator;
}

}  // namespace markcalc::orders
