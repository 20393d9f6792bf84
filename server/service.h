// markcalc-server's HTTP service: the API and the calculator page. Its parts,
// one job each: the request framing (server/framing.h), connections and
// workers (server/connections.h), the route table and what every answer has
// in common (server/routes.h), the service's endpoints (server/endpoints.h),
// and here, the HTTP writing of a route's reply (with cpp-httplib) that ties
// them together.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "offer/offer.h"
#include "server/api.h"
#include "prices/price_source.h"

namespace markcalc::server {

struct ServiceOptions {
  std::string host = "127.0.0.1";
  int port = 8080;  // 0: any free port
  int threads = 4;
  // Connections held at once: being served, waiting for a worker or idle
  // between keep-alive requests. More are answered 503 and closed.
  int maxConnections = 256;
  std::string decimalSeparator = ".";
  // Every quote, batch line and price break is priced by this list; the
  // catalogue's information texts end with its line as the window's do.
  prices::PricesInForce prices;
  std::string allowOrigin;  // CORS for this origin only; none when empty
  std::size_t batchLimit = std::size_t{8} << 20;  // bytes of one batch body
  // A request must arrive within this time, and a short answer be taken.
  std::chrono::milliseconds requestTimeout{10000};
  // A batch's answer, long by nature, must be taken within this time.
  std::chrono::milliseconds answerTimeout{120000};
  // Longest wait for the client to take more of an answer.
  std::chrono::milliseconds ioTimeout{5000};
  // An idle keep-alive connection is closed after this time.
  std::chrono::milliseconds idleTimeout{5000};
  // Serves /bench/floor: a fixed 1 KB JSON object from memory, the
  // benchmark's measure of what a request costs without the pricing.
  bool benchFloor = false;
  std::ostream* accessLog = nullptr;  // one line per request; none when null
  // Draws an offer as a PDF document; called from the worker threads. The
  // service answers POST /api/v1/offer only when it has one.
  std::function<Result<std::string>(const offer::Offer&, const offer::OfferFigures&)> renderOffer;
  // Takes an offer's number, never the same twice (the state folder's
  // sequence); without one, offers are numbered from the minute.
  OfferNumberTaker takeOfferNumber;
};

class Service {
 public:
  explicit Service(ServiceOptions options);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Binds and listens; gives the port (the chosen one for port 0), or why
  // the address cannot be listened on.
  Result<int> Bind();

  // Serves until Stop(), then finishes the requests in flight and returns;
  // an answer whose client keeps it waiting a few seconds in all is cut off.
  // A failure of the system that ends the serving is its problem.
  Result<void> Run();

  // Safe from any thread, once Bind() has succeeded.
  void Stop();

  // The raw bytes of one HTTP request through the whole request handling,
  // its reading whole included, without a socket: the raw response, or
  // nothing when the bytes end before the request does. For the fuzz target.
  std::string Answer(std::string_view request);

 private:
  class Http;
  std::unique_ptr<Http> http_;
};

}  // namespace markcalc::server
