// The Windows shell's "open": the program registered for the address's scheme
// or file type opens it.
#include <windows.h>
#include <shellapi.h>

#include "platform/desktop.h"
#include "platform/windows_text.h"

namespace markcalc::platform {

namespace {

class WindowsShell : public Shell {
 public:
  void Open(WindowHandle owner, std::string_view address, ShowCommand show) override {
    // The address is the "file" argument alone, never a command line; the
    // outcome is not examined.
    ShellExecuteW(reinterpret_cast<HWND>(owner), L"open", WidenUtf8(address).c_str(), nullptr, nullptr,
                  static_cast<int>(show));
  }
};

}  // namespace

std::unique_ptr<Shell> MakeDesktopShell() { return std::make_unique<WindowsShell>(); }

}  // namespace markcalc::platform
