// Windows: WinHTTP, synchronous, one session per request. Certificates are
// checked by WinHTTP itself (no SECURITY_FLAG_IGNORE_* is ever set).
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <string>

#include "platform/http_client.h"
#include "platform/http_syntax.h"
#include "texts/connection_texts.h"
#include "windows_text.h"  // private to this folder

namespace markcalc::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Lets unique_ptr close each WinHTTP handle on every return path. Post declares the session, then
// the connection, then the request, so they close in the reverse of that order.
struct InternetHandleCloser {
  void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetHandleCloser>;

// WinHTTP's own wording for its errors lives in winhttp.dll, not the system.
std::string ErrorText(DWORD error) {
  // If a message would not fit in 512 wide characters, FormatMessageW returns 0, and the number
  // fallback below is used instead.
  std::array<wchar_t, 512> text{};
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     GetModuleHandleW(L"winhttp.dll"), error, 0, text.data(), static_cast<DWORD>(text.size()), nullptr);
  std::wstring_view message(text.data(), length);
  // Removes the line break and blanks that the formatted message ends with, so it can sit in the
  // middle of a longer sentence.
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
    message.remove_suffix(1);
  }
  // A code that has no text in either place becomes "WinHTTP " followed by the code in decimal.
  return message.empty() ? "WinHTTP " + std::to_string(error) : NarrowToUtf8(message);
}

// Belongs to one Post call. It remembers the host and timeout for its messages and fixes the
// deadline once, which every later phase of the exchange is measured against.
class Exchange {
 public:
  // The deadline starts at construction, which is why Post builds the Exchange before opening the
  // session: opening the session and the connection counts against the same time.
  Exchange(const ServiceAddress& address, std::chrono::milliseconds timeout)
      : host_(address.host), timeout_(timeout), deadline_(Clock::now() + timeout) {}

  // The message is PeerService, then the host, then the outcome text, then the detail, with no
  // separators added here.
  std::string Failure(std::string_view outcome, std::string_view detail) const {
    std::string message(texts::PeerService);
    message += host_;
    message += outcome;
    message += detail;
    return message;
  }

  Problem TimedOut() const {
    // Rounds up, so a timeout of 1500 ms is reported as 2 seconds rather than 1.
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(timeout_).count();
    return Unavailable(Failure(texts::PeerTimedOut, std::to_string(seconds)) + std::string(texts::PeerSeconds));
  }

  // Every branch returns Unavailable; only the outcome text differs, so the queue retries each of
  // these errors alike.
  Problem Describe(DWORD error) const {
    switch (error) {
      case ERROR_WINHTTP_TIMEOUT:
        return TimedOut();
      case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      case ERROR_WINHTTP_CANNOT_CONNECT:
        return Unavailable(Failure(texts::PeerUnreachable, ErrorText(error)));
      case ERROR_WINHTTP_SECURE_FAILURE:
      case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
      case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
      case ERROR_WINHTTP_SECURE_INVALID_CA:
      case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
      case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
      case ERROR_WINHTTP_SECURE_INVALID_CERT:
      case ERROR_WINHTTP_SECURE_CERT_REVOKED:
      case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
      case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED:
        return Unavailable(Failure(texts::PeerSecureConnectionFailed, ErrorText(error)));
      default:
        return Unavailable(Failure(texts::PeerConnectionBroken, ErrorText(error)));
    }
  }

  // Must be called right after the WinHTTP call that failed, before any other call that might
  // overwrite the thread's last error.
  Problem LastError() const { return Describe(GetLastError()); }

  // Each phase may take what is left of the whole exchange's time.
  bool LeaveRemainingTime(HINTERNET request) const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
    if (left <= 0) {
      return false;
    }
    // WinHttpSetTimeouts takes an int for each timeout, hence the cap. Example: with 3000 ms left,
    // the resolve, connect, send and receive timeouts are each set to 3000.
    const int ms = static_cast<int>(std::min<long long>(left, 0x7FFFFFFF));
    // Returns false both when the deadline has passed and when the timeouts cannot be set; Post
    // answers both with TimedOut.
    return WinHttpSetTimeouts(request, ms, ms, ms, ms) != FALSE;
  }

 private:
  std::string host_;
  std::chrono::milliseconds timeout_;
  Clock::time_point deadline_;
};

class WinHttpClient final : public HttpClient {
 public:
  Result<HttpAnswer> Post(const HttpRequest& request) override {
    Result<ServiceAddress> address = ReadServiceAddress(request.url);
    if (!address) {
      return std::move(address).error();
    }
    if (Result<void> sendable = CheckRequestHeaders(request.headers); !sendable) {
      return std::move(sendable).error();
    }
    // WinHttpSendRequest takes the body's length as a DWORD, so a larger body is refused before it
    // could be truncated by the cast below.
    if (request.body.size() > MAXDWORD) {
      return TooLarge(std::string(texts::RequestTooLarge));
    }
    const Exchange exchange(*address, request.timeout);

    // A proxy could not reach this machine's loopback; elsewhere the system's
    // proxy settings count (WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY is Windows
    // 8.1's; before it, and under Wine, WinHTTP's own setting).
    InternetHandle session(
        WinHttpOpen(L"markcalc", address->loopback ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                    WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    // A loopback session is not retried: WINHTTP_ACCESS_TYPE_NO_PROXY is the only way it may go.
    if (!session && !address->loopback) {
      session.reset(WinHttpOpen(L"markcalc", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                WINHTTP_NO_PROXY_BYPASS, 0));
    }
    if (!session) {
      return exchange.LastError();
    }
    InternetHandle connection(WinHttpConnect(session.get(), WidenUtf8(address->host).c_str(), address->port, 0));
    if (!connection) {
      return exchange.LastError();
    }
    InternetHandle handle(WinHttpOpenRequest(connection.get(), L"POST", WidenUtf8(address->target).c_str(), nullptr,
                                             WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                             address->secure ? WINHTTP_FLAG_SECURE : 0));
    if (!handle) {
      return exchange.LastError();
    }
    HINTERNET http = handle.get();
    // Redirects are switched off so that a 3xx reaches the caller as the answer itself, as it does
    // in the curl client.
    DWORD no_redirects = WINHTTP_DISABLE_REDIRECTS;
    if (!WinHttpSetOption(http, WINHTTP_OPTION_DISABLE_FEATURE, &no_redirects, sizeof no_redirects)) {
      return exchange.LastError();
    }
    std::wstring headers;
    for (const HttpHeader& header : request.headers) {
      // Each field ends with CRLF, because WinHTTP takes the extra fields as one block of text.
      headers += WidenUtf8(header.name + ": " + header.value + "\r\n");
    }
    const auto body_size = static_cast<DWORD>(request.body.size());
    // The remaining time is set again right before sending, so that the send and the wait for the
    // answer share what is left of the deadline.
    if (!exchange.LeaveRemainingTime(http)) {
      return exchange.TimedOut();
    }
    // The header length is a count of wide characters. The body is passed whole, as both the
    // optional data and the total length, so no WinHttpWriteData calls follow.
    if (!WinHttpSendRequest(http, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                            static_cast<DWORD>(headers.size()), const_cast<char*>(request.body.data()), body_size,
                            body_size, 0) ||
        !WinHttpReceiveResponse(http, nullptr)) {
      return exchange.LastError();
    }

    HttpAnswer answer;
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(http, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                             &status, &size, WINHTTP_NO_HEADER_INDEX)) {
      return exchange.LastError();
    }
    answer.status = static_cast<int>(status);
    // With no buffer, this query is expected to fail with ERROR_INSUFFICIENT_BUFFER and to report
    // the size it needs in bytes. Any other outcome leaves the answer's headers empty, without
    // failing the request.
    size = 0;
    WinHttpQueryHeaders(http, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                        &size, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
      std::wstring raw(size / sizeof(wchar_t), L'\0');
      if (WinHttpQueryHeaders(http, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, raw.data(), &size,
                              WINHTTP_NO_HEADER_INDEX)) {
        // After the successful query, size holds the bytes written without the terminating NUL,
        // and resizing drops the slack.
        raw.resize(size / sizeof(wchar_t));
        answer.headers = ReadHeaderBlock(NarrowToUtf8(raw));
      }
    }

    // Reads until WinHTTP reports that no data is left. Each round first resets the timeouts to
    // whatever remains of the deadline.
    for (;;) {
      if (!exchange.LeaveRemainingTime(http)) {
        return exchange.TimedOut();
      }
      DWORD available = 0;
      if (!WinHttpQueryDataAvailable(http, &available)) {
        return exchange.LastError();
      }
      if (available == 0) {
        break;
      }
      // Checks the room left before reading, as OnBody does. Example: with a limit of 1000, 900
      // bytes held and 200 available, the answer is refused before anything is read.
      if (available > request.max_answer_bytes - answer.body.size()) {
        return TooLarge(exchange.Failure(texts::PeerAnswerTooLarge, std::to_string(request.max_answer_bytes)) +
                        std::string(texts::PeerBytes));
      }
      const std::size_t start = answer.body.size();
      answer.body.resize(start + available);
      DWORD read = 0;
      if (!WinHttpReadData(http, answer.body.data() + start, available, &read)) {
        return exchange.LastError();
      }
      // A read may return fewer bytes than were available, so the body shrinks to what actually
      // arrived.
      answer.body.resize(start + read);
    }
    return answer;
  }
};

}  // namespace

std::unique_ptr<HttpClient> MakeHttpClient() { return std::make_unique<WinHttpClient>(); }

}  // namespace markcalc::platform
