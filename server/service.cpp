#include "server/service.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <thread>
#include <vector>

#include <httplib.h>

#include "orders/batch.h"
#include "orders/json.h"
#include "server/api.h"
#include "server/page_assets.h"

namespace markcalc::server {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view JsonType = "application/json";
constexpr std::string_view PdfType = "application/pdf";

constexpr std::string_view JsonLinesType = "application/x-ndjson";

// Only the page's own scripts and styles, no frames, no plugins, requests to
// its own origin only.
constexpr std::string_view PagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// The request being served by this thread.
struct RequestState {
  Clock::time_point start;
  // The request's body was refused unread: what follows on the connection is
  // not a request, so it is closed after the answer.
  bool closeAfter = false;
  // The body is over its route's limit (or the route takes none) and was not read.
  bool bodyUnread = false;
  std::string peer;  // the client's address, for the log
};
thread_local RequestState CurrentRequest;
class HeldStream;
thread_local HeldStream* CurrentStream = nullptr;  // the connection of this thread's request

int Milliseconds(Clock::duration duration) {
  const auto count = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
  return static_cast<int>(std::clamp<decltype(count)>(count, 0, INT_MAX));
}

// Whether `events` come on `fd` within `timeout`.
bool WaitFor(int fd, short events, Clock::duration timeout) {
  pollfd entry{fd, events, 0};
  int ready = 0;
  do {
    ready = ::poll(&entry, 1, Milliseconds(timeout));
  } while (ready < 0 && errno == EINTR);
  return ready > 0 && (entry.revents & (events | POLLHUP | POLLERR)) != 0;
}

void AddressOf(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET) {
    const auto& ipv4 = reinterpret_cast<const sockaddr_in&>(address);
    ::inet_ntop(AF_INET, &ipv4.sin_addr, text, sizeof text);
    port = ntohs(ipv4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& ipv6 = reinterpret_cast<const sockaddr_in6&>(address);
    ::inet_ntop(AF_INET6, &ipv6.sin6_addr, text, sizeof text);
    port = ntohs(ipv6.sin6_port);
  }
  ip = text;
}

// Bytes of a request line and its headers, with their line ends. Longer heads
// are refused (431) without being held.
constexpr std::size_t RequestHeadLimit = std::size_t{16} << 10;

// Bytes of every connection's buffered request at once, as a multiple of the
// longest body a request may have: past it, connections wait unread (the
// kernel holds their bytes) until the requests held are answered. Each
// connection may still hold a quote's worth beyond it.
constexpr std::size_t BufferedBodies = 8;

// A client that sent a body the service refused unread may still be sending
// it: it is read and dropped for this long (or this many bytes) before the
// connection closes, so that the client sees the answer instead of a reset.
constexpr std::chrono::milliseconds DrainFor{1000};
constexpr std::size_t DrainBytes = std::size_t{1} << 20;

// After a stop, an answer still being written goes on while its client takes
// it; a client that keeps it waiting this long in all is cut off.
constexpr std::chrono::milliseconds StopDrainTime{5000};

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Whether a Content-Encoding lists no coding but "identity", which is none.
bool OnlyIdentity(std::string_view codings) {
  for (std::size_t start = 0; start <= codings.size();) {
    const std::size_t comma = std::min(codings.find(',', start), codings.size());
    if (Lower(Trim(codings.substr(start, comma - start))) != "identity") {
      return false;
    }
    start = comma + 1;
  }
  return true;
}

// A request's path as the routes name it: the target up to its query, with
// its %XX escapes decoded.
std::string PathOf(std::string_view target) {
  target = target.substr(0, target.find('?'));
  std::string path;
  for (std::size_t i = 0; i < target.size(); ++i) {
    if (target[i] == '%' && i + 2 < target.size() && std::isxdigit(static_cast<unsigned char>(target[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(target[i + 2]))) {
      path += static_cast<char>(std::stoi(std::string(target.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      path += target[i];
    }
  }
  return path;
}

// Finds where one request ends in the bytes a connection has sent so far,
// before any worker sees it, and refuses framing that could be read two ways.
// Fed the same buffer again and again as it grows, it resumes where it
// stopped, so that reading a long body costs linear time.
class RequestFraming {
 public:
  enum class Step { More, Ready };

  // The longest body a request with this method and path is taken with; 0
  // when it takes none.
  using BodyLimit = std::function<std::size_t(std::string_view method, std::string_view path)>;

  // What the service reads once the request is Ready.
  struct Request {
    std::string bytes;       // the head as the service reads it, and the body when it is taken
    std::size_t used = 0;    // bytes of the buffer the request takes; what follows is the next request
    bool bodyUnread = false; // the body is over its limit and not taken: the connection closes after the answer
    int refusal = 0;         // a status the request is refused with unread, its framing being unsafe
    std::string reason;      // why
    std::string method;      // as far as the head was read, for the log
    std::string target;
  };

  Step Scan(std::string_view buffered, const BodyLimit& bodyLimit) {
    if (headEnd_ == 0) {
      const std::size_t from = searched_ > 3 ? searched_ - 3 : 0;
      const std::size_t end = buffered.find("\r\n\r\n", from);
      searched_ = buffered.size();
      if (end == std::string_view::npos) {
        if (buffered.size() > RequestHeadLimit) {
          return Refuse(buffered.size(), 431,
                        "the request line and headers are longer than " + std::to_string(RequestHeadLimit) + " bytes");
        }
        return Step::More;
      }
      headEnd_ = end + 4;
      if (headEnd_ > RequestHeadLimit) {
        return Refuse(headEnd_, 431,
                      "the request line and headers are longer than " + std::to_string(RequestHeadLimit) + " bytes");
      }
      if (const Step step = ReadHead(buffered.substr(0, headEnd_), bodyLimit); request_.used != 0) {
        return step;
      }
    }
    return chunked_ ? ScanChunks(buffered) : ScanLength(buffered);
  }

  const Request& Taken() const { return request_; }
  // Whether the client waits for a 100 Continue before it sends the body.
  bool WantsContinue() const { return wantsContinue_; }

 private:
  Step ReadHead(std::string_view head, const BodyLimit& bodyLimit) {
    std::size_t lineEnd = head.find("\r\n");
    const std::string_view requestLine = head.substr(0, lineEnd);
    std::string held(requestLine);
    held += "\r\n";
    const std::size_t methodEnd = requestLine.find(' ');
    const std::string_view method = requestLine.substr(0, methodEnd);
    std::string_view target = methodEnd == std::string_view::npos ? std::string_view{} : requestLine.substr(methodEnd + 1);
    target = target.substr(0, target.find(' '));
    request_.method = method;
    request_.target = target;

    std::optional<std::string_view> length;
    std::optional<std::string_view> transfer;
    for (std::size_t start = lineEnd + 2; start + 2 < head.size(); start = lineEnd + 2) {
      lineEnd = head.find("\r\n", start);
      const std::string_view line = head.substr(start, lineEnd - start);
      const std::size_t colon = line.find(':');
      if (colon == std::string_view::npos || colon == 0 || line.front() == ' ' || line.front() == '\t') {
        return Refuse(head.size(), 400, "malformed header line");
      }
      const std::string name = Lower(line.substr(0, colon));
      const std::string_view value = Trim(line.substr(colon + 1));
      if (name == "content-length") {
        if (value.empty() || value.size() > 18 ||
            !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
          return Refuse(head.size(), 400, "Content-Length is not a number of bytes");
        }
        if (length && *length != value) {
          return Refuse(head.size(), 400, "two different Content-Length headers");
        }
        length = value;
      } else if (name == "transfer-encoding") {
        if (transfer) {
          return Refuse(head.size(), 400, "more than one Transfer-Encoding header");
        }
        transfer = value;
      }
      // The service answers 100 Continue itself, before the body is read.
      if (name == "expect") {
        wantsContinue_ = Lower(value) == "100-continue";
        continue;
      }
      // A range of many parts could multiply a small file many times over:
      // such a request gets the whole file.
      if (name == "range" && value.find(',') != std::string_view::npos) {
        continue;
      }
      // "identity" (in any case, however often listed) is no encoding at all.
      if (name == "content-encoding" && OnlyIdentity(value)) {
        continue;
      }
      held.append(line).append("\r\n");
    }
    held += "\r\n";
    request_.bytes = std::move(held);

    if (length && transfer) {
      return Refuse(head.size(), 400, "both Content-Length and Transfer-Encoding: a request gives one of them");
    }
    if (transfer && Lower(*transfer) != "chunked") {
      return Refuse(head.size(), 400, "Transfer-Encoding other than chunked is not taken");
    }
    limit_ = bodyLimit(method, PathOf(target));
    chunked_ = transfer.has_value();
    length_ = length ? std::stoull(std::string(*length)) : 0;
    if (length_ > limit_ || (chunked_ && limit_ == 0)) {
      request_.bodyUnread = true;
      request_.used = head.size();
      wantsContinue_ = false;
      return Step::Ready;
    }
    return Step::More;
  }

  Step ScanLength(std::string_view buffered) {
    if (buffered.size() - headEnd_ < length_) {
      return Step::More;
    }
    request_.bytes.append(buffered.substr(headEnd_, length_));
    request_.used = headEnd_ + length_;
    return Step::Ready;
  }

  // Chunks: a hexadecimal size line, its bytes and CR LF, until a size of
  // 0, then trailer lines up to an empty line.
  Step ScanChunks(std::string_view buffered) {
    // The chunks' own lines cost bytes too: a body of one-byte chunks must
    // not be held at six times its limit.
    const std::size_t rawLimit = limit_ + limit_ / 2 + RequestHeadLimit;
    if (chunkAt_ == 0) {
      chunkAt_ = headEnd_;
    }
    for (;;) {
      if (chunkAt_ - headEnd_ > rawLimit) {
        return Overlong(buffered);
      }
      const std::size_t lineEnd = buffered.find("\r\n", chunkAt_);
      if (lineEnd == std::string_view::npos) {
        return buffered.size() - chunkAt_ > RequestHeadLimit ? Refuse(chunkAt_, 400, "malformed chunked body")
                                                             : Step::More;
      }
      if (inTrailers_) {
        const bool last = lineEnd == chunkAt_;
        chunkAt_ = lineEnd + 2;
        if (last) {
          // The trailer lines, which nothing here reads, are left out.
          request_.bytes.append(buffered.substr(headEnd_, trailersAt_ - headEnd_)).append("\r\n");
          request_.used = chunkAt_;
          return Step::Ready;
        }
        continue;
      }
      std::string_view sizeText = buffered.substr(chunkAt_, lineEnd - chunkAt_);
      sizeText = Trim(sizeText.substr(0, sizeText.find(';')));
      if (sizeText.empty() || sizeText.size() > 15 ||
          !std::all_of(sizeText.begin(), sizeText.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })) {
        return Refuse(chunkAt_, 400, "malformed chunked body");
      }
      const std::size_t size = std::stoull(std::string(sizeText), nullptr, 16);
      if (size == 0) {
        inTrailers_ = true;
        chunkAt_ = lineEnd + 2;
        trailersAt_ = chunkAt_;
        continue;
      }
      bodyBytes_ += size;
      if (bodyBytes_ > limit_) {
        return Overlong(buffered);
      }
      if (buffered.size() < lineEnd + 2 + size + 2) {
        return Step::More;
      }
      if (buffered.substr(lineEnd + 2 + size, 2) != "\r\n") {
        return Refuse(chunkAt_, 400, "malformed chunked body");
      }
      chunkAt_ = lineEnd + 2 + size + 2;
    }
  }

  // A chunked body found over its limit part way: refused, what came of it unread.
  Step Overlong(std::string_view buffered) {
    request_.bodyUnread = true;
    request_.used = buffered.size();
    return Step::Ready;
  }

  Step Refuse(std::size_t used, int status, std::string reason) {
    request_.refusal = status;
    request_.reason = std::move(reason);
    request_.bodyUnread = true;
    request_.used = used;
    wantsContinue_ = false;
    return Step::Ready;
  }

  Request request_;
  std::size_t searched_ = 0;
  std::size_t headEnd_ = 0;
  bool chunked_ = false;
  std::size_t length_ = 0;
  std::size_t limit_ = 0;
  std::size_t chunkAt_ = 0;
  std::size_t bodyBytes_ = 0;
  bool inTrailers_ = false;
  std::size_t trailersAt_ = 0;
  bool wantsContinue_ = false;
};

// The request held in memory, as the reader thread took it off the
// connection, read by the service; the answer written to the connection's
// socket, every write waiting at most the I/O timeout and never past the
// deadline, and once the service is stopping, no more than the stop's drain
// time in all.
class HeldStream final : public httplib::Stream {
 public:
  HeldStream(int fd, std::string_view request, Clock::duration ioTimeout, const std::atomic<bool>& stopping)
      : fd_(fd), request_(request), ioTimeout_(ioTimeout), stopping_(stopping) {}

  void SetDeadline(Clock::time_point deadline) { deadline_ = deadline; }

  bool is_readable() const override { return true; }
  bool is_writable() const override { return Wait(POLLOUT); }

  ssize_t read(char* data, size_t size) override {
    const std::size_t taken = std::min(size, request_.size());
    std::memcpy(data, request_.data(), taken);
    request_.remove_prefix(taken);
    return static_cast<ssize_t>(taken);
  }

  ssize_t write(const char* data, size_t size) override {
    if (!Wait(POLLOUT)) {
      return -1;
    }
    ssize_t sent = 0;
    do {
      sent = ::send(fd_, data, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      AddressOf(address, ip, port);
    }
  }

  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      AddressOf(address, ip, port);
    }
  }

  socket_t socket() const override { return fd_; }

 private:
  bool Wait(short events) const {
    const Clock::time_point before = Clock::now();
    Clock::duration left = std::min<Clock::duration>(deadline_ - before, ioTimeout_);
    const bool draining = stopping_;
    if (draining) {
      left = std::min<Clock::duration>(left, StopDrainTime - waitedInDrain_);
    }
    if (left <= Clock::duration::zero()) {
      return false;
    }
    const bool ready = WaitFor(fd_, events, left);
    if (draining) {
      waitedInDrain_ += Clock::now() - before;
    }
    return ready;
  }

  int fd_;
  std::string_view request_;
  Clock::duration ioTimeout_;
  const std::atomic<bool>& stopping_;
  Clock::time_point deadline_{};
  mutable Clock::duration waitedInDrain_{};  // waiting for the client since the stop
};

// A request held in memory and its response collected in memory.
class MemoryStream final : public httplib::Stream {
 public:
  MemoryStream(std::string_view input, std::string& output) : input_(input), output_(output) {}

  bool is_readable() const override { return true; }
  bool is_writable() const override { return true; }
  ssize_t read(char* data, size_t size) override {
    const std::size_t taken = std::min(size, input_.size());
    std::memcpy(data, input_.data(), taken);
    input_.remove_prefix(taken);
    return static_cast<ssize_t>(taken);
  }
  ssize_t write(const char* data, size_t size) override {
    output_.append(data, size);
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 0;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 0;
  }
  socket_t socket() const override { return INVALID_SOCKET; }

 private:
  std::string_view input_;
  std::string& output_;
};

// Reads a body held in memory as a stream.
class MemoryBuffer final : public std::streambuf {
 public:
  explicit MemoryBuffer(std::string& bytes) { setg(bytes.data(), bytes.data(), bytes.data() + bytes.size()); }
};

// Collects output into blocks and hands each to the response as a chunk.
class SinkBuffer final : public std::streambuf {
 public:
  explicit SinkBuffer(httplib::DataSink& sink) : sink_(sink) { setp(block_, block_ + sizeof block_); }
  ~SinkBuffer() override { sync(); }

 protected:
  int_type overflow(int_type c) override {
    if (sync() != 0) {
      return traits_type::eof();
    }
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override {
    const auto size = static_cast<std::size_t>(pptr() - pbase());
    setp(block_, block_ + sizeof block_);
    return size == 0 || sink_.write(block_, size) ? 0 : -1;
  }

 private:
  httplib::DataSink& sink_;
  char block_[16384];
};

std::string RefusalReason(int status) {
  switch (status) {
    case 400:
      return "malformed request";
    case 413:
      return "the body is too long";
    case 414:
      return "the request target is too long";
    case 416:
      return "range not satisfiable";
    default:
      return "request refused (" + std::to_string(status) + ")";
  }
}

std::string_view StatusPhrase(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 408:
      return "Request Timeout";
    case 431:
      return "Request Header Fields Too Large";
    case 503:
      return "Service Unavailable";
    default:
      return "Error";
  }
}

// The type of a body without its parameters, in lower case: "application/json"
// of "application/json; charset=utf-8".
std::string MediaType(std::string_view contentType) {
  return Lower(Trim(contentType.substr(0, contentType.find(';'))));
}

// The types every body of JSON is taken as: curl sends a body with -d or
// --data-binary as a form unless told otherwise, and a form's body is read
// here as the JSON it holds, never as form fields.
constexpr std::string_view JsonTypes[] = {"application/json", "text/plain", "application/x-www-form-urlencoded"};
// A batch also as JSON Lines, under the names in use for it.
constexpr std::string_view JsonLinesTypes[] = {"application/x-ndjson", "application/jsonl", "application/json",
                                               "text/plain", "application/x-www-form-urlencoded"};

bool ExpectsBody(const httplib::Request& request) {
  return request.get_header_value<uint64_t>("Content-Length") > 0 || request.has_header("Transfer-Encoding");
}

// A path for the access log: bytes outside printable ASCII escaped, so a
// request cannot forge or split log lines.
std::string Printable(std::string_view text) {
  constexpr std::size_t Longest = 200;
  std::string printable;
  for (const char c : text.substr(0, Longest)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x21 || byte > 0x7E || c == '"' || c == '\\') {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      printable += escaped;
    } else {
      printable += c;
    }
  }
  if (text.size() > Longest) {
    printable += "...";
  }
  return printable;
}

constexpr char FloorBody[] =
    "{\"floor\": \"a fixed answer of about one kilobyte served from memory, for measuring what a request costs "
    "without the pricing\", \"padding\": \""
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"
    "0123456789\"}\n";

}  // namespace

class Service::Http final : public httplib::Server {
 public:
  explicit Http(ServiceOptions options)
      : options_(std::move(options)),
        catalogBody_(CatalogBody(options_.prices.InformationLine(), static_cast<bool>(options_.renderOffer))),
        pricesBody_(PricesBody(options_.prices)) {
    // httplib ends a streamed answer early once it sees no listening socket
    // of its own; the listening socket here is this class's.
    svr_sock_ = 0;
    set_payload_max_length(std::max(options_.batchLimit, QuoteBodyLimit));
    set_default_headers({{"X-Content-Type-Options", "nosniff"}});
    // What the Keep-Alive header announces; Poll() closes idle connections.
    set_keep_alive_timeout(static_cast<time_t>(std::max<long>(1, options_.idleTimeout.count() / 1000)));
    set_keep_alive_max_count(1000);
    set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
      return PreRoute(request, response);
    });
    set_error_handler(HandlerWithResponse([this](const httplib::Request& request, httplib::Response& response) {
      return CompleteError(request, response);
    }));
    set_exception_handler([this](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
      SendJson(response, 500, ErrorBody("internal error"));
    });
    set_logger([this](const httplib::Request& request, const httplib::Response& response) { Log(request, response); });
    AddRoutes();
  }

  ~Http() override {
    for (const int fd : {listenFd_, wakeRead_, wakeWrite_}) {
      if (fd >= 0) {
        ::close(fd);
      }
    }
  }

  int Bind() {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(options_.port);
    if (const int error = ::getaddrinfo(options_.host.c_str(), port.c_str(), &hints, &found); error != 0) {
      throw std::runtime_error("cannot listen on " + options_.host + ": " + ::gai_strerror(error));
    }
    std::string problem = "no address";
    for (const addrinfo* candidate = found; candidate != nullptr && listenFd_ < 0; candidate = candidate->ai_next) {
      const int fd = ::socket(candidate->ai_family, candidate->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                              candidate->ai_protocol);
      if (fd < 0) {
        problem = std::strerror(errno);
        continue;
      }
      const int yes = 1;
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
      if (::bind(fd, candidate->ai_addr, candidate->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        problem = std::strerror(errno);
        ::close(fd);
        continue;
      }
      listenFd_ = fd;
    }
    ::freeaddrinfo(found);
    if (listenFd_ < 0) {
      throw std::runtime_error("cannot listen on " + options_.host + " port " + port + ": " + problem);
    }
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
      throw std::runtime_error(std::string("cannot create a pipe: ") + std::strerror(errno));
    }
    wakeRead_ = pipe[0];
    wakeWrite_ = pipe[1];
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    std::string ip;
    int bound = 0;
    AddressOf(address, ip, bound);
    return bound;
  }

  void Stop() {
    stopping_ = true;
    Wake();
  }

  void Run() {
    std::vector<std::thread> workers;
    for (int i = 0; i < std::max(1, options_.threads); ++i) {
      workers.emplace_back([this] { Work(); });
    }
    Poll();
    std::vector<Connection> idle;
    {
      const std::lock_guard lock(mutex_);
      closing_ = true;
      idle.swap(returned_);
    }
    ready_.notify_all();
    for (Connection& connection : idle) {
      Close(connection);
    }
    for (std::thread& worker : workers) {
      worker.join();
    }
  }

  // As a connection's request is read and answered, from memory to memory.
  std::string Answer(std::string_view bytes) {
    RequestFraming framing;
    const auto limit = [this](std::string_view method, std::string_view path) { return BodyLimitOf(method, path); };
    if (framing.Scan(bytes, limit) == RequestFraming::Step::More) {
      return {};  // the connection closed before the request was whole
    }
    const RequestFraming::Request& request = framing.Taken();
    if (request.refusal != 0) {
      return RawRefusal(request.refusal, request.reason);
    }
    std::string response;
    MemoryStream stream(request.bytes, response);
    CurrentRequest = {Clock::now(), request.bodyUnread, request.bodyUnread, "127.0.0.1"};
    bool closed = false;
    process_request(stream, true, closed, nullptr);
    return response;
  }

 private:
  struct Route {
    std::string path;
    std::vector<std::string> methods;
    std::size_t bodyLimit;
    std::span<const std::string_view> types;  // of the body; any when empty
  };

  using BodyHandler = std::function<void(const httplib::Request&, std::string body, httplib::Response&)>;


  // ---- Routes ---------------------------------------------------------------

  void SendJson(httplib::Response& response, int status, std::string body) const {
    response.status = status;
    response.set_header("Cache-Control", "no-store");
    if (!options_.allowOrigin.empty()) {
      response.set_header("Access-Control-Allow-Origin", options_.allowOrigin);
      response.set_header("Vary", "Origin");
    }
    response.set_content(std::move(body), std::string(JsonType).c_str());
  }

  // An endpoint's answer or refusal, with the status and body HttpReplyOf
  // gives it; the report of failed checks too when the request asks for it.
  void Send(httplib::Response& response, Reply reply, const httplib::Request* request = nullptr) const {
    const bool withReport = request != nullptr && request->get_param_value("report") == "1";
    HttpReply http = HttpReplyOf(std::move(reply), withReport);
    SendJson(response, http.status, std::move(http.body));
  }

  void AddRoutes() {
    const std::size_t none = 0;
    for (const PageAsset& asset : PageAssets()) {
      routes_.push_back({std::string(asset.path), {"GET", "HEAD"}, none, {}});
      Get(std::string(asset.path), [asset](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-Security-Policy", std::string(PagePolicy));
        response.set_header("Referrer-Policy", "no-referrer");
        response.set_header("X-Frame-Options", "DENY");
        response.set_header("Cache-Control", "no-cache");
        response.set_content(asset.bytes.data(), asset.bytes.size(), std::string(asset.contentType).c_str());
      });
    }
    AddGet("/healthz", [this](const httplib::Request&, httplib::Response& response) {
      Send(response, JsonAnswer{"{\"status\": \"ok\"}\n"});
    });
    AddGet("/api/v1/catalog", [this](const httplib::Request&, httplib::Response& response) {
      Send(response, JsonAnswer{catalogBody_});
    });
    AddGet("/api/v1/prices", [this](const httplib::Request&, httplib::Response& response) {
      Send(response, JsonAnswer{pricesBody_});
    });
    AddGet("/api/v1/stencil-size", [this](const httplib::Request& request, httplib::Response& response) {
      Send(response, StencilSizeReply(request.get_param_value("picture_width"),
                                      request.get_param_value("picture_height")));
    });
    AddPost("/api/v1/quote", QuoteBodyLimit, JsonTypes,
            [this](const httplib::Request& request, std::string body, httplib::Response& response) {
              Send(response, QuoteReply(body, options_.decimalSeparator, options_.prices.file.prices), &request);
            });
    AddPost("/api/v1/order-mail", QuoteBodyLimit, JsonTypes,
            [this](const httplib::Request&, std::string body, httplib::Response& response) {
              Send(response, OrderMailReply(body));
            });
    AddPost("/api/v1/batch", options_.batchLimit, JsonLinesTypes,
            [this](const httplib::Request&, std::string body, httplib::Response& response) {
              Batch(std::move(body), response);
            });
    if (options_.renderOffer) {
      AddPost("/api/v1/offer", options_.batchLimit, JsonTypes,
              [this](const httplib::Request& request, std::string body, httplib::Response& response) {
                Offer(request, body, response);
              });
    }
    if (options_.benchFloor) {
      routes_.push_back({"/bench/floor", {"GET", "HEAD", "POST"}, QuoteBodyLimit, {}});
      const auto floor = [](const httplib::Request&, httplib::Response& response) {
        response.set_content(FloorBody, sizeof FloorBody - 1, std::string(JsonType).c_str());
      };
      Get("/bench/floor", floor);
      Post("/bench/floor", floor);
    }
  }

  void AddGet(std::string path, Handler handler) {
    routes_.push_back({path, {"GET", "HEAD"}, 0, {}});
    Get(path, std::move(handler));
  }

  // The body is read as it came, whatever its type says: a content reader
  // keeps httplib from reading a form's fields out of it (and from its own
  // short limit on forms).
  void AddPost(std::string path, std::size_t bodyLimit, std::span<const std::string_view> types, BodyHandler handler) {
    routes_.push_back({path, {"POST"}, bodyLimit, types});
    Post(path, [this, handler](const httplib::Request& request, httplib::Response& response,
                               const httplib::ContentReader& reader) {
      std::string body;
      if (!reader([&body](const char* data, std::size_t size) {
            body.append(data, size);
            return true;
          })) {
        CurrentRequest.closeAfter = true;
        Send(response, Refusal{BadInput("malformed request: the body could not be read")});
        return;
      }
      handler(request, std::move(body), response);
    });
    // A body of no bytes has nothing for a content reader.
    Post(path, [handler](const httplib::Request& request, httplib::Response& response) {
      handler(request, request.body, response);
    });
  }

  // Answers the lines as they are priced, in blocks, so that the answer to a
  // large batch is never held whole; the body itself is bounded by the limit.
  void Batch(std::string text, httplib::Response& response) const {
    // Every line is read before anything is answered, so that a line nested
    // too deep refuses the whole batch before its answer has begun.
    for (std::size_t start = 0, line = 1; start < text.size(); ++line) {
      const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
      if (const Result<void> depth = orders::CheckJsonDepth(std::string_view(text).substr(start, end - start));
          !depth) {
        Send(response, Refusal{BadInput("line " + std::to_string(line) + ": " + depth.error().message)});
        return;
      }
      start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    if (CurrentStream != nullptr) {
      CurrentStream->SetDeadline(Clock::now() + options_.answerTimeout);
    }
    auto body = std::make_shared<std::string>(std::move(text));
    response.set_header("Cache-Control", "no-store");
    if (!options_.allowOrigin.empty()) {
      response.set_header("Access-Control-Allow-Origin", options_.allowOrigin);
      response.set_header("Vary", "Origin");
    }
    response.set_chunked_content_provider(
        std::string(JsonLinesType), [this, body](size_t, httplib::DataSink& sink) {
          MemoryBuffer input(*body);
          SinkBuffer output(sink);
          std::ostream stream(&output);
          if (!orders::RunJsonlBatch(input, stream, options_.decimalSeparator, options_.prices.file.prices)) {
            return false;  // the client went away
          }
          sink.done();
          return true;
        });
  }

  // Prices the items and answers the offer's PDF, or why there is none.
  void Offer(const httplib::Request& request, std::string_view body, httplib::Response& response) const {
    std::variant<FiguredOffer, Refusal> read =
        ReadOffer(body, options_.decimalSeparator, options_.prices.file.prices,
                  options_.prices.file.offerSettings, offer::LocalMinuteNow(), options_.takeOfferNumber);
    if (auto* refusal = std::get_if<Refusal>(&read)) {
      Send(response, std::move(*refusal), &request);
      return;
    }
    const FiguredOffer& figured = std::get<FiguredOffer>(read);
    Result<std::string> drawn = options_.renderOffer(figured.offer, figured.figures);
    if (!drawn) {
      // Nothing a client sends can cause it: answered as an internal fault.
      Send(response, Refusal{std::move(drawn).error(), {}, 500}, &request);
      return;
    }
    std::string document = std::move(drawn).value();
    // The drawing may have waited for others: the answer gets its own time.
    if (CurrentStream != nullptr) {
      CurrentStream->SetDeadline(Clock::now() + options_.requestTimeout);
    }
    response.set_header("Cache-Control", "no-store");
    response.set_header("Content-Disposition", OfferDisposition(figured.offer.number));
    if (!options_.allowOrigin.empty()) {
      response.set_header("Access-Control-Allow-Origin", options_.allowOrigin);
      response.set_header("Access-Control-Expose-Headers", "Content-Disposition");
      response.set_header("Vary", "Origin");
    }
    response.set_content(std::move(document), std::string(PdfType).c_str());
  }

  httplib::Server::HandlerResponse PreRoute(const httplib::Request& request, httplib::Response& response) {
    const auto route = std::find_if(routes_.begin(), routes_.end(),
                                    [&](const Route& candidate) { return candidate.path == request.path; });
    const auto refuse = [&](int status, const std::string& message) {
      CurrentRequest.closeAfter = ExpectsBody(request);
      SendJson(response, status, ErrorBody(message));
      return HandlerResponse::Handled;
    };
    if (route == routes_.end()) {
      return refuse(404, "no such resource: " + request.path);
    }
    if (request.method == "OPTIONS" && !options_.allowOrigin.empty()) {
      CurrentRequest.closeAfter = ExpectsBody(request);
      response.status = 204;
      response.set_header("Access-Control-Allow-Origin", options_.allowOrigin);
      response.set_header("Access-Control-Allow-Methods", "GET, POST");
      response.set_header("Access-Control-Allow-Headers", "Content-Type");
      response.set_header("Access-Control-Max-Age", "600");
      response.set_header("Vary", "Origin");
      return HandlerResponse::Handled;
    }
    if (std::find(route->methods.begin(), route->methods.end(), request.method) == route->methods.end()) {
      std::string allowed;
      for (const std::string& method : route->methods) {
        allowed += (allowed.empty() ? "" : ", ") + method;
      }
      response.set_header("Allow", allowed);
      return refuse(405, request.method + " is not allowed here; use " + allowed);
    }
    // Without a length or chunks a request has no body; httplib would wait
    // for the connection to close instead.
    if (request.method == "POST" && !request.has_header("Content-Length") && !request.has_header("Transfer-Encoding")) {
      return refuse(411, "a POST request needs a Content-Length (or a chunked body)");
    }
    // A compressed body could expand far beyond the limit while it is read.
    // ("identity", no encoding at all, never gets here.)
    if (!request.get_header_value("Content-Encoding").empty()) {
      return refuse(415, "compressed request bodies are not accepted; send the body as it is");
    }
    if (CurrentRequest.bodyUnread) {
      return refuse(413, route->bodyLimit == 0
                             ? std::string("this resource takes no body")
                             : "the body is longer than " + std::to_string(route->bodyLimit) + " bytes");
    }
    const std::string type = MediaType(request.get_header_value("Content-Type"));
    if (request.method == "POST" && !type.empty() && !route->types.empty() &&
        std::find(route->types.begin(), route->types.end(), type) == route->types.end()) {
      std::string taken;
      for (const std::string_view name : route->types) {
        taken += (taken.empty() ? "" : ", ") + std::string(name);
      }
      return refuse(415, "a body of type " + Printable(type) + " is not taken here; send it as one of: " + taken);
    }
    return HandlerResponse::Unhandled;
  }

  // Answers httplib's own refusals (a malformed request, a body over the
  // limit) with a JSON body; the connection cannot be trusted after them.
  httplib::Server::HandlerResponse CompleteError(const httplib::Request&, httplib::Response& response) {
    if (!response.body.empty() || response.content_length_ > 0) {
      return HandlerResponse::Unhandled;
    }
    CurrentRequest.closeAfter = true;
    SendJson(response, response.status, ErrorBody(RefusalReason(response.status)));
    return HandlerResponse::Handled;
  }

  void Log(const httplib::Request& request, const httplib::Response& response) {
    if (options_.accessLog == nullptr) {
      return;
    }
    const double milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - CurrentRequest.start).count();
    char timing[32];
    std::snprintf(timing, sizeof timing, "%.3f ms", milliseconds);
    const auto shown = [](const std::string& text) { return text.empty() ? std::string("-") : Printable(text); };
    const std::string line = CurrentRequest.peer + " " + shown(request.method) + " " + shown(request.path) +
                             " " + std::to_string(response.status) + " " + timing + "\n";
    const std::lock_guard lock(logMutex_);
    options_.accessLog->write(line.data(), static_cast<std::streamsize>(line.size()));
    options_.accessLog->flush();
  }

  // ---- Connections ----------------------------------------------------------
  //
  // One thread (Poll) owns every connection that is idle or whose request is
  // still arriving: it reads what each client sends, without ever waiting
  // for one, until a whole request (head and body, within their limits) is
  // held. Only then does the connection go to a worker, which answers the
  // request held in memory and hands the connection back. So a client that
  // trickles its request holds a buffer, never a thread.

  struct Connection {
    enum class Mode { Idle, Reading, Draining };
    int fd = -1;
    std::string peer;    // the client's address, for the log
    std::string buffer;  // received and not yet answered
    RequestFraming framing;
    Mode mode = Mode::Idle;
    Clock::time_point started;  // the first byte of the request being read
    Clock::time_point until;    // idle: closed then; reading: its request must have come; draining: closed then
    bool continued = false;     // 100 Continue sent for the request being read
    std::size_t drained = 0;
  };

  std::size_t BodyLimitOf(std::string_view method, std::string_view path) const {
    const auto route = std::find_if(routes_.begin(), routes_.end(),
                                    [&](const Route& candidate) { return candidate.path == path; });
    if (method != "POST" || route == routes_.end() ||
        std::find(route->methods.begin(), route->methods.end(), "POST") == route->methods.end()) {
      return 0;
    }
    return route->bodyLimit;
  }

  RequestFraming::Step Frame(Connection& connection) const {
    return connection.framing.Scan(connection.buffer, [this](std::string_view method, std::string_view path) {
      return BodyLimitOf(method, path);
    });
  }

  // A refusal written whole without a worker: small enough for an empty
  // socket buffer, so it never waits.
  std::string RawRefusal(int status, std::string_view message, std::string_view extraHeaders = {}) const {
    const std::string body = ErrorBody(message);
    std::string response = "HTTP/1.1 " + std::to_string(status) + " " + std::string(StatusPhrase(status)) +
                           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\nConnection: close\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n";
    if (!options_.allowOrigin.empty()) {
      response += "Access-Control-Allow-Origin: " + options_.allowOrigin + "\r\nVary: Origin\r\n";
    }
    return response.append(extraHeaders).append("\r\n").append(body);
  }

  void LogLine(const std::string& line) {
    if (options_.accessLog == nullptr) {
      return;
    }
    const std::lock_guard lock(logMutex_);
    options_.accessLog->write(line.data(), static_cast<std::streamsize>(line.size()));
    options_.accessLog->flush();
  }

  // Answers a request refused by the reader thread, logs it and lets the
  // client's remaining bytes drain.
  void RefuseRead(Connection& connection, int status, const std::string& message, std::string_view method,
                  std::string_view target) {
    SendRefusal(connection, status, message, method, target);
    StartDraining(connection);
  }

  void SendRefusal(const Connection& connection, int status, const std::string& message, std::string_view method,
                   std::string_view target) {
    const std::string response = RawRefusal(status, message);
    [[maybe_unused]] const ssize_t sent =
        ::send(connection.fd, response.data(), response.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    const double milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - connection.started).count();
    char timing[32];
    std::snprintf(timing, sizeof timing, "%.3f ms", milliseconds);
    LogLine(connection.peer + " " + (method.empty() ? "-" : Printable(method)) + " " +
            (target.empty() ? "-" : Printable(target)) + " " + std::to_string(status) + " " + timing + "\n");
  }

  void StartDraining(Connection& connection) {
    ::shutdown(connection.fd, SHUT_WR);
    Consume(connection, connection.buffer.size());
    connection.mode = Connection::Mode::Draining;
    connection.until = Clock::now() + DrainFor;
  }

  void Consume(Connection& connection, std::size_t bytes) {
    connection.buffer.erase(0, bytes);
    buffered_ -= bytes;
  }

  void Close(Connection& connection) {
    buffered_ -= connection.buffer.size();
    connection.buffer.clear();
    ::close(connection.fd);
    --connections_;
  }

  void Wake() {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeWrite_, &byte, 1);
  }

  std::size_t BufferedLimit() const { return BufferedBodies * std::max(options_.batchLimit, QuoteBodyLimit); }

  // What a connection may still buffer: a request's head and the longest
  // body, the chunks' own lines included.
  std::size_t ConnectionRoom(const Connection& connection) const {
    const std::size_t most = 2 * std::max(options_.batchLimit, QuoteBodyLimit) + 2 * RequestHeadLimit;
    return most > connection.buffer.size() ? most - connection.buffer.size() : 0;
  }

  // What a connection may read now of the bytes all share. A request the
  // size of a quote is always read, so that large bodies arriving slowly
  // cannot keep out the short requests; beyond it, bodies share the total.
  std::size_t SharedRoom(const Connection& connection) const {
    constexpr std::size_t Short = QuoteBodyLimit + RequestHeadLimit;
    const std::size_t total = buffered_;
    const std::size_t shared = BufferedLimit() > total ? BufferedLimit() - total : 0;
    return connection.buffer.size() < Short ? std::max(shared, Short - connection.buffer.size()) : shared;
  }

  // Goes on with what a connection holds: hands a whole request to the
  // workers (false: the connection has left this thread), refuses one, or
  // waits for more.
  bool Advance(Connection& connection) {
    if (connection.buffer.empty()) {
      return true;
    }
    if (connection.mode == Connection::Mode::Idle) {
      connection.mode = Connection::Mode::Reading;
      connection.started = Clock::now();
      connection.until = connection.started + options_.requestTimeout;
    }
    if (Frame(connection) == RequestFraming::Step::More) {
      if (connection.framing.WantsContinue() && !connection.continued) {
        static constexpr std::string_view Continue = "HTTP/1.1 100 Continue\r\n\r\n";
        [[maybe_unused]] const ssize_t sent =
            ::send(connection.fd, Continue.data(), Continue.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        connection.continued = true;
      }
      return true;
    }
    const RequestFraming::Request& request = connection.framing.Taken();
    if (request.refusal != 0) {
      RefuseRead(connection, request.refusal, request.reason, request.method, request.target);
      return true;
    }
    Enqueue(std::move(connection));
    return false;
  }

  // Reads what a connection has sent. False: it is closed or has left this thread.
  bool Receive(Connection& connection) {
    char block[65536];
    if (connection.mode == Connection::Mode::Draining) {
      const ssize_t received = ::recv(connection.fd, block, sizeof block, MSG_DONTWAIT);
      if (received > 0 && (connection.drained += static_cast<std::size_t>(received)) < DrainBytes) {
        return true;
      }
      if (received < 0 && (errno == EAGAIN || errno == EINTR)) {
        return true;
      }
      Close(connection);
      return false;
    }
    const std::size_t room = std::min({sizeof block, ConnectionRoom(connection), SharedRoom(connection)});
    if (room == 0) {
      // Waits for room; its deadline still holds. A client gone meanwhile is let go.
      pollfd entry{connection.fd, 0, 0};
      if (::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLHUP | POLLERR)) != 0) {
        Close(connection);
        return false;
      }
      return true;
    }
    const ssize_t received = ::recv(connection.fd, block, room, MSG_DONTWAIT);
    if (received < 0 && (errno == EAGAIN || errno == EINTR)) {
      return true;
    }
    if (received <= 0) {
      Close(connection);  // the client went away, a request half sent or none
      return false;
    }
    connection.buffer.append(block, static_cast<std::size_t>(received));
    buffered_ += static_cast<std::size_t>(received);
    return Advance(connection);
  }

  // A connection's time is up: an idle or draining one is closed, one whose
  // request has not all come is told so.
  void Expire(Connection& connection) {
    if (connection.mode == Connection::Mode::Reading) {
      SendRefusal(connection, 408,
                  "the request did not arrive within the request timeout of " +
                      std::to_string(options_.requestTimeout.count()) + " ms",
                  {}, {});
    }
    Close(connection);
  }

  // Waits for connections and reads every connection that is not being
  // served; hands each whole request to the workers. Returns on Stop().
  void Poll() {
    std::vector<Connection> open;
    std::vector<pollfd> polled;
    while (!stopping_) {
      std::vector<Connection> returned;
      {
        const std::lock_guard lock(mutex_);
        returned.swap(returned_);
      }
      for (Connection& connection : returned) {
        if (connection.mode != Connection::Mode::Draining) {
          connection.mode = Connection::Mode::Idle;
          connection.until = Clock::now() + options_.idleTimeout;
          connection.framing = {};
          connection.continued = false;
          if (!Advance(connection)) {
            continue;  // a request sent ahead, whole: back to the workers
          }
        }
        open.push_back(std::move(connection));
      }
      polled.assign({{listenFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}});
      Clock::duration wait = std::chrono::seconds(1);
      const Clock::time_point now = Clock::now();
      for (const Connection& connection : open) {
        const bool read = connection.mode == Connection::Mode::Draining || SharedRoom(connection) > 0;
        polled.push_back({connection.fd, static_cast<short>(read ? POLLIN : 0), 0});
        wait = std::min(wait, connection.until - now);
      }
      if (::poll(polled.data(), polled.size(), Milliseconds(wait) + 1) < 0 && errno != EINTR) {
        throw std::runtime_error(std::string("poll failed: ") + std::strerror(errno));
      }
      if (polled[1].revents != 0) {
        char drained[64];
        while (::read(wakeRead_, drained, sizeof drained) > 0) {
        }
      }
      if (stopping_) {
        break;
      }
      const Clock::time_point after = Clock::now();
      std::vector<Connection> still;
      still.reserve(open.size());
      for (std::size_t i = 0; i < open.size(); ++i) {
        Connection& connection = open[i];
        const short events = polled[i + 2].revents;
        bool kept = true;
        if ((events & (POLLIN | POLLHUP | POLLERR)) != 0) {
          kept = Receive(connection);
        }
        if (kept && after >= connection.until) {
          Expire(connection);
          kept = false;
        }
        if (kept) {
          still.push_back(std::move(connection));
        }
      }
      open.swap(still);
      if ((polled[0].revents & POLLIN) != 0) {
        Accept(open);
      }
    }
    ::close(listenFd_);
    listenFd_ = -1;
    // Idle, or a request not yet whole: nothing has begun to be answered.
    for (Connection& connection : open) {
      Close(connection);
    }
  }

  void Accept(std::vector<Connection>& open) {
    for (;;) {
      sockaddr_storage address{};
      socklen_t length = sizeof address;
      const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
      if (fd < 0) {
        return;  // EAGAIN: no more waiting; other errors: the next round tries again
      }
      std::string ip;
      int port = 0;
      AddressOf(address, ip, port);
      if (connections_ >= options_.maxConnections) {
        Refuse(fd, ip);
        continue;
      }
      ++connections_;
      const int yes = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
      Connection connection;
      connection.fd = fd;
      connection.peer = ip.empty() ? "-" : ip;
      connection.until = Clock::now() + options_.idleTimeout;
      open.push_back(std::move(connection));
    }
  }

  // Too many connections: a short answer without waiting, and the socket closed.
  void Refuse(int fd, const std::string& peer) {
    const std::string busy = RawRefusal(503, "too many connections, try again", "Retry-After: 1\r\n");
    [[maybe_unused]] const ssize_t sent = ::send(fd, busy.data(), busy.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::close(fd);
    LogLine((peer.empty() ? "-" : peer) + " - connection refused 503: " + std::to_string(options_.maxConnections) +
            " connections open\n");
  }

  void Enqueue(Connection connection) {
    {
      const std::lock_guard lock(mutex_);
      queue_.push_back(std::move(connection));
    }
    ready_.notify_one();
  }

  // Back to the reader thread, or closed when the service is closing.
  void Park(Connection connection) {
    {
      const std::lock_guard lock(mutex_);
      if (!closing_) {
        returned_.push_back(std::move(connection));
        Wake();
        return;
      }
    }
    Close(connection);
  }

  // Offers and batches are long by nature (an offer of a thousand items, a
  // batch streamed to a slow reader): they may hold all workers but one, so
  // that a quote never waits behind them. With one worker they take turns
  // with the rest.
  static bool Long(const Connection& connection) {
    std::string_view target = connection.framing.Taken().target;
    target = target.substr(0, target.find('?'));
    return target == "/api/v1/offer" || target == "/api/v1/batch";
  }

  std::size_t LongLimit() const { return static_cast<std::size_t>(std::max(1, options_.threads - 1)); }

  // The first waiting request a worker may take now; queue_.end() when none.
  std::deque<Connection>::iterator NextServable() {
    if (longServed_ < LongLimit()) {
      return queue_.begin();
    }
    return std::find_if(queue_.begin(), queue_.end(), [](const Connection& waiting) { return !Long(waiting); });
  }

  void Work() {
    for (;;) {
      std::optional<Connection> connection;
      bool isLong = false;
      {
        std::unique_lock lock(mutex_);
        auto next = queue_.end();
        ready_.wait(lock, [&] {
          next = NextServable();
          return next != queue_.end() || (queue_.empty() && closing_);
        });
        if (next == queue_.end()) {
          return;
        }
        connection.emplace(std::move(*next));
        queue_.erase(next);
        isLong = Long(*connection);
        longServed_ += isLong ? 1 : 0;
      }
      Serve(std::move(*connection));
      if (isLong) {
        {
          const std::lock_guard lock(mutex_);
          --longServed_;
        }
        ready_.notify_all();
      }
    }
  }

  // Answers the request a connection holds, then hands the connection back
  // to the reader thread (with any request sent ahead) or closes it.
  void Serve(Connection connection) {
    const RequestFraming::Request& request = connection.framing.Taken();
    CurrentRequest = {Clock::now(), request.bodyUnread, request.bodyUnread, connection.peer};
    HeldStream stream(connection.fd, request.bytes, options_.ioTimeout, stopping_);
    stream.SetDeadline(CurrentRequest.start + options_.requestTimeout);
    CurrentStream = &stream;
    const bool lastRequest = stopping_;
    bool closedByClient = false;
    const bool served = process_request(stream, lastRequest, closedByClient, nullptr);
    CurrentStream = nullptr;
    Consume(connection, request.used);
    if (served && CurrentRequest.closeAfter && !lastRequest) {
      StartDraining(connection);
      Park(std::move(connection));
    } else if (!served || closedByClient || lastRequest || CurrentRequest.closeAfter) {
      Close(connection);
    } else {
      Park(std::move(connection));
    }
  }

  ServiceOptions options_;
  const std::string catalogBody_;
  const std::string pricesBody_;
  std::vector<Route> routes_;
  int listenFd_ = -1;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::atomic<std::size_t> buffered_{0};  // bytes of every connection's buffer
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Connection> queue_;      // connections holding a whole request, waiting for a worker
  std::vector<Connection> returned_;  // connections a worker has answered on, to be read again
  std::size_t longServed_ = 0;        // offers and batches being answered
  bool closing_ = false;
  std::mutex logMutex_;
};

Service::Service(ServiceOptions options) : http_(std::make_unique<Http>(std::move(options))) {}
Service::~Service() = default;
int Service::Bind() { return http_->Bind(); }
void Service::Run() { http_->Run(); }
void Service::Stop() { http_->Stop(); }
std::string Service::Answer(std::string_view request) { return http_->Answer(request); }

}  // namespace markcalc::server
