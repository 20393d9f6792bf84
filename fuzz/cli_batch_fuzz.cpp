// The batch reader of markcalc-cli on arbitrary bytes. JSON Lines: every input
// line gets exactly one output line, and that line is a JSON object holding
// either a quote, the order's validation errors or why the line is no order.
// CSV: any input ends in a finished batch or a reported bad header.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cli/batch.h"
#include "fuzz/require.h"

namespace {

// Lines as the batch counts them: each ends in LF, the last one may lack it.
std::size_t CountLines(std::string_view text) {
  const auto breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  return breaks + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

void FuzzJsonLines(std::string_view input, std::string_view separator) {
  std::stringbuf source{std::string(input)};
  std::ostringstream output;
  const auto status = markcalc::cli::RunJsonlBatch(source, output, separator);
  MARKCALC_REQUIRE(status == markcalc::cli::BatchStatus::Done);

  const std::string answers = output.str();
  MARKCALC_REQUIRE(CountLines(answers) == CountLines(input));
  MARKCALC_REQUIRE(answers.empty() || answers.back() == '\n');
  std::istringstream lines(answers);
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json answer = nlohmann::json::parse(line, nullptr, false);
    MARKCALC_REQUIRE(answer.is_object());
    const bool quoted = answer.contains("price1") && answer.contains("summary");
    const bool refused = answer.contains("errors") && !answer["errors"].empty();
    const bool noOrder = answer.contains("error") && answer["error"].is_string() && !answer["error"].empty();
    MARKCALC_REQUIRE(quoted + refused + noOrder == 1);
    // A table comes only with a quote, and always with its max-discount key.
    MARKCALC_REQUIRE(answer.contains("breaks") == answer.contains("max_discount_from"));
    MARKCALC_REQUIRE(!answer.contains("breaks") || (quoted && answer["breaks"].is_array()));
  }
}

void FuzzCsv(std::string_view input, std::string_view separator) {
  std::stringbuf source{std::string(input)};
  std::ostringstream output;
  std::ostringstream errors;
  const auto status = markcalc::cli::RunCsvBatch(source, output, errors, separator);
  MARKCALC_REQUIRE(status == markcalc::cli::BatchStatus::Done ||
                   (status == markcalc::cli::BatchStatus::BadInput && !errors.str().empty()));
}

}  // namespace

// The first byte chooses the format and the decimal separator; the rest is the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string_view separator = (data[0] & 2) != 0 ? "." : ",";
  if ((data[0] & 1) == 0) {
    FuzzJsonLines(input, separator);
  } else {
    FuzzCsv(input, separator);
  }
  return 0;
}
