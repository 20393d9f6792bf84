// The catalogue's rows are complete and each prices its own item: what a
// forgotten text or a row priced by another product's keys would break
// silently, since every front end and the price file only walk the rows.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "calc/catalog.h"

namespace markcalc {
namespace {

struct ItemGroup {
  const char* name;
  std::span<const CatalogItem> items;
  bool priced;       // every item has a price table of its own and a word in the order summary
  // The row of the product's material prices `address` lies in; NoRow outside them.
  std::size_t (*row)(const PriceList& prices, const void* address);
};

constexpr std::size_t NoRow = static_cast<std::size_t>(-1);

template <typename Row, std::size_t Size>
std::size_t RowIn(const std::array<Row, Size>& rows, const void* address) {
  const auto* begin = reinterpret_cast<const unsigned char*>(rows.data());
  const auto* at = static_cast<const unsigned char*>(address);
  return at >= begin && at < begin + sizeof(Row) * Size ? static_cast<std::size_t>(at - begin) / sizeof(Row) : NoRow;
}

const ItemGroup Groups[] = {
    {"label material", LabelMaterialItems, true,
     [](const PriceList& p, const void* a) { return RowIn(p.label.materials, a); }},
    {"tape material", TapeMaterialItems, true,
     [](const PriceList& p, const void* a) { return RowIn(p.tape.materials, a); }},
    {"tape background", TapeBackgroundItems, false, nullptr},
    {"tag material", TagMaterialItems, true, [](const PriceList& p, const void* a) { return RowIn(p.tag.materials, a); }},
    {"stencil material", StencilMaterialItems, true,
     [](const PriceList& p, const void* a) { return RowIn(p.stencil.materials, a); }},
};

TEST(CatalogItems, HaveDistinctNamesAndCaptionsAndPricedOnesAWordAndADescription) {
  for (const ItemGroup& group : Groups) {
    std::set<std::string_view> names;
    std::set<std::string_view> captions;
    for (const CatalogItem& item : group.items) {
      SCOPED_TRACE(std::string(group.name) + " " + std::string(item.name));
      EXPECT_FALSE(item.name.empty());
      EXPECT_TRUE(names.insert(item.name).second) << "a name given twice";
      EXPECT_TRUE(captions.insert(item.caption).second) << "a caption given twice";
      EXPECT_EQ(!item.word.empty(), group.priced);
      EXPECT_EQ(!item.description.text.empty(), group.priced);
      EXPECT_EQ(!item.priceKeys.empty(), group.priced);
    }
  }
}

// Each key of an item's table reaches a constant of that item's own row of
// its product's prices, every key a different one.
TEST(CatalogItems, ArePricedByTheirOwnRowOfTheirProductsPrices) {
  for (const ItemGroup& group : Groups) {
    if (!group.priced) {
      continue;
    }
    PriceList prices;
    for (std::size_t index = 0; index < group.items.size(); ++index) {
      const CatalogItem& item = group.items[index];
      SCOPED_TRACE(std::string(group.name) + " " + std::string(item.name));
      std::set<const void*> reached;
      for (const PriceKey& key : item.priceKeys) {
        const void* address = std::visit([](auto* value) -> const void* { return value; }, key.slot(prices, index));
        EXPECT_EQ(group.row(prices, address), index) << key.key << " prices another item or product";
        EXPECT_TRUE(reached.insert(address).second) << key.key << " shares its constant with another key";
      }
    }
  }
}

// Each product's sections of the price file are its own: the section the
// price file writes under the product's name holds the product's items.
TEST(PriceSections, AreNamedAfterTheProductsAndHoldTheirItems) {
  const std::span<const PriceSection> sections = PriceSections();
  const struct {
    std::string_view product;
    std::span<const CatalogItem> items;
  } expected[] = {
      {LabelProduct.name, LabelMaterialItems},
      {TapeProduct.name, TapeMaterialItems},
      {TagProduct.name, TagMaterialItems},
      {StencilProduct.name, StencilMaterialItems},
  };
  for (const auto& product : expected) {
    SCOPED_TRACE(std::string(product.product));
    std::size_t found = 0;
    for (const PriceSection& section : sections) {
      if (section.name == product.product) {
        ++found;
        EXPECT_EQ(section.materials.data(), product.items.data());
        EXPECT_EQ(section.materials.size(), product.items.size());
      }
    }
    EXPECT_EQ(found, 1u);
  }
}

TEST(ProductNames, ListEveryProductInTheOrderOfTheTabs) {
  EXPECT_EQ(ProductNames(), "label, tape, tag or stencil");
  EXPECT_EQ(ProductNames("\""), "\"label\", \"tape\", \"tag\" or \"stencil\"");
}

}  // namespace
}  // namespace markcalc
