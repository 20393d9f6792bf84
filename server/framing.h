// Request framing: where one HTTP/1.1 request ends in the bytes a connection
// has sent, and what it asks, before anything answers it. Pure: bytes in, a
// parsed request or a framing refusal out; no sockets, no clock.
//
// The framing is read by RFC 9112 and refuses whatever could be read two
// ways, so that nothing can be smuggled past a proxy in front of the
// service: two different lengths, a length beside chunks, a transfer coding
// other than chunked, whitespace between a field's name and its colon, a
// folded or malformed field line, a line ended by a bare LF or CR (refused
// at once: a request ended that way is never whole), an HTTP/1.1 request
// without exactly one Host, an HTTP/1.0 request with a Transfer-Encoding.
// An absolute-form target ("http://host/path") is taken as its path and
// query. An Expect other than 100-continue is refused with 417.
//
// A request's body is taken only up to the longest its route takes (its
// `BodyLimit`); a longer one is left unread, the request Ready with
// `bodyUnread`, and the connection must close after the answer, since what
// follows on it is not a request.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace markcalc::server {

// Bytes of a request line and its headers, with their line ends. Longer heads
// are refused (431) without being held.
inline constexpr std::size_t RequestHeadLimit = std::size_t{16} << 10;
// Bytes of a request target; longer ones are refused (414).
inline constexpr std::size_t RequestTargetLimit = std::size_t{8} << 10;

// One request as the routes read it.
struct HttpRequest {
  std::string method;
  std::string target;   // in origin form: the path and the query as sent
  std::string path;     // the target up to its query, its %XX escapes decoded
  std::string version;  // "HTTP/1.0" or "HTTP/1.1"
  // The header fields as sent, their names in lower case, their values
  // without the blanks around them.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;       // decoded from its chunks when it came in chunks
  bool hasBody = false;   // a length above 0 or chunks was announced, taken or not

  // The first value of the field `name` (lower case), empty when there is none.
  std::string_view Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
  // The first value of the query's parameter `name` ('+' and %XX decoded),
  // empty when there is none.
  std::string Query(std::string_view name) const;
};

// A request's path as the routes name it: the target up to its query, with
// its %XX escapes decoded.
std::string PathOf(std::string_view target);

// "application/json" of "Application/JSON; charset=utf-8": the type of a body
// without its parameters, in lower case.
std::string MediaType(std::string_view contentType);

// Finds where one request ends in the bytes a connection has sent so far.
// Fed the same buffer again and again as it grows, it resumes where it
// stopped, so that reading a long body costs linear time.
class RequestFraming {
 public:
  enum class Step { More, Ready };

  // The longest body a request with this method and path is taken with; 0
  // when it takes none.
  using BodyLimit = std::function<std::size_t(std::string_view method, std::string_view path)>;

  // What the service reads once the request is Ready.
  struct Framed {
    HttpRequest request;
    // The head as an HTTP parser is to read it: the request line in origin
    // form, without the fields the framing has dealt with (Expect, a Range of
    // many parts, an identity Content-Encoding).
    std::string head;
    std::size_t used = 0;     // bytes of the buffer the request takes; what follows is the next request
    bool bodyUnread = false;  // the body is over its limit and not taken: the connection closes after the answer
    int refusal = 0;          // a status the request is refused with unread, its framing being unsafe
    std::string reason;       // why
  };

  Step Scan(std::string_view buffered, const BodyLimit& bodyLimit);

  // The request, once Scan() has said Ready.
  const Framed& Taken() const { return framed_; }
  // Whether the client waits for a 100 Continue before it sends the body.
  bool WantsContinue() const { return wantsContinue_; }

 private:
  Step FindHeadEnd(std::string_view buffered);
  Step ReadHead(std::string_view head, const BodyLimit& bodyLimit);
  bool ReadRequestLine(std::string_view line);
  Step ScanLength(std::string_view buffered);
  Step ScanChunks(std::string_view buffered);
  Step Overlong(std::string_view buffered);
  Step Refuse(std::size_t used, int status, std::string reason);

  Framed framed_;
  std::size_t searched_ = 0;
  std::size_t headEnd_ = 0;
  bool chunked_ = false;
  std::size_t length_ = 0;
  std::size_t limit_ = 0;
  std::size_t chunkAt_ = 0;
  bool inTrailers_ = false;
  bool wantsContinue_ = false;
};

}  // namespace markcalc::server
