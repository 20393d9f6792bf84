/*
 * Copies an address into URI form one byte at a time: letters, digits, the characters RFC 3986
 * lets stand raw, and a "%" already followed by two hex digits pass through unchanged. Every other
 * byte becomes "%" and two uppercase hex digits, so "a b" turns into "a%20b".
 */
#include "platform/uri_form.h"

namespace markcalc::platform {

namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Unreserved characters and the general and sub-delimiters of RFC 3986.
bool MayStandRawInUri(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
    return true;
  }
  constexpr std::string_view Others = "-._~:/?#[]@!$&'()*+,;=";
  return Others.find(c) != std::string_view::npos;
}

}  // namespace

std::string ToUriForm(std::string_view address) {
  static constexpr char HexDigits[] = "0123456789ABCDEF";
  std::string uri;
  uri.reserve(address.size());
  for (std::size_t i = 0; i < address.size(); ++i) {
    const char c = address[i];
    // The bounds check comes first so that a "%" in the last two places never reads past the end;
    // such a "%" gets encoded as "%25".
    const bool startsEscape = c == '%' && i + 2 < address.size() && IsHexDigit(address[i + 1]) &&
                              IsHexDigit(address[i + 2]);
    if (startsEscape || MayStandRawInUri(c)) {
      uri += c;
    } else {
      // Cast to unsigned so that a byte above 0x7F, such as 0xD0 from a UTF-8 letter, gives the
      // indexes 13 and 0 and becomes "%D0".
      const auto byte = static_cast<unsigned char>(c);
      uri += '%';
      uri += HexDigits[byte >> 4];
      uri += HexDigits[byte & 0x0F];
    }
  }
  return uri;
}

}  // namespace markcalc::platform
