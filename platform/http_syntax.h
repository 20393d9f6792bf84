// The text both HTTP clients read and write themselves, so that Linux and
// Windows decide alike: which service addresses are taken (and which count as
// loopback, where plain http is allowed), which request header fields may be
// sent, and how an answer's header block reads. Portable, no system headers;
// the fuzz target `network_fuzz` runs the readers on arbitrary bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http_client.h"
#include "problem/problem.h"

namespace markcalc::platform {

struct ServiceAddress {
  bool secure = true;  // https
  std::string host;    // a name, an IPv4 address, or an IPv6 address without its brackets
  std::uint16_t port = 443;
  std::string target;  // the path and query, starting with "/"
  bool loopback = false;
};

// Takes `http[s]://host[:port][/path][?query]`: the host a DNS name
// (letters, digits, "-", ".") or an address literal, the path and query
// printable ASCII without blanks. Refused (BadInput, saying why): another
// scheme, a user name or password, a fragment, a host or port that is not
// one, and plain http to any host but a loopback one.
Result<ServiceAddress> ReadServiceAddress(std::string_view url);

// A DNS name (letters, digits, "-", ".") or an IPv6 address (hex digits,
// ":", "."; without brackets), the only hosts an address may name.
bool IsHostName(std::string_view host);
bool IsIpv6Literal(std::string_view host);

// localhost, 127.0.0.0/8 written as four decimal numbers, or ::1: the hosts
// spoken to in the clear, for testing.
bool IsLoopbackHost(std::string_view host);

// Refuses (BadInput) a field whose name is not an HTTP token or whose value
// holds anything but printable ASCII and tabs.
Result<void> CheckRequestHeaders(const std::vector<HttpHeader>& headers);

// The header fields of the last answer in `block`: lines "Name: value"
// separated by LF or CRLF, each answer starting with its status line
// ("HTTP/…"), which drops the fields of any answer before it (a 100
// Continue). Values lose their surrounding blanks; a folded line continues
// the value before it; a line that is no field (or holds a CR or NUL of its
// own) is skipped.
std::vector<HttpHeader> ReadHeaderBlock(std::string_view block);

}  // namespace markcalc::platform
