/*
 * Turns requests into replies through a table of routes, searched in insertion order. Answer
 * applies the table's refusals in a fixed order before any handler sees the request: unknown path,
 * CORS preflight, method, missing length, encoding, unread body, media type. Finished adds the
 * headers common to every answer. RawResponse writes a complete close-delimited answer from them.
 * Seal swaps a fault's reason for a fixed text carrying a fresh request id and returns the reason
 * for the log.
 */
#include "server/routes.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <random>

#include "server/api.h"

namespace markcalc::server {

namespace {

constexpr std::string_view JsonType = "application/json";

// Header names are compared exactly, case included.
bool Has(const std::vector<Header>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const Header& header) { return header.first == name; });
}

// Statuses not listed here get the phrase "Error".
std::string_view StatusPhrase(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 408:
      return "Request Timeout";
    case 414:
      return "URI Too Long";
    case 417:
      return "Expectation Failed";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Error";
  }
}

// Ids that do not repeat within a process and are unlikely to repeat across
// its restarts, so that a client's id finds its one line in the log.
std::string NewRequestId() {
  // The counter starts once, at a random 64-bit value built from two draws. Each later id is the
  // next value, so ids within a process never repeat until the counter wraps.
  static std::atomic<std::uint64_t> next{[] {
    std::random_device random;
    return (std::uint64_t{random()} << 32) ^ random();
  }()};
  // 16 hex digits plus the terminating NUL. Values are zero-padded: 0x2a prints as
  // "000000000000002a".
  char id[17];
  std::snprintf(id, sizeof id, "%016" PRIx64, next.fetch_add(1, std::memory_order_relaxed));
  return id;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) {
    // A separator goes before every name but the first: {"GET", "POST"} gives "GET, POST".
    joined += (joined.empty() ? "" : ", ") + name;
  }
  return joined;
}

}  // namespace

Reply ErrorReply(int status, std::string_view message) {
  Reply reply;
  reply.status = status;
  reply.contentType = JsonType;
  reply.body = ErrorBody(message);
  return reply;
}

Reply FaultReply(int status, std::string reason) {
  Reply reply;
  reply.status = status;
  reply.contentType = JsonType;
  // A fault never has an empty reason, because Seal takes an empty fault to mean the reply is not
  // one.
  reply.fault = reason.empty() ? "no reason given" : std::move(reason);
  return reply;
}

std::string Seal(Reply& reply) {
  if (reply.fault.empty()) {
    return {};
  }
  const std::string id = NewRequestId();
  // 503 tells the client to retry later; 500 and every other status get the generic text.
  const std::string_view text = reply.status == 503 ? "the service cannot answer now, try again later" : "internal error";
  reply.contentType = JsonType;
  reply.body = "{\"error\":\"" + std::string(text) + " (request " + id + ")\",\"request\":\"" + id + "\"}\n";
  // The stream and the handler's headers are dropped, so the client sees only the fixed JSON.
  reply.stream = nullptr;
  reply.headers.clear();
  return "request " + id + ": " + reply.fault;
}

RouteTable::RouteTable(std::string allowOrigin) : allowOrigin_(std::move(allowOrigin)) {}

void RouteTable::Add(Route route) { routes_.push_back(std::move(route)); }

const Route* RouteTable::Find(std::string_view method, std::string_view path) const {
  for (const Route& route : routes_) {
    // A route matches only when its path is equal and it lists the method; the first such route
    // wins.
    if (route.path == path && std::find(route.methods.begin(), route.methods.end(), method) != route.methods.end()) {
      return &route;
    }
  }
  return nullptr;
}

std::size_t RouteTable::BodyLimit(std::string_view method, std::string_view path) const {
  const Route* route = Find(method, path);
  // With no route, 0 makes the framing take no body.
  return route != nullptr ? route->bodyLimit : 0;
}

bool RouteTable::IsLong(std::string_view method, std::string_view path) const {
  const Route* route = Find(method, path);
  return route != nullptr && route->isLong;
}

Reply RouteTable::Answer(const HttpRequest& request, bool bodyUnread) const {
  // A refused request's body may not have been read: what follows on the
  // connection is then no request.
  const auto refuse = [&](int status, std::string_view message) {
    Reply reply = ErrorReply(status, message);
    // Any request that announced a body closes its connection after a refusal, because that body
    // may still be on the wire.
    reply.closeAfter = request.hasBody;
    return reply;
  };
  const Route* route = Find(request.method, request.path);
  // 404 applies only when no route has this path under any method; a known path with the wrong
  // method reaches the 405 below.
  if (route == nullptr &&
      std::none_of(routes_.begin(), routes_.end(), [&](const Route& other) { return other.path == request.path; })) {
    return refuse(404, "no such resource: " + request.path);
  }
  // The preflight check comes after the 404 check, so unknown paths get no preflight answer. It
  // comes before the 405 check, so OPTIONS on a GET or POST path gets 204. Without a configured
  // origin, OPTIONS is answered 405 like any other method the path lacks.
  if (request.method == "OPTIONS" && !allowOrigin_.empty()) {
    Reply preflight;
    preflight.status = 204;
    // Its CORS headers are given here, so Finished must not add a second Allow-Origin and Vary.
    preflight.crossOrigin = false;
    preflight.closeAfter = request.hasBody;
    preflight.headers = {{"Access-Control-Allow-Origin", allowOrigin_},
                         {"Access-Control-Allow-Methods", "GET, POST"},
                         {"Access-Control-Allow-Headers", "Content-Type"},
                         {"Access-Control-Max-Age", "600"},
                         {"Vary", "Origin"}};
    return preflight;
  }
  if (route == nullptr) {
    // The methods of every route on this path are gathered: a GET route and a POST route on "/x"
    // give "Allow: GET, POST".
    std::vector<std::string> allowed;
    for (const Route& other : routes_) {
      if (other.path == request.path) {
        allowed.insert(allowed.end(), other.methods.begin(), other.methods.end());
      }
    }
    Reply reply = refuse(405, request.method + " is not allowed here; use " + Joined(allowed));
    reply.headers.emplace_back("Allow", Joined(allowed));
    return reply;
  }
  // Without a length or chunks a request has no body to wait for.
  if (request.method == "POST" && !request.HasHeader("content-length") && !request.HasHeader("transfer-encoding")) {
    return refuse(411, "a POST request needs a Content-Length (or a chunked body)");
  }
  // A compressed body could expand far beyond the limit while it is read.
  // ("identity", no encoding at all, never gets here.)
  if (!request.Header("content-encoding").empty()) {
    return refuse(415, "compressed request bodies are not accepted; send the body as it is");
  }
  if (bodyUnread) {
    return refuse(413, route->bodyLimit == 0 ? std::string("this resource takes no body")
                                             : "the body is longer than " + std::to_string(route->bodyLimit) + " bytes");
  }
  if (request.method == "POST") {
    const std::string type = MediaType(request.Header("content-type"));
    const auto& types = route->bodyTypes;
    // No Content-Type: untypedBody decides. A named type: an empty bodyTypes takes any type;
    // otherwise the type must be listed. "text/plain" against {"application/json"} is refused with
    // 415.
    const bool taken = type.empty() ? route->untypedBody
                                    : types.empty() || std::find(types.begin(), types.end(), type) != types.end();
    if (!taken) {
      std::vector<std::string> names(types.begin(), types.end());
      return refuse(415, (type.empty() ? std::string("a body without a Content-Type")
                                       : "a body of type " + type) +
                             " is not taken here; send it as one of: " + Joined(names));
    }
  }
  return route->handler(request);
}

std::vector<Header> RouteTable::Finished(const Reply& reply) const {
  std::vector<Header> headers;
  // no-store is added only to answers with a content type, and only when the handler gave no
  // Cache-Control of its own.
  if (!reply.contentType.empty() && !Has(reply.headers, "Cache-Control")) {
    headers.emplace_back("Cache-Control", "no-store");
  }
  headers.emplace_back("X-Content-Type-Options", "nosniff");
  if (!allowOrigin_.empty() && reply.crossOrigin) {
    headers.emplace_back("Access-Control-Allow-Origin", allowOrigin_);
    // A download's name is read by the page's script.
    if (Has(reply.headers, "Content-Disposition")) {
      headers.emplace_back("Access-Control-Expose-Headers", "Content-Disposition");
    }
    headers.emplace_back("Vary", "Origin");
  }
  // The reply's own headers come after the common ones.
  headers.insert(headers.end(), reply.headers.begin(), reply.headers.end());
  return headers;
}

std::string RouteTable::RawResponse(const Reply& reply) const {
  // Content-Length counts only the body string, so a streamed reply is not written here.
  // Connection: close is always set.
  std::string response = "HTTP/1.1 " + std::to_string(reply.status) + " " + std::string(StatusPhrase(reply.status)) +
                         "\r\nContent-Type: " + reply.contentType +
                         "\r\nContent-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n";
  for (const auto& [name, value] : Finished(reply)) {
    response.append(name).append(": ").append(value).append("\r\n");
  }
  return response.append("\r\n").append(reply.body);
}

}  // namespace markcalc::server
