// Every rouble rate, charge, weight and discount parameter of the four
// calculators, as one value handed to them. A shop changes its prices several
// times a year; the calculators take the list they are given, so several lists
// can price side by side and nothing global changes.
//
// Each constant keeps the kind the arithmetic gives it: a rate that is a
// double stays a double, a constant carried in extended precision stays
// `Extended`, and a whole number stays an exact integer (it enters integer
// products and divisions exactly). A default-constructed list is the built-in
// one, the prices the program has always had.
#pragma once

#include <array>
#include <cstdint>

#include "calc/frame.h"

namespace markcalc {

inline constexpr int LabelMaterialCount = 3;    // self-adhesive, reflective, photoluminescent film
inline constexpr int TapeMaterialCount = 3;     // self-adhesive, reflective, photoluminescent film
inline constexpr int TapeBackgroundCount = 2;   // plain colour, with an image
inline constexpr int TagMaterialCount = 6;      // PET 0.8 mm, PVC 0.3, 0.5, 1, 2 and 4 mm
inline constexpr int StencilMaterialCount = 3;  // PVC 0.5 mm, PET 0.8 mm, PVC 2 mm

// Roubles (or millimetres) that are whole numbers and stay exact.
using WholeNumber = std::int64_t;

struct DiscountPrices {
  WholeNumber roublesPerPercent = BuiltInRoublesPerPercent;  // one percent for each this many roubles of order value
  bool operator==(const DiscountPrices&) const = default;
};

struct LabelMaterialPrices {
  WholeNumber pricePerSquareMetre;
  WholeNumber feePerPiece;
  double weightPerSquareMetre;  // kg
  bool operator==(const LabelMaterialPrices&) const = default;
};

struct LabelPrices {
  WholeNumber layoutFee = 30;                      // per layout
  WholeNumber laminationPricePerSquareMetre = 500;
  WholeNumber laminationFee = 2;                   // once per order
  Extended laminationWeightPerSquareMetre = 0.15L;  // kg
  int maxDiscountPercent = 50;
  std::array<LabelMaterialPrices, LabelMaterialCount> materials{{
      {1000, 5, 0.25},
      {1300, 10, 0.4},
      {4500, 5, 0.75},
  }};
  bool operator==(const LabelPrices&) const = default;
};

struct TapeMaterialPrices {
  double pricePerSquareMetre;           // plain colour
  double pricePerSquareMetreWithImage;
  double weightPerSquareMetre;          // kg
  bool operator==(const TapeMaterialPrices&) const = default;
};

struct TapePrices {
  double feePerMetre = 10;
  double imageFee = 50;  // once per order, with an image
  int maxDiscountPercent = 40;
  std::array<TapeMaterialPrices, TapeMaterialCount> materials{{
      {500, 1000, 0.25},
      {800, 1300, 0.4},
      {4500, 5500, 0.75},
  }};
  bool operator==(const TapePrices&) const = default;
};

struct TagMaterialPrices {
  double pricePerSquareMetre;           // without an image
  double pricePerSquareMetreWithImage;
  double weightPerSquareMetre;          // kg
  // The edge charge of one tag: perimeter / cuttingMillimetresPerRouble + cuttingFee.
  WholeNumber cuttingMillimetresPerRouble;
  WholeNumber cuttingFee;
  bool operator==(const TagMaterialPrices&) const = default;
};

struct TagPrices {
  double orderFee = 100;                  // once per order
  WholeNumber grommetPrice = 5;           // per tag
  Extended grommetWeight = 0.002L;        // kg per tag
  WholeNumber printPricePerSquareMetre = 300;
  WholeNumber printFee = 2;               // per tag
  int maxDiscountPercent = 50;
  std::array<TagMaterialPrices, TagMaterialCount> materials{{
      {700, 1200, 1.1, 100, 2},
      {700, 1200, 0.5, 100, 2},
      {800, 1400, 0.7, 100, 2},
      {900, 1600, 0.75, 100, 2},
      {1200, 1800, 1.25, 100, 2},
      {1800, 2400, 2.5, 50, 4},  // 4 mm plastic costs more to cut
  }};
  bool operator==(const TagPrices&) const = default;
};

struct StencilMaterialPrices {
  double sheetPricePerSquareMetre;    // per m² of stencil
  double picturePricePerSquareMetre;  // per m² of picture
  double weightPerSquareMetre;        // kg per m² of stencil
  bool operator==(const StencilMaterialPrices&) const = default;
};

struct StencilPrices {
  WholeNumber orderFee = 100;   // per stencil
  WholeNumber pictureFee = 50;  // added to the picture charge
  std::array<StencilMaterialPrices, StencilMaterialCount> materials{{
      {300, 1000, 0.5},
      {500, 1000, 0.8},
      {1000, 1500, 1.0},
  }};
  bool operator==(const StencilPrices&) const = default;
};

struct PriceList {
  DiscountPrices discount;
  LabelPrices label;
  TapePrices tape;
  TagPrices tag;
  StencilPrices stencil;
  bool operator==(const PriceList&) const = default;
};

// The prices compiled into the program.
const PriceList& BuiltInPriceList();

}  // namespace markcalc
