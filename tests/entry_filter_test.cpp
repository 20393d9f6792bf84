#include "calc/entry_filter.h"

#include <gtest/gtest.h>

namespace markcalc {
namespace {

struct FilterCase {
  const char16_t* text;  // the field's text after the user's change
  int caret;             // caret after the change
  const char16_t* filtered;
  int filteredCaret;
};

class NumericEntryFilterTest : public testing::TestWithParam<FilterCase> {};

TEST_P(NumericEntryFilterTest, KeepsDigitsOnlyAndTheCaretAfterTheEdit) {
  const FilterCase& c = GetParam();
  const FilteredEntry result = NumericEntryFilter(c.text, c.caret);
  EXPECT_EQ(result.text, c.filtered);
  EXPECT_EQ(result.caret, c.filteredCaret);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, NumericEntryFilterTest,
    testing::Values(
        FilterCase{u"123a", 4, u"123", 3},        // letter typed at the end
        FilterCase{u"12a3", 3, u"123", 2},        // letter typed between 2 and 3
        FilterCase{u"05", 2, u"5", 1},            // 5 typed after the lone 0
        FilterCase{u"57", 2, u"57", 2},           // then 7
        FilterCase{u"1x2y3z", 6, u"123", 3},      // pasted over everything
        FilterCase{u"0a0b5", 5, u"5", 1},
        FilterCase{u"0", 1, u"0", 1},             // 0 typed over a selection, then again
        FilterCase{u"00", 2, u"0", 1},
        FilterCase{u"", 0, u"0", 0},              // only character deleted
        FilterCase{u"20", 1, u"20", 1},           // 2 typed in front of that 0
        FilterCase{u"250", 2, u"250", 2},
        FilterCase{u"05", 0, u"5", 0},            // the 1 of 105 deleted
        FilterCase{u"1 2-3.4,5", 9, u"12345", 5},
        FilterCase{u"１２3", 3, u"3", 1},          // full-width digits are not digits
        FilterCase{u"٣4", 2, u"4", 1},            // nor Arabic-Indic ones
        FilterCase{u"4096", 2, u"4096", 2},       // clean text: caret untouched
        FilterCase{u"abc", 3, u"0", 0},
        FilterCase{u"000", 0, u"0", 0},
        FilterCase{u"7", 5, u"7", 1},             // a caret past the end stays inside
        FilterCase{u"7", -3, u"7", 0}));

TEST(NumericEntryFilter, FilteringTwiceChangesNothing) {
  for (const char16_t* text : {u"a0b01c", u"", u"0000", u"9x9", u"1\t2"}) {
    const FilteredEntry once = NumericEntryFilter(text, 3);
    const FilteredEntry twice = NumericEntryFilter(once.text, once.caret);
    EXPECT_EQ(twice.text, once.text);
    EXPECT_EQ(twice.caret, once.caret);
  }
}

}  // namespace
}  // namespace markcalc
