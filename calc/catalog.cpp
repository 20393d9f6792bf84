#include "calc/catalog.h"

namespace markcalc {

namespace {

// A key's place in the list; one macro per level keeps the table readable.
#define MARKCALC_SLOT(member) [](PriceList& prices, std::size_t) -> PriceSlot { return &prices.member; }
#define MARKCALC_MATERIAL_SLOT(product, member) \
  [](PriceList& prices, std::size_t material) -> PriceSlot { return &prices.product.materials.at(material).member; }

constexpr std::array<PriceKey, 1> DiscountKeys{{
    {"roubles_per_percent", "скидка 1 % за каждые столько рублей стоимости заказа", true,
     MARKCALC_SLOT(discount.roublesPerPercent)},
}};

constexpr std::array<PriceKey, 5> LabelKeys{{
    {"layout_fee", "руб. за каждый макет", false, MARKCALC_SLOT(label.layoutFee)},
    {"lamination_price_per_m2", "ламинация, руб. за м²", false, MARKCALC_SLOT(label.laminationPricePerSquareMetre)},
    {"lamination_fee", "ламинация, руб. один раз на заказ", false, MARKCALC_SLOT(label.laminationFee)},
    {"lamination_weight_per_m2", "ламинация, кг на м²", false, MARKCALC_SLOT(label.laminationWeightPerSquareMetre)},
    {"max_discount_percent", "наибольшая скидка, %", false, MARKCALC_SLOT(label.maxDiscountPercent)},
}};

constexpr std::array<PriceKey, 3> LabelMaterialKeys{{
    {"price_per_m2", "руб. за м²", false, MARKCALC_MATERIAL_SLOT(label, pricePerSquareMetre)},
    {"fee_per_piece", "руб. за каждую наклейку", false, MARKCALC_MATERIAL_SLOT(label, feePerPiece)},
    {"weight_per_m2", "кг на м²", false, MARKCALC_MATERIAL_SLOT(label, weightPerSquareMetre)},
}};

constexpr std::array<PriceKey, 3> TapeKeys{{
    {"fee_per_metre", "руб. за каждый метр", false, MARKCALC_SLOT(tape.feePerMetre)},
    {"image_fee", "изображение, руб. один раз на заказ", false, MARKCALC_SLOT(tape.imageFee)},
    {"max_discount_percent", "наибольшая скидка, %", false, MARKCALC_SLOT(tape.maxDiscountPercent)},
}};

constexpr std::array<PriceKey, 3> TapeMaterialKeys{{
    {"price_per_m2", "однотонная, руб. за м²", false, MARKCALC_MATERIAL_SLOT(tape, pricePerSquareMetre)},
    {"price_per_m2_with_image", "с изображением, руб. за м²", false,
     MARKCALC_MATERIAL_SLOT(tape, pricePerSquareMetreWithImage)},
    {"weight_per_m2", "кг на м²", false, MARKCALC_MATERIAL_SLOT(tape, weightPerSquareMetre)},
}};

constexpr std::array<PriceKey, 6> TagKeys{{
    {"order_fee", "руб. один раз на заказ", false, MARKCALC_SLOT(tag.orderFee)},
    {"grommet_price", "люверс, руб. за бирку", false, MARKCALC_SLOT(tag.grommetPrice)},
    {"grommet_weight", "люверс, кг за бирку", false, MARKCALC_SLOT(tag.grommetWeight)},
    {"print_price_per_m2", "изображение, руб. за м²", false, MARKCALC_SLOT(tag.printPricePerSquareMetre)},
    {"print_fee", "изображение, руб. за бирку", false, MARKCALC_SLOT(tag.printFee)},
    {"max_discount_percent", "наибольшая скидка, %", false, MARKCALC_SLOT(tag.maxDiscountPercent)},
}};

constexpr std::array<PriceKey, 5> TagMaterialKeys{{
    {"price_per_m2", "без изображения, руб. за м²", false, MARKCALC_MATERIAL_SLOT(tag, pricePerSquareMetre)},
    {"price_per_m2_with_image", "с изображением, руб. за м²", false,
     MARKCALC_MATERIAL_SLOT(tag, pricePerSquareMetreWithImage)},
    {"weight_per_m2", "кг на м²", false, MARKCALC_MATERIAL_SLOT(tag, weightPerSquareMetre)},
    {"cutting_mm_per_rouble", "резка: периметр в мм делится на это число", true,
     MARKCALC_MATERIAL_SLOT(tag, cuttingMillimetresPerRouble)},
    {"cutting_fee", "резка, руб. за бирку сверх того", false, MARKCALC_MATERIAL_SLOT(tag, cuttingFee)},
}};

constexpr std::array<PriceKey, 2> StencilKeys{{
    {"order_fee", "руб. за трафарет", false, MARKCALC_SLOT(stencil.orderFee)},
    {"picture_fee", "изображение, руб. за трафарет", false, MARKCALC_SLOT(stencil.pictureFee)},
}};

constexpr std::array<PriceKey, 3> StencilMaterialKeys{{
    {"sheet_price_per_m2", "лист, руб. за м² трафарета", false, MARKCALC_MATERIAL_SLOT(stencil, sheetPricePerSquareMetre)},
    {"picture_price_per_m2", "изображение, руб. за м² изображения", false,
     MARKCALC_MATERIAL_SLOT(stencil, picturePricePerSquareMetre)},
    {"weight_per_m2", "кг на м² трафарета", false, MARKCALC_MATERIAL_SLOT(stencil, weightPerSquareMetre)},
}};

#undef MARKCALC_SLOT
#undef MARKCALC_MATERIAL_SLOT

const std::array<PriceSection, 5> Sections{{
    {"discount", "Скидка за объём заказа", DiscountKeys, {}, {}},
    {"label", "Маркировка", LabelKeys, LabelMaterialItems, LabelMaterialKeys},
    {"tape", "Маркировочная лента", TapeKeys, TapeMaterialItems, TapeMaterialKeys},
    {"tag", "Бирки", TagKeys, TagMaterialItems, TagMaterialKeys},
    {"stencil", "Трафареты", StencilKeys, StencilMaterialItems, StencilMaterialKeys},
}};

}  // namespace

std::span<const PriceSection> PriceSections() { return Sections; }

std::string ItemNames(std::span<const CatalogItem> items) {
  std::string list;
  for (const CatalogItem& item : items) {
    list += list.empty() ? "" : ", ";
    list += item.name;
  }
  return list;
}

}  // namespace markcalc
