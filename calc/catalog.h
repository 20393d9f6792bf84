// What the window, the command line and the price-list reader know of the
// products: the items of each radio group in window order, with the name the
// command line and the price file give them and the window's caption, and the
// keys under which every constant of the price list is written.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <variant>

#include "calc/price_list.h"
#include "texts/window_captions.h"

namespace markcalc {

// One item of a radio group.
struct CatalogItem {
  std::string_view name;     // --material name, batch value, price-file table name
  std::string_view caption;  // the window's radio item
};

inline constexpr std::array<CatalogItem, LabelMaterialCount> LabelMaterialItems{{
    {"self-adhesive", texts::FilmItems[0]},
    {"reflective", texts::FilmItems[1]},
    {"photoluminescent", texts::FilmItems[2]},
}};
// Labels and tape are made of the same three films.
inline constexpr std::span<const CatalogItem, TapeMaterialCount> TapeMaterialItems{LabelMaterialItems};

inline constexpr std::array<CatalogItem, TapeBackgroundCount> TapeBackgroundItems{{
    {"plain", texts::TapeBackgroundItems[0]},
    {"image", texts::TapeBackgroundItems[1]},
}};

inline constexpr std::array<CatalogItem, TagMaterialCount> TagMaterialItems{{
    {"pet", texts::TagMaterialItems[0]},
    {"pvc-0.3", texts::TagMaterialItems[1]},
    {"pvc-0.5", texts::TagMaterialItems[2]},
    {"pvc-1", texts::TagMaterialItems[3]},
    {"pvc-2", texts::TagMaterialItems[4]},
    {"pvc-4", texts::TagMaterialItems[5]},
}};

inline constexpr std::array<CatalogItem, StencilMaterialCount> StencilMaterialItems{{
    {"pvc-0.5", texts::StencilMaterialItems[0]},
    {"pet", texts::StencilMaterialItems[1]},
    {"pvc-2", texts::StencilMaterialItems[2]},
}};

// Where one constant lives in a price list. Its kind decides how a written
// value becomes the constant: a whole number exactly, a double or an extended
// value as the nearest one to the decimal, a percentage as a whole number
// from 0 to 100.
using PriceSlot = std::variant<WholeNumber*, double*, Extended*, int*>;

struct PriceKey {
  std::string_view key;      // "layout_fee"
  std::string_view comment;  // what it is, for the commented price file
  bool divisor;              // the calculators divide by it: zero is refused
  // The constant in `prices`; `material` is the item's index for a key of a
  // material and ignored otherwise.
  PriceSlot (*slot)(PriceList& prices, std::size_t material);
};

// The constants of one product (or of the discount), written as one section
// of the price file: its own keys, then one table per material under
// "<section>.material.<name>" with the same keys for every material.
struct PriceSection {
  std::string_view name;  // "label"
  std::string_view comment;
  std::span<const PriceKey> keys;
  std::span<const CatalogItem> materials;  // empty for a section without materials
  std::span<const PriceKey> materialKeys;
};

// Every section in the order of the window's tabs, the discount first.
std::span<const PriceSection> PriceSections();

}  // namespace markcalc
