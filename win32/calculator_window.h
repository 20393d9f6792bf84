// The calculator window in plain Win32: a thin view over the toolkit-free
// presenter (window/presenter.h). Its child windows are built from the one
// description of the controls (window/controls.h) and scaled from 96 DPI to
// the monitor's; every notification goes to the presenter, which reads and
// writes the controls through WindowView. What is Windows' stays here: the
// look, the tab order, the keyboard, the wait cursor, the error box and the
// links' hover colour.
//
// One window per thread; the caller runs the message loop through
// RunMessageLoop (or pumps with IsDialogMessage and PreTranslate itself).
#pragma once

#include <windows.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/price_list.h"
#include "terms/settings.h"
#include "window/controls.h"
#include "window/presenter.h"
#include "window/view.h"

namespace markcalc::win32 {

class CalculatorWindow : private window::WindowView {
 public:
  // Creates the window hidden; `environment` is what the outward actions reach.
  explicit CalculatorWindow(window::WindowEnvironment environment);
  ~CalculatorWindow() override;
  CalculatorWindow(const CalculatorWindow&) = delete;
  CalculatorWindow& operator=(const CalculatorWindow&) = delete;

  HWND Handle() const { return window_; }
  window::WindowPresenter& Presenter() { return presenter_; }

  // Selects tab `tab` (0 to 3) as a click on it does: its calculation runs.
  // A page's controls exist from the first time it is selected.
  void SelectTabAsUser(int tab) { SelectTab(tab); }
  // Centres the window on the desktop's work area and shows it.
  void Show(int showCommand);
  // The keyboard of a dialog: Tab and the arrows between controls, Ctrl+Tab
  // between the product tabs, Enter on a link. True when `message` was handled.
  bool PreTranslate(MSG& message);

  // The window procedure's work; public for the window class only.
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  struct Child {
    HWND handle = nullptr;
    RECT logical{};  // at 96 DPI, in the window's client area
  };

  // ---- WindowView ---------------------------------------------------------------
  std::string Text(window::Control control) const override;
  void SetText(window::Control control, std::string_view text) override;
  int Caret(window::Control control) const override;
  void SetCaret(window::Control control, int caret) override;
  int Choice(window::Control control) const override;
  bool Ticked(window::Control control) const override;
  void ShowMemo(std::string_view text, window::MemoLines fixedPitch) override;
  void SetBusy(bool busy) override;
  void ShowError(std::string_view message) override;
  std::optional<offer::BuyerDetails> AskBuyer(const offer::BuyerDetails& last) override;
  platform::WindowHandle Owner() const override;

  // Builds the controls on the window (page `window::NoTab`) or on a page.
  void BuildControls(int page);
  HWND Make(const window::ControlSpec& spec, HWND parent, POINT origin);
  HWND AddChild(HWND parent, const wchar_t* className, std::wstring_view text, DWORD style, DWORD exStyle,
                RECT logical, int id);
  HWND MakeMemo(HWND parent, RECT logical, bool rich);
  void UseRichMemo();
  void SetUpTabStrip();
  void PlacePages();
  void FinishAfterFirstPaint();
  void AddTooltips();
  void Layout();
  void MakeFonts();
  void SelectTab(int tab);
  // Whether `control` stands on a page whose controls are not built yet.
  bool Kept(window::Control control) const;
  void SelectedTabChanged();
  void Command(int id, int code, HWND from);
  void DrawLink(const DRAWITEMSTRUCT& item);
  int Scale(int logical) const;
  int TextWidth(std::wstring_view text) const;
  HWND HandleOf(window::Control control) const { return handles_[static_cast<std::size_t>(control)]; }
  const window::ControlSpec* LinkAt(HWND handle) const;

  static LRESULT CALLBACK PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                   DWORD_PTR self);
  static LRESULT CALLBACK MemoProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                   DWORD_PTR self);
  static LRESULT CALLBACK LinkProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                   DWORD_PTR self);

  HWND window_ = nullptr;
  HWND tooltip_ = nullptr;
  UINT dpi_ = 96;
  HFONT font_ = nullptr;
  HFONT linkHoverFont_ = nullptr;
  bool busy_ = false;
  bool richMemo_ = false;
  bool building_ = true;
  bool finished_ = false;
  bool offerAvailable_ = false;  // set before the presenter takes the environment
  HWND pressedEdit_ = nullptr;
  std::string memoText_;
  window::MemoLines memoFixedPitch_{};
  HWND hoveredLink_ = nullptr;
  // Each control's window by its Control value (the frame, for a choice);
  // a choice's items and the edits' caption labels besides.
  std::array<HWND, window::ControlCount> handles_{};
  std::array<std::vector<HWND>, window::ControlCount> items_{};
  std::array<int, window::ControlCount> chosen_{};
  std::array<HWND, window::TabCount> pages_{};
  // A page's controls are built when the page is first shown; until then the
  // view keeps what the presenter reads and writes of them here.
  std::array<bool, window::TabCount> pageBuilt_{};
  std::array<std::string, window::ControlCount> keptTexts_{};
  std::array<int, window::ControlCount> keptCarets_{};
  std::array<bool, window::ControlCount> keptTicks_{};
  std::array<bool, window::ControlCount> tipped_{};
  std::vector<Child> children_;
  RECT linkBar_{};  // the raised frame behind the links, at 96 DPI
  window::WindowPresenter presenter_;
};

// Runs the thread's message loop until the window closes; the exit code.
int RunMessageLoop(CalculatorWindow& window);

// The environment of the real desktop: the shell, Word's automation, the
// regional decimal symbol, the Documents folder and the offer numbered from
// %LOCALAPPDATA%\markcalc.
window::WindowEnvironment DesktopEnvironment();

}  // namespace markcalc::win32
