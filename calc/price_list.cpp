/*
 * Provides the built-in prices as one default-constructed list, built on first call.
 */
#include "calc/price_list.h"

namespace markcalc {

const PriceList& BuiltInPriceList() {
  static const PriceList builtIn{};
  return builtIn;
}

}  // namespace markcalc
