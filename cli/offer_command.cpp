/*
 * Registers the offer subcommand's options and runs it in a fixed order. The options are checked
 * first, then the orders input is opened and the price file loaded. Each order of the batch is
 * read and priced into an offer item, and every line that cannot be read, fails its checks or goes
 * beyond the item limit is gathered as a BadLine, so all are reported together before anything is
 * written. Only then is the offer figured, given a number if a PDF needs one, rendered and
 * written, and its figures optionally printed as one JSON line.
 */
#include "cli/offer_command.h"

#include <filesystem>
#include <fstream>
#include <utility>
#include <variant>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "cli/input_file.h"
#include "offer/document.h"
#include "offer/numbering.h"
#include "platform/document_file.h"
#include "platform/state_files.h"
#include "problem/problem.h"
#include "orders/batch.h"
#include "orders/report.h"

namespace markcalc::cli {

// The orders of the input, read and priced as a batch's.
using namespace orders;

namespace {

// A line of the input that gives no item, with every reason.
struct BadLine {
  // The input line number; 0 marks a problem of the whole offer, which is told without a "line N:
  // " prefix.
  std::size_t line;
  std::vector<std::string> messages;
};

// Visits whichever alternative the Order variant holds and takes its quantity through the matching
// offer::QuantityOf.
offer::ItemQuantity QuantityOfOrder(const Order& order) {
  return std::visit([](const auto& input) { return offer::QuantityOf(input); }, order);
}

// Builds the --json object; `file` is the --output path and is left out when empty. Rows are
// walked by index so that each row of figures takes its weight from offer.items at the same index.
nlohmann::ordered_json FiguresJson(const offer::Offer& offer, const offer::OfferFigures& figures,
                                   const std::string& file) {
  // Amounts as the other commands write them (--decimal-separator); the
  // document writes its own way (offer::MoneyText).
  const std::string_view separator = offer.decimalSeparator;
  const auto amount = [separator](std::int64_t kopecks) { return offer::FormatHundredths(kopecks, separator); };
  nlohmann::ordered_json object;
  // With --json alone and no --number the number stays empty, and it is written as JSON null
  // rather than as an empty string.
  object["number"] = offer.number.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(offer.number);
  object["date"] = offer::IsoDate(offer.date);
  object["valid_until"] = offer::IsoDate(figures.validUntil);
  object["customer"] = offer.customer.name;
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (std::size_t index = 0; index < figures.rows.size(); ++index) {
    const offer::OfferRow& row = figures.rows[index];
    nlohmann::ordered_json item = {{"summary", row.summary},
                                   {"quantity", row.quantity},
                                   {"unit", row.unit},
                                   {"price", amount(row.price)},
                                   {"sum", amount(row.sum)}};
    // A row with no VAT text gets no "vat" key at all.
    if (!row.vatText.empty()) {
      item["vat"] = amount(row.vat);
    }
    item["weight"] = offer.items[index].weight;
    items.push_back(std::move(item));
  }
  object["items"] = std::move(items);
  object["total"] = amount(figures.total);
  object["vat_mode"] = offer::VatModeName(offer.settings.terms.vat);
  object["vat_by"] = offer::VatByName(offer.settings.terms.vatBy);
  object["vat_rate_percent"] = offer.settings.terms.vatRatePercent;
  object["vat"] = amount(figures.vat);
  object["total_with_vat"] = amount(figures.totalWithVat);
  object["amount_in_words"] = figures.amountInWords;
  // The total weight is kept in hundredths and formatted like an amount, while each item's weight
  // above is written as it is.
  object["weight"] = offer::FormatHundredths(figures.weight, separator);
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
  command
      ->add_option("--output", options.output,
                   "the PDF file to write: a new one, or a regular file replaced whole (its permissions kept)")
      ->type_name("FILE.pdf");
  command
      ->add_option("--number", options.number,
                   "the offer's number; default: the next of the year, КП-YYYY-NNNN (taken only for a PDF)")
      ->type_name("TEXT");
  command
      ->add_option("--date", options.date, "the offer's date; default: today")
      ->type_name("YYYY-MM-DD")
      ->check([](const std::string& text) {
        // An empty string tells CLI11 that the value passes; any other text is the error it shows.
        return offer::ReadIsoDate(text) ? std::string() : std::string("not a date YYYY-MM-DD: " + text);
      });
  command->add_option("--customer", options.customer, "the buyer's name, printed under the title")->type_name("TEXT");
  command->add_option("--customer-inn", options.customerInn, "the buyer's ИНН (10 or 12 digits)")->type_name("DIGITS");
  command->add_option("--customer-kpp", options.customerKpp, "the buyer's КПП (9 characters)")->type_name("TEXT");
  command->add_option("--customer-address", options.customerAddress, "the buyer's address")->type_name("TEXT");
  command->add_option("--customer-contact", options.customerContact, "the buyer's contact person")->type_name("TEXT");
  command->add_flag("--no-descriptions", options.noDescriptions, "leave the products' descriptions out of the offer");
  command->add_flag("--json", options.json, "write the offer's figures as one JSON object (with or without --output)");
  return command;
}

int RunOffer(const OfferOptions& options, std::string_view decimalSeparator, const PriceFileLoader& loadPrices,
             std::istream& input, std::ostream& output, std::ostream& errors) {
  // With neither a PDF nor JSON there is nothing to produce, so this is a usage error raised
  // before any input is read.
  if (options.output.empty() && !options.json) {
    errors << "offer: give --output FILE.pdf, --json, or both\nRun with --help for more information.\n";
    return ExitUsage;
  }
  // The texts of the buyer and the number: the one check every channel makes.
  const offer::BuyerDetails buyer{options.customer, options.customerInn, options.customerKpp,
                                  options.customerAddress, options.customerContact};
  if (const std::optional<offer::DetailProblem> problem = offer::BuyerProblem(buyer)) {
    // The problem's key names the detail: "name" maps to --customer, and any other key, such as
    // "inn", maps to --customer-inn.
    const std::string option = problem->key == "name" ? "--customer" : "--customer-" + std::string(problem->key);
    errors << "offer: " << option << ": " << problem->message << '\n';
    return ExitUsage;
  }
  if (options.number) {
    if (const Result<void> checked = offer::CheckOfferNumber(*options.number); !checked) {
      errors << "offer: --number: " << checked.error().message << '\n';
      return ExitUsage;
    }
  }
  std::ifstream stream;
  // "-" reads the given input stream; otherwise the opened file's buffer is read, so `stream` has
  // to live until reading ends.
  std::streambuf* source = input.rdbuf();
  if (options.file != "-") {
    if (const Result<void> opened = OpenInputFile(options.file, stream); !opened) {
      errors << opened.error().message << '\n';
      return ExitUsage;
    }
    source = stream.rdbuf();
  }

  // The loader tells its own reasons, so a refusal here only sets the exit status.
  const std::optional<prices::PriceFile> priceFile = loadPrices();
  if (!priceFile) {
    return ExitUsage;
  }

  offer::Offer offer;
  offer.decimalSeparator = std::string(decimalSeparator);
  offer.settings = priceFile->offerSettings;
  if (options.noDescriptions) {
    offer.settings.terms.descriptions = false;
  }
  offer.customer = buyer;
  std::vector<BadLine> badLines;
  std::size_t orders = 0;
  const BatchFormat format = options.format == "csv" ? BatchFormat::Csv : BatchFormat::Jsonl;
  // Called once per line of input. Problems are collected rather than stopping the read, so one
  // run reports every bad line.
  const Result<void> read = ReadBatchOrders(*source, format, [&](NumberedOrder numbered) {
    // Beyond the most an offer holds, a line is counted and nothing kept:
    // memory stays that of a full offer, however long the input.
    if (++orders > offer::MaxOfferItems) {
      // With MaxOfferItems items already kept, the next order adds one BadLine and any later ones
      // only raise the count, so the limit is told once.
      if (orders == offer::MaxOfferItems + 1) {
        badLines.push_back({numbered.line,
                            {"more than " + std::to_string(offer::MaxOfferItems) +
                             " orders: an offer holds at most " + std::to_string(offer::MaxOfferItems)}});
      }
      return;
    }
    if (!numbered.order) {
      badLines.push_back({numbered.line, {std::move(numbered.order).error().message}});
      return;
    }
    const Order& order = *numbered.order;
    const Outcome outcome = Calculate(order, decimalSeparator, priceFile->prices);
    // Calculate gives either a ValidationReport or a Quote; only a Quote becomes an offer item.
    if (const auto* report = std::get_if<ValidationReport>(&outcome)) {
      badLines.push_back({numbered.line, report->messages});
      return;
    }
    offer.items.push_back(offer::MakeOfferItem(std::get<Quote>(outcome), QuantityOfOrder(order)));
  });
  // A failure of the read itself, as distinct from a bad line, ends the command with that error's
  // own exit status.
  if (!read) {
    errors << read.error().message << '\n';
    return ExitStatus(read.error());
  }
  // With --json the bad lines go to standard output as one {"errors": [...]} line; otherwise each
  // message goes to the error stream. In both cases the summary goes to the error stream and the
  // exit is ExitChecksFailed.
  const auto refuse = [&](const std::vector<BadLine>& lines, const std::string& summary) {
    if (options.json) {
      nlohmann::ordered_json list = nlohmann::ordered_json::array();
      for (const BadLine& bad : lines) {
        nlohmann::ordered_json entry;
        if (bad.line > 0) {
          entry["line"] = bad.line;
        }
        entry["messages"] = bad.messages;
        list.push_back(std::move(entry));
      }
      output << JsonLine({{"errors", std::move(list)}}) << '\n';
      output.flush();
    } else {
      for (const BadLine& bad : lines) {
        for (const std::string& message : bad.messages) {
          errors << (bad.line > 0 ? "line " + std::to_string(bad.line) + ": " : std::string()) << message << '\n';
        }
      }
    }
    errors << "no offer written: " << summary << '\n';
    return ExitChecksFailed;
  };
  if (!badLines.empty()) {
    // Two bad lines give "2 lines are not an order that can be priced"; one gives "1 line is ...".
    return refuse(badLines, std::to_string(badLines.size()) +
                                (badLines.size() == 1 ? " line is" : " lines are") +
                                " not an order that can be priced");
  }

  const offer::Minute now = offer::LocalMinuteNow();
  // ReadIsoDate is dereferenced unchecked because the --date validator has already refused any
  // text it cannot read.
  offer.date = options.date.empty() ? now.date : *offer::ReadIsoDate(options.date);
  offer.number = options.number.value_or("");
  // Checked before a number is taken: a refused offer uses none.
  if (const Result<offer::OfferFigures> figured = offer::Figure(offer); !figured) {
    const std::string error = figured.error().message;
    return refuse({{0, {error}}}, error);
  }
  const offer::ShopDetails& shop = offer.settings.shop;
  // A missing seller name or ИНН only warns; the offer is still made without it.
  for (const auto& [missing, what] : {std::pair{shop.name.empty(), "name ([shop] name)"},
                                      std::pair{shop.inn.empty(), "ИНН ([shop] inn)"}}) {
    if (missing) {
      errors << "offer: the seller's " << what << " is not set: the offer goes without it\n";
    }
  }
  // A number is taken from the state folder only when a PDF is asked for without --number; with
  // --json alone the number stays empty.
  if (!options.output.empty() && offer.number.empty()) {
    const std::optional<std::filesystem::path> folder = platform::UserStateFolder();
    if (!folder) {
      errors << "cannot number the offer: no state folder (set HOME or XDG_STATE_HOME), or give --number\n";
      return ExitUsage;
    }
    // The counter is kept per year of the offer's date, which may differ from today's, and uses
    // the prefix from the price file's terms.
    auto taken = offer::TakeOfferNumber(*folder, offer.settings.terms.numberPrefix,
                                        static_cast<int>(offer.date.year()));
    if (!taken) {
      errors << "cannot number the offer: " << taken.error().message << " (or give --number)\n";
      return ExitUsage;
    }
    offer.number = *taken;
  }
  // Figured again now that the number is set; the same items passed the check above, and the
  // result below is used without a check.
  const Result<offer::OfferFigures> figured = offer::Figure(offer);
  const offer::OfferFigures& figures = *figured;

  if (!options.output.empty()) {
    const Result<std::string> pdf = offer::RenderOfferPdf(offer, figures);
    if (!pdf) {
      errors << pdf.error().message << '\n';
      return ExitStatus(pdf.error());
    }
    // A write failure gets the "cannot write" prefix and a usage exit, after the number has
    // already been taken.
    const Result<void> written = platform::WriteDocumentFile(std::filesystem::path(options.output), *pdf);
    if (!written) {
      errors << "cannot write " << written.error().message << '\n';
      return ExitUsage;
    }
  }
  if (options.json) {
    output << JsonLine(FiguresJson(offer, figures, options.output)) << '\n';
    output.flush();
    // The flush makes a failed write to standard output show here. The message names the number
    // and the file, since the PDF was written and its number used.
    if (!output) {
      errors << "the figures could not be written to standard output";
      if (!options.output.empty()) {
        errors << "; the offer " << offer.number << " is written to " << options.output;
      }
      errors << '\n';
      return ExitUsage;
    }
  }
  return ExitDone;
}

}  // namespace markcalc::cli
