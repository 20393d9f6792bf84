// What the libcurl clients (HTTP and SMTP) share: a handle freed however the
// call ends, libcurl set up once for the process before any thread uses it,
// and one reading of libcurl's failures as Problems. Linux only; not exposed.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "problem/problem.h"

namespace markcalc::platform {

struct CurlHandleDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlHandleDeleter>;

// A new easy handle that never raises signals (the service calls from worker
// threads); null when libcurl has no memory.
CurlHandle NewCurlHandle();

// A list of strings for libcurl (header lines, recipients).
class CurlList {
 public:
  CurlList() = default;
  ~CurlList() { curl_slist_free_all(list_); }
  CurlList(const CurlList&) = delete;
  CurlList& operator=(const CurlList&) = delete;
  void Append(const std::string& item);
  curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

// "{peer}{host}{outcome}{detail}"
std::string PeerFailure(std::string_view peer, std::string_view host, std::string_view outcome,
                        std::string_view detail);

// A failed transfer: Unavailable, saying whether the peer could not be
// reached, the secure connection failed, the time ran out, or the exchange
// broke off. `error` is libcurl's error buffer (its text, else the code's).
Problem DescribeCurlFailure(CURLcode code, const char* error, std::string_view peer, std::string_view host,
                            std::chrono::milliseconds timeout);

}  // namespace markcalc::platform
