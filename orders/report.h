// How a calculation's outcome is written: readable text for the terminal, or
// one JSON object.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "calc/frame.h"
#include "texts/window_captions.h"

namespace markcalc::orders {

// The result fields of a quote with the window's labels, in the window's order.
struct ResultColumn {
  std::string_view key;      // JSON key and CSV column
  std::string_view caption;  // the window's label; empty for texts the window shows elsewhere
  std::string Quote::*text;
};
inline constexpr ResultColumn ResultColumns[] = {
    {"price1", texts::FieldCaptionPrice, &Quote::price1},
    {"price2", texts::FieldCaptionWholesalePrice, &Quote::price2},
    {"price3", texts::FieldCaptionTotal, &Quote::price3},
    {"weight", texts::FieldCaptionWeight, &Quote::weight},
    {"subject", "", &Quote::subject},         {"summary", "", &Quote::body},
    {"memo", "", &Quote::memo},
};

// The window's line breaks (CR LF) as the terminal's (LF).
std::string TerminalLines(std::string_view text);

// The four results with their captions, an empty line, then the memo: the
// order summary, an empty line and the description. Ends with a line break.
std::string QuoteText(const Quote& quote);

// {"price1": ..., "summary": ..., "memo": ...} or {"errors": [...]}; texts as
// the window holds them.
nlohmann::ordered_json OutcomeJson(const Outcome& outcome);

// One line of JSON; bytes that are not UTF-8 become U+FFFD, so the line is
// always valid JSON whatever it echoes.
std::string JsonLine(const nlohmann::ordered_json& value);

}  // namespace markcalc::orders
