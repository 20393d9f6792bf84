// What the quote service answers, apart from HTTP: the JSON bodies of the API
// and their status codes. The figures and texts come from the CLI's order
// reading and JSON report, so the service and markcalc-cli agree byte for byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "calc/price_list.h"
#include "offer/offer.h"
#include "prices/price_source.h"

namespace markcalc::server {

// A quote order is one batch line; more than this is refused unread.
inline constexpr std::size_t QuoteBodyLimit = std::size_t{64} << 10;

struct Reply {
  int status = 200;
  std::string body;  // one JSON object and a line feed
};

// {"error": message} and a line feed.
std::string ErrorBody(std::string_view message);

// POST /api/v1/quote: the order object of a batch line. 200 with the --json
// object of markcalc-cli, 422 with {"errors": [...]} when the order fails its
// checks, 400 with {"error": ...} when the body is not an order.
// Every figure is priced by `prices`.
Reply QuoteReply(std::string_view body, std::string_view decimalSeparator, const PriceList& prices = BuiltInPriceList());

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
// the information texts end with and the discount caps. Never where the file is.
std::string PricesBody(const prices::PricesInForce& inForce);

// An offer holds at most this many items: drawing is done one offer at a
// time, and one request must not hold it for long.
inline constexpr std::size_t MaxOfferItems = 1000;
// The longest number and customer an offer takes, in bytes of UTF-8.
inline constexpr std::size_t MaxOfferNumberBytes = 100;
inline constexpr std::size_t MaxOfferCustomerBytes = 500;

// An offer with its figures, ready to draw.
struct FiguredOffer {
  offer::Offer offer;
  offer::OfferFigures figures;
};

// POST /api/v1/offer: {"items": [orders as batch lines], "customer": text,
// "number": text, "date": "YYYY-MM-DD"}, all but the items optional. The
// offer of the items priced by `prices`, with the seller and terms of
// `settings`; without a number or date, those of the minute `made`. Or the
// reply refusing it: 400 {"error": ...} when the body or an item is not an
// order; 422 {"errors": [{"item": index, "messages": [...]}, ...]} naming
// every item that fails its checks, or {"error": ...} when the offer as a
// whole has no figures (a total beyond what the arithmetic holds).
std::variant<FiguredOffer, Reply> ReadOffer(std::string_view body, std::string_view decimalSeparator,
                                            const PriceList& prices, const offer::OfferSettings& settings,
                                            const offer::Minute& made);

// The Content-Disposition of an offer's PDF: a download named after its number.
std::string OfferDisposition(std::string_view number);

// GET /api/v1/stencil-size?picture_width=W&picture_height=H: the stencil
// sides the window derives from the picture sides, each given as the picture
// field holds it (digits, within the field's entry limit).
Reply StencilSizeReply(std::string_view pictureWidth, std::string_view pictureHeight);

// POST /api/v1/order-mail {"subject": ..., "summary": ...}: the mailto address
// of the order e-mail for a quote's subject and summary.
Reply OrderMailReply(std::string_view body);

}  // namespace markcalc::server
