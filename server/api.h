// What the quote service answers, apart from HTTP: the JSON bodies of the API
// and their status codes. The figures and texts come from markcalc_orders'
// order reading and JSON answers, the same as markcalc-cli's, so the service
// and markcalc-cli agree byte for byte.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "calc/price_list.h"
#include "offer/numbering.h"
#include "offer/offer.h"
#include "prices/price_source.h"
#include "problem/problem.h"

namespace markcalc::server {

// A quote order is one batch line; more than this is refused unread.
inline constexpr std::size_t QuoteBodyLimit = std::size_t{64} << 10;

// What an endpoint gives back: its answer, or the Problem that stopped it.
// HttpReplyOf (below) is the one place either becomes a status and a body;
// nothing reads a status back out of a body.
struct JsonAnswer {
  std::string body;  // one JSON object and a line feed, answered 200
};
struct Refusal {
  Problem problem;
  // The object answered in place of {"error": message}, for a refusal that
  // tells more than one message: the failed checks of a quote or of an
  // offer's items, whose problem's message is then the report as the
  // window's memo shows it (every message and CR LF). Null for none.
  nlohmann::ordered_json details = nullptr;
  // In place of HttpStatus(problem), where an endpoint has always answered
  // another status; 0 for none.
  int status = 0;
};
using ApiReply = std::variant<JsonAnswer, Refusal>;

struct HttpReply {
  int status;
  std::string body;
};

// 200 and the answer's body; a refusal's status (HttpStatus of its problem)
// and {"error": message}, or its details. With `withReport` (the query
// "?report=1", as the page asks) the details of failed checks also carry
// "report": the problem's message, for showing as it is; without, they are
// the command line's JSON byte for byte.
HttpReply HttpReplyOf(ApiReply reply, bool withReport = false);

// {"error": message} and a line feed.
std::string ErrorBody(std::string_view message);

// POST /api/v1/quote: the order object of a batch line. 200 with the --json
// object of markcalc-cli; refused ChecksFailed (422) with its {"errors":
// [...]} when the order fails its checks, BadInput (400) when the body is
// not an order, TooLarge (413) over QuoteBodyLimit.
// Every figure is priced by `prices`.
ApiReply QuoteReply(std::string_view body, std::string_view decimalSeparator, const PriceList& prices = BuiltInPriceList());

// GET /api/v1/catalog: products, fields with captions, entry limits, initial
// values and hints; materials and options with captions and the descriptions
// shown on picking them; information texts, each ending with
// `priceListLine` as the window's do when it is not empty; result captions;
// the price-break table's columns and texts; the offer button's caption
// when the service draws offers; the texts only the page shows ("texts"),
// with the buyer's details form when the service draws offers.
std::string CatalogBody(std::string_view priceListLine = {}, bool withOffer = false);

// GET /api/v1/prices: what a page shows of the price list the quotes use:
// its name, the day it holds from, whether it is the built-in list, the line
// the information texts end with, the discount caps and "vat_terms", one
// line of the VAT its prices are given with ("Цены указаны с НДС 22 %").
// Never where the file is.
std::string PricesBody(const prices::PricesInForce& inForce);

// An offer holds at most this many items, the same on every channel.
using offer::MaxOfferItems;

// An offer with its figures, ready to draw.
struct FiguredOffer {
  offer::Offer offer;
  offer::OfferFigures figures;
};

// Takes the offer's number: the next of `year` with `prefix`, or why none
// could be taken (offer/numbering.h).
using OfferNumberTaker = std::function<Result<std::string>(std::string_view prefix, int year)>;

// POST /api/v1/offer: {"items": [orders as batch lines], "customer": the
// buyer, "number": text, "date": "YYYY-MM-DD"}, all but the items optional.
// The buyer is a text (the name) or {"name", "inn", "kpp", "address",
// "contact"}, each optional text; every text and the number pass the same
// checks as markcalc-cli offer's (offer::BuyerProblem, CheckOfferNumber).
// The offer of the items priced by `prices`, with the seller and terms of
// `settings`; without a date, that of the minute `made`; without a number,
// the one `takeNumber` gives (taken only once the offer has its figures), or
// when there is no taker one from the minute. Or the refusal: BadInput (400)
// when the body or an item is not an order; ChecksFailed (422) with {"errors":
// [{"item": index, "messages": [...]}, ...]} naming every item that fails
// its checks, or with {"error": ...} when the offer as a whole has no figures
// (a total beyond what the arithmetic holds); Unavailable, answered 500 as
// it always was, when no number could be taken.
std::variant<FiguredOffer, Refusal> ReadOffer(std::string_view body, std::string_view decimalSeparator,
                                              const PriceList& prices, const offer::OfferSettings& settings,
                                              const offer::Minute& made, const OfferNumberTaker& takeNumber = {});

// The Content-Disposition of an offer's PDF: a download named after its number.
std::string OfferDisposition(std::string_view number);

// GET /api/v1/stencil-size?picture_width=W&picture_height=H: the stencil
// sides the window derives from the picture sides, each given as the picture
// field holds it (digits, within the field's entry limit); BadInput else.
ApiReply StencilSizeReply(std::string_view pictureWidth, std::string_view pictureHeight);

// POST /api/v1/order-mail {"subject": ..., "summary": ...}: the mailto address
// of the order e-mail for a quote's subject and summary; BadInput when the
// body is not that, ChecksFailed when there is no order yet (no subject).
ApiReply OrderMailReply(std::string_view body);

}  // namespace markcalc::server
