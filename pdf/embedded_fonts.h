// The subset font files, generated into the build tree by embed_font.cmake.
#pragma once

#include <cstdint>
#include <span>

namespace markcalc::pdf::embedded {

extern const std::span<const std::uint8_t> DejaVuSans;
extern const std::span<const std::uint8_t> DejaVuSansBold;

}  // namespace markcalc::pdf::embedded
