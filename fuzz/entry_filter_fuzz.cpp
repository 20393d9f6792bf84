// Any UTF-16 text with any caret: the digits-only filter must leave digits
// without a leading zero, never an empty field, a caret inside the text, and
// a result that a second pass leaves alone.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "calc/entry_filter.h"
#include "fuzz/require.h"

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  // Mostly the carets an edit can report, now and then any int at all.
  const bool caretInText = provider.ConsumeIntegralInRange<int>(0, 7) != 0;
  const int rawCaret = provider.ConsumeIntegral<int>();
  std::u16string text;
  while (provider.remaining_bytes() >= 2) {
    text += static_cast<char16_t>(provider.ConsumeIntegral<std::uint16_t>());
  }
  const int caret = caretInText ? static_cast<int>(static_cast<unsigned>(rawCaret) % (text.size() + 1)) : rawCaret;

  const markcalc::FilteredEntry entry = markcalc::NumericEntryFilter(text, caret);

  MARKCALC_REQUIRE(!entry.text.empty());
  MARKCALC_REQUIRE(std::all_of(entry.text.begin(), entry.text.end(), IsDigit));
  MARKCALC_REQUIRE(entry.text.size() == 1 || entry.text.front() != u'0');
  MARKCALC_REQUIRE(entry.caret >= 0 && static_cast<std::size_t>(entry.caret) <= entry.text.size());

  // The same text kept apart: the digits in their order, leading zeros of a
  // longer number dropped.
  std::u16string digits;
  std::copy_if(text.begin(), text.end(), std::back_inserter(digits), IsDigit);
  while (digits.size() > 1 && digits.front() == u'0') {
    digits.erase(0, 1);
  }
  MARKCALC_REQUIRE(entry.text == (digits.empty() ? u"0" : digits));
  if (caretInText) {
    // The caret keeps its place among the characters that remain.
    const long long removed = static_cast<long long>(text.size() - digits.size());
    MARKCALC_REQUIRE(entry.caret == std::max(0LL, caret - removed));
  }

  const markcalc::FilteredEntry again = markcalc::NumericEntryFilter(entry.text, entry.caret);
  MARKCALC_REQUIRE(again.text == entry.text && again.caret == entry.caret);
  return 0;
}
