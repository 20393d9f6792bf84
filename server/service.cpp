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
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <httplib.h>

#include "cli/batch.h"
#include "server/api.h"
#include "server/page_assets.h"

namespace markcalc::server {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view JsonType = "application/json";
constexpr std::string_view PdfType = "application/pdf";

// How long a worker waits for the next request of a keep-alive connection
// before handing it back to the poller: a client that sends its next request
// at once saves the round trip through the poller.
constexpr std::chrono::milliseconds KeepWorkerFor{2};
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
};
thread_local RequestState CurrentRequest;
class SocketStream;
thread_local SocketStream* CurrentStream = nullptr;  // the connection of this thread's request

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

// A connection's socket under the request's deadline: every read and write
// waits at most the I/O timeout, and none goes on past the deadline, so a
// client trickling its request a byte at a time cannot hold a worker.
class SocketStream final : public httplib::Stream {
 public:
  SocketStream(int fd, Clock::duration ioTimeout) : fd_(fd), ioTimeout_(ioTimeout) {}

  void SetDeadline(Clock::time_point deadline) { deadline_ = deadline; }
  bool HasBuffered() const { return position_ < length_; }

  bool is_readable() const override { return HasBuffered() || Wait(POLLIN); }
  bool is_writable() const override { return Wait(POLLOUT); }

  ssize_t read(char* data, size_t size) override {
    if (!HasBuffered()) {
      if (!Wait(POLLIN)) {
        return -1;
      }
      ssize_t received = 0;
      do {
        received = ::recv(fd_, buffer_, sizeof buffer_, 0);
      } while (received < 0 && errno == EINTR);
      if (received <= 0) {
        return received;
      }
      position_ = 0;
      length_ = static_cast<std::size_t>(received);
    }
    const std::size_t taken = std::min(size, length_ - position_);
    std::memcpy(data, buffer_ + position_, taken);
    position_ += taken;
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
    const Clock::duration left = deadline_ - Clock::now();
    return left > Clock::duration::zero() && WaitFor(fd_, events, std::min(left, ioTimeout_));
  }

  int fd_;
  Clock::duration ioTimeout_;
  Clock::time_point deadline_{};
  char buffer_[16384];
  std::size_t position_ = 0;
  std::size_t length_ = 0;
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
    std::vector<int> idle;
    {
      const std::lock_guard lock(mutex_);
      closing_ = true;
      idle.swap(returned_);
    }
    ready_.notify_all();
    for (const int fd : idle) {
      Close(fd);
    }
    for (std::thread& worker : workers) {
      worker.join();
    }
  }

  std::string Answer(std::string_view request) {
    std::string response;
    MemoryStream stream(request, response);
    CurrentRequest = {Clock::now(), false};
    bool closed = false;
    process_request(stream, true, closed, nullptr);
    return response;
  }

 private:
  struct Route {
    std::string path;
    std::vector<std::string> methods;
    std::size_t bodyLimit;
  };

  struct Parked {
    int fd;
    Clock::time_point since;
  };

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

  void AddRoutes() {
    const std::size_t none = 0;
    for (const PageAsset& asset : PageAssets()) {
      routes_.push_back({std::string(asset.path), {"GET", "HEAD"}, none});
      Get(std::string(asset.path), [asset](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-Security-Policy", std::string(PagePolicy));
        response.set_header("Referrer-Policy", "no-referrer");
        response.set_header("X-Frame-Options", "DENY");
        response.set_header("Cache-Control", "no-cache");
        response.set_content(asset.bytes.data(), asset.bytes.size(), std::string(asset.contentType).c_str());
      });
    }
    AddGet("/healthz", [this](const httplib::Request&, httplib::Response& response) {
      SendJson(response, 200, "{\"status\": \"ok\"}\n");
    });
    AddGet("/api/v1/catalog", [this](const httplib::Request&, httplib::Response& response) {
      SendJson(response, 200, catalogBody_);
    });
    AddGet("/api/v1/prices", [this](const httplib::Request&, httplib::Response& response) {
      SendJson(response, 200, pricesBody_);
    });
    AddGet("/api/v1/stencil-size", [this](const httplib::Request& request, httplib::Response& response) {
      const Reply reply =
          StencilSizeReply(request.get_param_value("picture_width"), request.get_param_value("picture_height"));
      SendJson(response, reply.status, reply.body);
    });
    AddPost("/api/v1/quote", QuoteBodyLimit, [this](const httplib::Request& request, httplib::Response& response) {
      const Reply reply = QuoteReply(request.body, options_.decimalSeparator, options_.prices.file.prices);
      SendJson(response, reply.status, reply.body);
    });
    AddPost("/api/v1/order-mail", QuoteBodyLimit, [this](const httplib::Request& request, httplib::Response& response) {
      const Reply reply = OrderMailReply(request.body);
      SendJson(response, reply.status, reply.body);
    });
    AddPost("/api/v1/batch", options_.batchLimit, [this](const httplib::Request& request, httplib::Response& response) {
      Batch(request, response);
    });
    if (options_.renderOffer) {
      AddPost("/api/v1/offer", options_.batchLimit, [this](const httplib::Request& request, httplib::Response& response) {
        Offer(request, response);
      });
    }
    if (options_.benchFloor) {
      routes_.push_back({"/bench/floor", {"GET", "HEAD", "POST"}, QuoteBodyLimit});
      const auto floor = [](const httplib::Request&, httplib::Response& response) {
        response.set_content(FloorBody, sizeof FloorBody - 1, std::string(JsonType).c_str());
      };
      Get("/bench/floor", floor);
      Post("/bench/floor", floor);
    }
  }

  void AddGet(std::string path, Handler handler) {
    routes_.push_back({path, {"GET", "HEAD"}, 0});
    Get(path, std::move(handler));
  }

  void AddPost(std::string path, std::size_t bodyLimit, Handler handler) {
    routes_.push_back({path, {"POST"}, bodyLimit});
    Post(path, std::move(handler));
  }

  // Answers the lines as they are priced, in blocks, so that the answer to a
  // large batch is never held whole; the body itself is bounded by the limit.
  void Batch(const httplib::Request& request, httplib::Response& response) const {
    if (CurrentStream != nullptr) {
      CurrentStream->SetDeadline(Clock::now() + options_.answerTimeout);
    }
    auto body = std::make_shared<std::string>(request.body);
    response.set_header("Cache-Control", "no-store");
    if (!options_.allowOrigin.empty()) {
      response.set_header("Access-Control-Allow-Origin", options_.allowOrigin);
    }
    response.set_chunked_content_provider(
        std::string(JsonLinesType), [this, body](size_t, httplib::DataSink& sink) {
          MemoryBuffer input(*body);
          SinkBuffer output(sink);
          std::ostream stream(&output);
          const cli::BatchStatus status =
              cli::RunJsonlBatch(input, stream, options_.decimalSeparator, options_.prices.file.prices);
          if (status != cli::BatchStatus::Done) {
            return false;  // the client went away
          }
          sink.done();
          return true;
        });
  }

  // Prices the items and answers the offer's PDF, or why there is none.
  void Offer(const httplib::Request& request, httplib::Response& response) const {
    std::variant<FiguredOffer, Reply> read =
        ReadOffer(request.body, options_.decimalSeparator, options_.prices.file.prices,
                  options_.prices.file.offerSettings, offer::LocalMinuteNow(), options_.takeOfferNumber);
    if (const auto* reply = std::get_if<Reply>(&read)) {
      SendJson(response, reply->status, reply->body);
      return;
    }
    const FiguredOffer& figured = std::get<FiguredOffer>(read);
    std::string document = options_.renderOffer(figured.offer, figured.figures);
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
    const std::string encoding = request.get_header_value("Content-Encoding");
    if (!encoding.empty() && encoding != "identity") {
      return refuse(415, "compressed request bodies are not accepted");
    }
    if (route->bodyLimit > 0 && request.get_header_value<uint64_t>("Content-Length") > route->bodyLimit) {
      return refuse(413, "the body is longer than " + std::to_string(route->bodyLimit) + " bytes");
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
    const std::string line = request.remote_addr + " " + Printable(request.method) + " " + Printable(request.path) +
                             " " + std::to_string(response.status) + " " + timing + "\n";
    const std::lock_guard lock(logMutex_);
    options_.accessLog->write(line.data(), static_cast<std::streamsize>(line.size()));
    options_.accessLog->flush();
  }

  // ---- Connections ----------------------------------------------------------

  void Wake() {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeWrite_, &byte, 1);
  }

  void Close(int fd) {
    ::close(fd);
    --connections_;
  }

  // Waits for connections and for data on idle ones; hands every connection
  // with a request to come to the workers. Returns on Stop().
  void Poll() {
    std::vector<Parked> parked;
    std::vector<pollfd> polled;
    while (!stopping_) {
      {
        const std::lock_guard lock(mutex_);
        for (const int fd : returned_) {
          parked.push_back({fd, Clock::now()});
        }
        returned_.clear();
      }
      polled.assign({{listenFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}});
      Clock::duration wait = std::chrono::seconds(1);
      const Clock::time_point now = Clock::now();
      for (const Parked& connection : parked) {
        polled.push_back({connection.fd, POLLIN, 0});
        wait = std::min(wait, connection.since + options_.idleTimeout - now);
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
      std::vector<Parked> stillIdle;
      for (std::size_t i = 0; i < parked.size(); ++i) {
        const short events = polled[i + 2].revents;
        if ((events & POLLIN) != 0) {
          Enqueue(parked[i].fd);  // a request, or the peer's close, which the worker sees
        } else if (events != 0 || after - parked[i].since >= options_.idleTimeout) {
          Close(parked[i].fd);
        } else {
          stillIdle.push_back(parked[i]);
        }
      }
      parked.swap(stillIdle);
      if ((polled[0].revents & POLLIN) != 0) {
        Accept(parked);
      }
    }
    ::close(listenFd_);
    listenFd_ = -1;
    for (const Parked& connection : parked) {
      Close(connection.fd);  // idle: no request in flight
    }
  }

  void Accept(std::vector<Parked>& parked) {
    for (;;) {
      const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        return;  // EAGAIN: no more waiting; other errors: the next round tries again
      }
      if (connections_ >= options_.maxConnections) {
        Refuse(fd);
        continue;
      }
      ++connections_;
      const int yes = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
      parked.push_back({fd, Clock::now()});
    }
  }

  // Too many connections: a short answer without waiting, and the socket closed.
  void Refuse(int fd) {
    static constexpr std::string_view Busy =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nContent-Length: 45\r\n"
        "Retry-After: 1\r\nConnection: close\r\nX-Content-Type-Options: nosniff\r\n\r\n"
        "{\"error\": \"too many connections, try again\"}\n";
    [[maybe_unused]] const ssize_t sent = ::send(fd, Busy.data(), Busy.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::close(fd);
    if (options_.accessLog != nullptr) {
      const std::lock_guard lock(logMutex_);
      *options_.accessLog << "- connection refused 503: " << options_.maxConnections << " connections open\n"
                          << std::flush;
    }
  }

  void Enqueue(int fd) {
    {
      const std::lock_guard lock(mutex_);
      queue_.push_back(fd);
    }
    ready_.notify_one();
  }

  void Park(int fd) {
    {
      const std::lock_guard lock(mutex_);
      if (!closing_) {
        returned_.push_back(fd);
        Wake();
        return;
      }
    }
    Close(fd);
  }

  void Work() {
    for (;;) {
      int fd = -1;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !queue_.empty() || closing_; });
        if (queue_.empty()) {
          return;
        }
        fd = queue_.front();
        queue_.pop_front();
      }
      Serve(fd);
    }
  }

  // Serves the requests that have arrived on the connection, then parks it
  // or closes it.
  void Serve(int fd) {
    SocketStream stream(fd, options_.ioTimeout);
    CurrentStream = &stream;
    for (;;) {
      CurrentRequest = {Clock::now(), false};
      stream.SetDeadline(CurrentRequest.start + options_.requestTimeout);
      const bool lastRequest = stopping_;
      bool closedByClient = false;
      const bool served = process_request(stream, lastRequest, closedByClient, nullptr);
      if (!served || closedByClient || lastRequest || CurrentRequest.closeAfter) {
        CurrentStream = nullptr;
        Finish(fd, CurrentRequest.closeAfter);
        return;
      }
      // Requests sent ahead (pipelined) are served at once. A client that
      // answers at once (a script, a proxy) keeps its worker for a moment
      // while no other connection waits for one; otherwise the connection
      // waits off the worker threads.
      if (!stream.HasBuffered() && !WaitFor(fd, POLLIN, NobodyWaiting() ? KeepWorkerFor : Clock::duration::zero())) {
        CurrentStream = nullptr;
        Park(fd);
        return;
      }
    }
  }

  bool NobodyWaiting() {
    const std::lock_guard lock(mutex_);
    return queue_.empty();
  }

  // Closes a connection. After a refused body the client may still be
  // sending it; reading it for a moment first lets the client see the answer
  // instead of a reset.
  void Finish(int fd, bool bodyLeftUnread) {
    if (bodyLeftUnread) {
      ::shutdown(fd, SHUT_WR);
      const Clock::time_point until = Clock::now() + std::chrono::seconds(1);
      std::size_t drained = 0;
      char discard[16384];
      while (drained < (std::size_t{1} << 20) && WaitFor(fd, POLLIN, until - Clock::now())) {
        const ssize_t received = ::recv(fd, discard, sizeof discard, 0);
        if (received <= 0) {
          break;
        }
        drained += static_cast<std::size_t>(received);
      }
    }
    Close(fd);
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
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<int> queue_;      // connections with a request to read, waiting for a worker
  std::vector<int> returned_;  // connections a worker has finished a request on, to be polled again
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
