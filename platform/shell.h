// Opening an address (web page, file, mailto) with the program the desktop has
// registered for it. Kept free of Qt and of system headers so that the
// actions and their tests depend on nothing but this interface.
#pragma once

#include <cstdint>
#include <string_view>

namespace markcalc::platform {

// A native top-level window handle (HWND on Windows); 0 means no owner.
using WindowHandle = std::uintptr_t;
inline constexpr WindowHandle NoOwnerWindow = 0;

// How the opened program's window is first shown; the values are Windows'
// SW_ constants, which the Windows shell receives unchanged.
enum class ShowCommand : int {
  ShowNormal = 1,  // SW_SHOWNORMAL
  Show = 5,        // SW_SHOW
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Performs the shell's "open" operation on `address` (UTF-8). Whether the
  // desktop found a program for it is deliberately not reported: the callers
  // have nothing sensible to do about it.
  virtual void Open(WindowHandle owner, std::string_view address, ShowCommand show) = 0;
};

}  // namespace markcalc::platform
