#include "calc/frame.h"

#include <gtest/gtest.h>

#include <string>

namespace markcalc {
namespace {

TEST(ReadInteger, AcceptsSignedDecimalIn32Bits) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  const Case cases[] = {
      {"0", 0},           {"200", 200},  {"007", 7},   {"-5", -5},       {"+12", 12},
      {"2147483647", 2147483647},       {"-2147483648", -2147483647 - 1},
      {"2147483648", 0},  {"", 0},       {"-", 0},     {"+", 0},         {"12a", 0},
      {" 12", 0},         {"1 2", 0},    {"+-1", 0},   {"1.5", 0},       {"99999999999999999999", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadInteger(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(FormatAmount, RoundsToHundredthsHalfToEvenAndDropsTrailingZeros) {
  struct Case {
    Extended amount;
    const char* text;
  };
  const Case cases[] = {
      {0.125L, "0,12"},
      {0.375L, "0,38"},
      {118.184L, "118,18"},
      {104.00192L, "104"},
      {61879.99999999999L, "61880"},
      {0.000025L, "0"},
      {52000.96L, "52000,96"},
      {75, "75"},
      {118.18L, "118,18"},
      {16.5L, "16,5"},
      {0.05L, "0,05"},
      {0, "0"},
      {99999999999.99L, "99999999999,99"},
      {-0.004L, "0"},
      {-1.25L, "-1,25"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatAmount(c.amount, ","), c.text) << static_cast<double>(c.amount);
  }
}

TEST(FormatAmount, UsesTheGivenDecimalSeparator) {
  EXPECT_EQ(FormatAmount(118.184L, "."), "118.18");
  EXPECT_EQ(FormatAmount(16.5L, "٫"), "16٫5");
  EXPECT_EQ(FormatAmount(16, "."), "16");
}

TEST(FormatAmount, FallsBackToGeneralFormatBeyondFifteenDigits) {
  EXPECT_EQ(FormatAmount(1e13L, ","), "10000000000000");
  EXPECT_EQ(FormatAmount(1e16L, ","), "1e+16");
  EXPECT_EQ(FormatAmount(12345678901234.5L, ","), "12345678901234,5");
}

TEST(VolumeDiscount, RoundsHalfToEvenAndCaps) {
  struct Case {
    std::int32_t quantity;
    double unit;
    int cap;
    int percent;
  };
  const Case cases[] = {
      {4, 15625, 50, 12},       // 12.5 -> 12
      {1, 67500, 50, 14},       // 13.5 -> 14
      {1, 768500, 50, 50},      // 153.7 -> cap
      {1, 250000, 50, 50},      // exactly the cap passes
      {1, 75, 50, 0},           // 0.015
      {100, 125, 40, 2},        // 2.5 -> 2
      {1, 10000000, 40, 40},
  };
  for (const Case& c : cases) {
    const VolumeDiscountResult result = VolumeDiscount(c.quantity, c.unit, c.cap);
    EXPECT_EQ(result.percent, c.percent) << c.quantity << " x " << c.unit;
  }
}

TEST(VolumeDiscount, NoDiscountLeavesThePriceAlone) {
  EXPECT_EQ(VolumeDiscount(1, 75, 50).discountedUnit, 75.0);
}

TEST(VolumeDiscount, DiscountedPriceIsStoredAsDouble) {
  // 118.184 less 12 percent.
  const VolumeDiscountResult result = VolumeDiscount(500, 118.184, 50);
  EXPECT_EQ(result.percent, 12);
  EXPECT_EQ(result.discountedUnit, static_cast<double>(118.184L - (12 * static_cast<Extended>(118.184)) / 100));
}

TEST(CountSuffix, FollowsTheLastDigitExceptForTwoDigitCounts) {
  struct Case {
    const char* count;
    const char* suffix;
  };
  const Case cases[] = {
      {"1", ""},     {"3", "а"},    {"4", "а"},    {"5", "ов"},  {"7", "ов"},   {"0", "ов"},
      {"11", "ов"},  {"12", "ов"},  {"21", "ов"},  {"22", "ов"}, {"101", ""},   {"112", "а"},
      {"301", ""},   {"1002", "а"}, {"", ""},      {"x", ""},    {"ая", "ов"},  {"1я", "ов"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountSuffix(c.count), c.suffix) << '"' << c.count << '"';
  }
}

TEST(ValidationReport, EndsEveryMessageWithALineBreak) {
  const ValidationReport report{{"first", "second"}};
  EXPECT_EQ(report.Text(), "first\r\nsecond\r\n");
  EXPECT_EQ(ValidationReport{}.Text(), "");
}

}  // namespace
}  // namespace markcalc
