/*
 * Prices tags. It reads width, height and quantity and checks their minimums. It then prices the
 * material, optional grommet, cutting and optional print per tag, spreads the once-per-order fee
 * over the quantity and applies the volume discount. CalculateTag resolves the material word
 * first, so an unknown material throws out_of_range before any text is read. It then builds the
 * order body and a memo that reuses the selection text.
 */
#include <array>
#include <cstdint>

#include "calc/calculators.h"
#include "calc/catalog.h"
#include "calc/quote.h"
#include "calc/table.h"
#include "texts/order_texts.h"
#include "texts/paragraphs.h"
#include "calc/selection.h"

namespace markcalc {

namespace {

// Both options are looked up by name in the field table at compile time; each gives the word for
// the order body and the description for the memo.
constexpr const FlagField<TagInput>& Image = OptionNamed<TagInput>(TagFields, "image");
constexpr const FlagField<TagInput>& Grommet = OptionNamed<TagInput>(TagFields, "grommet");

constexpr int MinimumSide = 10;

std::string_view MaterialWord(int index) {
  return detail::RowAt(TagMaterialItems, index, TagProduct.name, "material").word;
}

}  // namespace

TagOrder ReadTagOrder(const TagInput& input) {
  return {ReadInteger(input.width), ReadInteger(input.height), ReadInteger(input.quantity),
          input.material,           input.image,               input.grommet};
}

ValidationReport CheckTagOrder(const TagOrder& order) {
  ValidationReport report;
  if (order.width < MinimumSide) {
    report.messages.emplace_back(texts::TagMessageWidth);
  }
  if (order.height < MinimumSide) {
    report.messages.emplace_back(texts::TagMessageHeight);
  }
  // A negative count cannot come from the window; it is refused like a missing one.
  if (order.quantity < 1) {
    report.messages.emplace_back(texts::TagMessageQuantity);
  }
  return report;
}

Amounts PriceTagOrder(const TagOrder& order, const PriceList& prices) {
  const TagPrices& tag = prices.tag;
  const TagMaterialPrices& material = detail::RowAt(tag.materials, order.material, TagProduct.name, "material");
  // Area in m² and perimeter in mm, with the products formed in 64 bits.
  const double area = Store(static_cast<Extended>(std::int64_t{order.width} * order.height) / 1000000);
  const double perimeter = Store(static_cast<Extended>(2 * (std::int64_t{order.width} + order.height)));

  double materialCost =
      Store(static_cast<Extended>(area) *
            (order.image ? material.pricePerSquareMetreWithImage : material.pricePerSquareMetre));
  if (order.grommet) {
    materialCost = Store(static_cast<Extended>(materialCost) + tag.grommetPrice);
  }
  // Edge charge, for example a 100 × 50 tag on the first material: perimeter 300 / 100 + 2 = 5
  // roubles.
  double processing =
      Store(static_cast<Extended>(perimeter) / material.cuttingMillimetresPerRouble + material.cuttingFee);
  if (order.image) {
    processing = Store(static_cast<Extended>(area) * tag.printPricePerSquareMetre + processing + tag.printFee);
  }

  const Extended quantity = order.quantity;
  const double orderFee = tag.orderFee;
  const double singlePrice = Store((static_cast<Extended>(orderFee) + materialCost) + processing);
  // The order fee is charged once, so the unit price falls with quantity. For that tag with no
  // image or grommet, material is 0.005 × 700 = 3.5 and processing is 5. Ten tags give (35 + 100 +
  // 50) / 10 = 18.5 each, while singlePrice is 100 + 3.5 + 5 = 108.5.
  const double unitPrice = Store(((quantity * materialCost + orderFee) + quantity * processing) / quantity);
  const VolumeDiscountResult discount =
      VolumeDiscount(order.quantity, unitPrice, tag.maxDiscountPercent, prices.discount.roublesPerPercent);

  // Weight scales with the quantity; each grommet adds grommetWeight, 0.002 kg in the built-in
  // list.
  double weight = Store((static_cast<Extended>(material.weightPerSquareMetre) * area) * quantity);
  if (order.grommet) {
    weight = Store(quantity * tag.grommetWeight + weight);
  }
  return {singlePrice, discount.discountedUnit, quantity * discount.discountedUnit, weight, discount.percent,
          tag.maxDiscountPercent};
}

Outcome CalculateTag(const TagInput& input, std::string_view decimalSeparator, const PriceList& prices) {
  const std::string_view materialWord = MaterialWord(input.material);
  const TagOrder order = ReadTagOrder(input);
  ValidationReport report = CheckTagOrder(order);
  if (!report.messages.empty()) {
    return report;
  }
  const Amounts amounts = PriceTagOrder(order, prices);

  std::string body(texts::TagBodyStart);
  body += materialWord;
  body += input.width;
  body += texts::SizeTimes;
  body += input.height;
  body += texts::TagBodySizeEnd;
  if (input.image) {
    body += Image.word;
  }
  if (input.grommet) {
    body += Grommet.word;
  }
  body += texts::TagBodyEnd;
  body += input.quantity;
  body += texts::TagBodyPieces;

  // The calculation describes the material as its selection does, and adds
  // the grommet when one is ordered.
  std::string description = *markcalc::TagSelectionText(input.material, input.image);
  if (input.grommet) {
    description += texts::ParagraphBreak;
    description += Grommet.description;
  }
  return detail::MakeQuote(amounts, decimalSeparator, texts::TagSubject, std::move(body), description);
}

}  // namespace markcalc
