// markcalc-cli offer: one commercial offer (PDF) of all the orders of a batch
// input. Built only with Qt (the document needs its text layout).
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <string_view>

namespace CLI {
class App;
}

namespace markcalc::cli {

struct OfferOptions {
  std::string file = "-";
  std::string format = "jsonl";
  std::string output;
  std::string number;
  std::string date;
  std::string customer;
  bool json = false;
};

// The "offer" subcommand of `app`, its options read into `options`.
CLI::App* AddOfferCommand(CLI::App& app, OfferOptions& options);

// Prices every order, then writes the offer; an order that cannot be read or
// fails its checks stops it with every such line's number and messages.
int RunOffer(const OfferOptions& options, std::string_view decimalSeparator, std::istream& input,
             std::ostream& output, std::ostream& errors);

}  // namespace markcalc::cli
