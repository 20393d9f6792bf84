// Each calculator on arbitrary field texts and selections. A selection inside
// the calculator's table gives either a quote or a non-empty report of the
// failed checks, never both and never a crash; every amount of a quote is
// finite, and not negative when the fields hold digits as the window keeps
// them. A selection outside the table is a programming error and must be
// refused with std::out_of_range and nothing else.
#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include <fuzzer/FuzzedDataProvider.h>

#include "calc/calculators.h"
#include "fuzz/require.h"
#include "texts/order_texts.h"

namespace {

using markcalc::Amounts;
using markcalc::Outcome;
using markcalc::Quote;
using markcalc::ValidationReport;

// How the fields and selections of one run are drawn.
class Draw {
 public:
  explicit Draw(FuzzedDataProvider& provider)
      : provider_(provider),
        digitFields_(provider.ConsumeBool()),
        indicesInTables_(provider.ConsumeIntegralInRange(0, 7) != 0) {}

  // A field's text: any bytes, or what the digits-only filter leaves.
  std::string Field() {
    std::string text = provider_.ConsumeRandomLengthString(12);
    if (!digitFields_) {
      return text;
    }
    std::string digits;
    for (const char c : text) {
      if (c >= '0' && c <= '9') {
        digits += c;
      }
    }
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    return digits.empty() ? "0" : digits;
  }

  // A selection index, inside a table of `count` rows unless this run tests
  // the refusal of the others.
  int Index(int count) {
    const int index =
        indicesInTables_ ? provider_.ConsumeIntegralInRange(0, count - 1) : provider_.ConsumeIntegral<int>();
    allInTables_ = allInTables_ && index >= 0 && index < count;
    return index;
  }

  bool Flag() { return provider_.ConsumeBool(); }
  bool DigitFields() const { return digitFields_; }
  bool AllInTables() const { return allInTables_; }

 private:
  FuzzedDataProvider& provider_;
  bool digitFields_;
  bool indicesInTables_;
  bool allInTables_ = true;
};

bool Finite(const Amounts& amounts) {
  return std::isfinite(amounts.unitPrice) && std::isfinite(amounts.discountedPrice) && std::isfinite(amounts.total) &&
         std::isfinite(amounts.weight);
}

bool NotNegative(const Amounts& amounts) {
  return amounts.unitPrice >= 0 && amounts.discountedPrice >= 0 && amounts.total >= 0 && amounts.weight >= 0;
}

// The one set of checks every calculator's outcome must pass.
template <typename Input, typename Order>
void Exercise(const Draw& draw, const Input& input, std::string_view separator,
              Outcome (*calculate)(const Input&, std::string_view, const markcalc::PriceList&),
              Order (*read)(const Input&), ValidationReport (*check)(const Order&),
              Amounts (*price)(const Order&, const markcalc::PriceList&)) {
  const markcalc::PriceList& prices = markcalc::BuiltInPriceList();
  if (!draw.AllInTables()) {
    try {
      calculate(input, separator, prices);
    } catch (const std::out_of_range&) {
      return;
    }
    std::abort();
  }

  const Outcome outcome = calculate(input, separator, prices);
  const Order order = read(input);
  const ValidationReport checks = check(order);
  if (const auto* report = std::get_if<ValidationReport>(&outcome)) {
    MARKCALC_REQUIRE(!report->messages.empty());
    for (const std::string& message : report->messages) {
      MARKCALC_REQUIRE(!message.empty());
    }
    if (checks.messages.empty()) {
      // Fields longer than the window lets them be can price an order beyond
      // the amounts that stay exact: refused as such, never shown rounded.
      const Amounts amounts = price(order, prices);
      MARKCALC_REQUIRE(report->messages.size() == 1 &&
                       report->messages.front().starts_with(markcalc::texts::MessageBeyondExactAmounts));
      const markcalc::Extended figures[] = {amounts.unitPrice, amounts.discountedPrice, amounts.total, amounts.weight};
      MARKCALC_REQUIRE(std::any_of(std::begin(figures), std::end(figures), [](markcalc::Extended figure) {
        return !(std::fabs(figure) < markcalc::ExactAmountLimit);
      }));
    } else {
      MARKCALC_REQUIRE(report->messages == checks.messages);
    }
    return;
  }

  const Quote& quote = std::get<Quote>(outcome);
  MARKCALC_REQUIRE(checks.messages.empty());
  for (const std::string* text :
       {&quote.price1, &quote.price2, &quote.price3, &quote.weight, &quote.subject, &quote.body}) {
    MARKCALC_REQUIRE(!text->empty());
  }
  MARKCALC_REQUIRE(quote.memo.size() > quote.body.size() + 4 &&
                   quote.memo.compare(0, quote.body.size(), quote.body) == 0);

  const Amounts amounts = price(order, prices);
  MARKCALC_REQUIRE(Finite(amounts));
  MARKCALC_REQUIRE(quote.price1 == markcalc::FormatAmount(amounts.unitPrice, separator));
  MARKCALC_REQUIRE(quote.weight == markcalc::FormatAmount(amounts.weight, separator));
  if (draw.DigitFields()) {
    MARKCALC_REQUIRE(NotNegative(amounts));
    MARKCALC_REQUIRE(quote.price1.front() != '-' && quote.price2.front() != '-' && quote.price3.front() != '-' &&
                     quote.weight.front() != '-');
  }
}

void FuzzLabel(Draw& draw, std::string_view separator) {
  markcalc::LabelInput input;
  input.width = draw.Field();
  input.height = draw.Field();
  input.quantity = draw.Field();
  input.layouts = draw.Field();
  input.material = draw.Index(markcalc::LabelMaterialCount);
  input.laminate = draw.Flag();
  Exercise(draw, input, separator, markcalc::CalculateLabel, markcalc::ReadLabelOrder, markcalc::CheckLabelOrder,
           markcalc::PriceLabelOrder);
}

void FuzzTape(Draw& draw, std::string_view separator) {
  markcalc::TapeInput input;
  input.width = draw.Field();
  input.length = draw.Field();
  input.material = draw.Index(markcalc::TapeMaterialCount);
  input.background = draw.Index(markcalc::TapeBackgroundCount);
  Exercise(draw, input, separator, markcalc::CalculateTape, markcalc::ReadTapeOrder, markcalc::CheckTapeOrder,
           markcalc::PriceTapeOrder);
}

void FuzzTag(Draw& draw, std::string_view separator) {
  markcalc::TagInput input;
  input.width = draw.Field();
  input.height = draw.Field();
  input.quantity = draw.Field();
  input.material = draw.Index(markcalc::TagMaterialCount);
  input.image = draw.Flag();
  input.grommet = draw.Flag();
  Exercise(draw, input, separator, markcalc::CalculateTag, markcalc::ReadTagOrder, markcalc::CheckTagOrder,
           markcalc::PriceTagOrder);
}

void FuzzStencil(Draw& draw, std::string_view separator) {
  markcalc::StencilInput input;
  if (draw.Flag()) {
    // As the window derives the stencil sides.
    std::string pictureWidth = draw.Field();
    std::string pictureHeight = draw.Field();
    input = markcalc::StencilInput::FromPicture(std::move(pictureWidth), std::move(pictureHeight),
                                                draw.Index(markcalc::StencilMaterialCount));
  } else {
    input.pictureWidth = draw.Field();
    input.pictureHeight = draw.Field();
    input.stencilWidth = draw.Field();
    input.stencilHeight = draw.Field();
    input.material = draw.Index(markcalc::StencilMaterialCount);
  }
  Exercise(draw, input, separator, markcalc::CalculateStencil, markcalc::ReadStencilOrder, markcalc::CheckStencilOrder,
           markcalc::PriceStencilOrder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  static constexpr void (*Calculators[])(Draw&, std::string_view) = {FuzzLabel, FuzzTape, FuzzTag, FuzzStencil};
  static constexpr std::string_view Separators[] = {",", "."};
  const auto calculator = Calculators[provider.ConsumeIntegralInRange<std::size_t>(0, std::size(Calculators) - 1)];
  const std::string_view separator = Separators[provider.ConsumeIntegralInRange(0, 1)];
  Draw draw(provider);
  calculator(draw, separator);
  return 0;
}
