// UTF-8 <-> UTF-16 for the few places where the window's behaviour meets the
// toolkits' text units: the entry filter's caret and the word processor's text.
// A malformed UTF-8 sequence, or a lone surrogate, becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace markcalc::window {

std::u16string Utf16(std::string_view utf8);
std::string Utf8(std::u16string_view utf16);

}  // namespace markcalc::window
