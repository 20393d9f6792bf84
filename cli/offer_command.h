// markcalc-cli offer: one commercial offer (PDF) of all the orders of a batch
// input. Built with the offer's document (MARKCALC_OFFER), which needs no Qt.
#pragma once

#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "prices/price_file.h"

namespace CLI {
class App;
}

namespace markcalc::cli {

struct OfferOptions {
  std::string file = "-";
  std::string format = "jsonl";
  std::string output;
  std::optional<std::string> number;  // given: checked and used as it is, even empty (refused)
  std::string date;
  std::string customer;  // the buyer's name
  std::string customerInn;
  std::string customerKpp;
  std::string customerAddress;
  std::string customerContact;
  bool noDescriptions = false;
  bool json = false;
};

// The "offer" subcommand of `app`, its options read into `options`.
CLI::App* AddOfferCommand(CLI::App& app, OfferOptions& options);

// The price file in force (its prices, the seller and the terms), or nothing
// when it was refused (the reasons told already).
using PriceFileLoader = std::function<std::optional<prices::PriceFile>()>;

// Prices every order by the list `loadPrices` gives, then writes the offer
// with that list's seller and terms; an order that cannot be read or fails
// its checks stops it with every such line's number and messages, and so do
// more orders than an offer holds (offer::MaxOfferItems: the orders beyond
// are read, not kept). A PDF without --number gets the next number of the
// year from the user's state folder (offer/numbering.h); --json alone
// takes none. With --output and --json, the PDF is written first: when
// the figures cannot then be written, the PDF stays and the exit is 2.
int RunOffer(const OfferOptions& options, std::string_view decimalSeparator, const PriceFileLoader& loadPrices,
             std::istream& input, std::ostream& output, std::ostream& errors);

}  // namespace markcalc::cli
