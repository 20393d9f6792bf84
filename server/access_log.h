// The access log: one line per request, "CLIENT METHOD PATH STATUS TIME ms",
// and for a server-side fault its request id and reason after it. Method and
// path are shown with bytes outside printable ASCII escaped, so that a
// request cannot forge or split lines. Safe from every thread.
#pragma once

#include <chrono>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

namespace markcalc::server {

class AccessLog {
 public:
  explicit AccessLog(std::ostream* out) : out_(out) {}

  // `method` and `path` as far as they were read; empty ones show as "-".
  // `note`: what follows the time (a fault's request id and reason).
  void Request(std::string_view client, std::string_view method, std::string_view path, int status,
               std::chrono::steady_clock::time_point started, std::string_view note = {});

 private:
  std::ostream* out_;
  std::mutex mutex_;
};

// Text for a log line: bytes outside printable ASCII, quotes and backslashes
// escaped as \xHH, and cut after 200 bytes.
std::string Printable(std::string_view text);

}  // namespace markcalc::server
