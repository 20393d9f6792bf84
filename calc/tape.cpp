/*
 * Prices tape sold by the metre. It reads the width in mm and the length in metres and checks
 * both. It then prices one metre from the film's plain or image rate plus a per-metre fee, spreads
 * a one-off image fee over the length and applies the volume discount. The material and background
 * indices are checked by table lookup before anything else and throw out_of_range when outside
 * their tables.
 */
#include <array>
#include <cstdint>

#include "calc/calculators.h"
#include "calc/catalog.h"
#include "calc/quote.h"
#include "calc/table.h"
#include "texts/order_texts.h"
#include "texts/paragraphs.h"
#include "texts/join.h"

namespace markcalc {

namespace {

constexpr int MinimumWidth = 10;

const CatalogItem& FilmAt(int index) { return detail::RowAt(TapeMaterialItems, index, TapeProduct.name, "material"); }

void CheckBackground(int background) { detail::RowAt(TapeBackgroundItems, background, TapeProduct.name, "background"); }

// The calculation pairs a film with a colour film paragraph the other way
// round from the mere selection of a background (calc/selection.cpp): its own
// paragraph with the plain background, the colour film's with the image.
std::string Description(const ItemDescription& film, int background) {
  // Only background 1 picks the image paragraphs.
  const bool image = background == 1;
  if (!film.colour.empty()) {
    return std::string(image ? film.colour : film.text);
  }
  return image && !film.image.empty() ? texts::JoinParagraphs({film.text, film.image}) : std::string(film.text);
}

}  // namespace

TapeOrder ReadTapeOrder(const TapeInput& input) {
  return {ReadInteger(input.width), ReadInteger(input.length), input.material, input.background};
}

ValidationReport CheckTapeOrder(const TapeOrder& order) {
  ValidationReport report;
  if (order.width < MinimumWidth) {
    report.messages.emplace_back(texts::TapeMessageWidth);
  }
  if (order.length < 1) {
    report.messages.emplace_back(texts::TapeMessageLength);
  }
  return report;
}

Amounts PriceTapeOrder(const TapeOrder& order, const PriceList& prices) {
  const TapePrices& tape = prices.tape;
  const TapeMaterialPrices& film = detail::RowAt(tape.materials, order.material, TapeProduct.name, "material");
  // PriceTapeOrder can be called without CalculateTape, so it checks the background itself before
  // using it to choose a rate.
  CheckBackground(order.background);
  // At the entry limits width × length exceeds 32 bits; it is formed exactly.
  const double area = Store(static_cast<Extended>(std::int64_t{order.width} * order.length) / 1000);
  const double price = order.background == 1 ? film.pricePerSquareMetreWithImage : film.pricePerSquareMetre;
  const double imageCharge = order.background == 1 ? tape.imageFee : 0;
  const double chargePerMetre = tape.feePerMetre;
  const Extended width = order.width;
  const Extended length = order.length;

  const double singleMetre = Store((width * price / 1000 + imageCharge) + chargePerMetre);
  // Example with the first film, 50 mm wide and 20 m long. Plain: 50 × 500 / 1000 = 25 a metre
  // plus the 10 fee gives 35 for one metre and (500 + 0 + 200) / 20 = 35 a metre. With the image:
  // 50 + 50 + 10 = 110 for one metre, but (1000 + 50 + 200) / 20 = 62.5 a metre.
  const double unitPrice = Store(((width * price / 1000) * length + imageCharge + length * chargePerMetre) / length);
  const VolumeDiscountResult discount =
      VolumeDiscount(order.length, unitPrice, tape.maxDiscountPercent, prices.discount.roublesPerPercent);
  return {singleMetre, discount.discountedUnit, length * discount.discountedUnit,
          static_cast<Extended>(film.weightPerSquareMetre) * area, discount.percent, tape.maxDiscountPercent};
}

Outcome CalculateTape(const TapeInput& input, std::string_view decimalSeparator, const PriceList& prices) {
  const CatalogItem& film = FilmAt(input.material);
  // The background is checked here too, so an invalid one throws before any field is read or
  // validated.
  CheckBackground(input.background);
  const TapeOrder order = ReadTapeOrder(input);
  ValidationReport report = CheckTapeOrder(order);
  if (!report.messages.empty()) {
    return report;
  }
  const Amounts amounts = PriceTapeOrder(order, prices);

  std::string body(texts::TapeBodyStart);
  body += film.word;
  body += input.width;
  body += texts::TapeBodyWidthEnd;
  body += input.length;
  body += texts::TapeBodyMetre;
  body += CountSuffix(input.length);

  return detail::MakeQuote(amounts, decimalSeparator, texts::TapeSubject, std::move(body), Description(film.description, input.background));
}

}  // namespace markcalc
