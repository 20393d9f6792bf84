/*
 * Filters a field's edited text to digits without leading zeros, never empty, and moves the caret
 * left by the number of characters removed.
 */
#include "calc/entry_filter.h"

#include <algorithm>

namespace markcalc {

FilteredEntry NumericEntryFilter(std::u16string_view text, int caret) {
  std::u16string digits;
  digits.reserve(text.size());
  for (const char16_t c : text) {
    if (c >= u'0' && c <= u'9') {
      digits += c;
    }
  }
  if (!digits.empty()) {
    // All zeros leave one "0".
    digits.erase(0, std::min(digits.find_first_not_of(u'0'), digits.size() - 1));
  }
  // Counted before an empty result becomes "0": the text "ab" with the caret at 2 gives "0" with
  // the caret at 0.
  const long long removed = static_cast<long long>(text.size() - digits.size());
  if (digits.empty()) {
    digits.push_back(u'0');
  }
  const long long moved = static_cast<long long>(caret) - removed;
  const int newCaret = static_cast<int>(std::clamp<long long>(moved, 0, static_cast<long long>(digits.size())));
  return {std::move(digits), newCaret};
}

}  // namespace markcalc
