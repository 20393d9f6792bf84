/*
 * Turns a calculation's outcome into terminal text or one JSON object, both driven by the
 * ResultColumns table, so the keys and captions come from a single list. Memo text loses the
 * window's CR before LF on the terminal.
 */
#include "orders/report.h"

#include <algorithm>
#include <variant>

#include "texts/utf8.h"

namespace markcalc::orders {

std::string TerminalLines(std::string_view text) {
  std::string lines;
  lines.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Drops a CR only when an LF follows it: "a\r\nb\r" becomes "a\nb\r".
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      lines += text[i];
    }
  }
  return lines;
}

std::string QuoteText(const Quote& quote) {
  // Counts characters, not bytes, so captions in non-Latin scripts line up. With captions of 5 and
  // 8 characters, the value after the shorter one is preceded by 5 spaces.
  std::size_t widest = 0;
  for (const ResultColumn& column : ResultColumns) {
    widest = std::max(widest, Utf8Characters(column.caption));
  }
  std::string text;
  for (const ResultColumn& column : ResultColumns) {
    // Columns with empty captions are left out here; the memo is added whole below.
    if (!column.caption.empty()) {
      text += column.caption;
      text.append(widest - Utf8Characters(column.caption) + 2, ' ');
      text += quote.*(column.text);
      text += '\n';
    }
  }
  text += '\n';
  text += TerminalLines(quote.memo);
  text += '\n';
  return text;
}

nlohmann::ordered_json OutcomeJson(const Outcome& outcome) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  if (const auto* quote = std::get_if<Quote>(&outcome)) {
    for (const ResultColumn& column : ResultColumns) {
      // Every column is written, including subject, summary and memo, under its key.
      object[std::string(column.key)] = quote->*(column.text);
    }
  } else {
    object["errors"] = std::get<ValidationReport>(outcome).messages;
  }
  return object;
}

std::string JsonLine(const nlohmann::ordered_json& value) {
  // An indent of -1 keeps the dump on one line; ensure_ascii is false, so non-ASCII text stays as
  // UTF-8.
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace markcalc::orders
