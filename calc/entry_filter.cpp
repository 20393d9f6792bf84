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
  const std::size_t leadingZeros = std::min(digits.find_first_not_of(u'0'), digits.size() - 1);
  if (!digits.empty()) {
    digits.erase(0, leadingZeros);
  }
  const long long removed = static_cast<long long>(text.size() - digits.size());
  if (digits.empty()) {
    digits = u"0";
  }
  const long long moved = static_cast<long long>(caret) - removed;
  const int newCaret = static_cast<int>(std::clamp<long long>(moved, 0, static_cast<long long>(digits.size())));
  return {std::move(digits), newCaret};
}

}  // namespace markcalc
