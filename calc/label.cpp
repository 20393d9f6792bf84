/*
 * Prices a label order. CalculateLabel reads the fields into integers, checks them, prices the
 * order and builds the summary from the field texts as they were typed. The price-break code also
 * uses CheckLabelOrder and PriceLabelOrder on their own, to reprice the same order at other
 * quantities. PriceLabelOrder expects an order that has passed the checks.
 */
#include <array>
#include <cstdint>

#include "calc/calculators.h"
#include "calc/catalog.h"
#include "calc/quote.h"
#include "calc/table.h"
#include "texts/order_texts.h"
#include "texts/paragraphs.h"
#include "texts/join.h"

namespace markcalc {

namespace {

constexpr const FlagField<LabelInput>& Lamination = OptionNamed<LabelInput>(LabelFields, "laminate");

// Smallest accepted width and height. The sides are in millimetres, since pricing divides their
// product by 10^6 to get square metres.
constexpr int MinimumSide = 10;

const CatalogItem& MaterialAt(int index) {
  return detail::RowAt(LabelMaterialItems, index, LabelProduct.name, "material");
}

// The film and how an image goes onto it, and the lamination when ordered.
std::string Description(const ItemDescription& film, bool laminate) {
  // The film text alone, or the film text and the image text as two paragraphs.
  std::string text = film.image.empty() ? std::string(film.text) : texts::JoinParagraphs({film.text, film.image});
  if (laminate) {
    text += texts::ParagraphBreak;
    text += Lamination.description;
  }
  return text;
}

}  // namespace

// Text that cannot be read, or is out of range, reads as 0, which the checks then refuse.
LabelOrder ReadLabelOrder(const LabelInput& input) {
  return {ReadInteger(input.width),   ReadInteger(input.height), ReadInteger(input.quantity),
          ReadInteger(input.layouts), input.material,            input.laminate};
}

// Runs every check rather than stopping at the first, so one report can list several problems.
ValidationReport CheckLabelOrder(const LabelOrder& order) {
  ValidationReport report;
  if (order.width < MinimumSide) {
    report.messages.emplace_back(texts::LabelMessageWidth);
  }
  if (order.height < MinimumSide) {
    report.messages.emplace_back(texts::LabelMessageHeight);
  }
  // The window only ever holds non-negative numbers; a negative count is
  // refused like a missing one rather than priced.
  if (order.quantity < 1) {
    report.messages.emplace_back(texts::LabelMessageQuantity);
  }
  if (order.layouts < 1) {
    report.messages.emplace_back(texts::LabelMessageLayouts);
  }
  // This does not exclude the quantity check: an empty quantity with one layout gives both
  // messages.
  if (order.layouts > order.quantity) {
    report.messages.emplace_back(texts::LabelMessageLayoutsAboveQuantity);
  }
  return report;
}

Amounts PriceLabelOrder(const LabelOrder& order, const PriceList& prices) {
  const LabelPrices& label = prices.label;
  const LabelMaterialPrices& material = detail::RowAt(label.materials, order.material, LabelProduct.name, "material");
  // Integer products in 64 bits: exact at the entry limits and beyond them.
  const std::int64_t squareMillimetres = std::int64_t{order.width} * order.height;

  // Square metres for the whole run: 100 × 50 mm at 1000 pieces is 5000 / 10^6 × 1000 = 5. Each
  // Store rounds to double at that step.
  const double area = Store(static_cast<Extended>(squareMillimetres) / 1000000 * order.quantity);
  const double layoutFee = Store(static_cast<Extended>(std::int64_t{order.layouts} * label.layoutFee));
  double materialCost = Store(static_cast<Extended>(area) * material.pricePerSquareMetre);
  if (order.laminate) {
    materialCost = Store(static_cast<Extended>(area) * label.laminationPricePerSquareMetre + materialCost);
  }
  double pieceCharges = Store(static_cast<Extended>(std::int64_t{order.quantity} * material.feePerPiece));
  if (order.laminate) {
    pieceCharges = Store(static_cast<Extended>(pieceCharges) + label.laminationFee);
  }
  // The division by quantity relies on the check that the quantity is at least 1.
  const double unitPrice =
      Store(((static_cast<Extended>(layoutFee) + materialCost) + pieceCharges) / order.quantity);
  const VolumeDiscountResult discount =
      VolumeDiscount(order.quantity, unitPrice, label.maxDiscountPercent, prices.discount.roublesPerPercent);

  double weightPerSquareMetre = material.weightPerSquareMetre;
  if (order.laminate) {
    weightPerSquareMetre = Store(label.laminationWeightPerSquareMetre + weightPerSquareMetre);
  }
  // The total and the weight stay in extended precision; only the unit prices are stored as
  // doubles.
  return {unitPrice, discount.discountedUnit, static_cast<Extended>(order.quantity) * discount.discountedUnit,
          static_cast<Extended>(weightPerSquareMetre) * area, discount.percent, label.maxDiscountPercent};
}

Outcome CalculateLabel(const LabelInput& input, std::string_view decimalSeparator, const PriceList& prices) {
  const CatalogItem& material = MaterialAt(input.material);
  const LabelOrder order = ReadLabelOrder(input);
  ValidationReport report = CheckLabelOrder(order);
  if (!report.messages.empty()) {
    return report;
  }
  const Amounts amounts = PriceLabelOrder(order, prices);

  // Built from the fields' texts, not the numbers read from them, so the summary shows the counts
  // as typed; CountSuffix needs that text as well.
  std::string body(texts::LabelBodyStart);
  body += material.word;
  if (input.laminate) {
    body += Lamination.word;
  }
  body += input.width;
  body += texts::SizeTimes;
  body += input.height;
  body += texts::LabelBodySizeEnd;
  body += input.quantity;
  body += texts::LabelBodyPieces;
  body += input.layouts;
  body += texts::LabelBodyLayout;
  body += CountSuffix(input.layouts);
  body += texts::LabelBodyEnd;

  return detail::MakeQuote(amounts, decimalSeparator, texts::LabelSubject, std::move(body), Description(material.description, input.laminate));
}

}  // namespace markcalc
