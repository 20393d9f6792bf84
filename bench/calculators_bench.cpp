// Quotes per second of each calculator: the whole calculation with its
// display texts (Calculate*), the reading, checking and pricing alone
// (Read*/Check*/Price*Order), and a floor: the same formulas in plain double,
// without the extended-precision model, the field texts or the checks.
//
// Every benchmark cycles through the same table of valid orders, made once
// from a fixed seed, so that each product's three figures compare like with like.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "calc/calculators.h"

namespace {

// With 4096 orders the mask is 4095, so after index 4095 the next index is 4096 & 4095 = 0 and the
// cycle starts over without a division.
constexpr std::size_t OrderCount = 4096;  // a power of two: the index wraps with a mask

// A seeded source of draws, so that every run of the benchmark builds the same order tables.
class Random {
 public:
  // Both bounds are inclusive; a fresh distribution is made per call, while the sequence state
  // lives only in engine_.
  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }
  // Returns the number as decimal text, because the calculators' inputs hold their fields as
  // strings.
  std::string Digits(int low, int high) { return std::to_string(Between(low, high)); }
  bool Flag() { return Between(0, 1) == 1; }

 private:
  std::mt19937 engine_{20261215};
};

// The four values of a quote computed the plain way.
struct PlainAmounts {
  double unitPrice;
  double discountedPrice;
  double total;
  double weight;
};

// The discount of the frame in plain double: one percent per 5000 of order
// value, rounded half to even, at most `cap`.
double PlainDiscounted(double quantity, double unitPrice, double cap) {
  // std::nearbyint follows the current rounding mode, round half to even by default: 100 × 1250 /
  // 5000 = 25 gives 25 percent, while 2.5 gives 2; cap 50 keeps 40 as 40 and makes 60 into 50.
  const double percent = std::min(std::nearbyint(quantity * unitPrice / 5000), cap);
  return unitPrice - percent * unitPrice / 100;
}

// Binds one product's core functions and types under common names, so that the templates below
// work on any product.
struct Label {
  using Input = markcalc::LabelInput;
  using Order = markcalc::LabelOrder;
  static constexpr auto Calculate = markcalc::CalculateLabel;
  static constexpr auto Read = markcalc::ReadLabelOrder;
  static constexpr auto Check = markcalc::CheckLabelOrder;
  static constexpr auto Price = markcalc::PriceLabelOrder;

  // Quantity is drawn first so that the layouts can be limited by it: quantity 7 allows 1 to 7
  // layouts, quantity 300 allows 1 to 50.
  static Input Make(Random& random) {
    Input input;
    input.width = random.Digits(10, 2000);
    input.height = random.Digits(10, 2000);
    const int quantity = random.Between(1, 20000);
    input.quantity = std::to_string(quantity);
    input.layouts = random.Digits(1, std::min(quantity, 50));
    input.material = random.Between(0, markcalc::LabelMaterialCount - 1);
    input.laminate = random.Flag();
    return input;
  }

  // Example: 100 × 100, quantity 100, material 0, no laminate, 1 layout gives area 1.0, material
  // 1000, pieces 500, unit (30 + 1000 + 500) / 100 = 15.3, no discount (0.306 rounds to 0), total
  // 1530, weight 0.25.
  static PlainAmounts Floor(const Order& order) {
    static constexpr double Rate[] = {1000, 1300, 4500};
    static constexpr double Charge[] = {5, 10, 5};
    static constexpr double Weight[] = {0.25, 0.4, 0.75};
    const double quantity = order.quantity;
    // The area is already multiplied by the quantity here, so the material cost and the weight
    // scale with the whole order.
    const double area = double(order.width) * order.height / 1e6 * quantity;
    const double material = area * Rate[order.material] + (order.laminate ? area * 500 : 0);
    const double pieces = quantity * Charge[order.material] + (order.laminate ? 2 : 0);
    const double unit = (order.layouts * 30.0 + material + pieces) / quantity;
    const double discounted = PlainDiscounted(quantity, unit, 50);
    return {unit, discounted, quantity * discounted, (Weight[order.material] + (order.laminate ? 0.15 : 0)) * area};
  }
};

struct Tape {
  using Input = markcalc::TapeInput;
  using Order = markcalc::TapeOrder;
  static constexpr auto Calculate = markcalc::CalculateTape;
  static constexpr auto Read = markcalc::ReadTapeOrder;
  static constexpr auto Check = markcalc::CheckTapeOrder;
  static constexpr auto Price = markcalc::PriceTapeOrder;

  static Input Make(Random& random) {
    Input input;
    input.width = random.Digits(10, 1000);
    input.length = random.Digits(1, 5000);
    input.material = random.Between(0, markcalc::TapeMaterialCount - 1);
    input.background = random.Between(0, markcalc::TapeBackgroundCount - 1);
    return input;
  }

  // Example: width 100, length 10, material 0, background 0 gives price 500, single 60 and unit
  // (500 + 0 + 100) / 10 = 60. Background 1 gives price 1000 and image 50, so single 160 but unit
  // (1000 + 50 + 100) / 10 = 115, because the image charge is spread over the length.
  static PlainAmounts Floor(const Order& order) {
    static constexpr double Rate[][2] = {{500, 1000}, {800, 1300}, {4500, 5500}};
    static constexpr double Weight[] = {0.25, 0.4, 0.75};
    const double width = order.width;
    const double length = order.length;
    const double price = Rate[order.material][order.background];
    const double image = order.background == 1 ? 50 : 0;
    const double single = width * price / 1000 + image + 10;
    const double unit = (width * price / 1000 * length + image + length * 10) / length;
    const double discounted = PlainDiscounted(length, unit, 40);
    return {single, discounted, length * discounted, Weight[order.material] * width * length / 1000};
  }
};

struct Tag {
  using Input = markcalc::TagInput;
  using Order = markcalc::TagOrder;
  static constexpr auto Calculate = markcalc::CalculateTag;
  static constexpr auto Read = markcalc::ReadTagOrder;
  static constexpr auto Check = markcalc::CheckTagOrder;
  static constexpr auto Price = markcalc::PriceTagOrder;

  static Input Make(Random& random) {
    Input input;
    input.width = random.Digits(10, 500);
    input.height = random.Digits(10, 500);
    input.quantity = random.Digits(1, 20000);
    input.material = random.Between(0, markcalc::TagMaterialCount - 1);
    input.image = random.Flag();
    input.grommet = random.Flag();
    return input;
  }

  // Example: 100 × 100, quantity 10, material 0, no image or grommet gives area 0.01, perimeter
  // 400, material 7, processing 6, unit (70 + 100 + 60) / 10 = 23, first field 113, total 230,
  // weight 0.11.
  static PlainAmounts Floor(const Order& order) {
    static constexpr double Rate[][2] = {{700, 1200}, {700, 1200},  {800, 1400},
                                         {900, 1600}, {1200, 1800}, {1800, 2400}};
    static constexpr double Weight[] = {1.1, 0.5, 0.7, 0.75, 1.25, 2.5};
    const double quantity = order.quantity;
    const double area = double(order.width) * order.height / 1e6;
    const double perimeter = 2.0 * (order.width + order.height);
    const double material = area * Rate[order.material][order.image ? 1 : 0] + (order.grommet ? 5 : 0);
    // Material index 5 is processed by perimeter / 50 + 4; every other material uses perimeter /
    // 100 + 2.
    double processing = order.material == 5 ? perimeter / 50 + 4 : perimeter / 100 + 2;
    if (order.image) {
      processing = area * 300 + processing + 2;
    }
    const double unit = (quantity * material + 100 + quantity * processing) / quantity;
    const double discounted = PlainDiscounted(quantity, unit, 50);
    return {100 + material + processing, discounted, quantity * discounted,
            Weight[order.material] * area * quantity + (order.grommet ? quantity * 0.002 : 0)};
  }
};

struct Stencil {
  using Input = markcalc::StencilInput;
  using Order = markcalc::StencilOrder;
  static constexpr auto Calculate = markcalc::CalculateStencil;
  static constexpr auto Read = markcalc::ReadStencilOrder;
  static constexpr auto Check = markcalc::CheckStencilOrder;
  static constexpr auto Price = markcalc::PriceStencilOrder;

  // Width and height are drawn in separate statements because C++ leaves the evaluation order of
  // arguments unspecified; this fixes which draw becomes the width.
  static Input Make(Random& random) {
    std::string width = random.Digits(80, 400);
    std::string height = random.Digits(80, 400);
    return Input::FromPicture(std::move(width), std::move(height),
                              random.Between(0, markcalc::StencilMaterialCount - 1));
  }

  // The formula has no quantity, so the unit, discounted and total fields all carry the same
  // price.
  static PlainAmounts Floor(const Order& order) {
    static constexpr double Sheet[] = {300, 500, 1000};
    static constexpr double Picture[] = {1000, 1000, 1500};
    static constexpr double Weight[] = {0.5, 0.8, 1.0};
    const double pictureArea = double(order.pictureWidth) * order.pictureHeight / 1e6;
    const double stencilArea = double(order.stencilWidth) * order.stencilHeight / 1e6;
    const double price = 100 + Sheet[order.material] * stencilArea + (Picture[order.material] * pictureArea + 50);
    return {price, price, price, Weight[order.material] * stencilArea};
  }
};

// The table is a function-local static: it is built on first use, before the timing loop starts,
// and is then shared by the Formatted and Unformatted benchmarks of the product.
template <typename Product>
const std::vector<typename Product::Input>& Inputs() {
  static const std::vector<typename Product::Input> inputs = [] {
    Random random;
    std::vector<typename Product::Input> made;
    made.reserve(OrderCount);
    std::generate_n(std::back_inserter(made), OrderCount, [&] { return Product::Make(random); });
    return made;
  }();
  return inputs;
}

// Reads each input once, in the same order as the inputs, so that PlainFloor times only its
// formulas and not the parsing of the field texts.
template <typename Product>
const std::vector<typename Product::Order>& Orders() {
  static const std::vector<typename Product::Order> orders = [] {
    std::vector<typename Product::Order> read;
    read.reserve(OrderCount);
    for (const auto& input : Inputs<Product>()) {
      read.push_back(Product::Read(input));
    }
    return read;
  }();
  return orders;
}

// Runs `quote` on one order after the other and counts the orders.
template <typename Orders, typename Quote>
void QuoteEach(benchmark::State& state, const Orders& orders, Quote quote) {
  std::size_t index = 0;
  for (auto _ : state) {
    // DoNotOptimize keeps the result alive, so the compiler cannot drop the quote as unused.
    benchmark::DoNotOptimize(quote(orders[index]));
    index = (index + 1) & (OrderCount - 1);
  }
  // Each iteration quotes one order, so the reported items per second are quotes per second.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

template <typename Product>
void Formatted(benchmark::State& state) {
  // Uses "," as the decimal separator and the built-in price list, the same for every product.
  QuoteEach(state, Inputs<Product>(), [](const auto& input) { return Product::Calculate(input, ",", markcalc::BuiltInPriceList()); });
}

template <typename Product>
void Unformatted(benchmark::State& state) {
  QuoteEach(state, Inputs<Product>(), [](const auto& input) {
    const auto order = Product::Read(input);
    // An order that fails its check yields empty Amounts and is not priced, so the time of such an
    // iteration contains no pricing.
    return Product::Check(order).messages.empty() ? Product::Price(order, markcalc::BuiltInPriceList())
                                                 : markcalc::Amounts{};
  });
}

template <typename Product>
void PlainFloor(benchmark::State& state) {
  QuoteEach(state, Orders<Product>(), [](const auto& order) { return Product::Floor(order); });
}

// Registers the three figures of one product; the four uses below make twelve benchmarks.
#define MARKCALC_QUOTE_BENCHMARKS(Product)  \
  BENCHMARK_TEMPLATE(Formatted, Product);   \
  BENCHMARK_TEMPLATE(Unformatted, Product); \
  BENCHMARK_TEMPLATE(PlainFloor, Product)

MARKCALC_QUOTE_BENCHMARKS(Label);
MARKCALC_QUOTE_BENCHMARKS(Tape);
MARKCALC_QUOTE_BENCHMARKS(Tag);
MARKCALC_QUOTE_BENCHMARKS(Stencil);

}  // namespace

// Supplies main(), which parses Google Benchmark's own command-line flags and runs every
// registered benchmark.
BENCHMARK_MAIN();
