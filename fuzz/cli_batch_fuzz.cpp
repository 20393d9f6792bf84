// The batch reader of markcalc-cli and markcalc-server on arbitrary bytes. JSON Lines: every input
// line gets exactly one output line, and that line is a JSON object holding
// either a quote, the order's validation errors or why the line is no order;
// an order whose first key is given again is refused, naming that key.
// CSV: any input ends in a finished batch or a reported bad header. Both
// readers find as many lines or records whatever their length limit, so a
// record skipped as too long never turns into others. An input that fails
// part way ends the batch with a message, keeping the answers of the lines
// read whole before the failure.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ios>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "orders/batch.h"
#include "orders/json.h"
#include "fuzz/require.h"

namespace {

using markcalc::ProblemKind;

// Gives its text, then fails as a file whose reading fails does.
class FailingInput : public std::stringbuf {
 public:
  explicit FailingInput(std::string text) : std::stringbuf(std::move(text)) {}

 protected:
  int_type underflow() override {
    const int_type next = std::stringbuf::underflow();
    if (traits_type::eq_int_type(next, traits_type::eof())) {
      throw std::ios_base::failure("read failed", std::error_code(EIO, std::generic_category()));
    }
    return next;
  }
};

// Lines as the batch reads them: after a leading byte order mark, each ends
// in LF, CR LF or CR; the last may lack its end. `ended` tells which did not.
std::vector<std::string_view> SplitLines(std::string_view text, std::vector<bool>& ended) {
  if (text.starts_with("\xEF\xBB\xBF")) {
    text.remove_prefix(3);
  }
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    lines.push_back(text.substr(0, end));
    ended.push_back(end != std::string_view::npos);
    if (end == std::string_view::npos) {
      break;
    }
    text.remove_prefix(end + (text.substr(end).starts_with("\r\n") ? 2 : 1));
  }
  return lines;
}

// The same line with its first key given once more in front.
std::string WithFirstKeyRepeated(std::string_view line, std::string& key) {
  const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
  if (!object.is_object() || object.empty()) {
    return {};
  }
  // Keys come back sorted, not in line order; any key will do.
  key = object.begin().key();
  const std::size_t brace = line.find('{');
  return std::string(line.substr(0, brace + 1)) + nlohmann::json(key).dump() + ":" + object.begin().value().dump() +
         "," + std::string(line.substr(brace + 1));
}

void FuzzJsonLines(std::string_view input, std::string_view separator, bool failing) {
  FailingInput failingSource{std::string(input)};
  std::stringbuf plainSource{std::string(input)};
  std::streambuf& source = failing ? static_cast<std::streambuf&>(failingSource) : plainSource;
  std::ostringstream output;
  const markcalc::Result<void> done = markcalc::orders::RunJsonlBatch(source, output, separator);
  MARKCALC_REQUIRE(done.has_value() != failing);
  MARKCALC_REQUIRE(done || (done.error().kind == ProblemKind::Unavailable &&
                            done.error().message.starts_with("cannot read the orders: ")));

  std::vector<bool> ended;
  const std::vector<std::string_view> lines = SplitLines(input, ended);
  // A failing input loses only a last line that had no end yet.
  const std::size_t expected = lines.size() - (failing && !ended.empty() && !ended.back() ? 1 : 0);
  const std::string answers = output.str();
  MARKCALC_REQUIRE(answers.empty() || answers.back() == '\n');
  std::istringstream answerLines(answers);
  std::size_t index = 0;
  for (std::string line; std::getline(answerLines, line); ++index) {
    MARKCALC_REQUIRE(index < expected);
    const nlohmann::json answer = nlohmann::json::parse(line, nullptr, false);
    MARKCALC_REQUIRE(answer.is_object());
    const bool quoted = answer.contains("price1") && answer.contains("summary");
    const bool refused = answer.contains("errors") && !answer["errors"].empty();
    const bool noOrder = answer.contains("error") && answer["error"].is_string() && !answer["error"].empty();
    MARKCALC_REQUIRE(quoted + refused + noOrder == 1);
    // A table comes only with a quote, and always with its max-discount key.
    MARKCALC_REQUIRE(answer.contains("breaks") == answer.contains("max_discount_from"));
    MARKCALC_REQUIRE(!answer.contains("breaks") ||
                     (answer.contains("max_discount_line") &&
                      answer["max_discount_from"].is_null() == answer["max_discount_line"].is_null()));
    MARKCALC_REQUIRE(!answer.contains("breaks") || (quoted && answer["breaks"].is_array()));
    if ((quoted || refused) && lines[index].size() < markcalc::orders::BatchLineLimit / 2) {
      std::string key;
      const std::string repeated = WithFirstKeyRepeated(lines[index], key);
      MARKCALC_REQUIRE(!repeated.empty());
      const nlohmann::json again = nlohmann::json::parse(markcalc::orders::QuoteJsonLine(repeated, separator));
      MARKCALC_REQUIRE(again.contains("error") && again["error"].get<std::string>().starts_with(key + ": "));
    }
  }
  MARKCALC_REQUIRE(index == expected);
  // The object the one-pass reader builds is the parser's own, where no key repeats.
  for (const std::string_view line : lines) {
    const markcalc::Result<nlohmann::json> object =
        markcalc::orders::ReadJsonObject(line, "", markcalc::orders::RepeatedKeys::Anywhere);
    MARKCALC_REQUIRE(!object || *object == nlohmann::json::parse(line));
  }
}

// How many lines or records a reader finds in `input` with a length limit.
template <typename Reader, typename Item>
std::size_t CountItems(std::string_view input, std::size_t limit) {
  std::stringbuf source{std::string(input)};
  Reader reader(source, limit);
  Item item;
  std::size_t count = 0;
  while (reader.Next(item) != Reader::Status::End) {
    ++count;
  }
  return count;
}

void FuzzCsv(std::string_view input, std::string_view separator, bool failing) {
  FailingInput failingSource{std::string(input)};
  std::stringbuf plainSource{std::string(input)};
  std::streambuf& source = failing ? static_cast<std::streambuf&>(failingSource) : plainSource;
  std::ostringstream output;
  const markcalc::Result<void> done = markcalc::orders::RunCsvBatch(source, output, separator);
  MARKCALC_REQUIRE((done && !failing) ||
                   (!done &&
                    (done.error().kind == ProblemKind::BadInput || done.error().kind == ProblemKind::Unavailable) &&
                    !done.error().message.empty()));
}

void FuzzLimits(std::string_view input) {
  using markcalc::orders::BatchLineLimit;
  constexpr std::size_t SmallLimit = 16;
  MARKCALC_REQUIRE((CountItems<markcalc::orders::LineReader, std::string>(input, SmallLimit) ==
                    CountItems<markcalc::orders::LineReader, std::string>(input, BatchLineLimit)));
  MARKCALC_REQUIRE((CountItems<markcalc::orders::CsvReader, std::vector<std::string>>(input, SmallLimit) ==
                    CountItems<markcalc::orders::CsvReader, std::vector<std::string>>(input, BatchLineLimit)));
}

}  // namespace

// The first byte chooses the format, the decimal separator and whether the
// input fails at its end; the rest is the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string_view separator = (data[0] & 2) != 0 ? "." : ",";
  const bool failing = (data[0] & 4) != 0;
  if ((data[0] & 1) == 0) {
    FuzzJsonLines(input, separator, failing);
  } else {
    FuzzCsv(input, separator, failing);
  }
  FuzzLimits(input);
  return 0;
}
