#include "win32/calculator_window.h"

#include <commctrl.h>
#include <richedit.h>
#include <shlobj.h>
#include <windowsx.h>

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "platform/desktop.h"
#include "platform/windows_text.h"
#include "offer/numbered_save.h"
#include "texts/window_texts.h"
#include "win32/buyer_dialog.h"
#include "win32/control_ids.h"

namespace markcalc::win32 {

namespace {

using window::Control;
using window::ControlKind;
using window::ControlSpec;
using platform::NarrowToUtf8;
using platform::WidenUtf8;

constexpr int ClientWidth = 838;
constexpr int ClientHeight = 432;
constexpr int FontPoints = 8;
constexpr wchar_t FontFace[] = L"Tahoma";
constexpr wchar_t TahomaFile[] = L"tahoma.ttf";
constexpr wchar_t FixedPitchFace[] = L"Courier New";
constexpr wchar_t PageClass[] = L"MarkcalcPage";
// The caption label is 13 pixels high and stands 3 pixels above its field.
constexpr int CaptionHeight = 13;
constexpr int CaptionSpacing = 3;
// Inside a radio group's frame the items share the height below the caption.
constexpr int ChoiceTop = 14;
constexpr int ChoiceBottom = 4;
constexpr COLORREF LinkHoverColour = RGB(0, 0, 255);

std::size_t Index(Control control) { return static_cast<std::size_t>(control); }

// The control behind a child-window identifier, and which part of it (0 for
// the control itself, 1 + n for a choice's item n).
struct IdParts {
  int control = -1;
  int part = 0;
};
IdParts SplitId(int id) {
  if (id < FirstControlId) {
    return {};
  }
  const int control = (id - FirstControlId) / IdsPerControl;
  if (control >= static_cast<int>(window::ControlCount)) {
    return {};
  }
  return {control, (id - FirstControlId) % IdsPerControl};
}

// A field's caption may be wider than its field, as the next field's may: the
// captions are drawn without a background, so that neither hides the other.
bool CaptionColours(WPARAM dc, LPARAM control) {
  const IdParts parts = SplitId(GetDlgCtrlID(reinterpret_cast<HWND>(control)));
  if (parts.control < 0 || parts.part != IdsPerControl - 1) {
    return false;
  }
  SetBkMode(reinterpret_cast<HDC>(dc), TRANSPARENT);
  SetTextColor(reinterpret_cast<HDC>(dc), GetSysColor(COLOR_BTNTEXT));
  return true;
}

UINT WindowDpi(HWND window) {
  using GetDpiForWindowProc = UINT(WINAPI*)(HWND);
  static const auto getDpi = reinterpret_cast<GetDpiForWindowProc>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (getDpi != nullptr && window != nullptr) {
    if (const UINT dpi = getDpi(window); dpi != 0) {
      return dpi;
    }
  }
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// The outer size of a window with a client area of `client`, at `dpi`.
RECT OuterRect(RECT client, DWORD style, DWORD exStyle, UINT dpi) {
  using AdjustForDpiProc = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  static const auto adjust = reinterpret_cast<AdjustForDpiProc>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
  if (adjust != nullptr) {
    adjust(&client, style, FALSE, exStyle, dpi);
  } else {
    AdjustWindowRectEx(&client, style, FALSE, exStyle);
  }
  return client;
}

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// Whether the system has a font family named `face`. Enumerated rather than
// realised: Wine keeps a realised font, and would hand out its stand-in
// again after the family is added.
bool HasFamily(const wchar_t* face) {
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  wcsncpy_s(wanted.lfFaceName, face, _TRUNCATE);
  bool found = false;
  HDC screen = GetDC(nullptr);
  EnumFontFamiliesExW(
      screen, &wanted,
      [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM data) -> int {
        *reinterpret_cast<bool*>(data) = true;
        return 0;  // one is enough
      },
      reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, screen);
  return found;
}

// Windows has Tahoma; a Wine prefix may not (Debian's Wine 8 does not load
// the fonts it ships), and there the stand-in is so much wider that captions
// and tab titles are cut. Then Wine's own Tahoma beside the program
// (TahomaFile, from fonts-wine) is loaded for this process only: nothing is
// installed, and a system that has Tahoma never reads the file.
void LoadTahomaWhereMissing() {
  static const bool loaded = [] {
    if (HasFamily(FontFace)) {
      return false;
    }
    std::wstring program(MAX_PATH, L'\0');
    program.resize(GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size())));
    const std::filesystem::path font = std::filesystem::path(program).parent_path() / TahomaFile;
    return AddFontResourceExW(font.c_str(), FR_PRIVATE, nullptr) > 0;
  }();
  (void)loaded;
}

LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<CalculatorWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr || self->Handle() == nullptr) {
    return DefWindowProcW(window, message, wParam, lParam);
  }
  return self->Handle(message, wParam, lParam);
}

void RegisterClasses(WNDPROC pageProc) {
  static const bool registered = [pageProc] {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES | ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW main{};
    main.cbSize = sizeof main;
    main.lpfnWndProc = MainProc;
    main.hInstance = instance;
    main.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    main.hIconSm = main.hIcon;
    main.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    main.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    main.lpszClassName = WindowClass;
    WNDCLASSEXW page = main;
    page.lpfnWndProc = pageProc;
    page.hIcon = nullptr;
    page.hIconSm = nullptr;
    page.lpszClassName = PageClass;
    if (RegisterClassExW(&main) == 0 || RegisterClassExW(&page) == 0) {
      throw std::runtime_error("the window's classes cannot be registered");
    }
    return true;
  }();
  (void)registered;
}

// The rich edit control, for the memo's fixed-pitch table rows; when the
// system has none, a plain edit shows the text in one face.
bool RichEditAvailable() {
  static const bool rich = LoadLibraryW(L"msftedit.dll") != nullptr;
  return rich;
}

}  // namespace

// ---- Building --------------------------------------------------------------------------

namespace {

// Tab visits the children of one parent in their Z order, which is the order
// they are made in: every control in the order of window::TabOrder() first,
// the tab strip before the pages it frames, then the frames and labels. An
// edit's caption label goes right before its edit, where a screen reader
// looks for the edit's name.
const std::vector<Control>& BuildingOrder() {
  static const std::vector<Control> order = [] {
    std::vector<Control> placed;
    std::array<bool, window::ControlCount> taken{};
    const auto place = [&](Control control) {
      if (!taken[Index(control)]) {
        taken[Index(control)] = true;
        placed.push_back(control);
      }
    };
    place(Control::Pages);
    for (const ControlSpec& spec : window::Controls()) {
      if (spec.kind == ControlKind::Page) {
        place(spec.id);
      }
    }
    for (Control control : window::TabOrder()) {
      place(control);
    }
    for (const ControlSpec& spec : window::Controls()) {
      place(spec.id);
    }
    return placed;
  }();
  return order;
}

// The page whose controls `spec` is one of; window::NoTab for the window's own.
int PageOf(const ControlSpec& spec) { return spec.kind == ControlKind::Page ? window::NoTab : spec.tab; }

// Posted once the window is first drawn: what no one sees at first waits for it.
constexpr UINT FinishMessage = WM_APP + 1;

}  // namespace

CalculatorWindow::CalculatorWindow(window::WindowEnvironment environment)
    : offerAvailable_(static_cast<bool>(environment.saveOffer)), presenter_(*this, std::move(environment)) {
  for (const ControlSpec& spec : window::Controls()) {
    chosen_[Index(spec.id)] = spec.kind == ControlKind::Choice ? spec.initialChoice : -1;
    keptTexts_[Index(spec.id)] = spec.initialText;
    keptTicks_[Index(spec.id)] = spec.initialTick;
  }
  RegisterClasses(&CalculatorWindow::PageProc);
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  const DWORD exStyle = WS_EX_CONTROLPARENT;
  HWND created = CreateWindowExW(exStyle, WindowClass, WidenUtf8(texts::WindowCaption()).c_str(), style,
                                 CW_USEDEFAULT, CW_USEDEFAULT, ClientWidth, ClientHeight, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), this);
  if (created == nullptr) {
    throw std::runtime_error("the window cannot be created");
  }
  window_ = created;
  dpi_ = WindowDpi(window_);
  LoadTahomaWhereMissing();
  MakeFonts();
  const RECT outer = OuterRect({0, 0, Scale(ClientWidth), Scale(ClientHeight)}, style, exStyle, dpi_);
  SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  BuildControls(window::NoTab);
  PlacePages();
  BuildControls(0);
  ShowWindow(pages_[0], SW_SHOW);
  building_ = false;
  presenter_.Started();
}

CalculatorWindow::~CalculatorWindow() {
  building_ = true;  // nothing raised while the controls go may reach the presenter
  if (IsWindow(window_)) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  DeleteObject(font_);
  DeleteObject(linkHoverFont_);
}

void CalculatorWindow::MakeFonts() {
  const auto make = [this](bool underline) {
    return CreateFontW(-MulDiv(FontPoints, static_cast<int>(dpi_), 72), 0, 0, 0, FW_NORMAL, FALSE, underline, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                       FontFace);
  };
  HFONT oldFont = font_;
  HFONT oldHover = linkHoverFont_;
  font_ = make(false);
  linkHoverFont_ = make(true);
  for (const Child& child : children_) {
    SendMessageW(child.handle, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  }
  if (oldFont != nullptr) {
    DeleteObject(oldFont);
    DeleteObject(oldHover);
  }
}

int CalculatorWindow::Scale(int logical) const { return MulDiv(logical, static_cast<int>(dpi_), 96); }

// The width of `text` in the window's font at 96 DPI, for a caption label.
int CalculatorWindow::TextWidth(std::wstring_view text) const {
  HDC screen = GetDC(nullptr);
  HGDIOBJ old = SelectObject(screen, font_);
  SIZE size{};
  GetTextExtentPoint32W(screen, text.data(), static_cast<int>(text.size()), &size);
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
  return MulDiv(size.cx, 96, static_cast<int>(dpi_)) + 2;
}

// A child at its place for the window's DPI, in the window's font.
HWND CalculatorWindow::AddChild(HWND parent, const wchar_t* className, std::wstring_view text, DWORD style,
                                DWORD exStyle, RECT logical, int id) {
  const std::wstring caption(text);
  HWND child = CreateWindowExW(exStyle, className, caption.c_str(), WS_CHILD | WS_VISIBLE | style,
                               Scale(logical.left), Scale(logical.top), Scale(logical.right) - Scale(logical.left),
                               Scale(logical.bottom) - Scale(logical.top), parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  if (child == nullptr) {
    throw std::runtime_error("a control of the window cannot be created");
  }
  SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  children_.push_back({child, logical});
  return child;
}

void CalculatorWindow::BuildControls(int page) {
  // Win32 gives a frame's contents the frame's parent: a group box passes on
  // no notifications. Each control therefore goes into its page (or the
  // window), offset by the frames it stands in.
  const auto placeOf = [this](const ControlSpec& spec) -> std::pair<HWND, POINT> {
    HWND parent = window_;
    POINT origin{0, 0};
    for (const ControlSpec* inner = &spec; !inner->onWindow && inner->kind != ControlKind::Page;) {
      const ControlSpec& outer = window::Spec(inner->parent);
      if (outer.kind == ControlKind::Page) {
        parent = pages_[static_cast<std::size_t>(outer.tab)];
        break;
      }
      if (outer.kind == ControlKind::Group || outer.kind == ControlKind::Panel) {
        origin.x += outer.rect.left;
        origin.y += outer.rect.top;
      }
      inner = &outer;
    }
    return {parent, origin};
  };
  for (Control control : BuildingOrder()) {
    const ControlSpec& spec = window::Spec(control);
    if (PageOf(spec) != page) {
      continue;
    }
    const auto [parent, origin] = placeOf(spec);
    handles_[Index(control)] = Make(spec, parent, origin);
  }
  if (page != window::NoTab) {
    pageBuilt_[static_cast<std::size_t>(page)] = true;
    if (tooltip_ != nullptr) {
      AddTooltips();
    }
  }
}

HWND CalculatorWindow::Make(const ControlSpec& spec, HWND parent, POINT origin) {
  const int id = ControlId(spec.id);
  const RECT rect{origin.x + spec.rect.left, origin.y + spec.rect.top, origin.x + spec.rect.left + spec.rect.width,
                  origin.y + spec.rect.top + spec.rect.height};
  const std::wstring caption = WidenUtf8(spec.caption);
  switch (spec.kind) {
    case ControlKind::Pages: {
      HWND tabs = AddChild(parent, WC_TABCONTROLW, L"", WS_TABSTOP | WS_CLIPSIBLINGS, 0, rect, id);
      handles_[Index(spec.id)] = tabs;
      SetUpTabStrip();
      return tabs;
    }
    case ControlKind::Page: {
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      std::wstring text = caption;
      item.pszText = text.data();
      SendMessageW(HandleOf(Control::Pages), TCM_INSERTITEMW, static_cast<WPARAM>(spec.tab),
                   reinterpret_cast<LPARAM>(&item));
      // Placed over the tab control's display area by PlacePages.
      HWND page = CreateWindowExW(WS_EX_CONTROLPARENT, PageClass, caption.c_str(), WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0,
                                  0, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                  GetModuleHandleW(nullptr), this);
      if (page == nullptr) {
        throw std::runtime_error("a page of the window cannot be created");
      }
      SetWindowLongPtrW(page, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
      pages_[static_cast<std::size_t>(spec.tab)] = page;
      return page;
    }
    case ControlKind::Group:
      return AddChild(parent, WC_BUTTONW, caption, BS_GROUPBOX, 0, rect, id);
    case ControlKind::Panel:
      linkBar_ = rect;
      return nullptr;  // drawn by the window itself
    case ControlKind::Edit: {
      const std::wstring_view shown = caption;
      const RECT label{rect.left, rect.top - CaptionSpacing - CaptionHeight, rect.left + TextWidth(shown),
                       rect.top - CaptionSpacing};
      // A group of its own, as a dialog's label: the arrow keys of a choice
      // right before it stay in the choice.
      AddChild(parent, WC_STATICW, shown, SS_LEFT | SS_NOPREFIX | WS_GROUP, 0, label, CaptionId(spec.id));
      HWND edit = AddChild(parent, WC_EDITW, WidenUtf8(keptTexts_[Index(spec.id)]),
                           WS_TABSTOP | ES_AUTOHSCROLL | (spec.readOnly ? ES_READONLY : 0), WS_EX_CLIENTEDGE, rect, id);
      if (spec.entryLimit > 0) {
        SendMessageW(edit, EM_LIMITTEXT, static_cast<WPARAM>(spec.entryLimit), 0);
      }
      SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(keptCarets_[Index(spec.id)]), keptCarets_[Index(spec.id)]);
      SetWindowSubclass(edit, &CalculatorWindow::EditProc, Index(spec.id), reinterpret_cast<DWORD_PTR>(this));
      return edit;
    }
    case ControlKind::Choice: {
      HWND frame = AddChild(parent, WC_BUTTONW, caption, BS_GROUPBOX, 0, rect, id);
      const int count = static_cast<int>(spec.items.size());
      const int area = spec.rect.height - ChoiceTop - ChoiceBottom;
      const int itemHeight = area / std::max(count, 1);
      const int top = rect.top + ChoiceTop + (area % std::max(count, 1)) / 2;
      const int chosen = chosen_[Index(spec.id)];
      for (int i = 0; i < count; ++i) {
        // Tab reaches the chosen item, as it does in a dialog; the arrows the others.
        const RECT itemRect{rect.left + 8, top + i * itemHeight, rect.right - 2, top + (i + 1) * itemHeight};
        HWND item = AddChild(parent, WC_BUTTONW, WidenUtf8(spec.items[static_cast<std::size_t>(i)]),
                             BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP : 0) | (i == chosen ? WS_TABSTOP : 0), 0,
                             itemRect, ItemId(spec.id, i));
        if (i == chosen) {
          SendMessageW(item, BM_SETCHECK, BST_CHECKED, 0);
        }
        items_[Index(spec.id)].push_back(item);
      }
      return frame;
    }
    case ControlKind::Tick: {
      HWND box = AddChild(parent, WC_BUTTONW, caption, WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, 0, rect, id);
      SendMessageW(box, BM_SETCHECK, keptTicks_[Index(spec.id)] ? BST_CHECKED : BST_UNCHECKED, 0);
      return box;
    }
    case ControlKind::Button:
      if (spec.action == window::Action::Offer && !offerAvailable_) {
        return nullptr;  // a build without the offer document has no button for it
      }
      return AddChild(parent, WC_BUTTONW, caption, WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, 0, rect, id);
    case ControlKind::Caption: {
      HWND label = AddChild(parent, WC_STATICW, caption, SS_LEFT | SS_NOPREFIX | SS_NOTIFY, 0, rect, id);
      SetWindowSubclass(label, &CalculatorWindow::LinkProc, Index(spec.id), reinterpret_cast<DWORD_PTR>(this));
      return label;
    }
    case ControlKind::Memo:
      // A plain edit until the first frame is drawn (FinishAfterFirstPaint).
      return MakeMemo(parent, rect, false);
    case ControlKind::Link: {
      HWND link = AddChild(parent, WC_BUTTONW, caption, WS_TABSTOP | WS_GROUP | BS_OWNERDRAW, 0, rect, id);
      SetWindowSubclass(link, &CalculatorWindow::LinkProc, Index(spec.id), reinterpret_cast<DWORD_PTR>(this));
      return link;
    }
  }
  return nullptr;
}

// The memo: a rich edit control, for the fixed-pitch table rows, or a plain
// edit, which shows the text in one face.
HWND CalculatorWindow::MakeMemo(HWND parent, RECT logical, bool rich) {
  HWND memo = AddChild(parent, rich ? MSFTEDIT_CLASS : WC_EDITW, L"",
                       WS_TABSTOP | WS_GROUP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL |
                           (rich ? ES_DISABLENOSCROLL : 0),
                       WS_EX_CLIENTEDGE, logical, ControlId(Control::Memo));
  if (rich) {
    SendMessageW(memo, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(GetSysColor(COLOR_WINDOW)));
  }
  SetWindowSubclass(memo, &CalculatorWindow::MemoProc, Index(Control::Memo), 0);
  return memo;
}

// The rich edit control takes the plain edit's place, text and focus once
// the window is drawn: loading and drawing it is a good part of the first
// frame's time under Wine, and the first text has no table.
void CalculatorWindow::UseRichMemo() {
  HWND plain = HandleOf(Control::Memo);
  if (richMemo_ || !RichEditAvailable()) {
    return;
  }
  auto child = std::find_if(children_.begin(), children_.end(), [plain](const Child& c) { return c.handle == plain; });
  const RECT logical = child->logical;
  children_.erase(child);
  HWND rich = MakeMemo(GetParent(plain), logical, true);
  SetWindowPos(rich, plain, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);  // its place in the Tab order
  const bool focused = GetFocus() == plain;
  handles_[Index(Control::Memo)] = rich;
  richMemo_ = true;
  ShowMemo(std::string(memoText_), memoFixedPitch_);
  if (focused) {
    SetFocus(rich);
  }
  DestroyWindow(plain);
}

// The tab strip's look: narrow tabs, so that the four products fit side by
// side in Tahoma, also in Wine's a little wider one: each tab as wide as its
// title and 3 pixels either side (Wine's tab control gives a short title more
// room by default). The tab control measures its tabs again when it is given
// its font.
void CalculatorWindow::SetUpTabStrip() {
  HWND tabs = HandleOf(Control::Pages);
  SendMessageW(tabs, TCM_SETPADDING, 0, MAKELPARAM(Scale(3), Scale(3)));
  SendMessageW(tabs, TCM_SETMINTABWIDTH, 0, Scale(16));
  SendMessageW(tabs, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
}

// The pages over the tab control's display area. They stand below the tab
// strip in the Z order, so that Tab reaches the strip before a page's
// controls; the strip's window therefore leaves their area out, or it would
// paint over them.
void CalculatorWindow::PlacePages() {
  HWND tabs = HandleOf(Control::Pages);
  RECT whole{};
  GetClientRect(tabs, &whole);
  RECT area = whole;
  SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  HRGN strip = CreateRectRgnIndirect(&whole);
  HRGN inside = CreateRectRgnIndirect(&area);
  CombineRgn(strip, strip, inside, RGN_DIFF);
  DeleteObject(inside);
  SetWindowRgn(tabs, strip, TRUE);  // the window owns the region from here
  MapWindowPoints(tabs, window_, reinterpret_cast<POINT*>(&area), 2);
  for (HWND page : pages_) {
    SetWindowPos(page, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// What the first frame does without: the rich memo and the tooltips.
void CalculatorWindow::FinishAfterFirstPaint() {
  if (finished_) {
    return;
  }
  finished_ = true;
  UseRichMemo();
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  if (tooltip_ == nullptr) {
    return;  // the window works without them
  }
  SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, Scale(400));
  AddTooltips();
}

// A tooltip for each control built so far that has one and has none yet.
void CalculatorWindow::AddTooltips() {
  for (const ControlSpec& spec : window::Controls()) {
    HWND handle = HandleOf(spec.id);
    if (spec.tooltip.empty() || handle == nullptr || tipped_[Index(spec.id)]) {
      continue;
    }
    std::wstring text = WidenUtf8(spec.tooltip);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(handle);
    tool.lpszText = text.data();
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    tipped_[Index(spec.id)] = true;
  }
}

// Every control at its place for a new DPI, the window's client area 838 ×
// 432 pixels at 96 DPI.
void CalculatorWindow::Layout() {
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE));
  const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE));
  const RECT outer = OuterRect({0, 0, Scale(ClientWidth), Scale(ClientHeight)}, style, exStyle, dpi_);
  SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  for (const Child& child : children_) {
    SetWindowPos(child.handle, nullptr, Scale(child.logical.left), Scale(child.logical.top),
                 Scale(child.logical.right) - Scale(child.logical.left),
                 Scale(child.logical.bottom) - Scale(child.logical.top), SWP_NOZORDER | SWP_NOACTIVATE);
  }
  SetUpTabStrip();
  PlacePages();
  InvalidateRect(window_, nullptr, TRUE);
}

void CalculatorWindow::Show(int showCommand) {
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT frame{};
  GetWindowRect(window_, &frame);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  SetWindowPos(window_, nullptr, work.left + std::max(0L, (work.right - work.left - width) / 2),
               work.top + std::max(0L, (work.bottom - work.top - height) / 2), 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ShowWindow(window_, showCommand);
  RedrawWindow(window_, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  SetFocus(HandleOf(Control::Pages));
  PostMessageW(window_, FinishMessage, 0, 0);
}

// ---- Events ----------------------------------------------------------------------------

void CalculatorWindow::SelectTab(int tab) {
  SendMessageW(HandleOf(Control::Pages), TCM_SETCURSEL, static_cast<WPARAM>(tab), 0);
  SelectedTabChanged();
}

void CalculatorWindow::SelectedTabChanged() {
  const int tab = static_cast<int>(SendMessageW(HandleOf(Control::Pages), TCM_GETCURSEL, 0, 0));
  HWND focus = GetFocus();
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    if (static_cast<int>(i) != tab) {
      if (focus != nullptr && IsChild(pages_[i], focus)) {
        SetFocus(HandleOf(Control::Pages));
      }
      ShowWindow(pages_[i], SW_HIDE);
    }
  }
  if (tab >= 0 && tab < window::TabCount) {
    if (!pageBuilt_[static_cast<std::size_t>(tab)]) {
      const bool wasBuilding = std::exchange(building_, true);
      BuildControls(tab);
      building_ = wasBuilding;
    }
    ShowWindow(pages_[static_cast<std::size_t>(tab)], SW_SHOW);
  }
  presenter_.TabSelected(tab);
}

void CalculatorWindow::Command(int id, int code, HWND /*from*/) {
  const IdParts parts = SplitId(id);
  if (building_ || parts.control < 0) {
    return;
  }
  const auto control = static_cast<Control>(parts.control);
  const ControlSpec& spec = window::Spec(control);
  switch (spec.kind) {
    case ControlKind::Edit:
      if (code == EN_CHANGE && parts.part == 0) {
        presenter_.Edited(control);
      }
      return;
    case ControlKind::Choice: {
      // A click on the item already selected, or a selection by the program, is no choice.
      const int item = parts.part - 1;
      if (code == BN_CLICKED && item >= 0 && item != chosen_[Index(control)] &&
          SendMessageW(items_[Index(control)][static_cast<std::size_t>(item)], BM_GETCHECK, 0, 0) == BST_CHECKED) {
        // The tab stop goes with the choice, so that Tab comes back to it.
        const std::vector<HWND>& items = items_[Index(control)];
        for (std::size_t i = 0; i < items.size(); ++i) {
          const LONG_PTR style = GetWindowLongPtrW(items[i], GWL_STYLE);
          SetWindowLongPtrW(items[i], GWL_STYLE,
                            static_cast<int>(i) == item ? style | WS_TABSTOP : style & ~LONG_PTR{WS_TABSTOP});
        }
        chosen_[Index(control)] = item;
        presenter_.Chose(control);
      }
      return;
    }
    case ControlKind::Tick:
      if (code == BN_CLICKED) {
        presenter_.Chose(control);
      }
      return;
    case ControlKind::Button:
    case ControlKind::Link:
      if (code == BN_CLICKED) {
        presenter_.Clicked(control);
      }
      return;
    default:
      return;  // frames, the description label and the memo raise nothing
  }
}

bool CalculatorWindow::PreTranslate(MSG& message) {
  if (message.message == WM_KEYDOWN && (message.hwnd == window_ || IsChild(window_, message.hwnd))) {
    if (message.wParam == VK_TAB && GetKeyState(VK_CONTROL) < 0) {
      const int tab = static_cast<int>(SendMessageW(HandleOf(Control::Pages), TCM_GETCURSEL, 0, 0));
      const int step = GetKeyState(VK_SHIFT) < 0 ? window::TabCount - 1 : 1;
      SelectTab((tab + step) % window::TabCount);
      return true;
    }
    if (message.wParam == VK_RETURN && LinkAt(GetFocus()) != nullptr) {
      presenter_.Clicked(LinkAt(GetFocus())->id);
      return true;
    }
  }
  return IsDialogMessageW(window_, &message) != 0;
}

const ControlSpec* CalculatorWindow::LinkAt(HWND handle) const {
  if (handle == nullptr) {
    return nullptr;
  }
  const IdParts parts = SplitId(GetDlgCtrlID(handle));
  if (parts.control < 0 || parts.part != 0 || HandleOf(static_cast<Control>(parts.control)) != handle) {
    return nullptr;
  }
  const ControlSpec& spec = window::Spec(static_cast<Control>(parts.control));
  return spec.kind == ControlKind::Link ? &spec : nullptr;
}

void CalculatorWindow::DrawLink(const DRAWITEMSTRUCT& item) {
  const bool hovered = item.hwndItem == hoveredLink_;
  FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, hovered ? LinkHoverColour : GetSysColor(COLOR_BTNTEXT));
  HGDIOBJ old = SelectObject(item.hDC, hovered ? linkHoverFont_ : font_);
  std::wstring text = WindowText(item.hwndItem);
  RECT rect = item.rcItem;
  DrawTextW(item.hDC, text.c_str(), static_cast<int>(text.size()), &rect,
            DT_SINGLELINE | DT_LEFT | DT_VCENTER | DT_NOPREFIX);
  SelectObject(item.hDC, old);
  if ((item.itemState & ODS_FOCUS) != 0) {
    DrawFocusRect(item.hDC, &item.rcItem);
  }
}

LRESULT CalculatorWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      Command(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      return 0;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (!building_ && header->hwndFrom == HandleOf(Control::Pages) && header->code == TCN_SELCHANGE) {
        SelectedTabChanged();
      }
      return 0;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item->CtlType == ODT_BUTTON) {
        DrawLink(*item);
        return TRUE;
      }
      break;
    }
    case WM_CTLCOLORSTATIC:
      if (CaptionColours(wParam, lParam)) {
        return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
      }
      break;
    case WM_ERASEBKGND: {
      RECT client{};
      GetClientRect(window_, &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(COLOR_BTNFACE));
      return TRUE;
    }
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window_, &paint);
      if (paint.fErase) {
        FillRect(dc, &paint.rcPaint, GetSysColorBrush(COLOR_BTNFACE));
      }
      RECT bar{Scale(linkBar_.left), Scale(linkBar_.top), Scale(linkBar_.right), Scale(linkBar_.bottom)};
      DrawEdge(dc, &bar, BDR_RAISEDINNER, BF_RECT);
      EndPaint(window_, &paint);
      return 0;
    }
    case WM_SETCURSOR:
      if (busy_) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_SETTINGCHANGE:
      if (lParam != 0 && std::wstring_view(reinterpret_cast<const wchar_t*>(lParam)) == L"intl") {
        presenter_.LocaleChanged();
      }
      break;
    case WM_DPICHANGED: {
      dpi_ = HIWORD(wParam);
      MakeFonts();
      Layout();
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      if (!memoText_.empty()) {
        ShowMemo(std::string(memoText_), memoFixedPitch_);
      }
      return 0;
    }
    case FinishMessage:
      FinishAfterFirstPaint();
      return 0;
    case WM_CLOSE:
      DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

LRESULT CALLBACK CalculatorWindow::PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CTLCOLORSTATIC && CaptionColours(wParam, lParam)) {
    return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
  }
  auto* self = reinterpret_cast<CalculatorWindow*>(GetWindowLongPtrW(page, GWLP_USERDATA));
  if (self != nullptr && (message == WM_COMMAND || message == WM_NOTIFY || message == WM_DRAWITEM)) {
    return self->Handle(message, wParam, lParam);
  }
  return DefWindowProcW(page, message, wParam, lParam);
}

// A click into an edit shows its hint, whether or not it had the focus.
LRESULT CALLBACK CalculatorWindow::EditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                            DWORD_PTR data) {
  auto* self = reinterpret_cast<CalculatorWindow*>(data);
  switch (message) {
    case WM_LBUTTONDOWN:
      self->pressedEdit_ = edit;
      break;
    case WM_LBUTTONUP: {
      const LRESULT result = DefSubclassProc(edit, message, wParam, lParam);
      RECT client{};
      GetClientRect(edit, &client);
      const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      const bool click = self->pressedEdit_ == edit && PtInRect(&client, at);
      self->pressedEdit_ = nullptr;
      if (click) {
        self->presenter_.Clicked(static_cast<Control>(id));
      }
      return result;
    }
    case WM_NCDESTROY:
      RemoveWindowSubclass(edit, &CalculatorWindow::EditProc, id);
      break;
    default:
      break;
  }
  return DefSubclassProc(edit, message, wParam, lParam);
}

// The memo is read-only: Tab and Shift+Tab leave it for the next control
// instead of being typed into it, so that the keyboard is never caught there.
LRESULT CALLBACK CalculatorWindow::MemoProc(HWND memo, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                            DWORD_PTR) {
  if (message == WM_GETDLGCODE) {
    LRESULT code = DefSubclassProc(memo, message, wParam, lParam);
    const auto* key = reinterpret_cast<const MSG*>(lParam);
    if (key != nullptr && key->message == WM_KEYDOWN && key->wParam == VK_TAB) {
      code &= ~(DLGC_WANTTAB | DLGC_WANTALLKEYS | DLGC_WANTMESSAGE);
    }
    return code & ~DLGC_WANTTAB;
  }
  if (message == WM_NCDESTROY) {
    RemoveWindowSubclass(memo, &CalculatorWindow::MemoProc, id);
  }
  return DefSubclassProc(memo, message, wParam, lParam);
}

// The links and the description label show the hand cursor; a link turns
// blue and underlined while the mouse is over it.
LRESULT CALLBACK CalculatorWindow::LinkProc(HWND label, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                            DWORD_PTR data) {
  auto* self = reinterpret_cast<CalculatorWindow*>(data);
  switch (message) {
    case WM_SETCURSOR:
      SetCursor(LoadCursorW(nullptr, self->busy_ ? IDC_WAIT : IDC_HAND));
      return TRUE;
    case WM_MOUSEMOVE:
      if (self->hoveredLink_ != label && window::Spec(static_cast<Control>(id)).kind == ControlKind::Link) {
        if (self->hoveredLink_ != nullptr) {
          InvalidateRect(self->hoveredLink_, nullptr, TRUE);
        }
        self->hoveredLink_ = label;
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, label, 0};
        TrackMouseEvent(&track);
        InvalidateRect(label, nullptr, TRUE);
      }
      break;
    case WM_MOUSELEAVE:
      if (self->hoveredLink_ == label) {
        self->hoveredLink_ = nullptr;
        InvalidateRect(label, nullptr, TRUE);
      }
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(label, &CalculatorWindow::LinkProc, id);
      break;
    default:
      break;
  }
  return DefSubclassProc(label, message, wParam, lParam);
}

// ---- WindowView --------------------------------------------------------------------------

bool CalculatorWindow::Kept(Control control) const {
  const int page = PageOf(window::Spec(control));
  return page != window::NoTab && !pageBuilt_[static_cast<std::size_t>(page)];
}

std::string CalculatorWindow::Text(Control control) const {
  if (Kept(control)) {
    return keptTexts_[Index(control)];
  }
  HWND handle = HandleOf(control);
  if (control == Control::Memo && richMemo_) {
    const GETTEXTLENGTHEX lengthOf{GTL_USECRLF | GTL_NUMCHARS, 1200};
    const auto length = SendMessageW(handle, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&lengthOf), 0);
    std::wstring text(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
    GETTEXTEX get{};
    get.cb = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    get.flags = GT_USECRLF;
    get.codepage = 1200;
    const auto copied =
        SendMessageW(handle, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(std::max<LRESULT>(copied, 0)));
    return NarrowToUtf8(text);
  }
  return NarrowToUtf8(WindowText(handle));
}

// An edit raises EN_CHANGE for WM_SETTEXT at once, so the presenter hears of
// the program's change inside this call, as the view's contract asks.
void CalculatorWindow::SetText(Control control, std::string_view text) {
  if (Kept(control)) {
    if (keptTexts_[Index(control)] != text) {
      keptTexts_[Index(control)] = std::string(text);
      if (!building_) {
        presenter_.Edited(control);
      }
    }
    return;
  }
  HWND handle = HandleOf(control);
  const std::wstring wide = WidenUtf8(text);
  if (WindowText(handle) == wide) {
    return;
  }
  SetWindowTextW(handle, wide.c_str());
}

int CalculatorWindow::Caret(Control control) const {
  if (Kept(control)) {
    return keptCarets_[Index(control)];
  }
  DWORD start = 0;
  DWORD end = 0;
  SendMessageW(HandleOf(control), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return static_cast<int>(start);
}

void CalculatorWindow::SetCaret(Control control, int caret) {
  if (Kept(control)) {
    keptCarets_[Index(control)] = caret;
    return;
  }
  SendMessageW(HandleOf(control), EM_SETSEL, static_cast<WPARAM>(caret), caret);
}

int CalculatorWindow::Choice(Control control) const {
  if (Kept(control)) {
    return chosen_[Index(control)];
  }
  const std::vector<HWND>& items = items_[Index(control)];
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (SendMessageW(items[i], BM_GETCHECK, 0, 0) == BST_CHECKED) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool CalculatorWindow::Ticked(Control control) const {
  if (Kept(control)) {
    return keptTicks_[Index(control)];
  }
  return SendMessageW(HandleOf(control), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void CalculatorWindow::ShowMemo(std::string_view text, window::MemoLines fixedPitch) {
  memoText_ = std::string(text);
  memoFixedPitch_ = fixedPitch;
  HWND memo = HandleOf(Control::Memo);
  const std::wstring wide = WidenUtf8(text);
  SetWindowTextW(memo, wide.c_str());
  if (!richMemo_) {
    return;
  }
  CHARFORMAT2W format{};
  format.cbSize = sizeof format;
  format.dwMask = CFM_FACE | CFM_SIZE;
  format.yHeight = FontPoints * 20;
  wcscpy_s(format.szFaceName, FontFace);
  SendMessageW(memo, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
  if (fixedPitch.count < 1) {
    return;
  }
  // The rich edit counts a line break as one character.
  LONG position = 0;
  LONG start = -1;
  int line = 0;
  for (std::size_t i = 0; i <= wide.size(); ++i) {
    if (line == fixedPitch.first && start < 0) {
      start = position;
    }
    if (i == wide.size() || line == fixedPitch.first + fixedPitch.count) {
      break;
    }
    if (wide[i] == L'\r' && i + 1 < wide.size() && wide[i + 1] == L'\n') {
      ++i;
      ++line;
    }
    ++position;
  }
  if (start < 0) {
    return;
  }
  CHARRANGE range{start, position};
  SendMessageW(memo, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
  format.dwMask = CFM_FACE | CFM_SIZE;
  format.bPitchAndFamily = FIXED_PITCH | FF_MODERN;
  wcscpy_s(format.szFaceName, FixedPitchFace);
  SendMessageW(memo, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  CHARRANGE top{0, 0};
  SendMessageW(memo, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&top));
}

void CalculatorWindow::SetBusy(bool busy) {
  busy_ = busy;
  SetCursor(LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
}

void CalculatorWindow::ShowError(std::string_view message) {
  MessageBoxW(window_, WidenUtf8(message).c_str(), WidenUtf8(texts::WindowCaption()).c_str(), MB_OK | MB_ICONERROR);
}

std::optional<offer::BuyerDetails> CalculatorWindow::AskBuyer(const offer::BuyerDetails& last) {
  return win32::AskBuyer(window_, font_, dpi_, last);
}

platform::WindowHandle CalculatorWindow::Owner() const { return reinterpret_cast<platform::WindowHandle>(window_); }

// ---- Running ------------------------------------------------------------------------------

int RunMessageLoop(CalculatorWindow& window) {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (!window.PreTranslate(message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return static_cast<int>(message.wParam);
}

window::WindowEnvironment DesktopEnvironment() {
  window::WindowEnvironment environment;
  environment.desktop = platform::RealDesktop();
  environment.decimalSymbol = [] {
    wchar_t symbol[8]{};
    const int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, symbol, 8);
    return length > 1 ? NarrowToUtf8(std::wstring_view(symbol, static_cast<std::size_t>(length - 1)))
                      : std::string(".");
  };
  environment.documentsFolder = [] {
    PWSTR folder = nullptr;
    std::filesystem::path path;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &folder))) {
      path = folder;
    }
    CoTaskMemFree(folder);
    return path;
  };
  environment.saveOffer = offer::SaveNextNumberedOffer;
  return environment;
}

}  // namespace markcalc::win32
