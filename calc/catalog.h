// What the window, the command line, the web service and the price-list
// reader know of the products: the keys under which every constant of the
// price list is written; one row per material or option with the name the
// command line and the price file give it, the window's caption, the order
// summary's word, the keys it is priced by and its description; and each
// tab's fields in window order with their names, captions, hints and entry
// limits (the initial values are those of the input structs).
//
// Adding a material is one row here, its texts in texts/ and its built-in
// prices in calc/price_list.h; every front end and the price file follow.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "calc/calculators.h"
#include "calc/price_list.h"
#include "calc/selection.h"
#include "texts/order_texts.h"
#include "texts/paragraphs.h"
#include "texts/window_captions.h"
#include "texts/window_texts.h"

namespace markcalc {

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

// A key's place in the list; one macro per level keeps the tables readable.
#define MARKCALC_SLOT(member) [](PriceList& prices, std::size_t) -> PriceSlot { return &prices.member; }
#define MARKCALC_MATERIAL_SLOT(product, member) \
  [](PriceList& prices, std::size_t material) -> PriceSlot { return &prices.product.materials.at(material).member; }

inline constexpr std::array<PriceKey, 1> DiscountKeys{{
    {"roubles_per_percent", "скидка 1 % за каждые столько рублей стоимости заказа", true,
     MARKCALC_SLOT(discount.roublesPerPercent)},
}};

inline constexpr std::array<PriceKey, 5> LabelKeys{{
    {"layout_fee", "руб. за каждый макет", false, MARKCALC_SLOT(label.layoutFee)},
    {"lamination_price_per_m2", "ламинация, руб. за м²", false, MARKCALC_SLOT(label.laminationPricePerSquareMetre)},
    {"lamination_fee", "ламинация, руб. один раз на заказ", false, MARKCALC_SLOT(label.laminationFee)},
    {"lamination_weight_per_m2", "ламинация, кг на м²", false, MARKCALC_SLOT(label.laminationWeightPerSquareMetre)},
    {"max_discount_percent", "наибольшая скидка, %", false, MARKCALC_SLOT(label.maxDiscountPercent)},
}};

inline constexpr std::array<PriceKey, 3> LabelMaterialKeys{{
    {"price_per_m2", "руб. за м²", false, MARKCALC_MATERIAL_SLOT(label, pricePerSquareMetre)},
    {"fee_per_piece", "руб. за каждую наклейку", false, MARKCALC_MATERIAL_SLOT(label, feePerPiece)},
    {"weight_per_m2", "кг на м²", false, MARKCALC_MATERIAL_SLOT(label, weightPerSquareMetre)},
}};

inline constexpr std::array<PriceKey, 3> TapeKeys{{
    {"fee_per_metre", "руб. за каждый метр", false, MARKCALC_SLOT(tape.feePerMetre)},
    {"image_fee", "изображение, руб. один раз на заказ", false, MARKCALC_SLOT(tape.imageFee)},
    {"max_discount_percent", "наибольшая скидка, %", false, MARKCALC_SLOT(tape.maxDiscountPercent)},
}};

inline constexpr std::array<PriceKey, 3> TapeMaterialKeys{{
    {"price_per_m2", "однотонная, руб. за м²", false, MARKCALC_MATERIAL_SLOT(tape, pricePerSquareMetre)},
    {"price_per_m2_with_image", "с изображением, руб. за м²", false,
     MARKCALC_MATERIAL_SLOT(tape, pricePerSquareMetreWithImage)},
    {"weight_per_m2", "кг на м²", false, MARKCALC_MATERIAL_SLOT(tape, weightPerSquareMetre)},
}};

inline constexpr std::array<PriceKey, 6> TagKeys{{
    {"order_fee", "руб. один раз на заказ", false, MARKCALC_SLOT(tag.orderFee)},
    {"grommet_price", "люверс, руб. за бирку", false, MARKCALC_SLOT(tag.grommetPrice)},
    {"grommet_weight", "люверс, кг за бирку", false, MARKCALC_SLOT(tag.grommetWeight)},
    {"print_price_per_m2", "изображение, руб. за м²", false, MARKCALC_SLOT(tag.printPricePerSquareMetre)},
    {"print_fee", "изображение, руб. за бирку", false, MARKCALC_SLOT(tag.printFee)},
    {"max_discount_percent", "наибольшая скидка, %", false, MARKCALC_SLOT(tag.maxDiscountPercent)},
}};

inline constexpr std::array<PriceKey, 5> TagMaterialKeys{{
    {"price_per_m2", "без изображения, руб. за м²", false, MARKCALC_MATERIAL_SLOT(tag, pricePerSquareMetre)},
    {"price_per_m2_with_image", "с изображением, руб. за м²", false,
     MARKCALC_MATERIAL_SLOT(tag, pricePerSquareMetreWithImage)},
    {"weight_per_m2", "кг на м²", false, MARKCALC_MATERIAL_SLOT(tag, weightPerSquareMetre)},
    {"cutting_mm_per_rouble", "резка: периметр в мм делится на это число", true,
     MARKCALC_MATERIAL_SLOT(tag, cuttingMillimetresPerRouble)},
    {"cutting_fee", "резка, руб. за бирку сверх того", false, MARKCALC_MATERIAL_SLOT(tag, cuttingFee)},
}};

inline constexpr std::array<PriceKey, 2> StencilKeys{{
    {"order_fee", "руб. за трафарет", false, MARKCALC_SLOT(stencil.orderFee)},
    {"picture_fee", "изображение, руб. за трафарет", false, MARKCALC_SLOT(stencil.pictureFee)},
}};

inline constexpr std::array<PriceKey, 3> StencilMaterialKeys{{
    {"sheet_price_per_m2", "лист, руб. за м² трафарета", false, MARKCALC_MATERIAL_SLOT(stencil, sheetPricePerSquareMetre)},
    {"picture_price_per_m2", "изображение, руб. за м² изображения", false,
     MARKCALC_MATERIAL_SLOT(stencil, picturePricePerSquareMetre)},
    {"weight_per_m2", "кг на м² трафарета", false, MARKCALC_MATERIAL_SLOT(stencil, weightPerSquareMetre)},
}};

#undef MARKCALC_SLOT
#undef MARKCALC_MATERIAL_SLOT

// ---- Materials and options ----------------------------------------------------

// What the memo says of an item, paragraph by paragraph; each may be empty.
struct ItemDescription {
  std::string_view text;    // its own paragraph: the film, the sheet's heading
  std::string_view body;    // what follows the heading on every sheet of its kind
  std::string_view image;   // how an image goes onto it
  // Tape of this film pairs the colour film's paragraph with one background
  // and its own with the other (the self-adhesive film only).
  std::string_view colour;
};

// One item of a radio group: a material or an option, everything the program
// knows of it but its built-in prices (calc/price_list.h, by the same index).
struct CatalogItem {
  std::string_view name;     // --material name, batch value, price-file table name
  std::string_view caption;  // the window's radio item
  std::string_view word;     // how the order summary names it ("СО-пленка, "); empty where it names none
  // The keys of its table "<section>.material.<name>" in the price file;
  // empty for an item priced by its product's own keys.
  std::span<const PriceKey> priceKeys;
  ItemDescription description;
};

// Labels and tape are made of the same films; each product prices them by its own keys.
inline constexpr std::array Films = std::to_array<CatalogItem>({
    {"self-adhesive", texts::ItemCaptionSelfAdhesiveFilm, texts::FilmWordSelfAdhesive, {},
     {texts::TextSelfAdhesiveFilm, {}, {}, texts::TextColorFilm}},
    {"reflective", texts::ItemCaptionReflectiveFilm, texts::FilmWordReflective, {},
     {texts::TextReflectiveFilm, {}, texts::TextReflectiveImage, {}}},
    {"photoluminescent", texts::ItemCaptionPhotoluminescentFilm, texts::FilmWordPhotoluminescent, {},
     {texts::TextPhotoluminescentFilm, {}, texts::TextPhotoluminescentImage, {}}},
});

// `items`, each priced by `keys`.
template <std::size_t Size>
constexpr std::array<CatalogItem, Size> PricedBy(const std::array<CatalogItem, Size>& items,
                                                 std::span<const PriceKey> keys) {
  std::array<CatalogItem, Size> priced = items;
  for (CatalogItem& item : priced) {
    item.priceKeys = keys;
  }
  return priced;
}

inline constexpr std::array<CatalogItem, Films.size()> LabelMaterialItems = PricedBy(Films, LabelMaterialKeys);
inline constexpr std::array<CatalogItem, Films.size()> TapeMaterialItems = PricedBy(Films, TapeMaterialKeys);

inline constexpr std::array TapeBackgroundItems = std::to_array<CatalogItem>({
    {"plain", texts::ItemCaptionPlainBackground, {}, {}, {}},
    {"image", texts::ItemCaptionImageBackground, {}, {}, {}},
});

inline constexpr std::array TagMaterialItems = std::to_array<CatalogItem>({
    {"pet", texts::ItemCaptionTagPet, texts::TagWordPet, TagMaterialKeys, {texts::TextPet, {}, texts::TextPetImage, {}}},
    {"pvc-0.3", texts::ItemCaptionTagPvc03, texts::TagWordPvc03, TagMaterialKeys,
     {texts::TextPvcHeading03, texts::TextPvcBody, texts::TextPvc03Image, {}}},
    {"pvc-0.5", texts::ItemCaptionTagPvc05, texts::TagWordPvc05, TagMaterialKeys,
     {texts::TextPvcHeading05, texts::TextPvcBody, texts::TextPetImage, {}}},
    {"pvc-1", texts::ItemCaptionTagPvc1, texts::TagWordPvc1, TagMaterialKeys,
     {texts::TextPvcHeading1, texts::TextPvcBody, texts::TextPetImage, {}}},
    {"pvc-2", texts::ItemCaptionTagPvc2, texts::TagWordPvc2, TagMaterialKeys,
     {texts::TextPvcHeading2, texts::TextPvcBody, texts::TextPetImage, {}}},
    {"pvc-4", texts::ItemCaptionTagPvc4, texts::TagWordPvc4, TagMaterialKeys,
     {texts::TextPvcHeading4, texts::TextPvcBody, texts::TextPetImage, {}}},
});

inline constexpr std::array StencilMaterialItems = std::to_array<CatalogItem>({
    {"pvc-0.5", texts::ItemCaptionStencilPvc05, texts::StencilWordPvc05, StencilMaterialKeys,
     {texts::TextPvcHeading05, texts::TextPvcBody, {}, {}}},
    {"pet", texts::ItemCaptionStencilPet, texts::StencilWordPet, StencilMaterialKeys, {texts::TextPet, {}, {}, {}}},
    {"pvc-2", texts::ItemCaptionStencilPvc2, texts::StencilWordPvc2, StencilMaterialKeys,
     {texts::TextPvcHeading2, texts::TextPvcBody, {}, {}}},
});

// The price list holds the built-in prices of every item, by the same index:
// a row added here needs its prices there.
static_assert(LabelMaterialItems.size() == LabelMaterialCount && TapeMaterialItems.size() == TapeMaterialCount &&
                  TapeBackgroundItems.size() == TapeBackgroundCount && TagMaterialItems.size() == TagMaterialCount &&
                  StencilMaterialItems.size() == StencilMaterialCount,
              "calc/price_list.h prices a different number of items");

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

// A check box: an option of the order.
template <typename Input>
struct FlagField {
  bool Input::*ticked;
  std::string_view word;         // what the order summary adds when it is ticked
  std::string_view description;  // the paragraph the memo shows of it; empty where it has none of its own
};

template <typename Input>
struct CatalogField {
  std::string_view name;     // option name ("picture-width"); batch keys write '_' for '-'
  std::string_view help;     // the command line's description
  std::string_view caption;  // the window's label, group or check box caption
  std::string_view hint;     // what the memo shows on a click into the field; empty for none
  std::variant<NumberField<Input>, ChoiceField<Input>, FlagField<Input>> kind;
};

// What a product's quantity counts: labels and tags pieces, tape metres.
enum class QuantityUnit { Pieces, Metres };

// The most fields a description rule names.
inline constexpr std::size_t MaxRuleFields = 2;

// What the memo shows when a choice or a tick of a tab changes, the same for
// the window and the service's page: a change of a field named in `on` shows
// `text` of the values of the fields named in `reads` (choices and ticks;
// the other fields keep their initial values). Unused places are empty.
// `text` gives nothing for an item outside its group: the memo keeps what it had.
template <typename Input>
struct DescriptionRule {
  std::array<std::string_view, MaxRuleFields> on;
  std::array<std::string_view, MaxRuleFields> reads;
  std::optional<std::string> (*text)(const Input& input);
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
  // The number field that counts the order and what it counts; no field for
  // a product made one piece at a time.
  std::string_view quantity;
  QuantityUnit unit;
  std::span<const DescriptionRule<Input>> descriptions;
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
    {"laminate", "laminated", texts::CheckCaptionLamination, {},
     FlagField<LabelInput>{&LabelInput::laminate, texts::LabelBodyLaminate, texts::TextLamination}},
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
    // The image's paragraph is the sheet's (its row's description).
    {"image", "printed image", texts::CheckCaptionImage, {},
     FlagField<TagInput>{&TagInput::image, texts::TagBodyImage, {}}},
    {"grommet", "a grommet in every tag", texts::CheckCaptionGrommet, {},
     FlagField<TagInput>{&TagInput::grommet, texts::TagBodyGrommet, texts::TextGrommet}},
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

// The description rules of each tab; the texts are calc/selection.h's.
inline constexpr std::array<DescriptionRule<LabelInput>, 2> LabelDescriptions{{
    {{"material", ""}, {"material", ""},
     [](const LabelInput& input) { return LabelMaterialSelectionText(input.material); }},
    {{"laminate", ""}, {"", ""},
     [](const LabelInput&) { return std::optional<std::string>(LaminationSelectionText()); }},
}};

inline constexpr std::array<DescriptionRule<TapeInput>, 1> TapeDescriptions{{
    {{"material", "background"}, {"material", "background"},
     [](const TapeInput& input) { return TapeSelectionText(input.material, input.background); }},
}};

inline constexpr std::array<DescriptionRule<TagInput>, 2> TagDescriptions{{
    {{"material", "image"}, {"material", "image"},
     [](const TagInput& input) { return TagSelectionText(input.material, input.image); }},
    {{"grommet", ""}, {"", ""}, [](const TagInput&) { return std::optional<std::string>(GrommetSelectionText()); }},
}};

inline constexpr std::array<DescriptionRule<StencilInput>, 1> StencilDescriptions{{
    {{"material", ""}, {"material", ""},
     [](const StencilInput& input) { return StencilSelectionText(input.material); }},
}};

inline constexpr CatalogProduct<LabelInput> LabelProduct{"label", texts::TabCaptionLabel,
                                                         "Price marking labels (tab \"Маркировка\")",
                                                         texts::GroupCaptionLabelSize, &texts::InfoTextLabel,
                                                         LabelFields, "quantity", QuantityUnit::Pieces,
                                                         LabelDescriptions};
inline constexpr CatalogProduct<TapeInput> TapeProduct{"tape", texts::TabCaptionLenta,
                                                       "Price marking tape (tab \"Маркировочная лента\")",
                                                       texts::GroupCaptionTapeSize, &texts::InfoTextLenta,
                                                       TapeFields, "length", QuantityUnit::Metres,
                                                       TapeDescriptions};
inline constexpr CatalogProduct<TagInput> TagProduct{"tag", texts::TabCaptionBirka, "Price tags (tab \"Бирки\")",
                                                     texts::GroupCaptionTagSize, &texts::InfoTextBirka, TagFields,
                                                     "quantity", QuantityUnit::Pieces, TagDescriptions};
inline constexpr CatalogProduct<StencilInput> StencilProduct{"stencil", texts::TabCaptionStencil,
                                                             "Price one stencil (tab \"Трафареты\")",
                                                             texts::GroupCaptionPictureSize, &texts::InfoTextStencil,
                                                             StencilFields, {}, QuantityUnit::Pieces,
                                                             StencilDescriptions};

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

// The field called `name`, or none.
template <typename Input>
constexpr const CatalogField<Input>* FindField(std::span<const CatalogField<Input>> fields, std::string_view name) {
  for (const CatalogField<Input>& field : fields) {
    if (!name.empty() && field.name == name) {
      return &field;
    }
  }
  return nullptr;
}

// The check box `name` of `fields`, found while compiling.
template <typename Input>
consteval const FlagField<Input>& OptionNamed(std::span<const CatalogField<Input>> fields, std::string_view name) {
  return std::get<FlagField<Input>>(FieldNamed(fields, name).kind);
}

// The field that counts an order of `product`; none for a stencil.
template <typename Input>
constexpr const CatalogField<Input>* QuantityField(const CatalogProduct<Input>& product) {
  return FindField(product.fields, product.quantity);
}

// The count of `input` as its quantity field holds it ("1" for a product
// made one piece at a time).
template <typename Input>
std::string QuantityText(const Input& input) {
  const CatalogField<Input>* field = QuantityField(ProductOf(input));
  return field == nullptr ? std::string("1") : input.*(std::get<NumberField<Input>>(field->kind).text);
}

// The description rule a change of `field` sets off; none when it sets off none.
template <typename Input>
constexpr const DescriptionRule<Input>* DescriptionOn(const CatalogProduct<Input>& product, std::string_view field) {
  for (const DescriptionRule<Input>& rule : product.descriptions) {
    for (const std::string_view name : rule.on) {
      if (!name.empty() && name == field) {
        return &rule;
      }
    }
  }
  return nullptr;
}

// Whether every description rule of `product` names its product's fields and
// reads only choices and ticks (the texts vary with nothing else).
template <typename Input>
consteval bool RulesNameTheirFields(const CatalogProduct<Input>& product) {
  // By name and kind, not by address: the sanitizers' build cannot compare
  // addresses while compiling.
  const auto known = [&product](std::string_view name, bool read) {
    if (name.empty()) {
      return true;
    }
    for (const CatalogField<Input>& field : product.fields) {
      if (field.name == name) {
        return !read || !std::holds_alternative<NumberField<Input>>(field.kind);
      }
    }
    return false;
  };
  for (const DescriptionRule<Input>& rule : product.descriptions) {
    for (std::size_t place = 0; place < MaxRuleFields; ++place) {
      if (!known(rule.on[place], false) || !known(rule.reads[place], true)) {
        return false;
      }
    }
  }
  return true;
}
static_assert(RulesNameTheirFields(LabelProduct) && RulesNameTheirFields(TapeProduct) &&
              RulesNameTheirFields(TagProduct) && RulesNameTheirFields(StencilProduct));

// The entry limit of a number field.
template <typename Input>
constexpr int EntryLimit(const CatalogField<Input>& field) {
  return std::get<NumberField<Input>>(field.kind).entryLimit;
}

// ---- The link bar ---------------------------------------------------------------

// The shop's pages, catalogues and price lists the link bar opens.
enum class WebLink { Katalog, Pricelist, Kabel, Tube, Gruz, Danger, Stencil };

// Which configured base address a link's paths follow.
enum class WebBase { Site, Files };

struct CatalogLink {
  WebLink link;
  std::string_view caption;  // the bar's label
  WebBase base;
  // Opened in this order; an empty path ends the list.
  std::array<std::string_view, 2> paths;
};

// The bar's links from left to right, "ЗАКАЗАТЬ" (the order e-mail) left out.
inline constexpr std::array<CatalogLink, 7> Links{{
    {WebLink::Katalog, texts::LinkCaptionCatalogues, WebBase::Files,
     {"/prices/label_catalogue.pdf", "/prices/catalog_danger.pdf"}},
    {WebLink::Pricelist, texts::LinkCaptionPriceLists, WebBase::Files,
     {"/prices/label_price.xls", "/prices/danger_price.xls"}},
    {WebLink::Kabel, texts::LinkCaptionCable, WebBase::Site, {"/birki_kabeljnye_markirovochnye/?uid:00071819"}},
    {WebLink::Tube, texts::LinkCaptionPipes, WebBase::Site, {"/markirovka_truboprovoda/?uid:00071818"}},
    {WebLink::Gruz, texts::LinkCaptionDangerousGoods, WebBase::Site, {"/markirovka_opasnyh_gruzov/?uid:000117561"}},
    {WebLink::Danger, texts::LinkCaptionDangerousPlaces, WebBase::Site,
     {"/signaljnaya_i_markirovochnaya_lenta/?uid:000245160"}},
    {WebLink::Stencil, texts::LinkCaptionStencils, WebBase::Site, {"/trafarety/?uid:000245169"}},
}};

// The row of `link`; every link has one.
constexpr const CatalogLink& LinkOf(WebLink link) {
  for (const CatalogLink& row : Links) {
    if (row.link == link) {
      return row;
    }
  }
  throw "no such link";
}

// ---- Price file ---------------------------------------------------------------

// The constants of one product (or of the discount), written as one section
// of the price file: its own keys, then one table per material under
// "<section>.material.<name>" with the keys of the material's row.
struct PriceSection {
  std::string_view name;  // "label"
  std::string_view comment;
  std::span<const PriceKey> keys;
  std::span<const CatalogItem> materials;  // empty for a section without materials

  // The keys of material `material`; none for a section without materials.
  std::span<const PriceKey> MaterialKeys(std::size_t material) const {
    return material < materials.size() ? materials[material].priceKeys : std::span<const PriceKey>{};
  }
};

// The items' names, as messages list them: "pet, pvc-0.3, ...".
std::string ItemNames(std::span<const CatalogItem> items);

// The products' names in the order of the tabs, as messages list them, each
// between `quote`s: "label, tape, tag or stencil".
std::string ProductNames(std::string_view quote = {});

// Every section in the order of the window's tabs, the discount first.
std::span<const PriceSection> PriceSections();

}  // namespace markcalc
