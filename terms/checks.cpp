#include "terms/checks.h"

#include <algorithm>
#include <array>
#include <string>

#include "texts/utf8.h"

namespace markcalc::offer {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit); }

int Digit(char c) { return c - '0'; }

// Σ digit × weight over the first weights.size() digits, mod 11, mod 10:
// the control digit of a ИНН.
template <std::size_t N>
int InnControl(std::string_view digits, const std::array<int, N>& weights) {
  int sum = 0;
  for (std::size_t i = 0; i < N; ++i) {
    sum += Digit(digits[i]) * weights[i];
  }
  return sum % 11 % 10;
}

// The number the first `length` digits make, mod `divisor`, mod 10.
int RemainderControl(std::string_view digits, std::size_t length, int divisor) {
  int remainder = 0;
  for (std::size_t i = 0; i < length; ++i) {
    remainder = (remainder * 10 + Digit(digits[i])) % divisor;
  }
  return remainder % 10;
}

// Whether `text` holds a control character (C0, DEL, C1) or a line or
// paragraph separator; a line feed passes where `lineFeeds` are allowed.
bool HoldsControls(std::string_view text, bool lineFeeds) {
  bool controls = false;
  ForEachUtf8Character(text, [&](const Utf8Character& character) {
    const char32_t code = character.code;
    const bool control = code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029;
    controls = controls || (control && !(lineFeeds && code == '\n'));
  });
  return controls;
}

// Whether `text` holds a blank: a space of any width, the no-break ones too.
bool HoldsBlank(std::string_view text) {
  bool blank = false;
  ForEachUtf8Character(text, [&](const Utf8Character& character) {
    const char32_t code = character.code;
    blank = blank || code == 0x20 || code == 0xA0 || code == 0x1680 || (code >= 0x2000 && code <= 0x200A) ||
            code == 0x202F || code == 0x205F || code == 0x3000;
  });
  return blank;
}

Result<void> CheckLength(std::string_view text, std::size_t longest) {
  if (Utf8Characters(text) > longest) {
    return BadInput("must be at most " + std::to_string(longest) + " characters");
  }
  return {};
}

}  // namespace

Result<void> CheckTextLine(std::string_view text, std::size_t longest) {
  if (HoldsControls(text, false)) {
    return BadInput("must be one line without control characters");
  }
  return CheckLength(text, longest);
}

Result<void> CheckParagraph(std::string_view text, std::size_t longest) {
  if (HoldsControls(text, true)) {
    return BadInput("must hold no control characters but line breaks");
  }
  return CheckLength(text, longest);
}

Result<void> CheckInn(std::string_view text) {
  if (!AllDigits(text) || (text.size() != 10 && text.size() != 12)) {
    return BadInput("must be 10 digits (an organisation's ИНН) or 12 (an entrepreneur's), or empty");
  }
  bool right = false;
  if (text.size() == 10) {
    right = InnControl(text, std::array{2, 4, 10, 3, 5, 9, 4, 6, 8}) == Digit(text[9]);
  } else {
    right = InnControl(text, std::array{7, 2, 4, 10, 3, 5, 9, 4, 6, 8}) == Digit(text[10]) &&
            InnControl(text, std::array{3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8}) == Digit(text[11]);
  }
  if (!right) {
    return BadInput("is not a ИНН: its control digits are wrong (a mistyped digit?)");
  }
  return {};
}

Result<void> CheckKpp(std::string_view text) {
  if (text.size() != 9 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return IsDigit(c) || (c >= 'A' && c <= 'Z'); })) {
    return BadInput("must be 9 digits or capital Latin letters, or empty");
  }
  return {};
}

Result<void> CheckOgrn(std::string_view text) {
  if (!AllDigits(text) || (text.size() != 13 && text.size() != 15)) {
    return BadInput("must be 13 digits (ОГРН) or 15 (ОГРНИП), or empty");
  }
  const bool right = text.size() == 13 ? RemainderControl(text, 12, 11) == Digit(text[12])
                                       : RemainderControl(text, 14, 13) == Digit(text[14]);
  if (!right) {
    return BadInput(std::string(text.size() == 13 ? "is not a ОГРН" : "is not a ОГРНИП") +
                    ": its control digit is wrong (a mistyped digit?)");
  }
  return {};
}

Result<void> CheckBik(std::string_view text) {
  if (!AllDigits(text) || text.size() != 9) {
    return BadInput("must be 9 digits, or empty");
  }
  return {};
}

Result<void> CheckAccountNumber(std::string_view text) {
  if (!AllDigits(text) || text.size() != 20) {
    return BadInput("must be 20 digits, or empty");
  }
  return {};
}

Result<void> CheckEmail(std::string_view text) {
  const std::size_t at = text.find('@');
  if (HoldsBlank(text) || at == 0 || at == std::string_view::npos || at + 1 == text.size() ||
      text.find('@', at + 1) != std::string_view::npos) {
    return BadInput("must be one e-mail address such as zakaz@example.ru, or empty");
  }
  return {};
}

Result<void> CheckSite(std::string_view text) {
  if (HoldsBlank(text)) {
    return BadInput("must be an address without spaces, or empty");
  }
  return {};
}

Result<void> CheckNumberPrefix(std::string_view text) {
  constexpr std::string_view NotInFileNames = "/\\:*?\"<>|";
  if (text.find_first_of(NotInFileNames) != std::string_view::npos) {
    return BadInput("must not hold any of / \\ : * ? \" < > | (the number names the offer's PDF file)");
  }
  return {};
}

Result<void> CheckAccount(std::string_view account, std::string_view bik, bool correspondent) {
  if (account.size() != 20 || !AllDigits(account)) {
    return {};
  }
  if (bik.empty()) {
    return BadInput("cannot be checked without the bank's БИК (give bik as well)");
  }
  if (bik.size() != 9 || !AllDigits(bik)) {
    return {};
  }
  // A settlement account held at a cash settlement centre of the Bank of
  // Russia (a БИК ending 000 to 002) is keyed as a correspondent account is.
  const std::string_view tail = bik.substr(6);
  const bool byBranch = correspondent || tail == "000" || tail == "001" || tail == "002";
  const std::string keyed = (byBranch ? "0" + std::string(bik.substr(4, 2)) : std::string(tail)) + std::string(account);
  constexpr std::array Weights{7, 1, 3};
  int sum = 0;
  for (std::size_t i = 0; i < keyed.size(); ++i) {
    sum += Digit(keyed[i]) * Weights[i % 3] % 10;
  }
  if (sum % 10 != 0) {
    return BadInput("does not match the БИК " + std::string(bik) +
                    ": its control key is wrong (a mistyped digit, or the account of another bank?)");
  }
  return {};
}

}  // namespace markcalc::offer
