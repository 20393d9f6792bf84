// The request framing on arbitrary bytes, fed whole and fed in pieces as a
// slow client sends them: both ways find the same request (or both refuse
// it), and what a request is taken as holds together: a body within its
// route's limit, a head as an HTTP parser reads it, no byte beyond those
// sent.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/require.h"
#include "server/framing.h"

namespace {

using markcalc::server::RequestFraming;

bool SameRequest(const RequestFraming::Framed& one, const RequestFraming::Framed& other) {
  return one.head == other.head && one.request.method == other.request.method &&
         one.request.target == other.request.target && one.request.path == other.request.path &&
         one.request.version == other.request.version && one.request.headers == other.request.headers &&
         one.request.body == other.request.body && one.request.hasBody == other.request.hasBody;
}

}  // namespace

// The first byte sets the route's body limit, the second the size of the
// pieces; the rest is what the client sends.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) {
    return 0;
  }
  const std::size_t limit = std::size_t{data[0]} * 8;
  const std::size_t piece = data[1] % 32 + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  const auto bodyLimit = [limit](std::string_view, std::string_view) { return limit; };

  RequestFraming whole;
  const RequestFraming::Step wholeStep = whole.Scan(bytes, bodyLimit);
  RequestFraming pieces;
  RequestFraming::Step piecesStep = RequestFraming::Step::More;
  for (std::size_t sent = std::min(piece, bytes.size());; sent = std::min(sent + piece, bytes.size())) {
    piecesStep = pieces.Scan(bytes.substr(0, sent), bodyLimit);
    if (piecesStep == RequestFraming::Step::Ready || sent == bytes.size()) {
      break;
    }
  }
  MARKCALC_REQUIRE(wholeStep == piecesStep);
  if (wholeStep == RequestFraming::Step::More) {
    return 0;
  }
  const RequestFraming::Framed& framed = whole.Taken();
  MARKCALC_REQUIRE((framed.refusal != 0) == (pieces.Taken().refusal != 0));
  MARKCALC_REQUIRE(framed.used >= 1 && framed.used <= bytes.size());
  if (framed.refusal != 0) {
    MARKCALC_REQUIRE(framed.refusal == 400 || framed.refusal == 414 || framed.refusal == 417 ||
                     framed.refusal == 431);
    MARKCALC_REQUIRE(framed.bodyUnread && !framed.reason.empty());
    return 0;
  }
  MARKCALC_REQUIRE(framed.bodyUnread == pieces.Taken().bodyUnread);
  MARKCALC_REQUIRE(framed.head.ends_with("\r\n\r\n") && framed.head.starts_with(framed.request.method + " "));
  MARKCALC_REQUIRE(framed.request.version == "HTTP/1.0" || framed.request.version == "HTTP/1.1");
  MARKCALC_REQUIRE(framed.request.body.size() <= limit);
  if (framed.bodyUnread) {
    MARKCALC_REQUIRE(framed.request.body.empty() && framed.request.hasBody);
    return 0;
  }
  MARKCALC_REQUIRE(SameRequest(framed, pieces.Taken()) && framed.used == pieces.Taken().used);
  // A body given by its length is the bytes just before the next request.
  if (!framed.request.HasHeader("transfer-encoding")) {
    MARKCALC_REQUIRE(bytes.substr(0, framed.used).ends_with(framed.request.body));
  }
  return 0;
}
