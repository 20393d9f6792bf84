#include "server/endpoints.h"

#include <memory>
#include <streambuf>
#include <utility>
#include <variant>

#include "orders/batch.h"
#include "orders/json.h"
#include "server/api.h"
#include "server/page_assets.h"

namespace markcalc::server {

namespace {

constexpr std::string_view JsonType = "application/json";
constexpr std::string_view PdfType = "application/pdf";
constexpr std::string_view JsonLinesType = "application/x-ndjson";

// The types every body of JSON is taken as: curl sends a body with -d or
// --data-binary as a form unless told otherwise, and a form's body is read
// here as the JSON it holds, never as form fields.
constexpr std::string_view JsonTypes[] = {"application/json", "text/plain", "application/x-www-form-urlencoded"};
// A batch also as JSON Lines, under the names in use for it.
constexpr std::string_view JsonLinesTypes[] = {"application/x-ndjson", "application/jsonl", "application/json",
                                               "text/plain", "application/x-www-form-urlencoded"};
// What an endpoint that changes state takes.
constexpr std::string_view OnlyJson[] = {"application/json"};

// Only the page's own scripts and styles, no frames, no plugins, requests to
// its own origin only.
constexpr std::string_view PagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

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

// Reads a body held in memory as a stream.
class MemoryBuffer final : public std::streambuf {
 public:
  explicit MemoryBuffer(std::string_view bytes) {
    // Only ever read: the get area never writes.
    char* begin = const_cast<char*>(bytes.data());
    setg(begin, begin, begin + bytes.size());
  }
};

Reply Json(int status, std::string body) {
  Reply reply;
  reply.status = status;
  reply.contentType = JsonType;
  reply.body = std::move(body);
  return reply;
}

// The query "?report=1", as the page asks: failed checks come with their
// report as one text.
bool WithReport(const HttpRequest& request) { return request.Query("report") == "1"; }

// An API answer or refusal with the status and body HttpReplyOf gives it; a
// refusal for a fault of the service's own is a fault, its words for the log.
Reply FromApi(ApiReply answer, bool withReport = false) {
  if (const auto* refusal = std::get_if<Refusal>(&answer)) {
    const int status = refusal->status != 0 ? refusal->status : HttpStatus(refusal->problem);
    if (status >= 500) {
      return FaultReply(status, refusal->problem.message);
    }
  }
  HttpReply http = HttpReplyOf(std::move(answer), withReport);
  return Json(http.status, std::move(http.body));
}

// What the handlers read, shared by the table's routes.
struct EndpointState {
  ServiceOptions options;
  std::string catalogBody;
  std::string pricesBody;
};

// Answers the lines as they are priced, in blocks, so that the answer to a
// large batch is never held whole; the body itself is bounded by the limit.
Reply BatchReply(const EndpointState& service, const HttpRequest& request) {
  const ServiceOptions& options = service.options;
  const std::string& text = request.body;
  // Every line is read before anything is answered, so that a line nested
  // too deep refuses the whole batch before its answer has begun.
  for (std::size_t start = 0, line = 1; start < text.size(); ++line) {
    const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    if (const Result<void> depth = orders::CheckJsonDepth(std::string_view(text).substr(start, end - start));
        !depth) {
      return FromApi(Refusal{BadInput("line " + std::to_string(line) + ": " + depth.error().message)});
    }
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  Reply reply;
  reply.contentType = JsonLinesType;
  reply.takeWithin = options.answerTimeout;
  // The request outlives its answer's writing.
  reply.stream = [&options, &text](std::ostream& output) {
    MemoryBuffer input(text);
    return orders::RunJsonlBatch(input, output, options.decimalSeparator, options.prices.file.prices).has_value();
  };
  return reply;
}

// Prices the items and answers the offer's PDF, or why there is none.
Reply OfferReply(const EndpointState& service, const HttpRequest& request) {
  const ServiceOptions& options = service.options;
  std::variant<FiguredOffer, Refusal> read =
      ReadOffer(request.body, options.decimalSeparator, options.prices.file.prices,
                options.prices.file.offerSettings, offer::LocalMinuteNow(), options.takeOfferNumber);
  if (auto* refusal = std::get_if<Refusal>(&read)) {
    return FromApi(std::move(*refusal), WithReport(request));
  }
  const FiguredOffer& figured = std::get<FiguredOffer>(read);
  Result<std::string> drawn = options.renderOffer(figured.offer, figured.figures);
  if (!drawn) {
    // Nothing a client sends can cause it: answered as an internal fault.
    return FromApi(Refusal{std::move(drawn).error(), {}, 500}, WithReport(request));
  }
  Reply reply;
  reply.contentType = PdfType;
  reply.body = std::move(drawn).value();
  reply.headers.emplace_back("Content-Disposition", OfferDisposition(figured.offer.number));
  // The drawing may have waited for others: the answer gets its own time.
  reply.takeWithin = options.requestTimeout;
  return reply;
}

Reply PageReply(const PageAsset& asset) {
  Reply reply;
  reply.contentType = asset.contentType;
  reply.body = asset.bytes;
  reply.crossOrigin = false;
  reply.byteRanges = true;
  reply.headers = {{"Content-Security-Policy", std::string(PagePolicy)},
                   {"Referrer-Policy", "no-referrer"},
                   {"X-Frame-Options", "DENY"},
                   {"Cache-Control", "no-cache"}};
  return reply;
}

}  // namespace

RouteTable ServiceRoutes(const ServiceOptions& options) {
  const auto service = std::make_shared<const EndpointState>(
      EndpointState{options, CatalogBody(options.prices.InformationLine(), static_cast<bool>(options.renderOffer)),
              PricesBody(options.prices)});
  const std::vector<std::string> get = {"GET", "HEAD"};
  const std::vector<std::string> post = {"POST"};

  RouteTable table(options.allowOrigin);
  for (const PageAsset& asset : PageAssets()) {
    table.Add({.path = std::string(asset.path), .methods = get, .handler = [asset](const HttpRequest&) {
                 return PageReply(asset);
               }});
  }
  table.Add({.path = "/healthz", .methods = get, .handler = [](const HttpRequest&) {
               return FromApi(JsonAnswer{"{\"status\": \"ok\"}\n"});
             }});
  table.Add({.path = "/api/v1/catalog", .methods = get, .handler = [service](const HttpRequest&) {
               return FromApi(JsonAnswer{service->catalogBody});
             }});
  table.Add({.path = "/api/v1/prices", .methods = get, .handler = [service](const HttpRequest&) {
               return FromApi(JsonAnswer{service->pricesBody});
             }});
  table.Add({.path = "/api/v1/stencil-size", .methods = get, .handler = [](const HttpRequest& request) {
               return FromApi(StencilSizeReply(request.Query("picture_width"), request.Query("picture_height")));
             }});
  table.Add({.path = "/api/v1/quote",
             .methods = post,
             .handler =
                 [service](const HttpRequest& request) {
                   const ServiceOptions& options = service->options;
                   return FromApi(QuoteReply(request.body, options.decimalSeparator, options.prices.file.prices),
                                  WithReport(request));
                 },
             .bodyLimit = QuoteBodyLimit,
             .bodyTypes = JsonTypes});
  table.Add({.path = "/api/v1/order-mail",
             .methods = post,
             .handler = [](const HttpRequest& request) { return FromApi(OrderMailReply(request.body)); },
             .bodyLimit = QuoteBodyLimit,
             .bodyTypes = JsonTypes});
  table.Add({.path = "/api/v1/batch",
             .methods = post,
             .handler = [service](const HttpRequest& request) { return BatchReply(*service, request); },
             .bodyLimit = options.batchLimit,
             .bodyTypes = JsonLinesTypes,
             .isLong = true});
  if (options.renderOffer) {
    table.Add({.path = "/api/v1/offer",
               .methods = post,
               .handler = [service](const HttpRequest& request) { return OfferReply(*service, request); },
               .bodyLimit = options.batchLimit,
               .bodyTypes = OnlyJson,
               .untypedBody = false,
               .isLong = true});
  }
  if (options.benchFloor) {
    table.Add({.path = "/bench/floor",
               .methods = {"GET", "HEAD", "POST"},
               .handler = [](const HttpRequest&) { return Json(200, std::string(FloorBody, sizeof FloorBody - 1)); },
               .bodyLimit = QuoteBodyLimit});
  }
  return table;
}

}  // namespace markcalc::server
