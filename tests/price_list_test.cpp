#include "calc/price_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>

#include "calc/calculators.h"

namespace markcalc {
namespace {

struct Shown {
  std::string price1, price2, price3, weight;
  bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& stream, const Shown& shown) {
  return stream << shown.price1 << "; " << shown.price2 << "; " << shown.price3 << "; " << shown.weight;
}

Shown ShownBy(const Outcome& outcome) {
  if (const auto* quote = std::get_if<Quote>(&outcome)) {
    return {quote->price1, quote->price2, quote->price3, quote->weight};
  }
  return {"(report)", std::get<ValidationReport>(outcome).Text(), "", ""};
}

TEST(BuiltInPriceList, IsTheDefaultListAndWhatTheCalculatorsUseWithoutOne) {
  EXPECT_EQ(BuiltInPriceList(), PriceList{});
  const PriceList copy = BuiltInPriceList();
  EXPECT_EQ(ShownBy(CalculateLabel({"289", "343", "1534", "17", 2, true}, ",", copy)),
            ShownBy(CalculateLabel({"289", "343", "1534", "17", 2, true}, ",")));
}

// One changed constant at a time, against the figures worked out by hand from
// the calculators' formulas; the calculator priced with the built-in list
// beside it keeps the built-in figures.
struct ChangedPrice {
  const char* what;
  std::function<void(PriceList&)> change;
  std::function<Outcome(const PriceList&)> calculate;
  Shown builtIn;
  Shown changed;
};

class ChangedPrices : public testing::TestWithParam<ChangedPrice> {};

TEST_P(ChangedPrices, ChangeExactlyTheFiguresThatDependOnThem) {
  PriceList prices;
  GetParam().change(prices);
  EXPECT_EQ(ShownBy(GetParam().calculate(prices)), GetParam().changed);
  EXPECT_EQ(ShownBy(GetParam().calculate(BuiltInPriceList())), GetParam().builtIn);
}

Outcome DefaultLabel(const PriceList& prices) { return CalculateLabel({}, ",", prices); }
Outcome DefaultTape(const PriceList& prices) { return CalculateTape({}, ",", prices); }
Outcome ImageTape(const PriceList& prices) { return CalculateTape({"50", "1", 0, 1}, ",", prices); }
Outcome DefaultTag(const PriceList& prices) { return CalculateTag({}, ",", prices); }
Outcome ManyTags(const PriceList& prices) { return CalculateTag({"100", "100", "20000", 4, false, false}, ",", prices); }
Outcome DefaultStencil(const PriceList& prices) { return CalculateStencil({}, ",", prices); }

INSTANTIATE_TEST_SUITE_P(
    OneAtATime, ChangedPrices,
    testing::Values(
        ChangedPrice{"label layout fee", [](PriceList& p) { p.label.layoutFee = 40; }, DefaultLabel,
                     {"75", "75", "75", "0,01"}, {"85", "85", "85", "0,01"}},
        ChangedPrice{"label film price", [](PriceList& p) { p.label.materials[0].pricePerSquareMetre = 1500; },
                     DefaultLabel, {"75", "75", "75", "0,01"}, {"95", "95", "95", "0,01"}},
        ChangedPrice{"label film weight", [](PriceList& p) { p.label.materials[0].weightPerSquareMetre = 1; },
                     DefaultLabel, {"75", "75", "75", "0,01"}, {"75", "75", "75", "0,04"}},
        ChangedPrice{"tape metre fee", [](PriceList& p) { p.tape.feePerMetre = 12; }, DefaultTape,
                     {"35", "35", "35", "0,01"}, {"37", "37", "37", "0,01"}},
        ChangedPrice{"tape image fee", [](PriceList& p) { p.tape.imageFee = 70; }, ImageTape,
                     {"110", "110", "110", "0,01"}, {"130", "130", "130", "0,01"}},
        ChangedPrice{"tag order fee", [](PriceList& p) { p.tag.orderFee = 150; }, DefaultTag,
                     {"118", "19", "1900", "1,25"}, {"168", "19,5", "1950", "1,25"}},
        ChangedPrice{"tag cutting", [](PriceList& p) { p.tag.materials[4].cuttingMillimetresPerRouble = 200;
                                                       p.tag.materials[4].cuttingFee = 3; },
                     DefaultTag, {"118", "19", "1900", "1,25"}, {"117", "18", "1800", "1,25"}},
        ChangedPrice{"discount step", [](PriceList& p) { p.discount.roublesPerPercent = 1000; }, DefaultTag,
                     {"118", "19", "1900", "1,25"}, {"118", "18,62", "1862", "1,25"}},
        ChangedPrice{"tag discount cap", [](PriceList& p) { p.tag.maxDiscountPercent = 10; }, ManyTags,
                     {"118", "9", "180050", "250"}, {"118", "16,2", "324090", "250"}},
        ChangedPrice{"stencil order fee", [](PriceList& p) { p.stencil.orderFee = 150; }, DefaultStencil,
                     {"208,75", "208,75", "208,75", "0,03"}, {"258,75", "258,75", "258,75", "0,03"}}),
    [](const testing::TestParamInfo<ChangedPrice>& info) {
      std::string name;
      for (const char* c = info.param.what; *c != '\0'; ++c) {
        name += *c == ' ' ? '_' : *c;
      }
      return name;
    });

}  // namespace
}  // namespace markcalc
