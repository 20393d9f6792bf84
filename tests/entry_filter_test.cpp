#include "calc/entry_filter.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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

// UTF-8 to UTF-16; the file is written by hand, so a fault in it fails the test.
std::u16string Utf16(const std::string& utf8) {
  std::u16string text;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      code = (code << 6) | (static_cast<unsigned char>(utf8.at(i + k)) & 0x3F);
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      text += static_cast<char16_t>(0xD800 + (code >> 10));
      text += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      text += static_cast<char16_t>(code);
    }
    i += length;
  }
  return text;
}

std::vector<FilterCase> ReadCases() {
  std::ifstream file(MARKCALC_ENTRY_FILTER_CASES);
  std::vector<FilterCase> cases;
  for (const nlohmann::json& row : nlohmann::json::parse(file)) {
    cases.push_back({row.at("case"), Utf16(row.at("text")), row.at("caret"), Utf16(row.at("filtered")),
                     row.at("filtered_caret")});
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
