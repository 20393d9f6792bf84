/*
 * Prices a stencil order. It reads the four sides from their texts, checks the stencil size,
 * prices the sheet and the picture by area, and builds the order body and memo. CalculateStencil
 * resolves the material row before anything else, so a bad index throws before any text is read.
 * Failed checks return the report instead of a quote. FromPicture fills the stencil sides from the
 * picture sides with a 25 % margin.
 */
#include <array>
#include <cstdint>
#include <utility>

#include "calc/calculators.h"
#include "calc/catalog.h"
#include "calc/quote.h"
#include "calc/table.h"
#include "texts/order_texts.h"
#include "texts/paragraphs.h"

namespace markcalc {

namespace {

constexpr Extended MarginFactor = 1.25L;
constexpr int SmallestSide = 100;
constexpr int LargestSide = 750;
// A stencil may reach 750 mm on one side only if its other side is at most 500 mm.
constexpr int LargestShortSide = 500;

const CatalogItem& MaterialAt(int index) {
  return detail::RowAt(StencilMaterialItems, index, StencilProduct.name, "material");
}

// The calculation puts the sheet's body on the line after its heading.
std::string Description(const ItemDescription& sheet) {
  std::string text(sheet.text);
  if (!sheet.body.empty()) {
    text += texts::LineBreak;
    text += sheet.body;
  }
  return text;
}

}  // namespace

std::string DeriveStencilSide(std::string_view pictureSide) {
  // The picture side times the margin factor, rounded by RoundHalfEven: a 400 mm picture side
  // gives a 500 mm stencil side.
  const Extended side = RoundHalfEven(ReadInteger(pictureSide) * MarginFactor);
  return std::to_string(static_cast<long long>(side));
}

StencilInput StencilInput::FromPicture(std::string pictureWidth, std::string pictureHeight, int material) {
  StencilInput input;
  input.stencilWidth = DeriveStencilSide(pictureWidth);
  input.stencilHeight = DeriveStencilSide(pictureHeight);
  // The sides are derived before the strings are moved into the input, since a moved-from string
  // could be read empty.
  input.pictureWidth = std::move(pictureWidth);
  input.pictureHeight = std::move(pictureHeight);
  input.material = material;
  return input;
}

StencilOrder ReadStencilOrder(const StencilInput& input) {
  return {ReadInteger(input.pictureWidth), ReadInteger(input.pictureHeight), ReadInteger(input.stencilWidth),
          ReadInteger(input.stencilHeight), input.material};
}

ValidationReport CheckStencilOrder(const StencilOrder& order) {
  ValidationReport report;
  // Both checks can fire, for example on 50 × 800, so a report can hold two messages.
  if (order.stencilWidth < SmallestSide || order.stencilHeight < SmallestSide) {
    report.messages.emplace_back(texts::StencilMessageSideTooSmall);
  }
  // Example: 600 × 400 passes; 600 × 600 is refused because both sides exceed 500; 800 × 100 is
  // refused because one side exceeds 750.
  if (order.stencilWidth > LargestSide || order.stencilHeight > LargestSide ||
      (order.stencilWidth > LargestShortSide && order.stencilHeight > LargestShortSide)) {
    report.messages.emplace_back(texts::StencilMessageTooLarge);
  }
  return report;
}

Amounts PriceStencilOrder(const StencilOrder& order, const PriceList& prices) {
  const StencilPrices& stencil = prices.stencil;
  const StencilMaterialPrices& material = 
      detail::RowAt(stencil.materials, order.material, StencilProduct.name, "material");
  // Areas in m² come from millimetre sides, multiplied in 64 bits so that large sides cannot
  // overflow int.
  const double pictureArea =
      Store(static_cast<Extended>(std::int64_t{order.pictureWidth} * order.pictureHeight) / 1000000);
  const double stencilArea =
      Store(static_cast<Extended>(std::int64_t{order.stencilWidth} * order.stencilHeight) / 1000000);
  const double sheetCharge = Store(static_cast<Extended>(material.sheetPricePerSquareMetre) * stencilArea);
  const double pictureCharge =
      Store(static_cast<Extended>(material.picturePricePerSquareMetre) * pictureArea + stencil.pictureFee);
  // Worked example with the first material: a 500 × 500 stencil (0.25 m²) and a 400 × 400 picture
  // (0.16 m²) give sheet 300 × 0.25 = 75, picture 1000 × 0.16 + 50 = 210, price 100 + 75 + 210 =
  // 385 and weight 0.125 kg.
  const double price = Store((static_cast<Extended>(stencil.orderFee) + sheetCharge) + pictureCharge);
  const double weight = Store(static_cast<Extended>(material.weightPerSquareMetre) * stencilArea);
  // One stencil, no discount: every price field shows the same price.
  return {price, price, price, weight};
}

Outcome CalculateStencil(const StencilInput& input, std::string_view decimalSeparator,
                         const PriceList& prices) {
  const CatalogItem& material = MaterialAt(input.material);
  const StencilOrder order = ReadStencilOrder(input);
  ValidationReport report = CheckStencilOrder(order);
  if (!report.messages.empty()) {
    return report;
  }
  const Amounts amounts = PriceStencilOrder(order, prices);

  std::string body(texts::StencilBodyStart);
  body += material.word;
  body += input.stencilWidth;
  body += texts::SizeTimes;
  body += input.stencilHeight;
  body += texts::StencilBodySizeEnd;
  body += texts::StencilBodyPicture;
  body += input.pictureWidth;
  body += texts::SizeTimes;
  body += input.pictureHeight;
  body += texts::StencilBodyEnd;

  return detail::MakeQuote(amounts, decimalSeparator, texts::StencilSubject, std::move(body), Description(material.description));
}

}  // namespace markcalc
