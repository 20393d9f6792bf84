// markcalc-server's request handling on arbitrary bytes, without a socket:
// the reading of a request whole (where it ends, its framing), the HTTP
// parsing, the routing, the limits and the API's body readers. Every request
// gets one well-formed answer; a quote's answer is one of the API's statuses
// with a JSON object, with the report of failed checks when asked for; a
// batch answers one line per line or is refused whole (a line nested too
// deep); an offer is drawn (here by a stand-in) or refused with a JSON object.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz/require.h"
#include "server/service.h"

namespace {

constexpr std::string_view StandInPdf = "%PDF-stand-in";

markcalc::server::Service& TheService() {
  static markcalc::server::Service service([] {
    markcalc::server::ServiceOptions options;
    options.batchLimit = 1 << 16;
    options.renderOffer = [](const markcalc::offer::Offer& offer, const markcalc::offer::OfferFigures&) {
      MARKCALC_REQUIRE(!offer.items.empty() && !offer.number.empty());
      return markcalc::Result<std::string>(std::string(StandInPdf));
    };
    return options;
  }());
  return service;
}

std::string Post(std::string_view path, std::string_view body) {
  return "POST " + std::string(path) + " HTTP/1.1\r\nHost: fuzz\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

int StatusOf(const std::string& response) {
  MARKCALC_REQUIRE(response.starts_with("HTTP/1.1 ") && response.size() >= 12);
  return std::stoi(response.substr(9, 3));
}

std::string BodyOf(const std::string& response) {
  const std::size_t end = response.find("\r\n\r\n");
  MARKCALC_REQUIRE(end != std::string::npos);
  return response.substr(end + 4);
}

}  // namespace

// The first byte chooses what the rest is: a whole request, or the body of a
// quote, a batch, an order e-mail or an offer request.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  markcalc::server::Service& service = TheService();
  switch (data[0] % 5) {
    case 0: {
      // Bytes that end before a whole request get no answer, as a
      // connection closed early.
      const std::string response = service.Answer(input);
      if (!response.empty()) {
        StatusOf(response);
      }
      break;
    }
    case 1: {
      // Asked for, the report of failed checks is their messages as one text.
      const bool withReport = data[0] / 5 % 2 == 1;
      const std::string response = service.Answer(Post(withReport ? "/api/v1/quote?report=1" : "/api/v1/quote", input));
      const int status = StatusOf(response);
      MARKCALC_REQUIRE(status == 200 || status == 400 || status == 413 || status == 422);
      const auto answer = nlohmann::json::parse(BodyOf(response), nullptr, false);
      MARKCALC_REQUIRE(answer.is_object());
      MARKCALC_REQUIRE(answer.contains(status == 200 ? "price1" : status == 422 ? "errors" : "error"));
      MARKCALC_REQUIRE(answer.contains("report") == (withReport && status == 422));
      if (answer.contains("report")) {
        std::string report;
        for (const auto& message : answer["errors"]) {
          report += message.get<std::string>() + "\r\n";
        }
        MARKCALC_REQUIRE(answer["report"] == report);
      }
      break;
    }
    case 2: {
      const std::string response = service.Answer(Post("/api/v1/batch", input));
      const int status = StatusOf(response);
      MARKCALC_REQUIRE(status == 200 || status == 400 || status == 413);
      break;
    }
    case 3: {
      const int status = StatusOf(service.Answer(Post("/api/v1/order-mail", input)));
      MARKCALC_REQUIRE(status == 200 || status == 400 || status == 422);
      break;
    }
    default: {
      const std::string response = service.Answer(Post("/api/v1/offer", input));
      const int status = StatusOf(response);
      if (status == 200) {
        MARKCALC_REQUIRE(BodyOf(response) == StandInPdf);
        break;
      }
      MARKCALC_REQUIRE(status == 400 || status == 413 || status == 422);
      const auto answer = nlohmann::json::parse(BodyOf(response), nullptr, false);
      MARKCALC_REQUIRE(answer.is_object() && (answer.contains("error") || answer.contains("errors")));
      break;
    }
  }
  return 0;
}
