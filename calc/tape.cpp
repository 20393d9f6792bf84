#include <array>
#include <cstdint>

#include "calc/calculators.h"
#include "calc/quote.h"
#include "calc/table.h"
#include "texts/order_texts.h"
#include "texts/paragraphs.h"
#include "texts/join.h"

namespace markcalc {

namespace {

// One or two description paragraphs.
struct TapeDescription {
  std::string_view first;
  std::string_view second;
};

// What the order summary and the description say of a film; its prices are in the price list.
struct TapeFilm {
  std::string_view bodyWord;
  std::array<TapeDescription, TapeBackgroundCount> description;  // plain, with image
};

// The calculation pairs the self-adhesive film's paragraphs with the
// backgrounds the other way round from the mere selection of a background.
constexpr std::array<TapeFilm, TapeMaterialCount> TapeFilms{{
    {texts::FilmWordSelfAdhesive, {{{texts::TextSelfAdhesiveFilm, {}}, {texts::TextColorFilm, {}}}}},
    {texts::FilmWordReflective,
     {{{texts::TextReflectiveFilm, {}}, {texts::TextReflectiveFilm, texts::TextReflectiveImage}}}},
    {texts::FilmWordPhotoluminescent,
     {{{texts::TextPhotoluminescentFilm, {}}, {texts::TextPhotoluminescentFilm, texts::TextPhotoluminescentImage}}}},
}};

constexpr int MinimumWidth = 10;

const TapeFilm& FilmAt(int index) { return detail::RowAt(TapeFilms, index, "tape material"); }

void CheckBackground(int background) {
  static constexpr std::array<int, TapeBackgroundCount> Backgrounds{0, 1};
  detail::RowAt(Backgrounds, background, "tape background");
}

std::string Description(const TapeFilm& film, int background) {
  const TapeDescription& description = film.description[static_cast<std::size_t>(background)];
  return description.second.empty() ? std::string(description.first)
                                    : texts::JoinParagraphs({description.first, description.second});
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
  const TapeMaterialPrices& film = detail::RowAt(tape.materials, order.material, "tape material");
  CheckBackground(order.background);
  // At the entry limits width × length exceeds 32 bits; it is formed exactly.
  const double area = Store(static_cast<Extended>(std::int64_t{order.width} * order.length) / 1000);
  const double price = order.background == 1 ? film.pricePerSquareMetreWithImage : film.pricePerSquareMetre;
  const double imageCharge = order.background == 1 ? tape.imageFee : 0;
  const double chargePerMetre = tape.feePerMetre;
  const Extended width = order.width;
  const Extended length = order.length;

  const double singleMetre = Store((width * price / 1000 + imageCharge) + chargePerMetre);
  const double unitPrice = Store(((width * price / 1000) * length + imageCharge + length * chargePerMetre) / length);
  const VolumeDiscountResult discount =
      VolumeDiscount(order.length, unitPrice, tape.maxDiscountPercent, prices.discount.roublesPerPercent);
  return {singleMetre, discount.discountedUnit, length * discount.discountedUnit,
          static_cast<Extended>(film.weightPerSquareMetre) * area, discount.percent, tape.maxDiscountPercent};
}

Outcome CalculateTape(const TapeInput& input, std::string_view decimalSeparator, const PriceList& prices) {
  const TapeFilm& film = FilmAt(input.material);
  CheckBackground(input.background);
  const TapeOrder order = ReadTapeOrder(input);
  ValidationReport report = CheckTapeOrder(order);
  if (!report.messages.empty()) {
    return report;
  }
  const Amounts amounts = PriceTapeOrder(order, prices);

  std::string body(texts::TapeBodyStart);
  body += film.bodyWord;
  body += input.width;
  body += texts::TapeBodyWidthEnd;
  body += input.length;
  body += texts::TapeBodyMetre;
  body += CountSuffix(input.length);

  return detail::MakeQuote(amounts, decimalSeparator, texts::TapeSubject, std::move(body), Description(film, input.background));
}

}  // namespace markcalc
