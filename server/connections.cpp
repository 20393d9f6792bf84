#include "server/connections.h"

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
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace markcalc::server {

namespace {

using Clock = std::chrono::steady_clock;

// Bytes of every connection's buffered request at once, as a multiple of the
// longest body a request may have: past it, connections wait unread (the
// kernel holds their bytes) until the requests held are answered. Each
// connection may still hold a short request's worth beyond it.
constexpr std::size_t BufferedBodies = 8;

// A client that sent a body the service refused unread may still be sending
// it: it is read and dropped for this long (or this many bytes) before the
// connection closes, so that the client sees the answer instead of a reset.
constexpr std::chrono::milliseconds DrainFor{1000};
constexpr std::size_t DrainBytes = std::size_t{1} << 20;

// After a stop, an answer still being written goes on while its client takes
// it; a client that keeps it waiting this long in all is cut off.
constexpr std::chrono::milliseconds StopDrainTime{5000};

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

std::string AddressOf(const sockaddr_storage& address, int& port) {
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
  return text;
}

// An answer written to a client's socket: every write waits at most the I/O
// timeout and never past the deadline, and once the service is stopping, no
// more than the stop's drain time in all.
class SocketSink final : public ResponseSink {
 public:
  SocketSink(int fd, Clock::duration ioTimeout, const std::atomic<bool>& stopping, Clock::time_point deadline)
      : fd_(fd), ioTimeout_(ioTimeout), stopping_(stopping), deadline_(deadline) {}

  long Write(std::string_view bytes) override {
    if (!Wait(POLLOUT)) {
      return -1;
    }
    ssize_t sent = 0;
    do {
      sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
  }

  bool Writable() override { return Wait(POLLOUT); }

  void AnswerWithin(std::chrono::milliseconds time) override { deadline_ = Clock::now() + time; }

  int Socket() const override { return fd_; }

 private:
  bool Wait(short events) {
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
  Clock::duration ioTimeout_;
  const std::atomic<bool>& stopping_;
  Clock::time_point deadline_;
  Clock::duration waitedInDrain_{};  // waiting for the client since the stop
};

}  // namespace

class Connections::Engine {
 public:
  Engine(ConnectionLimits limits, const RouteTable& routes, RequestAnswerer& answerer, AccessLog& log)
      : limits_(std::move(limits)), routes_(routes), answerer_(answerer), log_(log) {}

  ~Engine() {
    for (const int fd : {listenFd_, wakeRead_, wakeWrite_}) {
      if (fd >= 0) {
        ::close(fd);
      }
    }
  }

  Result<int> Bind() {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(limits_.port);
    if (const int error = ::getaddrinfo(limits_.host.c_str(), port.c_str(), &hints, &found); error != 0) {
      return Unavailable("cannot listen on " + limits_.host + ": " + ::gai_strerror(error));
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
      return Unavailable("cannot listen on " + limits_.host + " port " + port + ": " + problem);
    }
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
      return Unavailable(std::string("cannot create a pipe: ") + std::strerror(errno));
    }
    wakeRead_ = pipe[0];
    wakeWrite_ = pipe[1];
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    int bound = 0;
    AddressOf(address, bound);
    return bound;
  }

  void Stop() {
    stopping_ = true;
    Wake();
  }

  Result<void> Run() {
    std::vector<std::thread> workers;
    for (int i = 0; i < std::max(1, limits_.threads); ++i) {
      workers.emplace_back([this] { Work(); });
    }
    Result<void> polled = Poll();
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
    return polled;
  }

 private:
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
    bool isLong = false;        // the request held is of a long route
    std::size_t drained = 0;
  };

  RequestFraming::Step Frame(Connection& connection) const {
    return connection.framing.Scan(connection.buffer, [this](std::string_view method, std::string_view path) {
      return routes_.BodyLimit(method, path);
    });
  }

  // Answers a request the framing refused, logs it and lets the client's
  // remaining bytes drain.
  void RefuseRead(Connection& connection, const RequestFraming::Framed& framed) {
    SendRaw(connection.fd, ErrorReply(framed.refusal, framed.reason));
    log_.Request(connection.peer, framed.request.method, framed.request.target, framed.refusal, connection.started);
    StartDraining(connection);
  }

  // A whole answer without a worker: small enough for an empty socket
  // buffer, so it never waits.
  void SendRaw(int fd, const Reply& reply) const {
    const std::string response = routes_.RawResponse(reply);
    [[maybe_unused]] const ssize_t sent = ::send(fd, response.data(), response.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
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

  std::size_t BufferedLimit() const { return BufferedBodies * limits_.longestBody; }

  // What a connection may still buffer: a request's head and the longest
  // body, the chunks' own lines included.
  std::size_t ConnectionRoom(const Connection& connection) const {
    const std::size_t most = 2 * limits_.longestBody + 2 * RequestHeadLimit;
    return most > connection.buffer.size() ? most - connection.buffer.size() : 0;
  }

  // What a connection may read now of the bytes all share. A short request
  // is always read; beyond it, bodies share the total.
  std::size_t SharedRoom(const Connection& connection) const {
    const std::size_t ShortRequest = limits_.shortBody + RequestHeadLimit;
    const std::size_t total = buffered_;
    const std::size_t shared = BufferedLimit() > total ? BufferedLimit() - total : 0;
    return connection.buffer.size() < ShortRequest ? std::max(shared, ShortRequest - connection.buffer.size())
                                                   : shared;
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
      connection.until = connection.started + limits_.requestTimeout;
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
    const RequestFraming::Framed& framed = connection.framing.Taken();
    if (framed.refusal != 0) {
      RefuseRead(connection, framed);
      return true;
    }
    connection.isLong = routes_.IsLong(framed.request.method, framed.request.path);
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
      const int status = 408;
      SendRaw(connection.fd, ErrorReply(status, "the request did not arrive within the request timeout of " +
                                                    std::to_string(limits_.requestTimeout.count()) + " ms"));
      log_.Request(connection.peer, {}, {}, status, connection.started);
    }
    Close(connection);
  }

  // Waits for connections and reads every connection that is not being
  // served; hands each whole request to the workers. Returns on Stop(), or
  // when the system's polling fails.
  Result<void> Poll() {
    std::vector<Connection> open;
    std::vector<pollfd> polled;
    Result<void> outcome;
    while (!stopping_) {
      std::vector<Connection> returned;
      {
        const std::lock_guard lock(mutex_);
        returned.swap(returned_);
      }
      for (Connection& connection : returned) {
        if (connection.mode != Connection::Mode::Draining) {
          connection.mode = Connection::Mode::Idle;
          connection.until = Clock::now() + limits_.idleTimeout;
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
        outcome = Unavailable(std::string("poll failed: ") + std::strerror(errno));
        break;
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
    return outcome;
  }

  void Accept(std::vector<Connection>& open) {
    for (;;) {
      sockaddr_storage address{};
      socklen_t length = sizeof address;
      const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
      if (fd < 0) {
        return;  // EAGAIN: no more waiting; other errors: the next round tries again
      }
      int port = 0;
      const std::string ip = AddressOf(address, port);
      if (connections_ >= limits_.maxConnections) {
        Refuse(fd, ip);
        continue;
      }
      ++connections_;
      const int yes = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
      Connection connection;
      connection.fd = fd;
      connection.peer = ip.empty() ? "-" : ip;
      connection.until = Clock::now() + limits_.idleTimeout;
      open.push_back(std::move(connection));
    }
  }

  // Too many connections: a short answer without waiting, and the socket closed.
  void Refuse(int fd, const std::string& peer) {
    const Clock::time_point now = Clock::now();
    Reply busy = FaultReply(503, "too many connections: " + std::to_string(limits_.maxConnections) + " open");
    const std::string note = Seal(busy);
    busy.headers.emplace_back("Retry-After", "1");
    SendRaw(fd, busy);
    ::close(fd);
    log_.Request(peer, {}, {}, busy.status, now, note);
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

  // Long requests may hold all workers but one, so that a short one never
  // waits behind them. With one worker they take turns with the rest.
  std::size_t LongLimit() const { return static_cast<std::size_t>(std::max(1, limits_.threads - 1)); }

  // The first waiting request a worker may take now; queue_.end() when none.
  std::deque<Connection>::iterator NextServable() {
    if (longServed_ < LongLimit()) {
      return queue_.begin();
    }
    return std::find_if(queue_.begin(), queue_.end(), [](const Connection& waiting) { return !waiting.isLong; });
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
        isLong = connection->isLong;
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

  // Has the request a connection holds answered, then hands the connection
  // back to the reader thread (with any request sent ahead) or closes it.
  void Serve(Connection connection) {
    const RequestFraming::Framed& framed = connection.framing.Taken();
    SocketSink sink(connection.fd, limits_.ioTimeout, stopping_, Clock::now() + limits_.requestTimeout);
    const bool lastRequest = stopping_;
    const Answered answered = answerer_.Answer(framed, connection.peer, sink, lastRequest);
    const bool closeAfter = answered.closeAfter || framed.bodyUnread;
    Consume(connection, framed.used);
    if (answered.served && closeAfter && !lastRequest) {
      StartDraining(connection);
      Park(std::move(connection));
    } else if (!answered.served || answered.closedByClient || lastRequest || closeAfter) {
      Close(connection);
    } else {
      Park(std::move(connection));
    }
  }

  ConnectionLimits limits_;
  const RouteTable& routes_;
  RequestAnswerer& answerer_;
  AccessLog& log_;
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
  std::size_t longServed_ = 0;        // long requests being answered
  bool closing_ = false;
};

Connections::Connections(ConnectionLimits limits, const RouteTable& routes, RequestAnswerer& answerer, AccessLog& log)
    : engine_(std::make_unique<Engine>(std::move(limits), routes, answerer, log)) {}
Connections::~Connections() = default;
Result<int> Connections::Bind() { return engine_->Bind(); }
Result<void> Connections::Run() { return engine_->Run(); }
void Connections::Stop() { engine_->Stop(); }

}  // namespace markcalc::server
