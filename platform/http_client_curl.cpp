// Linux: libcurl's easy interface, one handle per request.
#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "curl_session.h"  // private to this folder
#include "platform/http_client.h"
#include "platform/http_syntax.h"
#include "texts/connection_texts.h"

namespace markcalc::platform {

namespace {

// Far more than any answer's header fields; past it the answer is refused as
// too large rather than kept growing.
constexpr std::size_t MaxHeaderBytes = 64 * 1024;

// Shared by both callbacks through WRITEDATA and HEADERDATA. too_large records that one of this
// file's limits ended the transfer, which is how Post tells that apart from a network failure once
// curl_easy_perform has failed.
struct Received {
  std::size_t max_body = 0;
  std::string body;
  std::string header_lines;
  bool too_large = false;
};

std::size_t OnBody(char* data, std::size_t, std::size_t size, void* user) {
  Received& received = *static_cast<Received*>(user);
  // Compares against the room that is left instead of adding to body.size(), so the sum cannot
  // overflow; body.size() never passes max_body, so the subtraction cannot wrap. Example: with
  // max_body 1000 and 900 bytes held, a 200-byte chunk is refused. With max_body 0, any nonempty
  // chunk is refused.
  if (size > received.max_body - received.body.size()) {
    received.too_large = true;
    return 0;  // ends the transfer with CURLE_WRITE_ERROR
  }
  received.body.append(data, size);
  return size;
}

// Keeps every header line of every answer, status lines included, so that ReadHeaderBlock can drop
// the fields of an interim answer. The size check works like the one in OnBody, with the fixed
// MaxHeaderBytes as the limit.
std::size_t OnHeader(char* data, std::size_t, std::size_t size, void* user) {
  Received& received = *static_cast<Received*>(user);
  if (size > MaxHeaderBytes - received.header_lines.size()) {
    received.too_large = true;
    return 0;
  }
  received.header_lines.append(data, size);
  return size;
}

class CurlHttpClient final : public HttpClient {
 public:
  // The address and the header fields are checked by the same readers the Windows client uses,
  // before any handle exists, so a refused request never reaches libcurl.
  Result<HttpAnswer> Post(const HttpRequest& request) override {
    Result<ServiceAddress> address = ReadServiceAddress(request.url);
    if (!address) {
      return std::move(address).error();
    }
    if (Result<void> sendable = CheckRequestHeaders(request.headers); !sendable) {
      return std::move(sendable).error();
    }
    CurlHandle curl = NewCurlHandle();
    if (!curl) {
      return DescribeCurlFailure(CURLE_OUT_OF_MEMORY, nullptr, texts::PeerService, address->host, request.timeout);
    }
    CurlList headers;
    // libcurl would otherwise wait for "100 Continue" before a larger body.
    headers.Append("Expect:");
    for (const HttpHeader& header : request.headers) {
      headers.Append(header.name + ": " + header.value);
    }
    Received received;
    received.max_body = request.max_answer_bytes;
    char error[CURL_ERROR_SIZE] = "";
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    // Only the scheme that ReadServiceAddress accepted is allowed, so the transfer cannot switch
    // to another protocol.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, address->secure ? "https" : "http");
    // Redirects are not followed, so a 3xx reaches the caller as the answer's status.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (address->loopback) {
      curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");  // a proxy could not reach this machine's loopback
    }
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    // libcurl keeps only the pointer to this data, which is why request.body must stay unchanged
    // until curl_easy_perform returns below.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &received);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &received);
    // A value of 0 would mean no timeout at all to libcurl, so it is raised to at least 1 ms; for
    // example, a timeout of 0 ms becomes 1 ms.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, request.timeout.count())));
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);

    const CURLcode code = curl_easy_perform(handle);
    if (code != CURLE_OK) {
      // The callbacks' refusal surfaces as CURLE_WRITE_ERROR, so this flag must be checked before
      // the code is described generically.
      if (received.too_large) {
        return TooLarge(std::string(texts::PeerService) + address->host + std::string(texts::PeerAnswerTooLarge) +
                        std::to_string(request.max_answer_bytes) + std::string(texts::PeerBytes));
      }
      return DescribeCurlFailure(code, error, texts::PeerService, address->host, request.timeout);
    }
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    // Any status a server sends, 4xx and 5xx included, counts as a successful exchange here;
    // judging the status is left to the caller.
    return HttpAnswer{static_cast<int>(status), ReadHeaderBlock(received.header_lines), std::move(received.body)};
  }
};

}  // namespace

std::unique_ptr<HttpClient> MakeHttpClient() { return std::make_unique<CurlHttpClient>(); }

}  // namespace markcalc::platform
