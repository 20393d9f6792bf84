// UTF-8, read one way wherever the program measures, checks, converts or
// draws text: the one decoder of the program.
//
// A character is a code point in well-formed UTF-8 (RFC 3629): the shortest
// form, no surrogate, nothing beyond U+10FFFF. A byte that does not begin
// such a sequence is a malformed character of that one byte: it counts as
// one character and reading goes on with the next byte, and each reader says
// what it becomes (U+FFFD in a window, "?" in a document). So a text has the
// same length in characters wherever it is measured, and a well-formed text
// reads the same everywhere.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace markcalc {

inline constexpr char32_t ReplacementCharacter = 0xFFFD;

struct Utf8Character {
  char32_t code;       // the code point; ReplacementCharacter for a malformed byte
  std::size_t length;  // its bytes: 1 to 4; 1 for a malformed byte
  bool wellFormed;
};

// The character `text` starts with; `text` must not be empty.
Utf8Character FirstUtf8Character(std::string_view text);

// Calls `visit(const Utf8Character&)` for each character of `text`, in order.
template <class Visit>
void ForEachUtf8Character(std::string_view text, Visit&& visit) {
  while (!text.empty()) {
    const Utf8Character character = FirstUtf8Character(text);
    visit(character);
    text.remove_prefix(character.length);
  }
}

// The characters of `text`, a malformed byte counting as one.
std::size_t Utf8Characters(std::string_view text);

// Whether every character of `text` is well-formed.
bool IsWellFormedUtf8(std::string_view text);

// The longest start of `text` that is at most `bytes` long and ends between
// two characters.
std::string_view Utf8Start(std::string_view text, std::size_t bytes);

// The UTF-8 bytes of `code` (a code point that is no surrogate) appended to `out`.
void AppendUtf8(std::string& out, char32_t code);

// UTF-8 to UTF-16 and back, for the toolkits' text units: a malformed byte,
// or a lone surrogate, becomes U+FFFD.
std::u16string Utf16(std::string_view utf8);
std::string Utf8(std::u16string_view utf16);

}  // namespace markcalc
