// One HTTP request to the shop's quote service and its answer: the seam
// through which the windows and `markcalc-cli offer` have the service number
// and draw an offer. libcurl on Linux, WinHTTP on Windows; the callers and
// their tests see only this header.
//
// What a caller may rely on, on both systems alike:
// - Only `https://` addresses are used, except `http://` to a loopback host
//   (127.0.0.0/8, [::1], localhost) for testing; an address carrying a user
//   name, a fragment or any other scheme is refused (BadInput) before anything
//   is sent. Servers' certificates are always verified.
// - No redirect is followed: a 3xx comes back as an answer like any other.
//   Answers are not decompressed (nothing is asked compressed).
// - Any answer the server gives, 4xx and 5xx included, is an HttpAnswer;
//   a Problem means no whole answer came: the server could not be reached or
//   resolved, the TLS handshake or the certificate failed, the deadline passed
//   (all Unavailable: trying again later may help), or the body grew past
//   `max_answer_bytes` (TooLarge). The message names the host, never a header
//   or the body sent.
// - `timeout` bounds the whole exchange, from resolving the name to the
//   answer's last byte.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "problem/problem.h"

namespace markcalc::platform {

struct HttpHeader {
  std::string name;
  std::string value;

  friend bool operator==(const HttpHeader&, const HttpHeader&) = default;
};

struct HttpRequest {
  std::string url;
  // Printable ASCII only (a line break would start a header of its own):
  // anything else is refused as BadInput.
  std::vector<HttpHeader> headers;
  std::string body;
  std::chrono::milliseconds timeout{std::chrono::seconds(60)};
  // An offer of 1000 items is under 1 MB.
  std::size_t max_answer_bytes = std::size_t{32} << 20;
};

struct HttpAnswer {
  int status = 0;
  // The final answer's header fields in the order sent, names as sent.
  std::vector<HttpHeader> headers;
  std::string body;
};

// The value of the first header field named `name` (compared without regard
// to case), if any.
std::optional<std::string_view> FindHeader(const std::vector<HttpHeader>& headers, std::string_view name);

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  virtual Result<HttpAnswer> Post(const HttpRequest& request) = 0;
};

// The system's client. Each Post stands alone (no connection or cookie is
// kept between them); one client may serve several threads at once.
std::unique_ptr<HttpClient> MakeHttpClient();

}  // namespace markcalc::platform
