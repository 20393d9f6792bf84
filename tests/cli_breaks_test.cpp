// Price breaks in markcalc-cli: --quantities and --breaks, their JSON, their
// errors, and the batch keys "quantities" and "breaks".
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/command_line.h"
#include "orders/batch.h"
#include "orders/breaks.h"

namespace markcalc::cli {
namespace {

using namespace orders;

// Holds one in-process run of the command line: the status RunCommandLine returns and everything
// it wrote to the output and error streams, so a test can check all three.
struct CliRun {
  int status;
  std::string out;
  std::string err;
};

// Prepends "markcalc-cli" as argv[0], so callers list arguments from the subcommand on. The argv
// pointers point into `arguments`, which outlives the call. Standard input is an empty stream, and
// "," goes as the last argument, which is why expected amounts below such as 18,22 carry a comma
// whatever the machine's locale.
CliRun RunCli(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "markcalc-cli");
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(argument.c_str());
  }
  std::istringstream input;
  std::ostringstream output, errors;
  const int status = RunCommandLine(static_cast<int>(argv.size()), argv.data(), input, output, errors, ",");
  return {status, output.str(), errors.str()};
}

// Returns the keys in the order they stand in the object; with ordered_json that is the order the
// program wrote them, so comparing these vectors checks order as well as presence.
std::vector<std::string> Keys(const nlohmann::ordered_json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) {
    keys.push_back(key);
  }
  return keys;
}

// The keys of a plain quote in written order; a table's keys only ever follow these.
const std::vector<std::string> QuoteKeys{"price1", "price2", "price3", "weight", "subject", "summary", "memo"};

// ---- The command line -----------------------------------------------------------------

TEST(BreaksOption, TagJsonGivesTheLadderAndTheQuantityOfTheLargestDiscount) {
  // With --breaks and no quantities, the default ladder is priced for one 100x100 mm tag.
  const CliRun run = RunCli({"tag", "--width", "100", "--height", "100", "--breaks", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto object = nlohmann::ordered_json::parse(run.out);
  std::vector<std::string> keys = QuoteKeys;
  // The three table keys must come after the seven quote keys, not among them.
  keys.insert(keys.end(), {"breaks", "max_discount_from", "max_discount_line"});
  EXPECT_EQ(Keys(object), keys);
  // Quantities are strings in the JSON, as every amount is.
  EXPECT_EQ(object["max_discount_from"], "13745");
  EXPECT_EQ(object["max_discount_line"], "Максимальная скидка 50% — от 13745 шт.");

  std::vector<std::string> quantities;
  for (const auto& row : object["breaks"]) {
    // Each ladder row holds its keys in this fixed order.
    EXPECT_EQ(Keys(row), (std::vector<std::string>{"quantity", "price1", "discount", "price2", "price3", "weight"}));
    const std::string quantity = row["quantity"];
    quantities.push_back(quantity);
    // The row is the quote of that quantity, field for field.
    const CliRun single = RunCli({"tag", "--width", "100", "--height", "100", "--quantity", quantity, "--json"});
    const auto quote = nlohmann::ordered_json::parse(single.out);
    for (const char* key : {"price1", "price2", "price3", "weight"}) {
      EXPECT_EQ(row[key], quote[key]) << quantity << " " << key;
    }
  }
  // The default ladder has twelve rows in ascending order, so index 4 is the 250 row and index 11
  // the 50000 row.
  EXPECT_EQ(quantities, (std::vector<std::string>{"1", "10", "50", "100", "250", "500", "1000", "2500", "5000",
                                                  "10000", "25000", "50000"}));
  // 50000 is past 13745, where the largest discount starts, so the last row gets the full 50.
  EXPECT_EQ(object["breaks"][11]["discount"], "50");
  EXPECT_EQ(object["breaks"][4]["price2"], "18,22");  // amounts with the decimal separator
}

TEST(BreaksOption, QuantitiesPrintTheTableAfterTheQuote) {
  // Quantities come in unsorted and with a leading zero: the table sorts them, prints 0500 as 500
  // and marks the order's own length, 7 (given as 0007), with ◄.
  const CliRun run = RunCli({"tape", "--length", "0007", "--quantities", "0500,7,10000"});
  ASSERT_EQ(run.status, 0) << run.err;
  const CliRun plain = RunCli({"tape", "--length", "7"});
  // The quote must be byte for byte the output without the option, so the table is only appended;
  // 0007 and 7 give the same quote.
  ASSERT_TRUE(run.out.starts_with(plain.out));
  // Worked rows: the wholesale price is price1 less the discount, 35 × 0.96 = 33,6 and 35 × 0.60 =
  // 21, and the total is the quantity times that, 500 × 33,6 = 16800 and 10000 × 21 = 210000.
  EXPECT_EQ(run.out.substr(plain.out.size()),
            "\n"
            "тираж (м)  цена (руб)  скидка %  цена (опт)  стоимость  вес (кг)\n"
            "        7          35         0          35        245      0,09  ◄\n"
            "      500          35         4        33,6      16800      6,25\n"
            "    10000          35        40          21     210000       125\n"
            "Максимальная скидка 40% — от 5643 м\n");

  // Out of reach: no max-discount line, and null in JSON.
  const CliRun small = RunCli({"tag", "--width", "10", "--height", "10", "--material", "pet", "--quantities", "1"});
  EXPECT_EQ(small.out.find("Максимальная скидка"), std::string::npos);
  const CliRun json =
      RunCli({"tag", "--width", "10", "--height", "10", "--material", "pet", "--quantities", "1", "--json"});
  EXPECT_TRUE(nlohmann::json::parse(json.out)["max_discount_from"].is_null());
  EXPECT_TRUE(nlohmann::json::parse(json.out)["max_discount_line"].is_null());

  // In metres, the terminal's line word for word.
  const CliRun metres = RunCli({"tape", "--length", "7", "--quantities", "7", "--json"});
  // The JSON line is the same text the terminal prints, the metre unit included.
  EXPECT_EQ(nlohmann::json::parse(metres.out)["max_discount_line"], "Максимальная скидка 40% — от 5643 м");
}

TEST(BreaksOption, WithoutItTheJsonKeepsItsKeys) {
  // Without --breaks or --quantities, every product's JSON has exactly the seven quote keys.
  for (const char* product : {"label", "tape", "tag", "stencil"}) {
    const CliRun run = RunCli({product, "--json"});
    EXPECT_EQ(Keys(nlohmann::ordered_json::parse(run.out)), QuoteKeys) << product;
  }
}

TEST(BreaksOption, AnOrderThatFailsItsChecksHasNoTable) {
  // Five labels on six layouts fail the order's own checks, status 1, so the output is only the
  // errors key and no table is priced.
  const CliRun run = RunCli({"label", "--quantity", "5", "--layouts", "6", "--breaks", "--json"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Keys(nlohmann::ordered_json::parse(run.out)), (std::vector<std::string>{"errors"}));
  // Quantities that fail the checks where the order passes them are left out.
  const CliRun some = RunCli({"label", "--layouts", "6", "--quantity", "6", "--quantities", "1,5,6,7", "--json"});
  ASSERT_EQ(some.status, 0) << some.err;
  const auto rows = nlohmann::json::parse(some.out)["breaks"];
  // ASSERT stops the test before rows[0] and rows[1] are read if the count is wrong.
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_EQ(rows[0]["quantity"], "6");
  EXPECT_EQ(rows[1]["quantity"], "7");
}

TEST(BreaksOption, BadValuesAreUsageErrorsNamingThem) {
  // Builds "1,2,...,101": 101 values, one more than the limit the message names.
  std::string many = "1";
  for (int i = 2; i <= 101; ++i) {
    many += ',';
    many += std::to_string(i);
  }
  struct Case {
    std::vector<std::string> arguments;
    std::string named;
  };
  // Each value is checked against its product's field: a label quantity takes five digits, so
  // 100000 is too long, while tape takes six, so 1000000 is refused and 999999 below passes.
  // Stencil has no quantity, so both options are refused for it.
  const Case cases[] = {
      {{"label", "--quantities", "1,x"}, "--quantities: \"x\""},
      {{"label", "--quantities", "100000"}, "--quantities: \"100000\" is too long"},
      {{"tape", "--quantities", "1000000"}, "\"1000000\" is too long"},
      {{"tag", "--quantities", "10,,20"}, "--quantities: empty value"},
      {{"tag", "--quantities", ""}, "--quantities: empty value"},
      {{"tag", "--quantities", "-5"}, "--quantities"},
      {{"tag", "--quantities", "1;2"}, "\"1;2\""},
      {{"tag", "--quantities", many}, "more than 100"},
      {{"tag", "--breaks", "--quantities", "5"}, "excludes"},
      {{"stencil", "--breaks"}, "--breaks"},
      {{"stencil", "--quantities", "5"}, "--quantities"},
  };
  for (const Case& c : cases) {
    const CliRun run = RunCli(c.arguments);
    // Every case is a usage error: ExitUsage, nothing on the output, and the offending option or
    // value named on the error stream.
    EXPECT_EQ(run.status, ExitUsage) << c.named;
    EXPECT_EQ(run.out, "") << c.named;
    EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
  }
  // The largest value the field takes is accepted.
  EXPECT_EQ(RunCli({"tape", "--quantities", "999999"}).status, ExitDone);
}

// ---- Batch lines ----------------------------------------------------------------------

TEST(BreaksInBatch, KeysAskForTheTable) {
  struct Case {
    std::string line;
    BreaksRequest::Kind kind;
    std::vector<std::int32_t> quantities;
  };
  // "breaks":1 reads as true, "breaks":false beside quantities still leaves a Quantities request,
  // and a quantity given as the string "0010" reads as 10, the list kept in the order given.
  const Case cases[] = {
      {R"({"product":"label"})", BreaksRequest::Kind::None, {}},
      {R"({"product":"label","breaks":true})", BreaksRequest::Kind::DefaultLadder, {}},
      {R"({"product":"label","breaks":1})", BreaksRequest::Kind::DefaultLadder, {}},
      {R"({"product":"label","breaks":false})", BreaksRequest::Kind::None, {}},
      {R"({"quantities":[500,"0010",99999],"product":"tag"})", BreaksRequest::Kind::Quantities, {500, 10, 99999}},
      {R"({"product":"tape","quantities":[999999],"breaks":false})", BreaksRequest::Kind::Quantities, {999999}},
  };
  for (const Case& c : cases) {
    BreaksRequest request;
    // Passing a request lets ReadJsonOrder accept the "breaks" and "quantities" keys and fill it
    // in; the order itself must read as valid in every case.
    const Result<Order> order = ReadJsonOrder(c.line, &request);
    ASSERT_TRUE(order) << order.error().message;
    EXPECT_EQ(request.kind, c.kind) << c.line;
    EXPECT_EQ(request.quantities, c.quantities) << c.line;
  }
}

TEST(BreaksInBatch, BadKeysAreRefusedWithAReason) {
  // A JSON array of 101 whole numbers, one more than allowed.
  std::string many = "[1";
  for (int i = 2; i <= 101; ++i) {
    many += ',';
    many += std::to_string(i);
  }
  many += "]";
  struct Case {
    std::string line;
    std::string errorPart;
  };
  // A float such as 2e3 is refused even when whole and is shown as 2000.0; an empty list is
  // refused like a bare number; when both keys are given, the clash is reported even if the
  // quantities are themselves bad.
  const Case cases[] = {
      {R"({"product":"label","quantities":[]})", "quantities: takes a list"},
      {R"({"product":"label","quantities":500})", "quantities: takes a list"},
      {R"({"product":"label","quantities":[1.5]})", "quantities: 1.5 is not a whole number"},
      {R"({"product":"label","quantities":[100, 2e3]})", "quantities: 2000.0 is not a whole number"},
      {R"({"product":"label","quantities":[[1]]})", "not array"},
      {R"({"product":"label","quantities":[-1]})", "quantities: \"-1\" is not"},
      {R"({"product":"label","quantities":[100000]})", "\"100000\" is too long"},
      {R"({"product":"label","quantities":[""]})", "empty value"},
      {R"({"product":"label","quantities":)" + many + "}", "more than 100"},
      {R"({"product":"label","breaks":"yes"})", "breaks: takes true or false"},
      {R"({"product":"label","breaks":2})", "breaks: takes true or false"},
      {R"({"product":"label","breaks":true,"quantities":[1]})",
       "breaks, quantities: give either \"breaks\" or \"quantities\", not both"},
      {R"({"product":"label","quantities":[1.5],"breaks":1})", "breaks, quantities: give either"},
      {R"({"product":"stencil","breaks":true})", "breaks: this product has no quantity"},
      {R"({"product":"stencil","quantities":[1]})", "quantities: this product has no quantity"},
  };
  for (const Case& c : cases) {
    BreaksRequest request;
    const Result<Order> order = ReadJsonOrder(c.line, &request);
    ASSERT_FALSE(order) << c.line;
    EXPECT_NE(order.error().message.find(c.errorPart), std::string::npos) << order.error().message;
  }
  // Where no table can be given, the keys are not known.
  EXPECT_FALSE(ReadJsonOrder(R"({"product":"label","breaks":true})"));
}

TEST(BreaksInBatch, AnswerLinesCarryTheTableWhenAsked) {
  // Parses the answer QuoteJsonLine gives for one batch line, with a comma as the decimal
  // separator as in RunCli.
  const auto answer = [](const std::string& line) { return nlohmann::ordered_json::parse(QuoteJsonLine(line, ",")); };
  EXPECT_EQ(Keys(answer(R"({"product":"tag"})")), QuoteKeys);
  EXPECT_EQ(Keys(answer(R"({"product":"tag","breaks":false})")), QuoteKeys);

  const auto table = answer(R"({"product":"tag","width":100,"height":100,"breaks":true})");
  const CliRun cli = RunCli({"tag", "--width", "100", "--height", "100", "--breaks", "--json"});
  // A batch line asking for the ladder gives the same JSON object, keys and their order included,
  // as the command line with --breaks --json.
  EXPECT_EQ(table, nlohmann::ordered_json::parse(cli.out));

  // Quantities [10,1] come back sorted, so row 0 is 1.
  const auto some = answer(R"({"product":"label","quantities":[10,1]})");
  ASSERT_EQ(some["breaks"].size(), 2U);
  EXPECT_EQ(some["breaks"][0]["quantity"], "1");
  EXPECT_EQ(some["max_discount_from"], "5500");
  // A width of 5 fails the label's checks, so even with breaks:true the answer is only the errors
  // key.
  EXPECT_EQ(Keys(answer(R"({"product":"label","width":5,"breaks":true})")), (std::vector<std::string>{"errors"}));
}

}  // namespace
}  // namespace markcalc::cli
