// Row lookup in the calculators' material tables.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace markcalc::detail {

template <typename Row, std::size_t Size>
const Row& RowAt(const std::array<Row, Size>& table, int index, const char* what) {
  if (index < 0 || static_cast<std::size_t>(index) >= Size) {
    throw std::out_of_range(std::string(what) + " index " + std::to_string(index) + " is outside 0.." +
                            std::to_string(Size - 1));
  }
  return table[static_cast<std::size_t>(index)];
}

}  // namespace markcalc::detail
