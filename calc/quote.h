// How every calculator turns its amounts and texts into what the window shows.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "calc/calculators.h"

namespace markcalc::detail {

inline Quote MakeQuote(const Amounts& amounts, std::string_view decimalSeparator, std::string_view subject,
                       std::string body, std::string_view description) {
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
