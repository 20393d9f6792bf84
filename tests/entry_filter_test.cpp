#include "calc/entry_filter.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "texts/utf8.h"

namespace markcalc {
namespace {

// The edits and what the field holds after them. The page's test reads the
// same file, so the window's fields and the page's behave alike.
struct FilterCase {
  std::string name;
  std::u16string text;  // the field's text after the user's change
  int caret;            // caret after the change, in UTF-16 units
  std::u16string filtered;
  int filteredCaret;
};

std::vector<FilterCase> ReadCases() {
  std::ifstream file(MARKCALC_ENTRY_FILTER_CASES);  // the parser refuses text that is not UTF-8
  std::vector<FilterCase> cases;
  for (const nlohmann::json& row : nlohmann::json::parse(file)) {
    cases.push_back({row.at("case"), Utf16(row.at("text").get<std::string>()), row.at("caret"),
                     Utf16(row.at("filtered").get<std::string>()), row.at("filtered_caret")});
  }
  return cases;
}

TEST(NumericEntryFilter, KeepsDigitsOnlyAndTheCaretAfterTheEdit) {
  const std::vector<FilterCase> cases = ReadCases();
  ASSERT_GE(cases.size(), 20U);
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    const FilteredEntry result = NumericEntryFilter(c.text, c.caret);
    EXPECT_EQ(result.text, c.filtered);
    EXPECT_EQ(result.caret, c.filteredCaret);
  }
}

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
