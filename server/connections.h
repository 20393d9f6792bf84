// Connections and workers: one thread (the reader) owns every connection that
// is idle or whose request is still arriving, reads what each client sends
// without ever waiting for one, and frames it (server/framing.h) until a
// whole request, head and body within their limits, is held. Only then does
// the connection go to a worker, which has it answered from memory and hands
// it back; so a client that trickles its request holds a buffer, never a
// thread. Requests of a long route (the route table says which) may hold all
// workers but one, so that a short request never waits behind them.
//
// Limits that always hold: a bounded number of connections (more are
// answered 503 and closed) and of bytes held for all of them; a deadline for
// each request to arrive; idle keep-alive connections closed after a while;
// and a stop that finishes the answers under way unless their clients keep
// it waiting.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "problem/problem.h"
#include "server/access_log.h"
#include "server/framing.h"
#include "server/routes.h"

namespace markcalc::server {

// Where an answer goes: a client's socket, or memory.
class ResponseSink {
 public:
  virtual ~ResponseSink() = default;
  // Writes what it can of `bytes`, waiting within the answer's deadline; how
  // many bytes were written, or -1 when the client is gone or too slow.
  virtual long Write(std::string_view bytes) = 0;
  virtual bool Writable() = 0;
  // The answer, long by nature, gets this long to be taken, from now.
  virtual void AnswerWithin(std::chrono::milliseconds time) = 0;
  // The socket, or -1 for memory.
  virtual int Socket() const = 0;
};

// How one request was answered.
struct Answered {
  bool served = false;          // an answer was written whole
  bool closedByClient = false;  // the client asked to close the connection
  bool closeAfter = false;      // what follows on the connection is not a request
};

// Answers a framed request on a sink: the HTTP writing over the route table.
class RequestAnswerer {
 public:
  virtual ~RequestAnswerer() = default;
  // `lastRequest`: the connection is closed after this answer.
  virtual Answered Answer(const RequestFraming::Framed& framed, std::string_view client, ResponseSink& sink,
                          bool lastRequest) = 0;
};

struct ConnectionLimits {
  std::string host = "127.0.0.1";
  int port = 8080;  // 0: any free port
  int threads = 4;
  int maxConnections = 256;
  std::size_t longestBody = std::size_t{8} << 20;  // of any route
  // Bodies this long (a quote's) are always read, however many bytes the
  // other connections hold, so that large bodies arriving slowly cannot keep
  // the short requests out.
  std::size_t shortBody = std::size_t{64} << 10;
  std::chrono::milliseconds requestTimeout{10000};
  std::chrono::milliseconds ioTimeout{5000};
  std::chrono::milliseconds idleTimeout{5000};
};

class Connections {
 public:
  Connections(ConnectionLimits limits, const RouteTable& routes, RequestAnswerer& answerer, AccessLog& log);
  ~Connections();
  Connections(const Connections&) = delete;
  Connections& operator=(const Connections&) = delete;

  // Binds and listens; gives the port (the chosen one for port 0), or why
  // the address cannot be listened on (Unavailable).
  Result<int> Bind();
  // Serves until Stop(), then finishes the requests in flight and returns;
  // an answer whose client keeps it waiting a few seconds in all is cut
  // off. A failure of the system's polling ends it with that problem.
  Result<void> Run();
  // Safe from any thread, once Bind() has succeeded.
  void Stop();

 private:
  class Engine;
  std::unique_ptr<Engine> engine_;
};

}  // namespace markcalc::server
