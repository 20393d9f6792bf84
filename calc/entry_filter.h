// Keeps a size or quantity field digits-only, without leading zeros and never
// empty, while the user types, pastes or deletes.
#pragma once

#include <string>
#include <string_view>

namespace markcalc {

struct FilteredEntry {
  std::u16string text;  // what the field holds afterwards
  int caret;            // caret position afterwards, in UTF-16 units
};

// `text` is the field's text after the user's change and `caret` the caret
// position in it. Every character other than '0'..'9' is removed, then the
// leading zeros of a longer number; an empty result becomes "0". The caret
// moves left by the number of removed characters, stopping at 0, so it stays
// after what the user typed or pasted. Filtering a filtered text changes nothing.
FilteredEntry NumericEntryFilter(std::u16string_view text, int caret);

}  // namespace markcalc
