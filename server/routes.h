// The route table: which handler answers which method and path, and what
// every answer has in common. A handler takes the request as the framing read
// it and gives a `Reply` (status, content type, body or a stream, its own
// headers); it knows no HTTP library and no socket. The table refuses what no
// handler should see (no such path 404, a method the path does not take 405
// with Allow, a POST without a length 411, a compressed body or one of a type
// the route does not take 415, a body over the route's limit 413) and answers
// CORS preflights; `Finished` adds the headers every answer carries, in one
// place, and `Seal` turns a server-side fault into a fixed text with a
// request id, its reason kept for the log.
//
// A new endpoint is one `Route` in the service's table (server/endpoints.cpp)
// and its handler: a CSV or PDF answer is a Reply with its content type and,
// for a download, its Content-Disposition.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/framing.h"

namespace markcalc::server {

using Header = std::pair<std::string, std::string>;

struct Reply {
  int status = 200;
  std::string contentType;
  std::string body;
  // The answer's own headers (Allow, Content-Disposition, Cache-Control in
  // place of no-store, ...); the common ones are added by `Finished`.
  std::vector<Header> headers;
  // A body made while it is sent, in chunks, never held whole: writes it and
  // says whether the client took it all. Used in place of `body` when set;
  // it runs before the request it answers is let go, so it may read it.
  std::function<bool(std::ostream&)> stream;
  // An answer long by nature gets this long to be taken, from when it is
  // ready; zero: within the request's own deadline.
  std::chrono::milliseconds takeWithin{0};
  // A file: a request for one range of its bytes gets that range (206).
  bool byteRanges = false;
  // Whether the CORS headers of the origin the service names go with it
  // (not with the page itself).
  bool crossOrigin = true;
  // The connection closes after this answer: what follows on it may be the
  // rest of a body refused unread.
  bool closeAfter = false;
  // A server-side fault: why, for the log only; the client gets a fixed text
  // with the request's id (`Seal`).
  std::string fault;
};

// {"error": message} as the API answers a refusal.
Reply ErrorReply(int status, std::string_view message);

// A server-side fault (500, 503): `reason` may name paths and the system's
// words, so it goes to the log, never to the client.
Reply FaultReply(int status, std::string reason);

// Turns a fault into its fixed answer with a new request id; gives what the
// log line adds ("request ID: reason"), empty for any other reply.
std::string Seal(Reply& reply);

using Handler = std::function<Reply(const HttpRequest&)>;

struct Route {
  std::string path;
  std::vector<std::string> methods;  // a route of GET also answers HEAD
  Handler handler;
  std::size_t bodyLimit = 0;  // longest body taken; 0: none
  // The body's media types taken; any when empty.
  std::span<const std::string_view> bodyTypes = {};
  // Whether a body without a Content-Type is taken. An endpoint that changes
  // state takes only the types a cross-site form cannot send, and none
  // unnamed, so that a browser asks the service first (a CORS preflight).
  bool untypedBody = true;
  // Long by nature (an offer of a thousand items, a batch streamed to a slow
  // reader): such requests never take every worker.
  bool isLong = false;
};

class RouteTable {
 public:
  // With `allowOrigin`, answers carry CORS headers for that origin only.
  explicit RouteTable(std::string allowOrigin = {});

  void Add(Route route);

  // The route of a method and path; null when there is none.
  const Route* Find(std::string_view method, std::string_view path) const;
  // What the framing may read of a request's body: its route's limit, 0 for
  // none or no route.
  std::size_t BodyLimit(std::string_view method, std::string_view path) const;
  bool IsLong(std::string_view method, std::string_view path) const;

  // The answer to a request whose framing was sound: its handler's, or the
  // table's refusal. `bodyUnread`: the body was over the route's limit.
  Reply Answer(const HttpRequest& request, bool bodyUnread) const;

  // Every header an answer carries besides its type and length: its own and
  // the common ones, in the order a raw answer writes them.
  std::vector<Header> Finished(const Reply& reply) const;

  // A whole answer with Connection: close, written without an HTTP library
  // (a refusal of the framing, a connection over the limit): small enough
  // for an empty socket buffer.
  std::string RawResponse(const Reply& reply) const;

 private:
  std::vector<Route> routes_;
  std::string allowOrigin_;
};

}  // namespace markcalc::server
