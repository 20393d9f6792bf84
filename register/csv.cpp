/*
 * Builds CSV output: CsvText and CsvAmount each make one finished field, and CsvRecord joins such
 * fields with the separator and ends the record.
 */
#include "register/csv.h"

namespace markcalc::offer_register {

std::string CsvText(std::string_view text) {
  std::string field;
  // The apostrophe goes in before the quoting test, so it ends up inside any quotes, e.g. =SUM(A1)
  // becomes '=SUM(A1).
  if (!text.empty() && (text.front() == '=' || text.front() == '+' || text.front() == '-' || text.front() == '@' ||
                        text.front() == '\t' || text.front() == '\r')) {
    field += '\'';
  }
  field += text;
  const bool quoted = field.find_first_of(";\"\r\n") != std::string::npos ||
                      (!field.empty() && (field.front() == ' ' || field.back() == ' '));
  if (!quoted) {
    return field;
  }
  std::string quotedField = "\"";
  for (const char c : field) {
    quotedField += c;
    if (c == '"') {
      quotedField += '"';
    }
  }
  quotedField += '"';
  return quotedField;
}

std::string CsvAmount(std::int64_t kopecks) {
  const bool negative = kopecks < 0;
  // Negating in unsigned arithmetic keeps the smallest int64 from overflowing. For example, -5
  // gives magnitude 5, which is written as "-0,05", and 123450 is written as "1234,50".
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(kopecks) : static_cast<std::uint64_t>(kopecks);
  std::string text = negative ? "-" : "";
  text += std::to_string(magnitude / 100);
  text += ',';
  text += static_cast<char>('0' + magnitude % 100 / 10);
  text += static_cast<char>('0' + magnitude % 10);
  return text;
}

std::string CsvRecord(std::span<const std::string> fields) {
  std::string record;
  bool first = true;
  for (const std::string& field : fields) {
    if (!first) {
      record += CsvSeparator;
    }
    record += field;
    first = false;
  }
  record += CsvRecordEnd;
  return record;
}

}  // namespace markcalc::offer_register
