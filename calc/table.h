// Row lookup in the calculators' material tables.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace markcalc::detail {

// `product` and `what` name the table in the error: "tag material index 7 ...".
template <typename Row, std::size_t Size>
const Row& RowAt(const std::array<Row, Size>& table, int index, std::string_view product, std::string_view what) {
  if (index < 0 || static_cast<std::size_t>(index) >= Size) {
    throw std::out_of_range(std::string(product) + " " + std::string(what) + " index " + std::to_string(index) + " is outside 0.." +
                            std::to_string(Size - 1));
  }
  return table[static_cast<std::size_t>(index)];
}

}  // namespace markcalc::detail
