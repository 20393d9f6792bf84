// The four product calculators. Each takes the texts of its tab's fields and
// the state of its selections, exactly as the window holds them, and the price
// list to price by, and gives either the quote the window shows or the report
// of failed checks.
//
// A selection index outside the calculator's table is a programming error,
// not an input error: it throws std::out_of_range.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "calc/frame.h"
#include "calc/price_list.h"

namespace markcalc {

// The four values of a successful calculation before they are formatted.
struct Amounts {
  Extended unitPrice;        // EditPrice1
  Extended discountedPrice;  // EditPrice2
  Extended total;            // EditPrice3
  Extended weight;           // EditWeight
  int discountPercent = 0;   // the quantity discount granted, 0 .. discountCap
  int discountCap = 0;       // the most the calculator grants; 0 where it grants none
};

// ---- Marking labels ------------------------------------------------------

struct LabelInput {
  std::string width = "200";   // mm
  std::string height = "200";  // mm
  std::string quantity = "1";  // labels
  std::string layouts = "1";   // labels that differ in content
  int material = 0;
  bool laminate = false;
};

struct LabelOrder {
  std::int32_t width;
  std::int32_t height;
  std::int32_t quantity;
  std::int32_t layouts;
  int material;
  bool laminate;
};

LabelOrder ReadLabelOrder(const LabelInput& input);
ValidationReport CheckLabelOrder(const LabelOrder& order);
// Only for an order that passed its checks.
Amounts PriceLabelOrder(const LabelOrder& order, const PriceList& prices = BuiltInPriceList());
Outcome CalculateLabel(const LabelInput& input, std::string_view decimalSeparator,
                        const PriceList& prices = BuiltInPriceList());

// ---- Marking tape --------------------------------------------------------

struct TapeInput {
  std::string width = "50";  // mm
  std::string length = "1";  // m
  int material = 0;
  int background = 0;
};

struct TapeOrder {
  std::int32_t width;
  std::int32_t length;
  int material;
  int background;
};

TapeOrder ReadTapeOrder(const TapeInput& input);
ValidationReport CheckTapeOrder(const TapeOrder& order);
Amounts PriceTapeOrder(const TapeOrder& order, const PriceList& prices = BuiltInPriceList());
Outcome CalculateTape(const TapeInput& input, std::string_view decimalSeparator,
                        const PriceList& prices = BuiltInPriceList());

// ---- Tags ----------------------------------------------------------------

struct TagInput {
  std::string width = "100";     // mm
  std::string height = "100";    // mm
  std::string quantity = "100";  // tags
  int material = 4;
  bool image = false;
  bool grommet = false;
};

struct TagOrder {
  std::int32_t width;
  std::int32_t height;
  std::int32_t quantity;
  int material;
  bool image;
  bool grommet;
};

TagOrder ReadTagOrder(const TagInput& input);
ValidationReport CheckTagOrder(const TagOrder& order);
Amounts PriceTagOrder(const TagOrder& order, const PriceList& prices = BuiltInPriceList());
Outcome CalculateTag(const TagInput& input, std::string_view decimalSeparator,
                        const PriceList& prices = BuiltInPriceList());

// ---- Stencils ------------------------------------------------------------

// The stencil side for a picture side: the picture side × 1.25, rounded half
// to even, as plain digits. `pictureSide` is the picture field's text.
std::string DeriveStencilSide(std::string_view pictureSide);

struct StencilInput {
  std::string pictureWidth = "200";   // mm
  std::string pictureHeight = "200";  // mm
  std::string stencilWidth = "250";   // mm, derived from the picture width
  std::string stencilHeight = "250";  // mm, derived from the picture height
  int material = 0;

  // An input whose stencil sides are derived from the given picture sides,
  // as the window derives them.
  static StencilInput FromPicture(std::string pictureWidth, std::string pictureHeight, int material);
};

struct StencilOrder {
  std::int32_t pictureWidth;
  std::int32_t pictureHeight;
  std::int32_t stencilWidth;
  std::int32_t stencilHeight;
  int material;
};

StencilOrder ReadStencilOrder(const StencilInput& input);
ValidationReport CheckStencilOrder(const StencilOrder& order);
Amounts PriceStencilOrder(const StencilOrder& order, const PriceList& prices = BuiltInPriceList());
Outcome CalculateStencil(const StencilInput& input, std::string_view decimalSeparator,
                        const PriceList& prices = BuiltInPriceList());

}  // namespace markcalc
