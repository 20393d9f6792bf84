// How every calculator turns its amounts and texts into what the window shows.
#pragma once

#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "calc/calculators.h"
#include "texts/order_texts.h"

namespace markcalc::detail {

// An order whose figures leave the exact range (ExactAmountLimit) is refused
// with a message: a price list within its limits never gets there, a list
// built some other way might.
inline Outcome MakeQuote(const Amounts& amounts, std::string_view decimalSeparator, std::string_view subject,
                         std::string body, std::string_view description) {
  for (const Extended figure : {amounts.unitPrice, amounts.discountedPrice, amounts.total, amounts.weight}) {
    if (!(std::fabs(figure) < ExactAmountLimit)) {
      return ValidationReport{{std::string(texts::MessageBeyondExactAmounts) + FormatAmount(ExactAmountLimit, ",")}};
    }
  }
  std::string memo = ComposeMemo(body, description);
  return Quote{FormatAmount(amounts.unitPrice, decimalSeparator),
               FormatAmount(amounts.discountedPrice, decimalSeparator),
               FormatAmount(amounts.total, decimalSeparator),
               FormatAmount(amounts.weight, decimalSeparator),
               std::string(subject),
               std::move(body),
               std::move(memo)};
}

}  // namespace markcalc::detail
