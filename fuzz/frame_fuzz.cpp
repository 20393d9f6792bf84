// The frame's small routines on arbitrary input: ReadInteger against a plain
// reading of "optional sign, digits, within 32 bits"; FormatAmount against
// the general format with 15 significant digits that the result fields are
// defined by; CountSuffix only ever giving one of its three endings.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include <fuzzer/FuzzedDataProvider.h>

#include "calc/frame.h"
#include "fuzz/require.h"

namespace {

// Reference reading: nothing but an optional sign and at least one digit,
// and a value that a signed 32-bit integer holds; anything else reads as 0.
std::int32_t ReadIntegerReference(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) {
    return 0;
  }
  long long magnitude = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return 0;
    }
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > 1LL << 31) {
      return 0;
    }
  }
  const long long value = negative ? -magnitude : magnitude;
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    return 0;
  }
  return static_cast<std::int32_t>(value);
}

// What a result field shows by definition: hundredths rounded half to even,
// times the extended value nearest to 0.01, in the general format.
std::string FormatAmountReference(markcalc::Extended amount, std::string_view separator) {
  const markcalc::Extended hundredths = markcalc::RoundHalfEven(amount * 100);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15Lg", hundredths * 0.01L);
  std::string text;
  for (const char* c = buffer; *c != '\0'; ++c) {
    if (*c == '.') {
      text += separator;
    } else {
      text += *c;
    }
  }
  return text;
}

markcalc::Extended ConsumeAmount(FuzzedDataProvider& provider) {
  switch (provider.ConsumeIntegralInRange(0, 2)) {
    case 0: {
      // Eighths hit the halves of a hundredth exactly (0.125, 0.375).
      return static_cast<markcalc::Extended>(provider.ConsumeIntegral<std::int64_t>()) / 1000;
    }
    case 1:
      return provider.ConsumeFloatingPoint<double>();
    default: {
      // Any bit pattern of the 80-bit type, the invalid encodings included.
      unsigned char bytes[sizeof(markcalc::Extended)] = {};
      const std::string raw = provider.ConsumeBytesAsString(10);
      std::memcpy(bytes, raw.data(), raw.size());
      markcalc::Extended value;
      std::memcpy(&value, bytes, sizeof value);
      return value;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);

  const markcalc::Extended amount = ConsumeAmount(provider);
  static constexpr std::string_view Separators[] = {",", ".", "\u066B"};
  const std::string_view separator = Separators[provider.ConsumeIntegralInRange(0, 2)];
  const std::string shown = markcalc::FormatAmount(amount, separator);
  MARKCALC_REQUIRE(!shown.empty());
  // The range every calculator's amount lies in, for fields of digits. A
  // negative zero is left out: the field shows "0" where the general format
  // would write "-0".
  if (std::isfinite(amount) && !std::signbit(amount) && amount < 1e13L) {
    MARKCALC_REQUIRE(shown == FormatAmountReference(amount, separator));
  }

  const std::string field = provider.ConsumeRandomLengthString(16);
  MARKCALC_REQUIRE(markcalc::ReadInteger(field) == ReadIntegerReference(field));

  const std::string_view suffix = markcalc::CountSuffix(field);
  MARKCALC_REQUIRE(suffix.empty() || suffix == "а" || suffix == "ов");
  return 0;
}
