// Pricing a list of orders, one per line (JSON Lines) or per record (CSV),
// streaming: one result per order, in input order, with memory bounded by the
// longest accepted line whatever the number of lines.
#pragma once

#include <cstddef>
#include <ios>
#include <functional>
#include <ostream>
#include <span>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "calc/frame.h"
#include "orders/breaks.h"
#include "orders/order.h"
#include "problem/problem.h"

namespace markcalc::orders {

// Longest line (or CSV record) a batch accepts, counted without its line end.
// Longer ones are reported and skipped without being held in memory.
inline constexpr std::size_t BatchLineLimit = std::size_t{1} << 20;

// The bytes of a batch input as its readers take them: a UTF-8 byte order
// mark at the very start is dropped, and LF, CR LF and a lone CR all end a
// line. The LF of a CR LF is taken with its CR when it is already buffered,
// else when the next line is asked for, so that a line is answered without
// waiting for what follows it.
class BatchInput {
 public:
  explicit BatchInput(std::streambuf& input) : input_(input) {}

  // Whether a line follows; drops the byte order mark and the LF of a CR LF first.
  bool AtLineStart();
  int Take();
  // A CR has just ended a line.
  void EndedWithCarriageReturn();
  // Takes the rest of the current line with its end.
  void SkipLine();

 private:
  std::streambuf& input_;
  std::string pending_;  // taken while looking for a byte order mark that was not one
  bool started_ = false;
  bool lineFeedMayFollow_ = false;
};

// Why the input could not be read further: the message of the stream's failure.
std::string ReadFailureReason(const std::ios_base::failure& failure);

// Reads lines (see BatchInput for their ends; the last one may lack its end).
class LineReader {
 public:
  enum class Status { Line, TooLong, ReadError, End };

  LineReader(std::streambuf& input, std::size_t limit) : input_(input), limit_(limit) {}

  // The next line without its ending. A line longer than the limit is read
  // past and reported as TooLong, with `line` left empty. ReadError: the
  // input failed (ReadFailure() says why); nothing more can be read.
  Status Next(std::string& line);

  const std::string& ReadFailure() const { return readFailure_; }

 private:
  BatchInput input_;
  std::size_t limit_;
  std::string readFailure_;
};

// Reads CSV records (RFC 4180): fields separated by commas, quoted fields may
// hold commas, doubled quotes and line breaks; records end as lines do.
class CsvReader {
 public:
  enum class Status { Record, TooLong, Malformed, ReadError, End };

  CsvReader(std::streambuf& input, std::size_t limit) : input_(input), limit_(limit) {}

  // The next record's fields. A malformed record (a stray quote, an
  // unterminated quoted field) gives the fields read before the fault and the
  // rest of its line is skipped. A record longer than the limit gives no
  // fields; it is read to its real end, quoted line breaks included, without
  // being held. ReadError: as LineReader's.
  Status Next(std::vector<std::string>& fields);

  const std::string& ReadFailure() const { return readFailure_; }

 private:
  Status Read(std::vector<std::string>& fields);

  BatchInput input_;
  std::size_t limit_;
  std::string readFailure_;
};

// One CSV record, fields quoted where they need it, ending in CR LF.
void WriteCsvRecord(std::ostream& output, std::span<const std::string> fields);

// The order one JSON Lines line gives, or the BadInput problem telling why
// it gives none. With `breaks` the line may also ask for price breaks
// ("quantities" or "breaks"), which are read into it; without, those keys are
// not known.
Result<Order> ReadJsonOrder(std::string_view line, BreaksRequest* breaks = nullptr);

// An order of a JSON line, priced: the calculator's outcome and its JSON
// answer (OutcomeJson, with the price breaks the line asks for).
struct PricedLine {
  Outcome outcome;
  nlohmann::ordered_json answer;
};

// The priced order of one JSON Lines input line, or the BadInput problem
// telling why the line gives no order. An order that fails its checks is
// priced: its outcome is the report, its answer {"errors": [...]}.
Result<PricedLine> PriceJsonLine(std::string_view line, std::string_view decimalSeparator,
                                 const PriceList& prices = BuiltInPriceList());

// The output line (without its line end) for one JSON Lines input line: the
// priced order's answer, or {"error": ...} when the line gives no order.
std::string QuoteJsonLine(std::string_view line, std::string_view decimalSeparator,
                          const PriceList& prices = BuiltInPriceList());

// The batches stop only when they cannot go on: Unavailable when the input
// fails part way (the answers written so far stand; "cannot read the orders:
// " and the system's reason) or when `output` fails (OutputFailureMessage).

// Every line of `input` gives one line of `output`. Lines that are not orders
// and orders that fail their checks are reported in their output lines and
// the batch goes on.
Result<void> RunJsonlBatch(std::streambuf& input, std::ostream& output, std::string_view decimalSeparator,
                           const PriceList& prices = BuiltInPriceList());

// The header names the columns: "product" and option names; the output has
// the input columns, then the result columns and "errors". A header that
// cannot be read or names an unknown column is BadInput, and nothing is
// written.
Result<void> RunCsvBatch(std::streambuf& input, std::ostream& output, std::string_view decimalSeparator,
                         const PriceList& prices = BuiltInPriceList());

enum class BatchFormat { Jsonl, Csv };

// One order of a batch input, or why its line gives none.
struct NumberedOrder {
  std::size_t line;  // JSON Lines: the line; CSV: the record, the header being 1
  Result<Order> order;
};

// Calls `each` for every line (JSON Lines) or record (CSV) of `input`, in
// order, without pricing it. BadInput when the CSV header is wrong,
// Unavailable when the input fails part way.
Result<void> ReadBatchOrders(std::streambuf& input, BatchFormat format,
                             const std::function<void(NumberedOrder)>& each);

}  // namespace markcalc::orders
