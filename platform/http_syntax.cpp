/*
 * Reads and checks the HTTP text that both clients share: ReadServiceAddress takes a service
 * address apart, CheckRequestHeaders vets the fields about to be sent, and ReadHeaderBlock reads
 * an answer's header fields back. Every comparison and case change is ASCII-only and locale-free,
 * so Linux and Windows reach the same verdict on the same bytes. ReadServiceAddress uses
 * IsHostName or IsIpv6Literal for the host and then IsLoopbackHost, which in turn relies on
 * DottedQuadFirst. Each refusal goes through Refused, which names the reason but never repeats the
 * address.
 */
#include "platform/http_syntax.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "texts/connection_texts.h"

namespace markcalc::platform {

namespace {

bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Unlike std::tolower, this ignores the locale, so "I" always becomes "i" on every platform.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), LowerAscii);
  return lower;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  // Comparing sizes first keeps std::equal from reading past the end of b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return LowerAscii(x) == LowerAscii(y);
         });
}

bool IsTokenChar(char c) {
  // These are the characters HTTP allows in a token, such as a field name.
  return IsAsciiAlpha(c) || IsDigit(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsToken(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), IsTokenChar); }

// Space (0x20) is left out on purpose: an address may not hold blanks. Header values admit space
// and tab separately.
bool IsPrintableAscii(char c) { return c >= 0x21 && c <= 0x7E; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

// Four decimal numbers 0..255 joined by dots, as every resolver reads them
// alike (no octal, hex or shortened forms); the first number, or nothing.
std::optional<int> DottedQuadFirst(std::string_view host) {
  int first = -1;
  for (int part = 0; part < 4; ++part) {
    const std::size_t end = part < 3 ? host.find('.') : host.size();
    if (end == std::string_view::npos) {
      return std::nullopt;
    }
    const std::string_view digits = host.substr(0, end);
    int value = 0;
    const auto [rest, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // At most three digits, with no leading zero: "0" is accepted but "01" is refused, and "256"
    // fails the range check.
    if (digits.empty() || digits.size() > 3 || error != std::errc() || rest != digits.data() + digits.size() ||
        value > 255 || (digits.size() > 1 && digits.front() == '0')) {
      return std::nullopt;
    }
    if (part == 0) {
      first = value;
    }
    // Skips the dot that ends the first three parts.
    host.remove_prefix(part < 3 ? end + 1 : end);
  }
  return first;
}


// The address itself is not repeated: it may hold a password or a line break.
Problem Refused(std::string_view why) { return BadInput(std::string(texts::ServiceAddress) + std::string(why)); }

}  // namespace

bool IsHostName(std::string_view host) {
  return !host.empty() &&
         std::all_of(host.begin(), host.end(), [](char c) { return IsAsciiAlpha(c) || IsDigit(c) || c == '-' || c == '.'; });
}

bool IsIpv6Literal(std::string_view host) {
  return host.find(':') != std::string_view::npos && std::all_of(host.begin(), host.end(), [](char c) {
           return IsDigit(c) || (LowerAscii(c) >= 'a' && LowerAscii(c) <= 'f') || c == ':' || c == '.';
         });
}

bool IsLoopbackHost(std::string_view host) {
  const std::string lower = Lower(host);
  return lower == "localhost" || lower == "::1" || lower == "0:0:0:0:0:0:0:1" || DottedQuadFirst(lower) == 127;
}

// Returns the first match only. The view points into `headers`, so it is valid only while that
// vector lives unchanged.
std::optional<std::string_view> FindHeader(const std::vector<HttpHeader>& headers, std::string_view name) {
  for (const HttpHeader& header : headers) {
    if (EqualsIgnoringCase(header.name, name)) {
      return header.value;
    }
  }
  return std::nullopt;
}

Result<ServiceAddress> ReadServiceAddress(std::string_view url) {
  // After this check, the rest of the reader only ever sees characters 0x21..0x7E: no blanks,
  // controls or non-ASCII.
  if (!std::all_of(url.begin(), url.end(), IsPrintableAscii)) {
    return Refused(texts::ServiceAddressNotAscii);
  }
  ServiceAddress address;
  const std::size_t scheme_end = url.find("://");
  const std::string scheme = Lower(url.substr(0, scheme_end));
  if (scheme_end == std::string_view::npos || (scheme != "https" && scheme != "http")) {
    return Refused(texts::ServiceAddressNeedsHttps);
  }
  address.secure = scheme == "https";
  address.port = address.secure ? 443 : 80;
  std::string_view rest = url.substr(scheme_end + 3);
  if (rest.find('#') != std::string_view::npos) {
    return Refused(texts::ServiceAddressFragment);
  }
  // npos is the largest size_t, so the authority runs to the end when there is neither a "/" nor a
  // "?". Example: "h:8443?q=1" gives the authority "h:8443" and leaves "?q=1" as the rest.
  const std::size_t authority_end = std::min(rest.find('/'), rest.find('?'));
  std::string_view authority = rest.substr(0, authority_end);
  rest.remove_prefix(authority.size());
  if (authority.find('@') != std::string_view::npos) {
    return Refused(texts::ServiceAddressUserInfo);
  }

  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) {
      return Refused(texts::ServiceAddressHost);
    }
    // For "[]", close is 1 and the host is empty; IsIpv6Literal then refuses it because it needs a
    // colon.
    address.host = authority.substr(1, close - 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && after.front() != ':') {
      return Refused(texts::ServiceAddressHost);
    }
    if (!IsIpv6Literal(address.host)) {
      return Refused(texts::ServiceAddressHost);
    }
    // "[::1]:" names no port, and it is refused just like "host:".
    if (after == ":") {
      return Refused(texts::ServiceAddressPort);
    }
    port = after.empty() ? after : after.substr(1);
  } else {
    // Splits at the first colon, so "a:b:c" gives the host "a" and the port "b:c", which the port
    // check refuses.
    const std::size_t colon = authority.find(':');
    address.host = authority.substr(0, colon);
    if (colon != std::string_view::npos) {
      port = authority.substr(colon + 1);
      if (port.empty()) {
        return Refused(texts::ServiceAddressPort);
      }
    }
    if (!IsHostName(address.host)) {
      return Refused(texts::ServiceAddressHost);
    }
  }
  if (!port.empty()) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    // Refuses "0", anything above 65535 (a value that overflows unsigned makes from_chars report
    // an error), and any trailing non-digit.
    if (error != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535 ||
        !std::all_of(port.begin(), port.end(), IsDigit)) {
      return Refused(texts::ServiceAddressPort);
    }
    address.port = static_cast<std::uint16_t>(value);
  }
  // The host is already without its brackets here, so "[::1]" counts as loopback.
  address.loopback = IsLoopbackHost(address.host);
  if (!address.secure && !address.loopback) {
    return Refused(texts::ServiceAddressNeedsHttps);
  }
  if (rest.empty() || rest.front() != '/') {
    address.target = '/';
  }
  address.target += rest;
  return address;
}

Result<void> CheckRequestHeaders(const std::vector<HttpHeader>& headers) {
  for (const HttpHeader& header : headers) {
    // An empty value passes. CR, LF and non-ASCII are refused, so a value can never start another
    // header line.
    const bool value_sendable = std::all_of(header.value.begin(), header.value.end(),
                                            [](char c) { return IsPrintableAscii(c) || c == ' ' || c == '\t'; });
    if (!IsToken(header.name) || !value_sendable) {
      // The name as far as it can be shown without breaking a log line.
      std::string shown = header.name;
      // Only the name is shown in the message; the value is never repeated.
      std::replace_if(shown.begin(), shown.end(), [](char c) { return !IsPrintableAscii(c); }, '?');
      return BadInput(std::string(texts::RequestHeaderStart) + shown + std::string(texts::RequestHeaderBad));
    }
  }
  return {};
}

std::vector<HttpHeader> ReadHeaderBlock(std::string_view block) {
  std::vector<HttpHeader> headers;
  bool after_field = false;  // a folded line continues only a field
  while (!block.empty()) {
    const std::size_t end = block.find('\n');
    std::string_view line = block.substr(0, end);
    // With no LF left, the last line takes the rest of the block.
    block.remove_prefix(end == std::string_view::npos ? block.size() : end + 1);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (line.find_first_of(std::string_view("\r\0", 2)) != std::string_view::npos) {
      after_field = false;  // a line a server may not send: no field, nor part of one
      continue;
    }
    // A status line starts a new answer, so only the last answer's fields remain. Example:
    // "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nA: b\r\n" yields only A: b.
    if (line.starts_with("HTTP/")) {
      headers.clear();
      after_field = false;
      continue;
    }
    if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
      // after_field is true only right after a field was pushed, so headers.back() is always valid
      // here.
      if (after_field) {
        const std::string_view more = TrimBlanks(line);
        std::string& value = headers.back().value;
        if (!more.empty()) {
          // Joins the parts with one space: "X: a" followed by "  b" gives "a b". An empty value
          // takes the continuation without a leading space.
          value += value.empty() ? "" : " ";
          value += more;
        }
      }
      continue;
    }
    const std::size_t colon = line.find(':');
    // A line whose name is not a token, such as "bad name: x", is skipped and also ends folding.
    // Names keep their case, and duplicates stay in order.
    after_field = colon != std::string_view::npos && IsToken(line.substr(0, colon));
    if (after_field) {
      headers.push_back({std::string(line.substr(0, colon)), std::string(TrimBlanks(line.substr(colon + 1)))});
    }
  }
  return headers;
}

}  // namespace markcalc::platform
