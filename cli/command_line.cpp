/*
 * Builds the markcalc-cli command line with CLI11: one subcommand per product, with options that
 * mirror its input fields, plus batch, prices and, when built with it, offer. RunCommandLine
 * registers the commands, refuses an empty --flag= value before parsing, parses, and refuses text
 * values that are not UTF-8. It then dispatches to Batch, Prices, the offer runner, or Quote for
 * the chosen product. Quote and Batch load the price list only after their own inputs are read,
 * and every path ends in an exit status: done, checks failed or usage.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/input_file.h"
#include "cli/system.h"
#include "orders/batch.h"
#include "orders/breaks.h"
#include "orders/decimal_symbol.h"
#include "orders/order.h"
#include "orders/output.h"
#include "orders/report.h"
#include "prices/price_source.h"
#include "problem/problem.h"
#include "texts/utf8.h"
#include "texts/version.h"
#ifdef MARKCALC_WITH_OFFER
#include "cli/offer_command.h"
#endif

namespace markcalc::cli {

// Orders are read, priced and answered as every front end does.
using namespace orders;

namespace {

// Appended after usage messages to point the user to the help.
constexpr std::string_view MoreHelp = "Run with --help for more information.\n";

// Options shared by all subcommands: every registration binds to this one object, so whichever
// subcommand was parsed leaves its values here.
struct CommonOptions {
  std::string decimalSeparator;
  bool json = false;
  std::string pricesFile;  // --prices
  bool pricesGiven = false;  // without --prices: the configured or built-in list
};

// A product's subcommand and the options standing for its fields.
struct ProductCommand {
  CLI::App* command;
  std::string_view product;
  // Each field name paired with its option, in field order, so that OrderFromOptions applies them
  // in the order the spec lists them.
  std::vector<std::pair<std::string_view, CLI::Option*>> fieldOptions;
  CLI::Option* quantities = nullptr;  // --quantities, for products with a quantity
  CLI::Option* breaks = nullptr;      // --breaks
};

// One indented help line per item, numbered by its index, since a choice can be given by number or
// by name.
std::string ItemHelp(std::span<const ChoiceItem> items) {
  std::string help;
  for (std::size_t index = 0; index < items.size(); ++index) {
    help += "\n    " + std::to_string(index) + " " + std::string(items[index].name) + " (" +
            std::string(items[index].caption) + ")";
  }
  return help;
}

void AddSeparatorOption(CLI::App& command, CommonOptions& common) {
  command
      .add_option("--decimal-separator", common.decimalSeparator,
                  "decimal symbol of the amounts; default: that of the locale (LC_ALL, LC_NUMERIC, LANG), "
                  "\".\" when the locale is not available")
      ->type_name("SEP")
      ->check([](const std::string& separator) {
        const Result<std::string> symbol = ReadDecimalSymbol(separator);
        return symbol ? std::string() : symbol.error().message;
      });
}

void AddPricesOption(CLI::App& command, CommonOptions& common) {
  command.add_option("--prices", common.pricesFile,
                     "price by this price file (TOML); default: prices.toml in $XDG_CONFIG_HOME/markcalc, then in "
                     "markcalc of each $XDG_CONFIG_DIRS folder (/etc/xdg), else the built-in prices")
      ->type_name("FILE")
      ->each([&common](const std::string&) { common.pricesGiven = true; });
}

// The prices in force, told on `errors` when they come from a file; nothing
// when the file is refused, with the reasons told on `errors`.
std::optional<prices::PricesInForce> LoadPricesInForce(const CommonOptions& common, std::ostream& errors,
                                                       bool tellOrigin) {
  // Without --prices, LoadPrices gets no path and falls back as the --prices help describes.
  std::optional<std::filesystem::path> given;
  if (common.pricesGiven) {
    given = PathFromUtf8(common.pricesFile);
  }
  Result<prices::PricesInForce> result = prices::LoadPrices(given, prices::ProcessEnvironment);
  if (!result) {
    errors << result.error().message << "\nthe price list was refused; nothing is priced from it\n";
    return std::nullopt;
  }
  prices::PricesInForce inForce = std::move(result).value();
  // The origin is told only for a list read from a file, and only when the caller asks; Prices
  // tells it itself.
  if (tellOrigin && !inForce.BuiltIn()) {
    errors << "prices: " << inForce.Origin() << '\n';
  }
  return inForce;
}

template <typename Input>
ProductCommand AddProductCommand(CLI::App& app, const ProductSpec<Input>& spec, CommonOptions& common) {
  ProductCommand product{app.add_subcommand(std::string(spec.name), std::string(spec.help)), spec.name, {}};
  // A default Input supplies the values shown as option defaults, so the help shows the window's
  // initial state.
  const Input initial{};
  for (const Field<Input>& field : spec.fields) {
    const std::string name = "--" + std::string(field.name);
    std::string description(field.help);
    CLI::Option* option = nullptr;
    if (const auto* number = std::get_if<NumberField<Input>>(&field.kind)) {
      // Number options keep their text as given; SetField reads it later. The help states the
      // field's digit limit.
      description += ", up to " + std::to_string(number->entryLimit) + " digits";
      option = product.command->add_option(name)->description(description)->type_name("N")->default_str(initial.*(number->text));
    } else if (const auto* choice = std::get_if<ChoiceField<Input>>(&field.kind)) {
      const int index = initial.*(choice->index);
      description += ", by number or name:" + ItemHelp(choice->items);
      option = product.command->add_option(name)->description(description)
                   ->type_name("ITEM")
                   ->default_str(std::to_string(index) + " " +
                                 std::string(choice->items[static_cast<std::size_t>(index)].name));
    } else {
      // Yes/no fields become flags; whatever value one carries is read later by the field's own
      // rule.
      option = product.command->add_flag(name)->description(description);
    }
    product.fieldOptions.emplace_back(field.name, option);
  }
  // Only products whose order has a break field get --quantities and --breaks, and the two options
  // exclude each other.
  if (const std::optional<std::string_view> quantity = BreaksFieldName(Order{Input{}})) {
    const std::string field(*quantity);
    product.quantities =
        product.command->add_option("--quantities")
            ->description("also price the order at these values of --" + field +
                          " and print the table of price breaks after the quote (JSON: \"breaks\", "
                          "\"max_discount_from\"), at most " + std::to_string(MaxBreakQuantities))
            ->type_name("N,N,...");
    product.breaks = product.command->add_flag("--breaks")
                         ->description("like --quantities with the usual steps of a price list and the given --" +
                                       field)
                         ->excludes(product.quantities);
  }
  AddSeparatorOption(*product.command, common);
  AddPricesOption(*product.command, common);
  product.command->add_flag("--json", common.json, "write the result as one JSON object");
  return product;
}

// The order the options of the chosen product give, or the option at fault.
Result<Order> OrderFromOptions(const ProductCommand& product) {
  // Starts from the product's initial order, so every field left out keeps its initial value.
  Order order = *NewOrder(product.product);
  for (const auto& [fieldName, option] : product.fieldOptions) {
    // An option not given leaves the field as it is; default_str only changes the help text.
    if (option->count() == 0) {
      continue;
    }
    // A flag given bare reads "true"; --laminate=false and the like are read
    // by the field's own rule, like a batch's yes/no.
    // A yes/no may be repeated (the parser refuses a repeated value option), but only with one value.
    std::optional<bool> first;
    for (const std::string& value : option->results()) {
      // Each value is applied in turn through SetField, so the field ends with the last one.
      if (const Result<void> set = SetField(order, fieldName, std::string_view(value)); !set) {
        return BadInput("--" + std::string(fieldName) + ": " + set.error().message);
      }
      const Result<bool> yesNo = ReadYesNo(value);
      // Example: --laminate --laminate=1 agree, while --laminate --laminate=false is refused; a
      // value that is not yes/no following a yes/no one is also refused.
      if (first && (!yesNo || *yesNo != *first)) {
        return BadInput("--" + std::string(fieldName) + ": given more than once with different values");
      }
      if (!first && yesNo) {
        first = *yesNo;
      }
    }
  }
  return order;
}

// "label, tape, ..., prices or offer": every subcommand, in the order of the help.
std::string SubcommandNames(const CLI::App& app) {
  // The predicate keeps every subcommand, in registration order.
  const std::vector<const CLI::App*> commands = app.get_subcommands([](const CLI::App*) { return true; });
  std::string names;
  for (std::size_t index = 0; index < commands.size(); ++index) {
    // The first name gets no separator, the last gets " or " and the others ", ", giving "a, b or
    // c".
    names += index == 0 ? "" : index + 1 == commands.size() ? " or " : ", ";
    names += commands[index]->get_name();
  }
  return names;
}

// A yes/no option given alone or as --option=VALUE, perhaps more than once
// with the same value; what it says, or the problem refusing it.
Result<bool> YesNoOption(const CLI::Option& option) {
  std::optional<bool> first;
  for (const std::string& value : option.results()) {
    const Result<bool> yesNo = ReadYesNo(value);
    if (!yesNo) {
      return BadInput(option.get_name() + ": " + yesNo.error().message);
    }
    if (first && *yesNo != *first) {
      return BadInput(option.get_name() + ": given more than once with different values");
    }
    first = *yesNo;
  }
  // An option never given counts as no.
  return first.value_or(false);
}

// The first option of the chosen command whose value is text that is not
// UTF-8 (a buyer's name, a number, a field), refused by its name before any
// work. File names are the system's bytes and are not text.
std::optional<std::string> NotUtf8Option(const CLI::App& app) {
  for (const CLI::App* command : app.get_subcommands()) {
    for (const CLI::Option* option : command->get_options()) {
      if (option->get_type_name().starts_with("FILE")) {
        continue;
      }
      for (const std::string& value : option->results()) {
        if (!IsWellFormedUtf8(value)) {
          return option->get_name() + ": not UTF-8 text";
        }
      }
    }
  }
  return std::nullopt;
}

int WriteHelp(const CLI::App& app, const CLI::Error& help, std::ostream& output, std::ostream& errors) {
  // app.exit writes the help or version text and gives its status; a failed write turns that into
  // a usage error.
  const int status = app.exit(help, output, errors);
  output.flush();
  if (!output) {
    errors << OutputFailureMessage(output) << '\n';
    return ExitUsage;
  }
  return status;
}

int Quote(const ProductCommand& product, const CommonOptions& common, std::ostream& output, std::ostream& errors) {
  const Result<Order> read = OrderFromOptions(product);
  if (!read) {
    errors << read.error().message << '\n' << MoreHelp;
    return ExitStatus(read.error());
  }
  const Order& order = *read;
  BreaksRequest request;
  // --quantities is taken before --breaks; the parser refuses the two together, and of several
  // --quantities only the last is read.
  if (product.quantities != nullptr && product.quantities->count() > 0) {
    Result<std::vector<std::int32_t>> quantities =
        ReadBreakQuantityList(order, product.quantities->results().back());
    if (!quantities) {
      errors << "--quantities: " << quantities.error().message << '\n' << MoreHelp;
      return ExitStatus(quantities.error());
    }
    request = {BreaksRequest::Kind::Quantities, std::move(*quantities)};
  } else if (product.breaks != nullptr && product.breaks->count() > 0) {
    const Result<bool> wanted = YesNoOption(*product.breaks);
    if (!wanted) {
      errors << wanted.error().message << '\n' << MoreHelp;
      return ExitStatus(wanted.error());
    }
    // --breaks=false leaves the request empty, so no table is priced.
    if (*wanted) {
      request.kind = BreaksRequest::Kind::DefaultLadder;
    }
  }
  // Prices are loaded after the order is read, so a bad option is reported without reading any
  // price file.
  const std::optional<prices::PricesInForce> inForce = LoadPricesInForce(common, errors, true);
  if (!inForce) {
    return ExitUsage;
  }
  const PriceList& priceList = inForce->file.prices;
  const Outcome outcome = Calculate(order, common.decimalSeparator, priceList);
  const auto* quote = std::get_if<markcalc::Quote>(&outcome);
  // Breaks are priced only when the order itself gave a quote.
  const std::optional<PriceBreaks> breaks = quote != nullptr ? PriceBreaksOf(order, request, priceList) : std::nullopt;
  // With --json, a quote and a report both go to output as one object; without it, the quote goes
  // to output and the report's lines go to errors.
  if (common.json) {
    nlohmann::ordered_json object = OutcomeJson(outcome);
    if (breaks) {
      AddPriceBreaksJson(object, order, *breaks, common.decimalSeparator);
    }
    output << JsonLine(object) << '\n';
  } else if (quote != nullptr) {
    output << QuoteText(*quote);
    if (breaks) {
      output << '\n' << PriceBreaksText(order, *breaks, common.decimalSeparator);
    }
  }
  if (const auto* report = std::get_if<ValidationReport>(&outcome); report != nullptr && !common.json) {
    errors << TerminalLines(report->Text());
  }
  output.flush();
  if (!output) {
    errors << OutputFailureMessage(output) << '\n';
    return ExitUsage;
  }
  // Only a quote exits with the done status; a validation report gives the checks-failed status.
  return std::holds_alternative<markcalc::Quote>(outcome) ? ExitDone : ExitChecksFailed;
}

int Batch(const std::string& file, const std::string& format, const CommonOptions& common, std::istream& input,
          std::ostream& output, std::ostream& errors) {
  // The file stream lives in this scope so that its buffer outlives the batch run.
  std::ifstream stream;
  std::streambuf* source = input.rdbuf();
  // "-", the default, keeps reading standard input.
  if (file != "-") {
    if (const Result<void> opened = OpenInputFile(file, stream); !opened) {
      errors << opened.error().message << '\n';
      return ExitUsage;
    }
    source = stream.rdbuf();
  }
  const std::optional<prices::PricesInForce> inForce = LoadPricesInForce(common, errors, true);
  if (!inForce) {
    return ExitUsage;
  }
  const PriceList& priceList = inForce->file.prices;
  // --format was checked against jsonl and csv at parse time, so anything other than csv is read
  // as JSON Lines.
  const Result<void> done = format == "csv" ? RunCsvBatch(*source, output, common.decimalSeparator, priceList)
                                            : RunJsonlBatch(*source, output, common.decimalSeparator, priceList);
  if (!done) {
    errors << done.error().message << '\n';
    return ExitStatus(done.error());
  }
  return ExitDone;
}

// markcalc-cli prices: the list in force as a price file, or the check of one.
int Prices(const CommonOptions& common, const std::optional<std::string>& checked, std::ostream& output,
           std::ostream& errors) {
  // --check reads only the named file and ignores --prices; the verdict goes to errors, leaving
  // output empty.
  if (checked) {
    const Result<prices::PriceFile> result = prices::ReadPriceFile(PathFromUtf8(*checked));
    if (!result) {
      errors << result.error().message << '\n';
      return ExitUsage;
    }
    errors << *checked << ": a valid price list\n";
    return ExitDone;
  }
  const std::optional<prices::PricesInForce> inForce = LoadPricesInForce(common, errors, false);
  if (!inForce) {
    return ExitUsage;
  }
  // The origin goes to errors and the price file to output, so output can be saved on its own as a
  // template.
  errors << "prices in force: " << inForce->Origin() << '\n';
  output << prices::WritePriceFile(inForce->file);
  output.flush();
  if (!output) {
    errors << OutputFailureMessage(output) << '\n';
    return ExitUsage;
  }
  return ExitDone;
}

}  // namespace

int RunCommandLine(int argc, const char* const* argv, std::istream& input, std::ostream& output,
                   std::ostream& errors, std::string_view defaultSeparator) {
  CLI::App app{
      "Prices orders of marking labels, tape, tags and stencils to the kopeck, as the markcalc window does.\n"
      "Every option left out takes the window's initial value. Sizes and quantities are digits only, as the\n"
      "window's fields take them (leading zeros are dropped).\n"
      "Exit status: 0 quoted (batch: every line answered), 1 the order failed its checks (messages on\n"
      "stderr, or {\"errors\": [...]} with --json), 2 usage error.",
      "markcalc-cli"};
  app.require_subcommand(1);
  app.set_version_flag("--version", "markcalc-cli " + std::string(markcalc::Version), "Print the version and exit");
  // pricesGiven starts false, and the separator starts as the caller's default until
  // --decimal-separator overwrites it.
  CommonOptions common{std::string(defaultSeparator), false, {}};

  std::vector<ProductCommand> products;
  ForEachProduct([&](const auto& spec) { products.push_back(AddProductCommand(app, spec, common)); });
  std::vector<const CLI::Option*> flagOptions;
  for (const ProductCommand& product : products) {
    for (const CLI::Option* option : product.command->get_options()) {
      // Options that expect no value are the flags; they are collected for the empty-value check
      // below, with --help left out.
      if (option->get_items_expected_max() == 0 && option->get_name() != "--help") {
        flagOptions.push_back(option);
      }
    }
  }

  std::string file = "-";
  std::string format = "jsonl";
  // Registered after the products, so it follows them in the help and in SubcommandNames.
  CLI::App* batch = app.add_subcommand(
      "batch",
      "Price a list of orders, one per line, answering each line with one line, in order.\n"
      "jsonl: {\"product\": \"label\", \"width\": 289, \"material\": \"reflective\", \"laminate\": true} gives the\n"
      "--json object of the order, or {\"error\": \"...\"} for a line that is not an order; \"quantities\": [N, ...]\n"
      "or \"breaks\": true add the table of price breaks as --quantities and --breaks do (JSON Lines only).\n"
      "csv: a header of product and option names (picture_width for --picture-width), then one order\n"
      "per record; the output repeats the input columns and adds price1, price2, price3, weight,\n"
      "subject, summary, memo and errors.");
  // A positional argument, so a bare batch command reads standard input.
  batch->add_option("file", file, "the orders; - or nothing for standard input")->type_name("FILE");
  batch->add_option("--format", format, "jsonl (JSON Lines) or csv")
      ->type_name("FORMAT")
      ->check(CLI::IsMember({"jsonl", "csv"}));
  AddSeparatorOption(*batch, common);
  AddPricesOption(*batch, common);

  std::optional<std::string> checked;
  CLI::App* pricesCommand = app.add_subcommand(
      "prices",
      "Write the price list in force as a complete, commented price file (TOML), the template to start\n"
      "a shop's own from; standard error says where the prices came from. With --check, validate a\n"
      "price file instead: exit status 0 when it is valid, 2 with the faults on standard error.");
  // The each callback records the path, so checked stays empty when --check is absent.
  pricesCommand->add_option("--check", "validate this price file")
      ->type_name("FILE")
      ->each([&checked](const std::string& file) { checked = file; });
  AddPricesOption(*pricesCommand, common);

#ifdef MARKCALC_WITH_OFFER
  OfferOptions offerOptions;
  CLI::App* offer = AddOfferCommand(app, offerOptions);
  AddSeparatorOption(*offer, common);
  AddPricesOption(*offer, common);
#endif

  // The parser reads "--laminate=" as the option given alone, that is ticked.
  for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i) {
    const std::string_view argument = argv[i];
    const auto flag = std::find_if(flagOptions.begin(), flagOptions.end(), [&](const CLI::Option* option) {
      // Example: "--laminate=" strips the leading "--" and the trailing "=" to give "laminate";
      // that matches a flag's long name, so the argument is refused before parsing.
      return argument.ends_with('=') && option->check_lname(std::string(argument.substr(2, argument.size() - 3))) &&
             argument.starts_with("--");
    });
    if (flag != flagOptions.end()) {
      errors << (*flag)->get_name() << ": empty value; give true/false or 1/0, or the option alone\n" << MoreHelp;
      return ExitUsage;
    }
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return WriteHelp(app, help, output, errors);
  } catch (const CLI::CallForAllHelp& help) {
    return WriteHelp(app, help, output, errors);
  } catch (const CLI::CallForVersion& version) {
    return WriteHelp(app, version, output, errors);
  } catch (const CLI::RequiredError& error) {
    // CLI11 reports a misspelt subcommand only as a missing one.
    if (!app.remaining().empty()) {
      // The first argument left unparsed is reported as the unknown name, followed by the list of
      // all subcommands.
      errors << "unknown subcommand \"" << app.remaining().front() << "\" (" << SubcommandNames(app) << ")\n"
             << MoreHelp;
      return ExitUsage;
    }
    app.exit(error, output, errors);
    return ExitUsage;
  } catch (const CLI::ParseError& error) {
    app.exit(error, output, errors);
    return ExitUsage;
  }

  // Checked after parsing and before any work, so nothing is written to output for such input.
  if (const std::optional<std::string> notUtf8 = NotUtf8Option(app)) {
    errors << *notUtf8 << '\n' << MoreHelp;
    return ExitUsage;
  }
  if (batch->parsed()) {
    return Batch(file, format, common, input, output, errors);
  }
  if (pricesCommand->parsed()) {
    return Prices(common, checked, output, errors);
  }
#ifdef MARKCALC_WITH_OFFER
  if (offer->parsed()) {
    // The offer command gets its price file through this loader, which tells the origin and yields
    // nothing when the file is refused.
    const auto loadPrices = [&]() -> std::optional<prices::PriceFile> {
      std::optional<prices::PricesInForce> inForce = LoadPricesInForce(common, errors, true);
      if (!inForce) {
        return std::nullopt;
      }
      return std::move(inForce->file);
    };
    return RunOffer(offerOptions, common.decimalSeparator, loadPrices, input, output, errors);
  }
#endif
  // require_subcommand(1) leaves exactly one parsed subcommand; batch, prices and offer have
  // already returned, so it is a product.
  const auto chosen =
      std::find_if(products.begin(), products.end(), [](const ProductCommand& product) { return product.command->parsed(); });
  return Quote(*chosen, common, output, errors);
}

}  // namespace markcalc::cli
