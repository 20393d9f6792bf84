// The price file: a TOML file a shop manager edits in a text editor, holding
// the shop's prices. Every key the file leaves out keeps its built-in value.
// A file with anything wrong in it is refused as a whole, with messages that
// name the file, the line and the key; nothing is ever priced from it.
#pragma once

#include <compare>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "calc/price_list.h"
#include "offer/settings.h"

namespace markcalc::prices {

struct CalendarDate {
  int year;
  unsigned month;  // 1..12
  unsigned day;    // 1..31

  auto operator<=>(const CalendarDate&) const = default;
  std::string Text() const;  // 2026-12-15
};

// A price list with what its file says of itself, and the seller and terms
// the shop's commercial offers are made with ([shop] and [offer]).
struct PriceFile {
  PriceList prices;
  std::string name;                       // shown to the user; empty when the file gives none
  std::optional<CalendarDate> validFrom;  // the first day the prices hold
  offer::OfferSettings offerSettings = offer::BuiltInOfferSettings();

  bool operator==(const PriceFile&) const = default;
};

// Why a file was refused: one message a fault, in the order of the file's
// lines, each "FILE:LINE: KEY: what is wrong".
struct PriceFileError {
  std::vector<std::string> messages;

  std::string Text() const;  // the messages, one a line
};

using PriceFileResult = std::variant<PriceFile, PriceFileError>;

// Reads a price file's text; `fileName` is how the messages name it.
PriceFileResult ReadPriceText(std::string_view text, std::string_view fileName);

// Reads the file at `path`.
PriceFileResult ReadPriceFile(const std::filesystem::path& path);

// The complete price file of `file`: every key with its value and a comment
// saying what it is. Reading it back gives `file` exactly.
std::string WritePriceFile(const PriceFile& file);

// The largest amount a price file may give: far beyond any price, and small
// enough that every product the calculators form with it stays exact.
inline constexpr long long LargestAmount = 1'000'000'000;

}  // namespace markcalc::prices
