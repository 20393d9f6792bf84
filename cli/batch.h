// Pricing a list of orders, one per line (JSON Lines) or per record (CSV),
// streaming: one result per order, in input order, with memory bounded by the
// longest accepted line whatever the number of lines.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <span>
#include <streambuf>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/breaks.h"
#include "cli/order.h"

namespace markcalc::cli {

// Longest line (or CSV record) a batch accepts. Longer ones are reported and
// skipped without being held in memory.
inline constexpr std::size_t BatchLineLimit = std::size_t{1} << 20;

// Reads lines ending in LF or CR LF (the last one may lack its ending).
class LineReader {
 public:
  enum class Status { Line, TooLong, End };

  LineReader(std::streambuf& input, std::size_t limit) : input_(input), limit_(limit) {}

  // The next line without its ending. A line longer than the limit is read
  // past and reported as TooLong, with `line` left empty.
  Status Next(std::string& line);

 private:
  std::streambuf& input_;
  std::size_t limit_;
};

// Reads CSV records (RFC 4180): fields separated by commas, quoted fields may
// hold commas, doubled quotes and line breaks; records end in LF or CR LF.
class CsvReader {
 public:
  enum class Status { Record, TooLong, Malformed, End };

  CsvReader(std::streambuf& input, std::size_t limit) : input_(input), limit_(limit) {}

  // The next record's fields. A malformed record (a stray quote, an
  // unterminated quoted field) gives the fields read before the fault and the
  // rest of its line is skipped. A record longer than the limit gives no
  // fields, and reading resumes after the line end where it was given up.
  Status Next(std::vector<std::string>& fields);

 private:
  std::streambuf& input_;
  std::size_t limit_;
};

// One CSV record, fields quoted where they need it, ending in CR LF.
void WriteCsvRecord(std::ostream& output, std::span<const std::string> fields);

// The order one JSON Lines line gives, or why it gives none. With `breaks`
// the line may also ask for price breaks ("quantities" or "breaks"), which
// are read into it; without, those keys are not known.
std::variant<Order, std::string> ReadJsonOrder(std::string_view line, BreaksRequest* breaks = nullptr);

// The output line (without its line end) for one JSON Lines input line.
std::string QuoteJsonLine(std::string_view line, std::string_view decimalSeparator,
                          const PriceList& prices = BuiltInPriceList());

enum class BatchStatus { Done, BadInput, OutputFailed };

// Every line of `input` gives one line of `output`. Lines that are not orders
// and orders that fail their checks are reported in their output lines and
// the batch goes on.
BatchStatus RunJsonlBatch(std::streambuf& input, std::ostream& output, std::string_view decimalSeparator,
                          const PriceList& prices = BuiltInPriceList());

// The header names the columns: "product" and option names; the output has
// the input columns, then the result columns and "errors". A header that
// cannot be read or names an unknown column is BadInput, told on `errors`.
BatchStatus RunCsvBatch(std::streambuf& input, std::ostream& output, std::ostream& errors,
                        std::string_view decimalSeparator, const PriceList& prices = BuiltInPriceList());

enum class BatchFormat { Jsonl, Csv };

// One order of a batch input, or why its line gives none.
struct NumberedOrder {
  std::size_t line;  // JSON Lines: the line; CSV: the record, the header being 1
  std::variant<Order, std::string> order;
};

// Calls `each` for every line (JSON Lines) or record (CSV) of `input`, in
// order, without pricing it. BadInput when the CSV header is wrong, told on
// `errors`.
BatchStatus ReadBatchOrders(std::streambuf& input, BatchFormat format, std::ostream& errors,
                            const std::function<void(NumberedOrder)>& each);

}  // namespace markcalc::cli
