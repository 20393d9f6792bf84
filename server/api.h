// What the quote service answers, apart from HTTP: the JSON bodies of the API
// and their status codes. The figures and texts come from the CLI's order
// reading and JSON report, so the service and markcalc-cli agree byte for byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "calc/price_list.h"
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
// the price-break table's columns and texts.
std::string CatalogBody(std::string_view priceListLine = {});

// GET /api/v1/prices: what a page shows of the price list the quotes use:
// its name, the day it holds from, whether it is the built-in list, the line
// the information texts end with and the discount caps. Never where the file is.
std::string PricesBody(const prices::PricesInForce& inForce);

// GET /api/v1/stencil-size?picture_width=W&picture_height=H: the stencil
// sides the window derives from the picture sides, each given as the picture
// field holds it (digits, within the field's entry limit).
Reply StencilSizeReply(std::string_view pictureWidth, std::string_view pictureHeight);

// POST /api/v1/order-mail {"subject": ..., "summary": ...}: the mailto address
// of the order e-mail for a quote's subject and summary.
Reply OrderMailReply(std::string_view body);

}  // namespace markcalc::server
