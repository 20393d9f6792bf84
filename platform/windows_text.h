// UTF-8 <-> UTF-16 for the Windows API, and the system's text for an HRESULT.
// Included only by the Windows sources.
#pragma once

#include <windows.h>

#include <array>
#include <string>
#include <string_view>

namespace markcalc::platform {

inline std::wstring WidenUtf8(std::string_view utf8) {
  if (utf8.empty()) {
    return {};
  }
  const int size = static_cast<int>(utf8.size());
  // The first call has no buffer and returns the UTF-16 length that is needed. The second call
  // fills a string of exactly that length.
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

inline std::string NarrowToUtf8(std::wstring_view wide) {
  if (wide.empty()) {
    return {};
  }
  const int size = static_cast<int>(wide.size());
  // The same two-pass pattern as WidenUtf8: measure the UTF-8 length, then convert into a buffer
  // of that size.
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

// The system's own wording for `result`, in the user's language.
inline std::string DescribeResult(HRESULT result) {
  std::array<wchar_t, 512> text{};
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(result),
                     0, text.data(), static_cast<DWORD>(text.size()), nullptr);
  // When FormatMessageW fails, it returns 0, and this view is then empty.
  std::wstring_view message(text.data(), length);
  // The system text usually ends in a line break and blanks, which are trimmed here.
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
    message.remove_suffix(1);
  }
  // With no system wording, the code is given in hex instead, so 0x1234 becomes "0x00001234".
  if (message.empty()) {
    std::array<char, 16> code{};
    wsprintfA(code.data(), "0x%08lX", static_cast<unsigned long>(result));
    return code.data();
  }
  return NarrowToUtf8(message);
}

}  // namespace markcalc::platform
