// What the window, the command line, the web service and the price-list
// reader know of the products: each tab's fields in window order with their
// names, captions, hints and entry limits (the initial values are those of
// the input structs); the items of each radio group with the name the
// command line and the price file give them and the window's caption; and the
// keys under which every constant of the price list is written.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "calc/calculators.h"
#include "calc/price_list.h"
#include "texts/window_captions.h"
#include "texts/window_texts.h"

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

// ---- Fields -----------------------------------------------------------------

// A size or quantity field: digits only, at most `entryLimit` of them.
template <typename Input>
struct NumberField {
  std::string Input::*text;
  int entryLimit;
};

// A radio group, chosen by item index or item name.
template <typename Input>
struct ChoiceField {
  int Input::*index;
  std::span<const CatalogItem> items;
};

// A check box.
template <typename Input>
struct FlagField {
  bool Input::*ticked;
};

template <typename Input>
struct CatalogField {
  std::string_view name;     // option name ("picture-width"); batch keys write '_' for '-'
  std::string_view help;     // the command line's description
  std::string_view caption;  // the window's label, group or check box caption
  std::string_view hint;     // what the memo shows on a click into the field; empty for none
  std::variant<NumberField<Input>, ChoiceField<Input>, FlagField<Input>> kind;
};

// One tab of the window.
template <typename Input>
struct CatalogProduct {
  std::string_view name;        // subcommand, batch "product" value, price-file section
  std::string_view caption;     // the tab
  std::string_view help;        // the command line's description
  std::string_view sizeCaption; // the group of the size fields
  std::string (*info)();        // what "Информация" shows with the built-in prices
  std::span<const CatalogField<Input>> fields;
};

inline constexpr std::array<CatalogField<LabelInput>, 6> LabelFields{{
    {"width", "label width, mm", texts::FieldCaptionWidth, texts::HintWidth,
     NumberField<LabelInput>{&LabelInput::width, 4}},
    {"height", "label height, mm", texts::FieldCaptionHeight, texts::HintHeight,
     NumberField<LabelInput>{&LabelInput::height, 4}},
    {"quantity", "number of labels", texts::FieldCaptionQuantity, texts::HintQuantity,
     NumberField<LabelInput>{&LabelInput::quantity, 5}},
    {"layouts", "number of layouts (labels that differ in content)", texts::FieldCaptionLayouts, texts::HintLayouts,
     NumberField<LabelInput>{&LabelInput::layouts, 5}},
    {"material", "film", texts::GroupCaptionLabelMaterial, {},
     ChoiceField<LabelInput>{&LabelInput::material, LabelMaterialItems}},
    {"laminate", "laminated", texts::CheckCaptionLamination, {}, FlagField<LabelInput>{&LabelInput::laminate}},
}};

inline constexpr std::array<CatalogField<TapeInput>, 4> TapeFields{{
    {"width", "tape width, mm", texts::FieldCaptionWidth, texts::HintWidth,
     NumberField<TapeInput>{&TapeInput::width, 4}},
    {"length", "tape length, m", texts::FieldCaptionTapeLength, texts::HintTapeLength,
     NumberField<TapeInput>{&TapeInput::length, 6}},
    {"material", "film", texts::GroupCaptionTapeMaterial, {},
     ChoiceField<TapeInput>{&TapeInput::material, TapeMaterialItems}},
    {"background", "background", texts::GroupCaptionTapeMaterial, {},
     ChoiceField<TapeInput>{&TapeInput::background, TapeBackgroundItems}},
}};

inline constexpr std::array<CatalogField<TagInput>, 6> TagFields{{
    {"width", "tag width, mm", texts::FieldCaptionWidth, texts::HintWidth, NumberField<TagInput>{&TagInput::width, 4}},
    {"height", "tag height, mm", texts::FieldCaptionHeight, texts::HintHeight,
     NumberField<TagInput>{&TagInput::height, 4}},
    {"quantity", "number of tags", texts::FieldCaptionQuantity, texts::HintQuantity,
     NumberField<TagInput>{&TagInput::quantity, 5}},
    {"material", "sheet", texts::GroupCaptionTagMaterial, {},
     ChoiceField<TagInput>{&TagInput::material, TagMaterialItems}},
    {"image", "printed image", texts::CheckCaptionImage, {}, FlagField<TagInput>{&TagInput::image}},
    {"grommet", "a grommet in every tag", texts::CheckCaptionGrommet, {}, FlagField<TagInput>{&TagInput::grommet}},
}};

inline constexpr std::array<CatalogField<StencilInput>, 3> StencilFields{{
    {"picture-width", "picture width, mm (the stencil adds its margins)", texts::FieldCaptionWidth,
     texts::HintPictureWidth, NumberField<StencilInput>{&StencilInput::pictureWidth, 4}},
    {"picture-height", "picture height, mm", texts::FieldCaptionHeight, texts::HintPictureHeight,
     NumberField<StencilInput>{&StencilInput::pictureHeight, 4}},
    {"material", "sheet", texts::GroupCaptionStencilMaterial, {},
     ChoiceField<StencilInput>{&StencilInput::material, StencilMaterialItems}},
}};

// The stencil's own sides: read-only, derived from the picture sides as they
// are typed, and read by the calculation.
inline constexpr std::array<CatalogField<StencilInput>, 2> StencilDerivedFields{{
    {"stencil-width", "stencil width, mm", texts::FieldCaptionWidth, texts::HintStencilWidth,
     NumberField<StencilInput>{&StencilInput::stencilWidth, 4}},
    {"stencil-height", "stencil height, mm", texts::FieldCaptionHeight, texts::HintStencilHeight,
     NumberField<StencilInput>{&StencilInput::stencilHeight, 4}},
}};

inline constexpr CatalogProduct<LabelInput> LabelProduct{"label", texts::TabCaptionLabel,
                                                         "Price marking labels (tab \"Маркировка\")",
                                                         texts::GroupCaptionLabelSize, &texts::InfoTextLabel,
                                                         LabelFields};
inline constexpr CatalogProduct<TapeInput> TapeProduct{"tape", texts::TabCaptionLenta,
                                                       "Price marking tape (tab \"Маркировочная лента\")",
                                                       texts::GroupCaptionTapeSize, &texts::InfoTextLenta,
                                                       TapeFields};
inline constexpr CatalogProduct<TagInput> TagProduct{"tag", texts::TabCaptionBirka, "Price tags (tab \"Бирки\")",
                                                     texts::GroupCaptionTagSize, &texts::InfoTextBirka, TagFields};
inline constexpr CatalogProduct<StencilInput> StencilProduct{"stencil", texts::TabCaptionStencil,
                                                             "Price one stencil (tab \"Трафареты\")",
                                                             texts::GroupCaptionPictureSize, &texts::InfoTextStencil,
                                                             StencilFields};

// The catalogue of the product whose input this is.
constexpr const CatalogProduct<LabelInput>& ProductOf(const LabelInput&) { return LabelProduct; }
constexpr const CatalogProduct<TapeInput>& ProductOf(const TapeInput&) { return TapeProduct; }
constexpr const CatalogProduct<TagInput>& ProductOf(const TagInput&) { return TagProduct; }
constexpr const CatalogProduct<StencilInput>& ProductOf(const StencilInput&) { return StencilProduct; }

// The field of `fields` called `name`, found while compiling: a name that is
// not there does not compile.
template <typename Input>
consteval const CatalogField<Input>& FieldNamed(std::span<const CatalogField<Input>> fields, std::string_view name) {
  for (const CatalogField<Input>& field : fields) {
    if (field.name == name) {
      return field;
    }
  }
  throw "no such field";
}

// The entry limit of a number field.
template <typename Input>
constexpr int EntryLimit(const CatalogField<Input>& field) {
  return std::get<NumberField<Input>>(field.kind).entryLimit;
}

// ---- Prices -----------------------------------------------------------------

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

// The items' names, as messages list them: "pet, pvc-0.3, ...".
std::string ItemNames(std::span<const CatalogItem> items);

// Every section in the order of the window's tabs, the discount first.
std::span<const PriceSection> PriceSections();

}  // namespace markcalc
