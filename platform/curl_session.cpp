/*
 * Creates libcurl easy handles after a one-time global setup, grows libcurl string lists, and
 * turns a failed transfer's CURLcode into an Unavailable problem. NewCurlHandle runs
 * curl_global_init under call_once on its first use in the process, so any thread may make the
 * first handle. DescribeCurlFailure sorts codes into four outcomes: unreachable, timed out, secure
 * connection failed, and broken off for every other code. Each message is the peer, host, outcome
 * text and detail joined by PeerFailure.
 */
#include "curl_session.h"

#include <mutex>
#include <new>

#include "texts/connection_texts.h"

namespace markcalc::platform {

CurlHandle NewCurlHandle() {
  // curl_global_init is not safe to race with other threads' first handles.
  static std::once_flag initialised;
  // call_once also makes a thread that arrives during setup wait until it ends.
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CurlHandle handle(curl_easy_init());
  if (handle) {
    // No signals, so libcurl may run on any worker thread.
    curl_easy_setopt(handle.get(), CURLOPT_NOSIGNAL, 1L);
  }
  return handle;
}

void CurlList::Append(const std::string& item) {
  // On failure curl_slist_append returns null and leaves the old list, which stays in list_ for
  // the destructor to free.
  curl_slist* longer = curl_slist_append(list_, item.c_str());
  if (longer == nullptr) {
    throw std::bad_alloc();
  }
  list_ = longer;
}

std::string PeerFailure(std::string_view peer, std::string_view host, std::string_view outcome,
                        std::string_view detail) {
  std::string message(peer);
  message += host;
  message += outcome;
  message += detail;
  return message;
}

Problem DescribeCurlFailure(CURLcode code, const char* error, std::string_view peer, std::string_view host,
                            std::chrono::milliseconds timeout) {
  const std::string_view detail = error != nullptr && *error != '\0' ? error : curl_easy_strerror(code);
  switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
      return Unavailable(PeerFailure(peer, host, texts::PeerUnreachable, detail));
    case CURLE_OPERATION_TIMEDOUT: {
      // Rounded up, so 1500 ms reads as 2 and the message never shows less time than was allowed.
      const auto seconds = std::chrono::ceil<std::chrono::seconds>(timeout).count();
      return Unavailable(PeerFailure(peer, host, texts::PeerTimedOut, std::to_string(seconds)) +
                         std::string(texts::PeerSeconds));
    }
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
      return Unavailable(PeerFailure(peer, host, texts::PeerSecureConnectionFailed, detail));
    default:
      return Unavailable(PeerFailure(peer, host, texts::PeerConnectionBroken, detail));
  }
}

}  // namespace markcalc::platform
