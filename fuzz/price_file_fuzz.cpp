// The price file reader on arbitrary bytes: a file is either read, with every
// constant a usable price and the seller and offer terms printable, or refused with messages that name the file. A file
// that is read writes back to the same list, and the calculators price by it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "calc/calculators.h"
#include "calc/catalog.h"
#include "fuzz/require.h"
#include "prices/price_file.h"

namespace {

bool Usable(markcalc::PriceList& prices) {
  for (const markcalc::PriceSection& section : markcalc::PriceSections()) {
    const std::size_t materials = section.materials.empty() ? 1 : section.materials.size();
    for (std::size_t material = 0; material < materials; ++material) {
      for (const auto& keys : {section.keys, section.MaterialKeys(material)}) {
        for (const markcalc::PriceKey& key : keys) {
          const bool usable = std::visit(
              [&](const auto* value) {
                const long double number = static_cast<long double>(*value);
                const bool inRange = std::isfinite(number) && number >= 0 &&
                                     number <= markcalc::prices::LargestAmount;
                return inRange && !(key.divisor && number == 0);
              },
              key.slot(prices, material));
          if (!usable) {
            return false;
          }
        }
      }
    }
  }
  constexpr int Cap = markcalc::prices::LargestDiscountPercent;
  return prices.label.maxDiscountPercent <= Cap && prices.tape.maxDiscountPercent <= Cap &&
         prices.tag.maxDiscountPercent <= Cap;
}

bool Usable(const markcalc::offer::OfferSettings& settings) {
  namespace offer = markcalc::offer;
  const offer::OfferTerms& terms = settings.terms;
  return !offer::ShopProblem(settings.shop) && !offer::TermsProblem(terms) && terms.vatRatePercent >= 0 &&
         terms.vatRatePercent <= offer::MaxVatRatePercent && terms.validDays >= offer::MinValidDays &&
         terms.validDays <= offer::MaxValidDays;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  markcalc::Result<markcalc::prices::PriceFile> result = markcalc::prices::ReadPriceText(text, "prices.toml");
  if (!result) {
    // The refusal names the file first. Its later lines may not: a quoted
    // key the file gives is shown as written, line breaks and all.
    MARKCALC_REQUIRE(result.error().kind == markcalc::ProblemKind::BadInput);
    MARKCALC_REQUIRE(result.error().message.rfind("prices.toml", 0) == 0);
    return 0;
  }
  markcalc::prices::PriceFile& file = *result;
  MARKCALC_REQUIRE(Usable(file.prices));
  MARKCALC_REQUIRE(Usable(file.offerSettings));

  const markcalc::Result<markcalc::prices::PriceFile> again =
      markcalc::prices::ReadPriceText(markcalc::prices::WritePriceFile(file), "written.toml");
  MARKCALC_REQUIRE(again.has_value());
  MARKCALC_REQUIRE(*again == file);

  // The largest orders the window takes, priced by the file's list: a list
  // the reader takes keeps them within the exact amounts, so they are quoted.
  const markcalc::PriceList& prices = file.prices;
  for (const markcalc::Outcome& largest : {
           markcalc::CalculateLabel({"9999", "9999", "99999", "99999", 2, true}, ",", prices),
           markcalc::CalculateTape({"9999", "999999", 2, 1}, ",", prices),
           markcalc::CalculateTag({"9999", "9999", "99999", 5, true, true}, ",", prices),
       }) {
    MARKCALC_REQUIRE(std::holds_alternative<markcalc::Quote>(largest));
  }
  markcalc::CalculateStencil({}, ",", prices);
  markcalc::CalculateTag({}, ",", prices);
  return 0;
}
