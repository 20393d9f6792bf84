#include <array>
#include <cstdint>

#include "calc/calculators.h"
#include "calc/quote.h"
#include "calc/table.h"
#include "texts/order_texts.h"
#include "texts/paragraphs.h"
#include "texts/selection.h"

namespace markcalc {

namespace {

struct TagMaterial {
  double pricePerSquareMetre;           // without an image
  double pricePerSquareMetreWithImage;  // with a printed image
  double weightPerSquareMetre;          // kg
  std::string_view bodyWord;
};

constexpr std::array<TagMaterial, TagMaterialCount> TagMaterials{{
    {700, 1200, 1.1, texts::TagWordPet},
    {700, 1200, 0.5, texts::TagWordPvc03},
    {800, 1400, 0.7, texts::TagWordPvc05},
    {900, 1600, 0.75, texts::TagWordPvc1},
    {1200, 1800, 1.25, texts::TagWordPvc2},
    {1800, 2400, 2.5, texts::TagWordPvc4},
}};

constexpr int ThickestMaterial = 5;  // 4 mm plastic costs more to cut
constexpr double FixedCharge = 100;
constexpr int GrommetPrice = 5;
constexpr int ImagePerSquareMetre = 300;
constexpr int ImagePerTag = 2;
constexpr Extended GrommetWeight = 0.002L;  // kg
constexpr int DiscountCap = 50;
constexpr int MinimumSide = 10;

const TagMaterial& MaterialAt(int index) { return detail::RowAt(TagMaterials, index, "tag material"); }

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

Amounts PriceTagOrder(const TagOrder& order) {
  const TagMaterial& material = MaterialAt(order.material);
  const double area = Store(static_cast<Extended>(std::int64_t{order.width} * order.height) / 1000000);
  const double perimeter = Store(static_cast<Extended>(2 * (std::int64_t{order.width} + order.height)));

  double materialCost =
      Store(static_cast<Extended>(area) *
            (order.image ? material.pricePerSquareMetreWithImage : material.pricePerSquareMetre));
  if (order.grommet) {
    materialCost = Store(static_cast<Extended>(materialCost) + GrommetPrice);
  }
  double processing = order.material == ThickestMaterial ? Store(static_cast<Extended>(perimeter) / 50 + 4)
                                                         : Store(static_cast<Extended>(perimeter) / 100 + 2);
  if (order.image) {
    processing = Store(static_cast<Extended>(area) * ImagePerSquareMetre + processing + ImagePerTag);
  }

  const Extended quantity = order.quantity;
  const double singlePrice = Store((static_cast<Extended>(FixedCharge) + materialCost) + processing);
  const double unitPrice =
      Store(((quantity * materialCost + FixedCharge) + quantity * processing) / quantity);
  const VolumeDiscountResult discount = VolumeDiscount(order.quantity, unitPrice, DiscountCap);

  double weight = Store((static_cast<Extended>(material.weightPerSquareMetre) * area) * quantity);
  if (order.grommet) {
    weight = Store(quantity * GrommetWeight + weight);
  }
  return {singlePrice, discount.discountedUnit, quantity * discount.discountedUnit, weight, discount.percent,
          DiscountCap};
}

Outcome CalculateTag(const TagInput& input, std::string_view decimalSeparator) {
  const TagMaterial& material = MaterialAt(input.material);
  const TagOrder order = ReadTagOrder(input);
  ValidationReport report = CheckTagOrder(order);
  if (!report.messages.empty()) {
    return report;
  }
  const Amounts amounts = PriceTagOrder(order);

  std::string body(texts::TagBodyStart);
  body += material.bodyWord;
  body += input.width;
  body += texts::SizeTimes;
  body += input.height;
  body += texts::TagBodySizeEnd;
  if (input.image) {
    body += texts::TagBodyImage;
  }
  if (input.grommet) {
    body += texts::TagBodyGrommet;
  }
  body += texts::TagBodyEnd;
  body += input.quantity;
  body += texts::TagBodyPieces;

  // The calculation describes the material as its selection does, and adds
  // the grommet when one is ordered.
  std::string description = *texts::TagSelectionText(input.material, input.image);
  if (input.grommet) {
    description += texts::ParagraphBreak;
    description += texts::TextGrommet;
  }
  return detail::MakeQuote(amounts, decimalSeparator, texts::TagSubject, std::move(body), description);
}

}  // namespace markcalc
