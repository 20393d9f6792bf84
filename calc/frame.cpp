#include "calc/frame.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "texts/utf8.h"

namespace markcalc {

namespace {

// The extended value nearest to 0.01, by which a count of hundredths becomes
// an amount again.
constexpr Extended Cent = 0.01L;

// Beyond 15 digits of hundredths the 15-significant-digit general format no
// longer writes every hundredth; the calculators refuse to go so far.
constexpr Extended ExactHundredthsLimit = ExactAmountLimit * 100;
static_assert(ExactHundredthsLimit == 1e15L && ExactHundredthsLimit < 9007199254740992.0L);  // 2^53

std::string GeneralFormat(Extended value, std::string_view decimalSeparator) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15Lg", value);
  std::string text;
  for (const char* c = buffer; *c != '\0'; ++c) {
    if (*c == '.') {
      text += decimalSeparator;
    } else {
      text += *c;
    }
  }
  return text;
}

}  // namespace

Extended RoundHalfEven(Extended value) {
  // Rounds in the current mode, which is the default to nearest with ties to
  // even: nothing in the program changes it. rint is one x87 instruction,
  // where nearbyint saves and restores the FPU environment on every call; the
  // inexact flag rint may raise is never read.
  return std::rint(value);
}

std::int32_t ReadInteger(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') {
      return 0;
    }
  }
  std::int32_t value = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
  if (text.empty() || error != std::errc() || stop != end) {
    return 0;
  }
  return value;
}

std::string FormatAmount(Extended amount, std::string_view decimalSeparator) {
  const Extended hundredths = RoundHalfEven(amount * 100);
  if (!(std::fabs(hundredths) < ExactHundredthsLimit)) {
    return GeneralFormat(hundredths * Cent, decimalSeparator);
  }
  // Below the limit the general format of hundredths × Cent is exactly
  // hundredths / 100, which integer arithmetic writes directly.
  return FormatHundredths(static_cast<std::int64_t>(hundredths), decimalSeparator);
}

std::string FormatHundredths(std::int64_t hundredths, std::string_view decimalSeparator) {
  const std::uint64_t magnitude =
      hundredths < 0 ? 0 - static_cast<std::uint64_t>(hundredths) : static_cast<std::uint64_t>(hundredths);
  std::string text = hundredths < 0 ? "-" : "";
  text += std::to_string(magnitude / 100);
  const unsigned fraction = static_cast<unsigned>(magnitude % 100);
  if (fraction != 0) {
    text += decimalSeparator;
    text += static_cast<char>('0' + fraction / 10);
    if (fraction % 10 != 0) {
      text += static_cast<char>('0' + fraction % 10);
    }
  }
  return text;
}

VolumeDiscountResult VolumeDiscount(std::int32_t quantity, double unitPrice, int capPercent,
                                    std::int64_t roublesPerPercent) {
  const Extended orderValue = static_cast<Extended>(quantity) * unitPrice;
  Extended percent = RoundHalfEven(orderValue / static_cast<Extended>(roublesPerPercent));
  if (!(percent <= capPercent)) {
    percent = capPercent;
  }
  if (percent < 0) {
    percent = 0;
  }
  const Extended unit = unitPrice;
  const double discounted = Store(unit - (percent * unit) / 100);
  return {static_cast<int>(percent), discounted};
}

std::string_view CountSuffix(std::string_view count) {
  // In characters, as the field shows them.
  if (Utf8Characters(count) == 2) {
    return "ов";
  }
  if (count.empty()) {
    return "";
  }
  switch (count.back()) {
    case '1':
      return "";
    case '2':
    case '3':
    case '4':
      return "а";
    case '0':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      return "ов";
    default:
      return "";
  }
}

std::string ValidationReport::Text() const {
  std::string text;
  for (const std::string& message : messages) {
    text += message;
    text += "\r\n";
  }
  return text;
}

std::string ComposeMemo(std::string_view body, std::string_view description) {
  std::string memo;
  memo.reserve(body.size() + 4 + description.size());
  memo += body;
  memo += "\r\n\r\n";
  memo += description;
  return memo;
}

}  // namespace markcalc
