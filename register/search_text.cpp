#include "register/search_text.h"

namespace markcalc::offer_register {

namespace {

char32_t Folded(char32_t c) {
  if (c >= U'A' && c <= U'Z') {
    return c + 0x20;
  }
  if (c >= U'А' && c <= U'Я') {
    return c + 0x20;
  }
  if (c >= U'Ѐ' && c <= U'Џ') {  // Ѐ Ё Ђ … Џ
    c += 0x50;
  }
  if (c == U'ё') {
    return U'е';
  }
  // Ѡ…Ѿ, Ҋ…Ҿ, Ӑ…Ӿ come in pairs, the capital at the even code point.
  if (((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F)) && c % 2 == 0) {
    return c + 1;
  }
  if (c >= 0x4C1 && c <= 0x4CE && c % 2 == 1) {  // Ӂ…Ӎ, the capital at the odd one
    return c + 1;
  }
  return c;
}

void Append(std::string& text, char32_t c) {
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xC0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string FoldedForSearch(std::string_view text) {
  std::string folded;
  folded.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      folded += static_cast<char>(Folded(byte));
      ++at;
      continue;
    }
    // Only the two-byte sequences hold letters that fold (up to U+07FF);
    // every other byte is copied as it is.
    if ((byte & 0xE0) == 0xC0 && at + 1 < text.size() && (static_cast<unsigned char>(text[at + 1]) & 0xC0) == 0x80) {
      const char32_t c = (char32_t{byte & 0x1Fu} << 6) | (static_cast<unsigned char>(text[at + 1]) & 0x3Fu);
      if (c >= 0x80) {
        Append(folded, Folded(c));
        at += 2;
        continue;
      }
    }
    folded += text[at];
    ++at;
  }
  return folded;
}

}  // namespace markcalc::offer_register
