/*
 * Decodes, measures, checks, cuts and converts UTF-8 through one reader, FirstUtf8Character. Every
 * loop here steps through a text by the length it returns, so a malformed byte is consumed as one
 * character with code U+FFFD, and reading goes on with the next byte. Utf16 decodes this way, and
 * AppendUtf8 and Utf8 encode code points back into bytes.
 */
#include "texts/utf8.h"

namespace markcalc {

Utf8Character FirstUtf8Character(std::string_view text) {
  // Length 1 is what keeps every caller's loop moving past a bad byte.
  constexpr Utf8Character Malformed{ReplacementCharacter, 1, false};
  // Calling front() on an empty view is undefined, hence the precondition; each caller in this
  // file checks for emptiness first.
  const auto lead = static_cast<unsigned char>(text.front());
  if (lead < 0x80) {
    return {lead, 1, true};
  }
  std::size_t length = 0;
  char32_t code = 0;
  char32_t least = 0;  // anything smaller has a shorter form
  // 0xC0 and 0xC1 are left out because they could only start an overlong form of an ASCII code;
  // leads of 0xF5 and above would exceed U+10FFFF.
  if (lead >= 0xC2 && lead < 0xE0) {
    length = 2, code = lead & 0x1Fu, least = 0x80;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    length = 3, code = lead & 0x0Fu, least = 0x800;
  } else if (lead >= 0xF0 && lead < 0xF5) {
    length = 4, code = lead & 0x07u, least = 0x10000;
  } else {
    return Malformed;  // a continuation byte, an overlong lead or no lead at all
  }
  // A sequence cut off by the end of the text is malformed as its lead byte alone; the next call
  // then starts at a continuation byte, which is malformed too.
  if (text.size() < length) {
    return Malformed;
  }
  for (std::size_t next = 1; next < length; ++next) {
    const auto byte = static_cast<unsigned char>(text[next]);
    if ((byte & 0xC0u) != 0x80) {
      return Malformed;
    }
    // For "х", D1 85: code starts as 0x11, then 0x11 << 6 | 0x05 = 0x445.
    code = code << 6 | (byte & 0x3Fu);
  }
  // Catches the overlong three- and four-byte forms the lead check cannot: E0 80 80 decodes to 0,
  // below 0x800, and F4 90 80 80 decodes to 0x110000.
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return Malformed;
  }
  return {code, length, true};
}

std::size_t Utf8Characters(std::string_view text) {
  std::size_t characters = 0;
  ForEachUtf8Character(text, [&](const Utf8Character&) { ++characters; });
  return characters;
}

bool IsWellFormedUtf8(std::string_view text) {
  while (!text.empty()) {
    const Utf8Character character = FirstUtf8Character(text);
    if (!character.wellFormed) {
      return false;
    }
    text.remove_prefix(character.length);
  }
  return true;
}

std::string_view Utf8Start(std::string_view text, std::size_t bytes) {
  std::size_t end = 0;
  while (end < text.size()) {
    // Stops before the first character whose end would pass `bytes`: for "хх", 4 bytes, and bytes
    // = 3, end stays at 2.
    const std::size_t next = end + FirstUtf8Character(text.substr(end)).length;
    if (next > bytes) {
      break;
    }
    end = next;
  }
  return text.substr(0, end);
}

// Picks the shortest form by size, e.g. 0x445 gives D1 85.
void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::u16string Utf16(std::string_view utf8) {
  std::u16string out;
  // A UTF-16 result never has more units than its source has bytes, so this reserve is enough.
  out.reserve(utf8.size());
  ForEachUtf8Character(utf8, [&](const Utf8Character& character) {
    if (character.code >= 0x10000) {
      // U+1F600 gives above = 0xF600, a high unit of 0xD83D and a low unit of 0xDE00.
      const char32_t above = character.code - 0x10000;
      out += static_cast<char16_t>(0xD800 + (above >> 10));
      out += static_cast<char16_t>(0xDC00 + (above & 0x3FF));
    } else {
      out += static_cast<char16_t>(character.code);
    }
  });
  return out;
}

std::string Utf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t code = utf16[i];
    // A high surrogate followed by a low one joins into one code point, and both units are
    // consumed; any other surrogate becomes U+FFFD, so AppendUtf8 is never handed a surrogate.
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = ReplacementCharacter;
    }
    AppendUtf8(out, code);
  }
  return out;
}

}  // namespace markcalc
