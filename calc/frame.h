// What the four calculators share: reading a field, collecting input errors,
// the arithmetic model, amounts as the result fields show them, the quantity
// discount and the plural ending of counts.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace markcalc {

// Working values are carried in x87 extended precision (64-bit significand);
// the values the calculators keep are rounded to double at the moment they are
// computed. Some totals differ in the last kopeck under plain doubles, so a
// platform without this type must not build rather than misprice.
using Extended = long double;
static_assert(std::numeric_limits<Extended>::digits == 64 && std::numeric_limits<Extended>::radix == 2,
              "markcalc needs the 80-bit extended long double of x86");
static_assert(std::numeric_limits<double>::digits == 53, "markcalc needs IEEE double");

// Rounds a working value to the double it is kept as.
inline double Store(Extended value) { return static_cast<double>(value); }

// Amounts and weights below this are exact to the kopeck: their hundredths,
// under 10^15 and so below 2^53, are whole numbers that a double still holds
// exactly and that FormatAmount writes digit for digit. A calculation reaching
// it is refused rather than shown rounded or in exponent form.
inline constexpr Extended ExactAmountLimit = 1e13L;

// Nearest integer, halves to the even neighbour (12.5 -> 12, 13.5 -> 14).
Extended RoundHalfEven(Extended value);

// A field's text as a signed 32-bit decimal integer: an optional sign and
// digits. Empty text, anything else, or a value out of range gives 0.
std::int32_t ReadInteger(std::string_view text);

// The text a result field shows for an amount: rounded to whole hundredths
// (halves to even), no thousands separator, trailing fractional zeros dropped.
std::string FormatAmount(Extended amount, std::string_view decimalSeparator);
// Whole hundredths as a result field shows them ("118,18", "16,5", "75"): no
// thousands separator, trailing fractional zeros dropped. Exact integers, for
// sums of amounts already shown.
std::string FormatHundredths(std::int64_t hundredths, std::string_view decimalSeparator);

struct VolumeDiscountResult {
  int percent;           // 0 .. cap
  double discountedUnit;  // stored
};
// The built-in step of the quantity discount, in roubles of order value per percent.
inline constexpr std::int64_t BuiltInRoublesPerPercent = 5000;
// One percent per `roublesPerPercent` roubles of undiscounted order value,
// rounded half to even, at most `capPercent`. `roublesPerPercent` is positive.
VolumeDiscountResult VolumeDiscount(std::int32_t quantity, double unitPrice, int capPercent,
                                    std::int64_t roublesPerPercent = BuiltInRoublesPerPercent);

// Plural ending that follows a count in an order summary ("макет" + suffix);
// `count` is the count exactly as its field shows it.
std::string_view CountSuffix(std::string_view count);

// Input errors of one calculation, in the order of its checks.
struct ValidationReport {
  std::vector<std::string> messages;

  // The memo text: every message followed by CR LF.
  std::string Text() const;
};

// What a successful calculation shows.
struct Quote {
  std::string price1;   // EditPrice1: price of one unit
  std::string price2;   // EditPrice2: unit price after the quantity discount
  std::string price3;   // EditPrice3: order total
  std::string weight;   // EditWeight: order weight, kg
  std::string subject;  // OrderSubject
  std::string body;     // OrderBody: the one-line order summary
  std::string memo;     // MemoDescription: summary, empty line, description
};

using Outcome = std::variant<Quote, ValidationReport>;

// Gathers the parts of a calculation's memo: order summary, empty line, description.
std::string ComposeMemo(std::string_view body, std::string_view description);

}  // namespace markcalc
