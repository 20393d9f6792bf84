// CSV as Russian spreadsheet users open it: UTF-8 with a byte-order mark
// (without it Excel reads the file as the system's 8-bit code page), fields
// separated by ';' (the list separator where the decimal symbol is a comma),
// records ended by CR LF, amounts with a decimal comma.
//
// A field holding ';', '"', a line break or spaces at either end is quoted,
// its quotes doubled. A text that a spreadsheet would take for a formula
// (starting with =, +, -, @, a tab or a carriage return) gets a leading
// apostrophe, since the register's texts come from buyers on the web: it is
// shown as written and never computed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace markcalc::offer_register {

inline constexpr std::string_view CsvByteOrderMark = "\xEF\xBB\xBF";
inline constexpr char CsvSeparator = ';';
inline constexpr std::string_view CsvRecordEnd = "\r\n";

// A text field, made safe and quoted as it needs.
std::string CsvText(std::string_view text);
// Kopecks as "1234,50": no group separators, so that a spreadsheet reads a number.
std::string CsvAmount(std::int64_t kopecks);
// Fields already made (CsvText, CsvAmount) joined into one record, its end included.
std::string CsvRecord(std::span<const std::string> fields);

}  // namespace markcalc::offer_register
