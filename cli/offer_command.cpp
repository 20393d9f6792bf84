#include "cli/offer_command.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>
#include <variant>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "cli/batch.h"
#include "cli/command_line.h"
#include "cli/report.h"
#include "offer/document.h"

namespace markcalc::cli {

namespace {

// A line of the input that gives no item, with every reason.
struct BadLine {
  std::size_t line;
  std::vector<std::string> messages;
};

offer::ItemQuantity QuantityOfOrder(const Order& order) {
  return std::visit([](const auto& input) { return offer::QuantityOf(input); }, order);
}

nlohmann::ordered_json FiguresJson(const offer::Offer& offer, const offer::OfferFigures& figures,
                                   const std::string& file) {
  nlohmann::ordered_json object;
  object["number"] = offer.number;
  object["date"] = offer::IsoDate(offer.date);
  object["valid_until"] = offer::IsoDate(figures.validUntil);
  object["customer"] = offer.customer;
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (const offer::OfferItem& item : offer.items) {
    items.push_back({{"summary", item.summary},
                     {"quantity", item.count},
                     {"unit", item.unit},
                     {"price", item.price},
                     {"sum", item.sum},
                     {"weight", item.weight}});
  }
  object["items"] = std::move(items);
  const std::string_view separator = offer.decimalSeparator;
  object["total"] = offer::FormatHundredths(figures.total, separator);
  object["vat_mode"] = offer::VatModeName(offer.settings.terms.vat);
  object["vat_rate_percent"] = offer.settings.terms.vatRatePercent;
  object["vat"] = offer::FormatHundredths(figures.vat, separator);
  object["total_with_vat"] = offer::FormatHundredths(figures.totalWithVat, separator);
  object["weight"] = figures.weightText;
  if (!file.empty()) {
    object["file"] = file;
  }
  return object;
}

}  // namespace

CLI::App* AddOfferCommand(CLI::App& app, OfferOptions& options) {
  CLI::App* command = app.add_subcommand(
      "offer",
      "Make one commercial offer (КП, a PDF document) of all the orders of a batch input (the lines of\n"
      "\"batch\", products mixed). An order that cannot be read or fails its checks stops it: every such\n"
      "line is told with its number and messages (exit 1) and no PDF is written.");
  command->add_option("file", options.file, "the orders; - or nothing for standard input")->type_name("FILE");
  command->add_option("--format", options.format, "jsonl (JSON Lines) or csv")
      ->type_name("FORMAT")
      ->check(CLI::IsMember({"jsonl", "csv"}));
  command->add_option("--output", options.output, "the PDF file to write (replaced if it exists)")
      ->type_name("FILE.pdf");
  command->add_option("--number", options.number, "the offer's number; default: from the date and time, КП-YYYYMMDD-HHMM")
      ->type_name("TEXT");
  command
      ->add_option("--date", options.date, "the offer's date; default: today")
      ->type_name("YYYY-MM-DD")
      ->check([](const std::string& text) {
        return offer::ReadIsoDate(text) ? std::string() : std::string("not a date YYYY-MM-DD: " + text);
      });
  command->add_option("--customer", options.customer, "the buyer, printed under the title")->type_name("TEXT");
  command->add_flag("--json", options.json, "write the offer's figures as one JSON object (with or without --output)");
  return command;
}

int RunOffer(const OfferOptions& options, std::string_view decimalSeparator, const PriceFileLoader& loadPrices,
             std::istream& input, std::ostream& output, std::ostream& errors) {
  if (options.output.empty() && !options.json) {
    errors << "offer: give --output FILE.pdf, --json, or both\nRun with --help for more information.\n";
    return ExitUsage;
  }
  std::ifstream stream;
  std::streambuf* source = input.rdbuf();
  if (options.file != "-") {
    std::error_code ignored;
    if (std::filesystem::is_directory(options.file, ignored)) {
      errors << "cannot read " << options.file << ": it is a directory\n";
      return ExitUsage;
    }
    stream.open(options.file, std::ios::binary);
    if (!stream.is_open()) {
      errors << "cannot read " << options.file << ": " << std::strerror(errno) << '\n';
      return ExitUsage;
    }
    source = stream.rdbuf();
  }

  const std::optional<prices::PriceFile> priceFile = loadPrices();
  if (!priceFile) {
    return ExitUsage;
  }

  offer::Offer offer;
  offer.decimalSeparator = std::string(decimalSeparator);
  offer.settings = priceFile->offerSettings;
  std::vector<BadLine> badLines;
  const BatchFormat format = options.format == "csv" ? BatchFormat::Csv : BatchFormat::Jsonl;
  const BatchStatus status = ReadBatchOrders(*source, format, errors, [&](NumberedOrder numbered) {
    if (auto* error = std::get_if<std::string>(&numbered.order)) {
      badLines.push_back({numbered.line, {std::move(*error)}});
      return;
    }
    const Order& order = std::get<Order>(numbered.order);
    const Outcome outcome = Calculate(order, decimalSeparator, priceFile->prices);
    if (const auto* report = std::get_if<ValidationReport>(&outcome)) {
      badLines.push_back({numbered.line, report->messages});
      return;
    }
    offer.items.push_back(offer::MakeOfferItem(std::get<Quote>(outcome), QuantityOfOrder(order)));
  });
  if (status != BatchStatus::Done) {
    return ExitUsage;
  }
  if (!badLines.empty()) {
    if (options.json) {
      nlohmann::ordered_json lines = nlohmann::ordered_json::array();
      for (const BadLine& bad : badLines) {
        lines.push_back({{"line", bad.line}, {"messages", bad.messages}});
      }
      output << JsonLine({{"errors", std::move(lines)}}) << '\n';
    } else {
      for (const BadLine& bad : badLines) {
        for (const std::string& message : bad.messages) {
          errors << "line " << bad.line << ": " << message << '\n';
        }
      }
    }
    errors << "no offer written: " << badLines.size() << (badLines.size() == 1 ? " line is" : " lines are")
           << " not an order that can be priced\n";
    return ExitChecksFailed;
  }

  const offer::Minute now = offer::LocalMinuteNow();
  offer.date = options.date.empty() ? now.date : *offer::ReadIsoDate(options.date);
  offer.number = options.number.empty()
                     ? offer::OfferNumber(offer.settings.terms.numberPrefix, {offer.date, now.hour, now.minute})
                     : options.number;
  offer.customer = options.customer;
  auto figured = offer::Figure(offer);
  if (const auto* error = std::get_if<std::string>(&figured)) {
    errors << "no offer written: " << *error << '\n';
    return ExitChecksFailed;
  }
  const offer::OfferFigures& figures = std::get<offer::OfferFigures>(figured);

  if (!options.output.empty()) {
    const std::string failure = offer::WriteWholeFile(options.output, offer::RenderOfferPdf(offer, figures), true);
    if (!failure.empty()) {
      errors << "cannot write " << failure << '\n';
      return ExitUsage;
    }
  }
  if (options.json) {
    output << JsonLine(FiguresJson(offer, figures, options.output)) << '\n';
    output.flush();
    if (!output) {
      errors << "the result could not be written\n";
      return ExitUsage;
    }
  }
  return ExitDone;
}

}  // namespace markcalc::cli
