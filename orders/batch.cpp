/*
 * Reads batches of orders as JSON Lines or CSV, prices each with Calculate, and writes one answer
 * per record, or hands each read order, numbered, to a callback. BatchInput wraps the stream
 * buffer. It drops a leading UTF-8 byte order mark, keeps bytes it has read ahead in pending_, and
 * swallows the LF of a CR LF even when that LF arrives later. LineReader and CsvReader build on
 * it: they cap a record at a byte limit, skip the rest of a record that is too long, and turn
 * stream exceptions into ReadError with a reason. The output is flushed whenever the input has
 * nothing buffered. Each run stops at the first read or write failure, and the answers already
 * written stand.
 */
#include "orders/batch.h"

#include <algorithm>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

#include <nlohmann/json.hpp>

#include "orders/json.h"
#include "orders/output.h"
#include "orders/report.h"

namespace markcalc::orders {

namespace {

using Traits = std::streambuf::traits_type;

// The product is read first to make the order, and is never set as a field.
constexpr std::string_view ProductKey = "product";

// Results are flushed when the input has nothing more buffered, so that a
// caller feeding orders one at a time gets each answer before sending the
// next, while a file is written in large blocks.
void FlushIfInputWaits(std::streambuf& input, std::ostream& output) {
  // in_avail() is 0 when nothing is buffered and -1 when the buffer knows no more will come; both
  // flush.
  if (input.in_avail() <= 0) {
    output.flush();
  }
}

Problem ReadFailure(const std::string& reason) { return Unavailable("cannot read the orders: " + reason); }

// The answers written so far stand; the problem says why there are no more.
Problem ReadFailed(const std::string& reason, std::ostream& output) {
  output.flush();
  return ReadFailure(reason);
}

// How a batch ends once its input is read to the end.
Result<void> Finished(std::ostream& output) {
  output.flush();
  if (!output) {
    return Unavailable(OutputFailureMessage(output));
  }
  return {};
}

nlohmann::ordered_json ErrorObject(std::string message) {
  nlohmann::ordered_json object;
  // The only key of an answer for an order that could not be read.
  object["error"] = std::move(message);
  return object;
}

// A JSON value as field text or yes/no; numbers other than whole ones, null,
// arrays and objects are not field values.
Result<GivenValue> GivenFromJson(const nlohmann::json& value, std::string& digits) {
  switch (value.type()) {
    case nlohmann::json::value_t::string:
      // The view points into `value`, which must outlive the returned GivenValue.
      return GivenValue(std::string_view(value.get_ref<const std::string&>()));
    case nlohmann::json::value_t::boolean:
      return GivenValue(value.get<bool>());
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_integer:
      // A GivenValue holds a view, so the integer's text lives in the caller's `digits` buffer.
      // For example, 42 becomes "42". The caller must keep the buffer until the field is set.
      digits = value.dump();
      return GivenValue(std::string_view(digits));
    case nlohmann::json::value_t::number_float:
      // A JSON number written with a fraction or an exponent, such as 2.0, is a float to the
      // parser and is refused even when it is whole.
      return BadInput("takes a whole number, a text or true/false, not the number " + value.dump());
    default:
      // Arrays and objects are not echoed: they may be nested a million deep.
      return BadInput(std::string("takes a whole number, a text or true/false, not ") + value.type_name());
  }
}

std::string JoinedMessages(const std::vector<std::string>& messages) {
  std::string text;
  for (const std::string& message : messages) {
    // Messages are joined by CR LF, with none before the first or after the last; no messages give
    // an empty text.
    text += text.empty() ? "" : "\r\n";
    text += message;
  }
  return text;
}

// The result columns of one CSV row.
std::vector<std::string> ResultCells(const Outcome& outcome) {
  std::vector<std::string> cells;
  for (const ResultColumn& column : ResultColumns) {
    const auto* quote = std::get_if<Quote>(&outcome);
    // Every outcome yields one cell per result column, empty unless it is a Quote, plus the errors
    // cell. Rows therefore always line up with the output header.
    cells.push_back(quote != nullptr ? quote->*(column.text) : std::string());
  }
  const auto* report = std::get_if<ValidationReport>(&outcome);
  cells.push_back(report != nullptr ? JoinedMessages(report->messages) : std::string());
  return cells;
}

std::vector<std::string> ErrorCells(std::string message) {
  // The same width as ResultCells: empty result columns, then the message in the errors column.
  std::vector<std::string> cells(std::size(ResultColumns));
  cells.push_back(std::move(message));
  return cells;
}

// The order of one CSV row whose cells line up with the header, or why there is none.
Result<Order> ReadCsvOrder(const std::vector<std::string>& header, const std::vector<std::string>& cells) {
  // The header is known to hold "product", and the cells to match the header in number
  // (ReadCsvHeader, CsvRecordOrder), so this index is inside both.
  const std::size_t productColumn = static_cast<std::size_t>(
      std::find(header.begin(), header.end(), ProductKey) - header.begin());
  std::optional<Order> order = NewOrder(cells[productColumn]);
  if (!order) {
    return BadInput("product: unknown product \"" + cells[productColumn] + "\" (" + ProductNames() + ")");
  }
  for (std::size_t column = 0; column < header.size(); ++column) {
    // An empty cell leaves the field at the window's initial value; the
    // columns of the other products are empty in a mixed list.
    if (column == productColumn || cells[column].empty()) {
      continue;
    }
    if (Result<void> set = SetField(*order, header[column], std::string_view(cells[column])); !set) {
      // The first field that fails ends the record. Its column name prefixes the message.
      return BadInput(header[column] + ": " + set.error().message);
    }
  }
  return std::move(*order);
}

// What a JSON line over the length limit is answered with.
std::string TooLongLineError() {
  return "line longer than " + std::to_string(BatchLineLimit) + " bytes, skipped";
}

// The CSV header: "product" and option names, each once. False when the
// input is empty: no header, no orders, an empty list.
Result<bool> ReadCsvHeader(CsvReader& reader, std::vector<std::string>& header) {
  // A record that is too long or malformed in the header is reported only as unreadable.
  const CsvReader::Status headerStatus = reader.Next(header);
  if (headerStatus == CsvReader::Status::End) {
    return false;
  }
  if (headerStatus == CsvReader::Status::ReadError) {
    return ReadFailure(reader.ReadFailure());
  }
  if (headerStatus != CsvReader::Status::Record) {
    return BadInput("the CSV header cannot be read");
  }
  // Spreadsheets set to Russian regional settings separate with semicolons.
  if (header.size() == 1 && header.front().find(';') != std::string::npos) {
    return BadInput("the CSV header \"" + header.front().substr(0, 80) +
                    "\" is separated by ';': columns must be separated by commas (,); save the file as "
                    "comma-separated CSV");
  }
  std::set<std::string> seen;
  for (const std::string& name : header) {
    // Besides "product", a column must be a field name spelt with '_' only, and none may repeat.
    // For example, "product,width,width" fails on "width".
    if (name != ProductKey && (!IsFieldName(name) || name.find('-') != std::string::npos)) {
      return BadInput("the CSV header names an unknown column \"" + name + "\"");
    }
    if (!seen.insert(name).second) {
      return BadInput("the CSV header names the column \"" + name + "\" twice");
    }
  }
  if (!seen.contains(std::string(ProductKey))) {
    return BadInput("the CSV header has no \"product\" column");
  }
  return true;
}

// The order of one CSV record as the reader gave it, or why there is none.
Result<Order> CsvRecordOrder(CsvReader::Status status, const std::vector<std::string>& header,
                             const std::vector<std::string>& cells) {
  // The status is checked before the cells: a record that is too long or malformed leaves no
  // usable cells.
  if (status == CsvReader::Status::TooLong) {
    return BadInput("record longer than " + std::to_string(BatchLineLimit) + " bytes, skipped");
  }
  if (status == CsvReader::Status::Malformed) {
    return BadInput("malformed CSV record: a stray or unterminated quote");
  }
  if (cells.size() != header.size()) {
    return BadInput("the record has " + std::to_string(cells.size()) + " fields, the header " +
                    std::to_string(header.size()));
  }
  return ReadCsvOrder(header, cells);
}

}  // namespace

bool BatchInput::AtLineStart() {
  if (!started_) {
    started_ = true;
    // Only the first call looks for a byte order mark. Bytes that match its start are taken into
    // pending_.
    constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
    for (const char byte : ByteOrderMark) {
      if (input_.sgetc() != Traits::to_int_type(byte)) {
        // For example, input starting with 0xEF and then 'x' leaves 0xEF pending, and Take()
        // returns it before the 'x'.
        break;  // what was taken is the start of the first line
      }
      pending_ += static_cast<char>(input_.sbumpc());
    }
    if (pending_ == ByteOrderMark) {
      pending_.clear();
    }
  }
  // The previous record ended with a CR whose LF had not yet arrived, so an LF found now belongs
  // to that CR and is dropped.
  if (std::exchange(lineFeedMayFollow_, false) && pending_.empty() && input_.sgetc() == '\n') {
    input_.sbumpc();
  }
  // Returns false only when nothing is pending and the stream is at its end.
  return !pending_.empty() || input_.sgetc() != Traits::eof();
}

int BatchInput::Take() {
  // Bytes held back by the byte order mark check are returned before any more are read from the
  // stream.
  if (pending_.empty()) {
    return input_.sbumpc();
  }
  const int c = Traits::to_int_type(pending_.front());
  pending_.erase(0, 1);
  return c;
}

void BatchInput::EndedWithCarriageReturn() {
  // An LF already buffered is consumed now. Otherwise AtLineStart() looks for it before the next
  // record, so a CR-ended line is answered without waiting for more input.
  if (pending_.empty() && input_.in_avail() > 0) {
    if (input_.sgetc() == '\n') {
      input_.sbumpc();
    }
  } else {
    lineFeedMayFollow_ = true;
  }
}

void BatchInput::SkipLine() {
  // Discards up to and including the next LF, CR (with its LF) or the end, and never looks inside
  // quotes.
  for (int c = Take(); c != Traits::eof() && c != '\n'; c = Take()) {
    if (c == '\r') {
      EndedWithCarriageReturn();
      return;
    }
  }
}

std::string ReadFailureReason(const std::ios_base::failure& failure) {
  // libstdc++ carries the system's error number; its text is the reason.
  if (failure.code() && failure.code().category() != std::iostream_category()) {
    return failure.code().message();
  }
  return failure.what();
}

LineReader::Status LineReader::Next(std::string& line) {
  line.clear();
  try {
    if (!input_.AtLineStart()) {
      return Status::End;
    }
    for (;;) {
      const int c = input_.Take();
      if (c == Traits::eof() || c == '\n') {
        // A last line without an end is still a line. An empty line gives Line with an empty text.
        return Status::Line;
      }
      if (c == '\r') {
        input_.EndedWithCarriageReturn();
        return Status::Line;
      }
      // A line of exactly limit_ bytes is read whole. For example, with a limit of 3, "abc\n" is a
      // Line, while "abcd" is TooLong and the rest of it is skipped.
      if (line.size() == limit_) {
        line.clear();
        input_.SkipLine();
        return Status::TooLong;
      }
      line += static_cast<char>(c);
    }
  } catch (const std::ios_base::failure& failure) {
    line.clear();
    readFailure_ = ReadFailureReason(failure);
    return Status::ReadError;
  }
}

CsvReader::Status CsvReader::Next(std::vector<std::string>& fields) {
  fields.clear();
  try {
    return Read(fields);
  } catch (const std::ios_base::failure& failure) {
    fields.clear();
    readFailure_ = ReadFailureReason(failure);
    return Status::ReadError;
  }
}

CsvReader::Status CsvReader::Read(std::vector<std::string>& fields) {
  if (!input_.AtLineStart()) {
    return Status::End;
  }
  enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted };
  State state = State::FieldStart;
  std::string field;
  std::size_t size = 0;
  // Past the limit the record is still followed to its end, quotes and all,
  // but nothing of it is kept.
  bool tooLong = false;
  const auto keep = [&](int c) {
    if (!tooLong) {
      field += static_cast<char>(c);
    }
  };
  const auto endField = [&] {
    if (!tooLong) {
      fields.push_back(std::move(field));
    }
    field.clear();
  };
  for (;;) {
    const int c = input_.Take();
    // A CR or LF inside quotes is part of the field. Outside quotes, a CR, an LF or the end closes
    // the record.
    const bool lineEnd = state != State::Quoted && (c == Traits::eof() || c == '\n' || c == '\r');
    if (c == '\r' && lineEnd) {
      input_.EndedWithCarriageReturn();
    }
    // Every byte counts toward the limit except line ends outside quotes and the end of input;
    // commas and quotes count too. Once over the limit, the fields read so far are dropped.
    if (!lineEnd && c != Traits::eof() && ++size > limit_ && !tooLong) {
      tooLong = true;
      fields.clear();
      field.clear();
    }
    switch (state) {
      case State::Quoted:
        if (c == Traits::eof()) {
          endField();
          // The input ended inside quotes, so the last quote was never closed.
          return tooLong ? Status::TooLong : Status::Malformed;
        }
        if (c == '"') {
          state = State::QuoteInQuoted;
        } else {
          keep(c);
        }
        continue;
      case State::QuoteInQuoted:
        if (c == '"') {
          // A doubled quote inside quotes stands for one quote character.
          keep('"');
          state = State::Quoted;
          continue;
        }
        // After a closing quote only a comma or a line end may follow. For example, "ab"c is
        // malformed, and the rest of its line is skipped.
        if (c != ',' && !lineEnd) {
          endField();
          input_.SkipLine();
          return tooLong ? Status::TooLong : Status::Malformed;
        }
        break;
      case State::FieldStart:
        if (c == '"') {
          state = State::Quoted;
          continue;
        }
        [[fallthrough]];
      case State::Unquoted:
        // A quote may only open a field; a quote inside an unquoted field, as in ab"c, is
        // malformed.
        if (c == '"') {
          endField();
          input_.SkipLine();
          return tooLong ? Status::TooLong : Status::Malformed;
        }
        if (c != ',' && !lineEnd) {
          keep(c);
          state = State::Unquoted;
          continue;
        }
        break;
    }
    // A field ends here, and with it the record at a line end.
    endField();
    state = State::FieldStart;
    if (lineEnd) {
      // TooLong wins over Record, and the cells are then empty.
      return tooLong ? Status::TooLong : Status::Record;
    }
  }
}

void WriteCsvRecord(std::ostream& output, std::span<const std::string> fields) {
  bool first = true;
  for (const std::string& field : fields) {
    if (!first) {
      output << ',';
    }
    first = false;
    // A field is quoted only when it holds a comma, a quote, a CR or an LF; an empty field is
    // written bare.
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
      output << field;
      continue;
    }
    output << '"';
    for (const char c : field) {
      // Each quote is doubled, so a"b is written as "a""b".
      output << c;
      if (c == '"') {
        output << '"';
      }
    }
    output << '"';
  }
  output << "\r\n";
}

Result<Order> ReadJsonOrder(std::string_view line, BreaksRequest* breaks) {
  if (line.empty()) {
    return BadInput("empty line: expected an order object");
  }
  // The JSON parser would take a NUL for the end of the line and price what came before it.
  if (line.find('\0') != std::string_view::npos) {
    return BadInput("not an order: the line holds a NUL byte");
  }
  // An object keeps the last of repeated keys; an order must not silently lose the others.
  Result<nlohmann::json> read = ReadJsonObject(line, "not an order: expected a JSON object, got ", RepeatedKeys::TopObject);
  if (!read) {
    return std::move(read).error();
  }
  const nlohmann::json& object = *read;
  const auto product = object.find(ProductKey);
  if (product == object.end() || !product->is_string()) {
    return BadInput("product: missing or not a text; give \"product\": " + ProductNames("\""));
  }
  std::optional<Order> order = NewOrder(product->get_ref<const std::string&>());
  if (!order) {
    return BadInput("product: unknown product " +
                    product->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + " (" +
                    ProductNames() + ")");
  }
  if (breaks != nullptr) {
    if (Result<void> keys = CheckBreaksKeys(object); !keys) {
      return std::move(keys).error();
    }
  }
  // The first key that fails ends the order. For each key, the value's type is checked before the
  // '-' spelling.
  for (const auto& [key, value] : object.items()) {
    if (key == ProductKey) {
      continue;
    }
    if (breaks != nullptr && IsBreaksKey(key)) {
      if (Result<void> read = ReadBreaksJson(*order, key, value, *breaks); !read) {
        return BadInput(key + ": " + read.error().message);
      }
      continue;
    }
    std::string digits;
    const Result<GivenValue> given = GivenFromJson(value, digits);
    if (!given) {
      return BadInput(key + ": " + given.error().message);
    }
    // Option names are spelt with '_' in a batch; the '-' spelling is the command line's.
    if (key.find('-') != std::string::npos) {
      return BadInput(key + ": unknown key; write '_' for '-'");
    }
    if (Result<void> set = SetField(*order, key, *given); !set) {
      return BadInput(key + ": " + set.error().message);
    }
  }
  return std::move(*order);
}

Result<PricedLine> PriceJsonLine(std::string_view line, std::string_view decimalSeparator, const PriceList& prices) {
  BreaksRequest breaks;
  Result<Order> order = ReadJsonOrder(line, &breaks);
  if (!order) {
    return std::move(order).error();
  }
  PricedLine priced{Calculate(*order, decimalSeparator, prices), {}};
  priced.answer = OutcomeJson(priced.outcome);
  if (std::holds_alternative<Quote>(priced.outcome)) {
    // A table of price breaks is added only to a priced order, and only when PriceBreaksOf gives
    // one.
    if (const std::optional<PriceBreaks> table = PriceBreaksOf(*order, breaks, prices)) {
      AddPriceBreaksJson(priced.answer, *order, *table, decimalSeparator);
    }
  }
  return priced;
}

std::string QuoteJsonLine(std::string_view line, std::string_view decimalSeparator, const PriceList& prices) {
  Result<PricedLine> priced = PriceJsonLine(line, decimalSeparator, prices);
  if (!priced) {
    // A line that cannot be read gets {"error": message} instead of a quote.
    return JsonLine(ErrorObject(std::move(priced).error().message));
  }
  return JsonLine(priced->answer);
}

Result<void> RunJsonlBatch(std::streambuf& input, std::ostream& output, std::string_view decimalSeparator,
                           const PriceList& prices) {
  LineReader reader(input, BatchLineLimit);
  std::string line;
  // Every input line, empty or too long ones included, gets exactly one answer line, so answers
  // pair with lines by position.
  for (LineReader::Status status; (status = reader.Next(line)) != LineReader::Status::End;) {
    if (status == LineReader::Status::ReadError) {
      return ReadFailed(reader.ReadFailure(), output);
    }
    if (status == LineReader::Status::TooLong) {
      output << JsonLine(ErrorObject(TooLongLineError()));
    } else {
      output << QuoteJsonLine(line, decimalSeparator, prices);
    }
    output << '\n';
    FlushIfInputWaits(input, output);
    // Checked after the flush, so a failed write stops the batch at the record that met it.
    if (!output) {
      return Unavailable(OutputFailureMessage(output));
    }
  }
  return Finished(output);
}

Result<void> RunCsvBatch(std::streambuf& input, std::ostream& output, std::string_view decimalSeparator,
                         const PriceList& prices) {
  CsvReader reader(input, BatchLineLimit);
  std::vector<std::string> header;
  Result<bool> headed = ReadCsvHeader(reader, header);
  // An empty input succeeds with nothing written, not even the header.
  if (!headed || !*headed) {
    return headed ? Result<void>() : Result<void>(std::move(headed).error());
  }

  // The output header is the input header, then one column per result, then "errors".
  std::vector<std::string> row = header;
  for (const ResultColumn& column : ResultColumns) {
    row.emplace_back(column.key);
  }
  row.emplace_back("errors");
  WriteCsvRecord(output, row);

  std::vector<std::string> cells;
  for (CsvReader::Status status; (status = reader.Next(cells)) != CsvReader::Status::End;) {
    if (status == CsvReader::Status::ReadError) {
      return ReadFailed(reader.ReadFailure(), output);
    }
    Result<Order> order = CsvRecordOrder(status, header, cells);
    std::vector<std::string> results = order ? ResultCells(Calculate(*order, decimalSeparator, prices))
                                             : ErrorCells(std::move(order).error().message);
    // The input cells come back as they were read, as many as the header has columns.
    cells.resize(header.size());
    cells.insert(cells.end(), std::make_move_iterator(results.begin()), std::make_move_iterator(results.end()));
    WriteCsvRecord(output, cells);
    FlushIfInputWaits(input, output);
    if (!output) {
      return Unavailable(OutputFailureMessage(output));
    }
  }
  return Finished(output);
}

Result<void> ReadBatchOrders(std::streambuf& input, BatchFormat format,
                             const std::function<void(NumberedOrder)>& each) {
  // No output is written here, so a read failure returns without a flush.
  if (format == BatchFormat::Jsonl) {
    LineReader reader(input, BatchLineLimit);
    std::string line;
    std::size_t number = 0;
    for (LineReader::Status status; (status = reader.Next(line)) != LineReader::Status::End;) {
      if (status == LineReader::Status::ReadError) {
        return ReadFailure(reader.ReadFailure());
      }
      ++number;
      // Lines are numbered from 1. A line that is too long is still passed on, numbered, as a
      // failed order.
      each({number, status == LineReader::Status::TooLong ? Result<Order>(BadInput(TooLongLineError()))
                                                           : ReadJsonOrder(line)});
    }
    return {};
  }
  CsvReader reader(input, BatchLineLimit);
  std::vector<std::string> header;
  Result<bool> headed = ReadCsvHeader(reader, header);
  if (!headed || !*headed) {
    return headed ? Result<void>() : Result<void>(std::move(headed).error());
  }
  std::vector<std::string> cells;
  // The header counts as record 1, so the first order is numbered 2, matching its place among the
  // file's records.
  std::size_t number = 1;  // the header
  for (CsvReader::Status status; (status = reader.Next(cells)) != CsvReader::Status::End;) {
    if (status == CsvReader::Status::ReadError) {
      return ReadFailure(reader.ReadFailure());
    }
    ++number;
    each({number, CsvRecordOrder(status, header, cells)});
  }
  return {};
}

}  // namespace markcalc::orders
