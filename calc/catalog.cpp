/*
 * Builds the price file's section table from the catalogue's key and material tables, and joins
 * item and product names into lists for messages; the span that PriceSections returns views a
 * namespace-scope array, so it stays valid for the whole run.
 */
#include "calc/catalog.h"

namespace markcalc {

namespace {

// The discount section comes first and has no materials; the products follow in tab order.
const std::array<PriceSection, 5> Sections{{
    {"discount", "Скидка за объём заказа", DiscountKeys, {}},
    {LabelProduct.name, LabelProduct.caption, LabelKeys, LabelMaterialItems},
    {TapeProduct.name, TapeProduct.caption, TapeKeys, TapeMaterialItems},
    {TagProduct.name, TagProduct.caption, TagKeys, TagMaterialItems},
    {StencilProduct.name, StencilProduct.caption, StencilKeys, StencilMaterialItems},
}};

}  // namespace

std::span<const PriceSection> PriceSections() { return Sections; }

std::string ItemNames(std::span<const CatalogItem> items) {
  std::string list;
  for (const CatalogItem& item : items) {
    // A separator goes before every name but the first, so an empty span gives "".
    list += list.empty() ? "" : ", ";
    list += item.name;
  }
  return list;
}

std::string ProductNames(std::string_view quote) {
  const std::array<std::string_view, 4> names{LabelProduct.name, TapeProduct.name, TagProduct.name,
                                              StencilProduct.name};
  std::string list;
  for (std::size_t index = 0; index < names.size(); ++index) {
    // The last name is joined by " or ": with quote "'" this gives 'label', 'tape', 'tag' or
    // 'stencil'.
    list += index == 0 ? "" : index + 1 == names.size() ? " or " : ", ";
    list.append(quote).append(names[index]).append(quote);
  }
  return list;
}

}  // namespace markcalc
