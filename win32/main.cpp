// markcalc.exe: the calculator window on Windows, without Qt. --prices FILE
// prices by that price file instead of prices.toml in %APPDATA%\markcalc (or
// the built-in list); --tab N (1 to 4) opens on that tab, as a click on it would;
// --exit-after-first-paint quits once the window is first drawn (bench/).
// A price list that cannot be used is refused in the window's memo.
#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/windows_text.h"
#include "prices/price_source.h"
#include "texts/window_texts.h"
#include "win32/calculator_window.h"

namespace {

struct Options {
  std::optional<std::filesystem::path> prices;
  int tab = 1;
  bool exitAfterFirstPaint = false;
};

Options ReadOptions() {
  Options options;
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 1; arguments != nullptr && i < count; ++i) {
    if (std::wcscmp(arguments[i], L"--exit-after-first-paint") == 0) {
      options.exitAfterFirstPaint = true;
    }
    if (i + 1 == count) {
      break;
    }
    if (std::wcscmp(arguments[i], L"--prices") == 0) {
      options.prices = std::filesystem::path(arguments[i + 1]);
    } else if (std::wcscmp(arguments[i], L"--tab") == 0) {
      options.tab = _wtoi(arguments[i + 1]);
    }
  }
  LocalFree(arguments);
  return options;
}

void SetUpPrices(markcalc::window::WindowPresenter& presenter, const std::optional<std::filesystem::path>& given) {
  namespace prices = markcalc::prices;
  const markcalc::Result<prices::PricesInForce> result = prices::LoadPrices(given, prices::ProcessEnvironment);
  if (!result) {
    presenter.RefusePrices(markcalc::texts::PriceListRefusedText(result.error().message));
    return;
  }
  const prices::PricesInForce& inForce = *result;
  presenter.UsePrices(inForce.file.prices, inForce.InformationLine(), inForce.file.offerSettings);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand) {
  const Options options = ReadOptions();
  markcalc::win32::CalculatorWindow window(markcalc::win32::DesktopEnvironment());
  SetUpPrices(window.Presenter(), options.prices);
  if (options.tab > 1 && options.tab <= markcalc::window::TabCount) {
    window.SelectTabAsUser(options.tab - 1);
  }
  window.Show(showCommand);  // draws the window before it returns
  if (options.exitAfterFirstPaint) {
    // Without tearing the window down: under Wine without a window manager
    // that waits two seconds for the X window to go, which is no start-up.
    ExitProcess(0);
  }
  return markcalc::win32::RunMessageLoop(window);
}
