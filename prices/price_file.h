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
#include <vector>

#include "calc/frame.h"
#include "calc/price_list.h"
#include "problem/problem.h"
#include "terms/settings.h"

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

// A refused file's Problem names every fault, one a line in the order of the
// file's lines, each "FILE:LINE: KEY: what is wrong"; the lines are joined by
// "\n", with none after the last. A file with faults is BadInput, a file that
// cannot be read at all is Unavailable.

// Reads a price file's text; `fileName` is how the messages name it.
Result<PriceFile> ReadPriceText(std::string_view text, std::string_view fileName);

// Reads the file at `path`.
Result<PriceFile> ReadPriceFile(const std::filesystem::path& path);

// The complete price file of `file`: every key with its value and a comment
// saying what it is. Reading it back gives `file` exactly.
std::string WritePriceFile(const PriceFile& file);

// The longest name a price list may give itself, in characters: it is shown
// on one line of the window's information texts.
inline constexpr std::size_t MaxNameCharacters = 300;

// How deep a price file may nest: the dotted parts of one key or table
// header, and inline tables or arrays within each other. A real price file
// needs four levels (tag.material."pvc-0.5".price_per_m2); a deeper file is
// refused before it is parsed, so that no file can exhaust the reader's stack.
inline constexpr std::size_t MaxNesting = 16;

// The largest amount (or weight) a price file may give: far beyond any price,
// and small enough that every order the window's fields can hold stays exact
// to the kopeck. An order's figures are sums of prices times sizes and
// counts: the largest, 99999 tags of 9999 x 9999 mm (99.98 m² each) with
// print and grommet, comes to about 2.03 x 10^7 times the largest price, plus
// at most 4 x 10^9 roubles of edge cutting at one millimetre per rouble;
// 99999 laminated labels as large come to 2.02 x 10^7 times it, 999999 m of
// 9999 mm tape to 1.1 x 10^7. With every key at this value no figure passes
// 2.04 x 10^12, a fifth of ExactAmountLimit (10^13, calc/frame.h), which
// leaves room for the offer's VAT and sums.
inline constexpr long long LargestAmount = 100'000;

// The largest discount cap (max_discount_percent) a price file may give. The
// volume discount takes percent × unit price / 100 off the unit price, so a
// cap of 100 would price every order that reaches it at 0,00; at 99 a price
// keeps a hundredth of itself. (A price so small that its hundredth rounds
// to 0,00 is the price's own doing: no cap above 0 can prevent it.)
inline constexpr int LargestDiscountPercent = 99;

}  // namespace markcalc::prices
