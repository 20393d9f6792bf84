/*
 * Validates the texts an offer prints; each check returns a DetailRefusal, or nullopt when the
 * text is accepted. Helpers in the anonymous namespace do the shared work. HoldsControls and
 * HoldsBlank walk the text by UTF-8 code point, and LengthRefusal counts code points rather than
 * bytes. InnControl and RemainderControl compute control digits from ASCII digits. The code checks
 * test a text's form first and its control digits only after that, so the digit helpers index only
 * strings already known to be all digits and long enough. RefusalMessage turns any refusal into
 * English afterwards.
 */
#include "terms/checks.h"

#include <algorithm>
#include <array>
#include <string>

#include "texts/utf8.h"

namespace markcalc::offer {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// An empty text is not all digits, so every form check built on this refuses empty input.
bool AllDigits(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit); }

// Meaningful only for a char already accepted by IsDigit; any other char gives a value outside 0
// to 9.
int Digit(char c) { return c - '0'; }

// Σ digit × weight over the first weights.size() digits, mod 11, mod 10:
// the control digit of a ИНН.
template <std::size_t N>
int InnControl(std::string_view digits, const std::array<int, N>& weights) {
  // Reads digits[0] to digits[N-1] without bounds checks, so callers pass only all-digit texts of
  // 10 or 12 characters. A sum of 54 gives 54 % 11 = 10, and the second mod turns that 10 into the
  // control digit 0.
  int sum = 0;
  for (std::size_t i = 0; i < N; ++i) {
    sum += Digit(digits[i]) * weights[i];
  }
  return sum % 11 % 10;
}

// The number the first `length` digits make, mod `divisor`, mod 10.
int RemainderControl(std::string_view digits, std::size_t length, int divisor) {
  // Keeps a running remainder instead of building the whole number, which for 14 digits would
  // overflow an int. For "123" with divisor 11 the remainder goes 1, then 12 % 11 = 1, then 13 %
  // 11 = 2, so the control digit is 2.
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
  // Scans the whole text without stopping at the first hit. Only '\n' is exempt when lineFeeds is
  // set, so a carriage return or a tab is still refused in a paragraph.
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

std::optional<DetailRefusal> LengthRefusal(std::string_view text, std::size_t longest) {
  // Counts characters, not bytes: "ИНН" is 3 characters but 6 bytes of UTF-8. The refusal carries
  // `longest` so that RefusalMessage can name the limit.
  if (Utf8Characters(text) > longest) {
    return DetailRefusal{DetailFault::TooLong, longest};
  }
  return std::nullopt;
}

bool AllZeros(std::string_view text) {
  // An empty text counts as all zeros, but each caller reaches this only after a length check has
  // passed.
  return std::all_of(text.begin(), text.end(), [](char c) { return c == '0'; });
}

}  // namespace

std::string RefusalMessage(const DetailRefusal& refusal) {
  // Covers every DetailFault enumerator; the TooLong text uses the refusal's longest, and the
  // AccountKey text uses its bik.
  switch (refusal.fault) {
    case DetailFault::NotOneLine:
      return "must be one line without control characters";
    case DetailFault::ControlCharacter:
      return "must hold no control characters but line breaks";
    case DetailFault::TooLong:
      return "must be at most " + std::to_string(refusal.longest) + " characters";
    case DetailFault::InnForm:
      return "must be 10 digits (an organisation's ИНН) or 12 (an entrepreneur's), or empty";
    case DetailFault::InnControl:
      return "is not a ИНН: its control digits are wrong (a mistyped digit?)";
    case DetailFault::InnZeros:
      return "is not a ИНН: it is all zeros";
    case DetailFault::KppForm:
      return "must be 9 digits or capital Latin letters, or empty";
    case DetailFault::KppZeros:
      return "is not a КПП: it is all zeros";
    case DetailFault::KppOfEntrepreneur:
      return "must be empty beside a 12-digit ИНН: an entrepreneur has no КПП";
    case DetailFault::OgrnForm:
      return "must be 13 digits (ОГРН) or 15 (ОГРНИП), or empty";
    case DetailFault::OgrnControl:
      return "is not a ОГРН: its control digit is wrong (a mistyped digit?)";
    case DetailFault::OgrnipControl:
      return "is not a ОГРНИП: its control digit is wrong (a mistyped digit?)";
    case DetailFault::BikForm:
      return "must be 9 digits, or empty";
    case DetailFault::AccountForm:
      return "must be 20 digits, or empty";
    case DetailFault::AccountKey:
      return "does not match the БИК " + refusal.bik +
             ": its control key is wrong (a mistyped digit, or the account of another bank?)";
    case DetailFault::AccountWithoutBik:
      return "cannot be checked without the bank's БИК (give bik as well)";
    case DetailFault::EmailForm:
      return "must be one e-mail address such as zakaz@example.ru, or empty";
    case DetailFault::SiteForm:
      return "must be an address without spaces, or empty";
    case DetailFault::NumberPrefixCharacter:
      return "must not hold any of / \\ : * ? \" < > | (the number names the offer's PDF file)";
  }
  // Reached only for a DetailFault value that is none of the enumerators.
  return "cannot be printed";
}

std::optional<DetailRefusal> TextLineRefusal(std::string_view text, std::size_t longest) {
  // Controls are tested before length, so an overlong text with a line break reports NotOneLine
  // rather than TooLong.
  if (HoldsControls(text, false)) {
    return DetailRefusal{DetailFault::NotOneLine};
  }
  return LengthRefusal(text, longest);
}

std::optional<DetailRefusal> ParagraphRefusal(std::string_view text, std::size_t longest) {
  if (HoldsControls(text, true)) {
    return DetailRefusal{DetailFault::ControlCharacter};
  }
  return LengthRefusal(text, longest);
}

std::optional<DetailRefusal> InnRefusal(std::string_view text) {
  // The order is form, then zeros, then control digits, because InnControl indexes up to text[11]
  // and needs all-digit input of exactly this length.
  if (!AllDigits(text) || (text.size() != 10 && text.size() != 12)) {
    return DetailRefusal{DetailFault::InnForm};
  }
  // Zeros pass the control digits, and no one is registered under them.
  if (AllZeros(text)) {
    return DetailRefusal{DetailFault::InnZeros};
  }
  bool right = false;
  if (text.size() == 10) {
    // A 10-digit ИНН has one control digit over its first 9 digits. A 12-digit one has two: the
    // 11th over the first 10 digits, and the 12th over the first 11, which includes the 11th
    // itself.
    right = InnControl(text, std::array{2, 4, 10, 3, 5, 9, 4, 6, 8}) == Digit(text[9]);
  } else {
    right = InnControl(text, std::array{7, 2, 4, 10, 3, 5, 9, 4, 6, 8}) == Digit(text[10]) &&
            InnControl(text, std::array{3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8}) == Digit(text[11]);
  }
  if (!right) {
    return DetailRefusal{DetailFault::InnControl};
  }
  return std::nullopt;
}

std::optional<DetailRefusal> KppRefusal(std::string_view text) {
  // Only ASCII capitals pass; a lowercase or Cyrillic letter gives KppForm.
  if (text.size() != 9 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return IsDigit(c) || (c >= 'A' && c <= 'Z'); })) {
    return DetailRefusal{DetailFault::KppForm};
  }
  if (AllZeros(text)) {
    return DetailRefusal{DetailFault::KppZeros};
  }
  return std::nullopt;
}

std::optional<DetailRefusal> KppBesideInnRefusal(std::string_view kpp, std::string_view inn) {
  // Looks only at the ИНН's length, not at its validity; an empty КПП always passes.
  if (!kpp.empty() && inn.size() == 12) {
    return DetailRefusal{DetailFault::KppOfEntrepreneur};
  }
  return std::nullopt;
}

std::optional<DetailRefusal> OgrnRefusal(std::string_view text) {
  if (!AllDigits(text) || (text.size() != 13 && text.size() != 15)) {
    return DetailRefusal{DetailFault::OgrnForm};
  }
  // A ОГРН's 13th digit must equal its first 12 digits mod 11, then mod 10. A ОГРНИП's 15th digit
  // must equal its first 14 digits mod 13, then mod 10.
  if (text.size() == 13 && RemainderControl(text, 12, 11) != Digit(text[12])) {
    return DetailRefusal{DetailFault::OgrnControl};
  }
  if (text.size() == 15 && RemainderControl(text, 14, 13) != Digit(text[14])) {
    return DetailRefusal{DetailFault::OgrnipControl};
  }
  return std::nullopt;
}

std::optional<DetailRefusal> BikRefusal(std::string_view text) {
  if (!AllDigits(text) || text.size() != 9) {
    return DetailRefusal{DetailFault::BikForm};
  }
  return std::nullopt;
}

std::optional<DetailRefusal> AccountNumberRefusal(std::string_view text) {
  if (!AllDigits(text) || text.size() != 20) {
    return DetailRefusal{DetailFault::AccountForm};
  }
  return std::nullopt;
}

std::optional<DetailRefusal> EmailRefusal(std::string_view text) {
  const std::size_t at = text.find('@');
  // Refuses an empty text (which has no '@'), a leading or trailing '@', a second '@', and any
  // blank; the parts around the '@' are not checked further.
  if (HoldsBlank(text) || at == 0 || at == std::string_view::npos || at + 1 == text.size() ||
      text.find('@', at + 1) != std::string_view::npos) {
    return DetailRefusal{DetailFault::EmailForm};
  }
  return std::nullopt;
}

std::optional<DetailRefusal> SiteRefusal(std::string_view text) {
  if (HoldsBlank(text)) {
    return DetailRefusal{DetailFault::SiteForm};
  }
  return std::nullopt;
}

std::optional<DetailRefusal> NumberPrefixRefusal(std::string_view text) {
  constexpr std::string_view NotInFileNames = "/\\:*?\"<>|";
  // Searches bytes. A UTF-8 multibyte character never contains one of these ASCII bytes, so a
  // Cyrillic prefix passes.
  if (text.find_first_of(NotInFileNames) != std::string_view::npos) {
    return DetailRefusal{DetailFault::NumberPrefixCharacter};
  }
  return std::nullopt;
}

std::optional<DetailRefusal> AccountRefusal(std::string_view account, std::string_view bik, bool correspondent) {
  // Returns before the БИК is looked at, so an empty БИК is refused only beside a well-formed
  // account.
  if (account.size() != 20 || !AllDigits(account)) {
    return std::nullopt;
  }
  if (bik.empty()) {
    return DetailRefusal{DetailFault::AccountWithoutBik};
  }
  if (bik.size() != 9 || !AllDigits(bik)) {
    return std::nullopt;
  }
  // A settlement account held at a cash settlement centre of the Bank of
  // Russia (a БИК ending 000 to 002) is keyed as a correspondent account is.
  const std::string_view tail = bik.substr(6);
  // A БИК tail of "001" keys the account as a correspondent account is keyed, even when
  // correspondent is false.
  const bool byBranch = correspondent || tail == "000" || tail == "001" || tail == "002";
  std::string keyed(byBranch ? "0" : "");
  // keyed is always 23 digits: either "0" plus the БИК's 5th and 6th digits, or the БИК's last
  // three digits, followed by the 20 account digits.
  keyed += byBranch ? bik.substr(4, 2) : tail;
  keyed += account;
  constexpr std::array Weights{7, 1, 3};
  int sum = 0;
  for (std::size_t i = 0; i < keyed.size(); ++i) {
    // Each product is cut to its last digit before it is added, since the expression groups as
    // (digit × weight) % 10; a 9 at weight 7 adds 3. The weights cycle 7, 1, 3 from the first
    // keyed digit, and the key is right when the sum ends in 0.
    sum += Digit(keyed[i]) * Weights[i % 3] % 10;
  }
  if (sum % 10 != 0) {
    // longest stays 0; the БИК is copied so that the message can name it.
    return DetailRefusal{DetailFault::AccountKey, 0, std::string(bik)};
  }
  return std::nullopt;
}

}  // namespace markcalc::offer
