// The native Windows window driven as a person drives it: the test opens the
// window in its own process, finds each control by its identifier and acts
// only through the messages a person's actions produce (typed characters, a
// paste, clicks, a tab picked), reading back what the controls show.
//
//   win32_window_under_wine ORDERS OUT   enters each order of ORDERS (JSON
//       Lines, the window's form of an order: {"product", fields as digits,
//       material and background as item numbers, ticks as booleans}) on its
//       tab, clicks "Рассчитать" and writes the four figures and the memo as a
//       JSON line to OUT, for window_figures.py to compare with the Linux
//       quoter's.
//   win32_window_under_wine              the cases of typing, pasting, hints,
//       derived sides, links, print and the offer below; prints each failed
//       check. The offer's documents and numbers go to a fresh folder under
//       the temporary folder (LOCALAPPDATA is pointed there too).
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "actions/open_document.h"
#include "actions/order_mail.h"
#include "actions/web_links.h"
#include "fake_automation.h"
#include "offer/numbered_save.h"
#include "platform/windows_text.h"
#include "recording_shell.h"
#include "texts/offer_texts.h"
#include "texts/price_break_texts.h"
#include "texts/utf8.h"
#include "texts/window_captions.h"
#include "texts/window_texts.h"
#include "win32/calculator_window.h"
#include "win32/control_ids.h"
#include "window/controls.h"

namespace {

using markcalc::platform::NarrowToUtf8;
using markcalc::platform::WidenUtf8;
using markcalc::win32::BuyerEditId;
using markcalc::win32::ControlId;
using markcalc::win32::ItemId;
using markcalc::window::Control;

int failures = 0;
// The regional decimal symbol the test's "system" has.
std::string decimalSymbol = ",";
// The user's Documents folder, and the state folder's parent, of the test.
std::filesystem::path documents;

void Expect(bool ok, const std::string& what) {
  if (!ok) {
    std::printf("FAILED: %s\n", what.c_str());
    std::fflush(stdout);
    ++failures;
  }
}

// A descendant of `root` by its identifier, as a screen reader or a test tool
// finds it.
HWND Find(HWND root, int id) {
  struct Search {
    int id;
    HWND found;
  } search{id, nullptr};
  EnumChildWindows(
      root,
      [](HWND child, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        if (GetDlgCtrlID(child) == s->id) {
          s->found = child;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

class Person {
 public:
  explicit Person(HWND window) : window_(window) {}

  HWND Of(Control control) const { return Find(window_, ControlId(control)); }

  std::string Read(Control control) const {
    HWND handle = Of(control);
    const auto length = SendMessageW(handle, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        SendMessageW(handle, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
    return NarrowToUtf8(text);
  }
  // The memo's lines end in CR LF, whichever the control hands out.
  std::string Memo() const {
    std::string text = Read(Control::Memo);
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
      lines += text[i];
      if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) {
        lines += '\n';
      }
    }
    return lines;
  }

  void PickTab(int tab) {
    HWND tabs = Of(Control::Pages);
    SendMessageW(tabs, TCM_SETCURSEL, static_cast<WPARAM>(tab), 0);
    NMHDR change{tabs, static_cast<UINT_PTR>(GetDlgCtrlID(tabs)), TCN_SELCHANGE};
    SendMessageW(GetParent(tabs), WM_NOTIFY, change.idFrom, reinterpret_cast<LPARAM>(&change));
  }
  // Selects the whole text of the field and types `text` over it.
  void Retype(Control control, std::string_view text) {
    HWND edit = Of(control);
    SendMessageW(edit, WM_SETFOCUS, 0, 0);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    for (wchar_t character : WidenUtf8(text)) {
      SendMessageW(edit, WM_CHAR, character, 1);
    }
  }
  void Paste(Control control, std::string_view text) {
    const std::wstring wide = WidenUtf8(text);
    if (OpenClipboard(window_) == 0) {
      Expect(false, "the clipboard cannot be opened");
      return;
    }
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t));
    std::memcpy(GlobalLock(memory), wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(memory);
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
    HWND edit = Of(control);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SendMessageW(edit, WM_PASTE, 0, 0);
  }
  void Click(Control control) { SendMessageW(Of(control), BM_CLICK, 0, 0); }
  void ClickInto(Control control) {
    HWND edit = Of(control);
    SendMessageW(edit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    SendMessageW(edit, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
  }
  void Pick(Control choice, int item) { SendMessageW(Find(window_, ItemId(choice, item)), BM_CLICK, 0, 0); }
  void Tick(Control box, bool ticked) {
    if ((SendMessageW(Of(box), BM_GETCHECK, 0, 0) == BST_CHECKED) != ticked) {
      Click(box);
    }
  }
  // A key pressed on the control with the focus, through the window's
  // message loop; with `control`, while Ctrl is held.
  void Press(markcalc::win32::CalculatorWindow& window, WPARAM key, bool control) {
    BYTE keys[256]{};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = control ? 0x80 : 0;
    SetKeyboardState(keys);
    PostMessageW(GetFocus(), WM_KEYDOWN, key, 1);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != 0) {
      if (!window.PreTranslate(message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
  }
  int Caret(Control control) const {
    DWORD start = 0;
    SendMessageW(Of(control), EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
    return static_cast<int>(start);
  }

 private:
  HWND window_;
};

// The person at the buyer's dialog: what it showed on opening, and the
// details typed into it before OK (or Cancel) is clicked.
struct BuyerAnswer {
  std::array<const char*, 5> typed{};  // nullptr: the field is left as shown
  bool ok = true;
  WPARAM key = 0;  // Enter or Escape pressed on the last field instead of a click
  bool seen = false;
  std::array<std::string, 5> shown{};
};
BuyerAnswer* answer = nullptr;

HWND OpenBuyerDialog() {
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM data) -> BOOL {
        wchar_t className[16]{};
        GetClassNameW(window, className, 16);
        if (std::wstring_view(className) == L"#32770" && IsWindowVisible(window) != 0) {
          *reinterpret_cast<HWND*>(data) = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

std::string TextOf(HWND control) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return NarrowToUtf8(text);
}

// Runs in the dialog's own message loop: the dialog is modal, so the click
// that opens it returns only once it is answered.
void CALLBACK AnswerBuyerDialog(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND dialog = OpenBuyerDialog();
  if (dialog == nullptr || answer == nullptr) {
    return;  // not open yet
  }
  KillTimer(nullptr, timer);
  answer->seen = true;
  Expect(TextOf(dialog) == markcalc::texts::BuyerDialogTitle, "the buyer dialog's title");
  Expect(GetFocus() == GetDlgItem(dialog, BuyerEditId(0)), "the buyer dialog starts on its first field");
  for (std::size_t i = 0; i < answer->typed.size(); ++i) {
    HWND edit = GetDlgItem(dialog, BuyerEditId(i));
    answer->shown[i] = TextOf(edit);
    Expect(TextOf(GetDlgItem(dialog, BuyerEditId(i) + 1)) == markcalc::window::BuyerFields()[i].caption,
           "the label of buyer field " + std::to_string(i));
    if (answer->typed[i] != nullptr) {
      SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(WidenUtf8(answer->typed[i]).c_str()));
    }
  }
  if (answer->key != 0) {
    // Through the dialog's own loop, as a key the person presses.
    HWND last = GetDlgItem(dialog, BuyerEditId(answer->typed.size() - 1));
    SetFocus(last);
    PostMessageW(last, WM_KEYDOWN, answer->key, 1);
    return;
  }
  SendMessageW(GetDlgItem(dialog, answer->ok ? IDOK : IDCANCEL), BM_CLICK, 0, 0);
}

// The PDF files in the Documents folder.
std::vector<std::filesystem::path> Documents() {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(documents)) {
    if (entry.path().extension() == ".pdf") {
      found.push_back(entry.path());
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

struct TestDesktop {
  markcalc::testing::RecordingShell* shell;
  std::shared_ptr<markcalc::testing::AutomationLog> log;
};

markcalc::window::WindowEnvironment Environment(TestDesktop& desktop) {
  auto shell = std::make_unique<markcalc::testing::RecordingShell>();
  auto host = std::make_unique<markcalc::testing::FakeAutomationHost>();
  desktop = {shell.get(), host->log};
  markcalc::window::WindowEnvironment environment;
  environment.desktop = {std::move(shell), std::move(host)};
  environment.decimalSymbol = [] { return decimalSymbol; };
  environment.documentsFolder = [] { return documents; };
  environment.saveOffer = markcalc::offer::SaveNextNumberedOffer;
  return environment;
}

constexpr const char* Products[] = {"label", "tape", "tag", "stencil"};

int TabOf(const std::string& product) {
  for (int tab = 0; tab < markcalc::window::TabCount; ++tab) {
    if (product == Products[tab]) {
      return tab;
    }
  }
  throw std::runtime_error("no product " + product);
}

// Every order of `ordersPath` entered and calculated; one JSON line each.
int Figures(const char* ordersPath, const char* outPath) {
  TestDesktop desktop{};
  markcalc::win32::CalculatorWindow window(Environment(desktop));
  window.Show(SW_SHOWNOACTIVATE);
  Person person(window.Handle());
  std::ifstream orders(ordersPath, std::ios::binary);
  std::ofstream out(outPath, std::ios::binary);
  for (std::string line; std::getline(orders, line);) {
    const nlohmann::json order = nlohmann::json::parse(line);
    const int tab = TabOf(order.at("product").get<std::string>());
    person.PickTab(tab);
    // Every field of the tab as the order has it, or as the window starts.
    for (const markcalc::window::ControlSpec& spec : markcalc::window::Controls()) {
      if (spec.tab != tab || spec.field.empty() || spec.readOnly) {
        continue;
      }
      std::string key(spec.field);
      std::replace(key.begin(), key.end(), '-', '_');
      const nlohmann::json value = order.contains(key) ? order.at(key) : nlohmann::json();
      switch (spec.kind) {
        case markcalc::window::ControlKind::Edit:
          person.Retype(spec.id, value.is_string() ? value.get<std::string>() : spec.initialText);
          break;
        case markcalc::window::ControlKind::Choice:
          person.Pick(spec.id, value.is_number() ? value.get<int>() : spec.initialChoice);
          break;
        default:
          person.Tick(spec.id, value.is_boolean() ? value.get<bool>() : spec.initialTick);
          break;
      }
    }
    person.Click(markcalc::window::TabAction(tab, markcalc::window::Action::Calculate)->id);
    const nlohmann::json shown = {{"price1", person.Read(Control::Price)},
                                  {"price2", person.Read(Control::WholesalePrice)},
                                  {"price3", person.Read(Control::Total)},
                                  {"weight", person.Read(Control::Weight)},
                                  {"memo", person.Memo()}};
    out << shown.dump() << '\n';
  }
  return out.good() ? 0 : 1;
}

// The window's face is Tahoma, also where the system has none (a Wine prefix
// without Wine's fonts), and in it the four tabs stand side by side without
// scroll arrows. (Whether a caption is whole shows in tools/screenshot: Wine
// measures its Tahoma wider than it draws it.)
void CheckFontAndRoom(const Person& person) {
  HWND tabs = person.Of(Control::Pages);
  HDC dc = GetDC(tabs);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(tabs, WM_GETFONT, 0, 0)));
  wchar_t face[LF_FACESIZE]{};
  GetTextFaceW(dc, LF_FACESIZE, face);
  SelectObject(dc, old);
  ReleaseDC(tabs, dc);
  Expect(std::wstring_view(face) == L"Tahoma", "the window's face: " + NarrowToUtf8(face));

  RECT strip{};
  GetClientRect(tabs, &strip);
  RECT last{};
  SendMessageW(tabs, TCM_GETITEMRECT, markcalc::window::TabCount - 1, reinterpret_cast<LPARAM>(&last));
  HWND arrows = FindWindowExW(tabs, nullptr, UPDOWN_CLASSW, nullptr);
  Expect(last.right <= strip.right && (arrows == nullptr || IsWindowVisible(arrows) == 0),
         "the four tabs side by side, the last ending at " + std::to_string(last.right) + " of " +
             std::to_string(strip.right));
}

// The control that Tab should reach for `control` of window::TabOrder(): a
// choice's chosen item, or the control itself.
HWND TabStopOf(const Person& person, Control control, HWND window) {
  if (markcalc::window::Spec(control).kind != markcalc::window::ControlKind::Choice) {
    return person.Of(control);
  }
  for (int item = 0;; ++item) {
    HWND button = Find(window, ItemId(control, item));
    if (button == nullptr || SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED) {
      return button;
    }
  }
}

// On each tab, Tab from the tab strip visits the tab's controls, the result
// panel and the links in the order of the controls' table and comes back to
// the strip; Tab into a choice lands on its chosen item.
void CheckTabOrder(markcalc::win32::CalculatorWindow& window, Person& person) {
  person.PickTab(3);
  person.Pick(Control::StencilMaterial, 2);  // Tab then lands on the third item
  for (int tab = 0; tab < markcalc::window::TabCount; ++tab) {
    person.PickTab(tab);
    std::vector<Control> expected;
    for (Control control : markcalc::window::TabOrder()) {
      const markcalc::window::ControlSpec& spec = markcalc::window::Spec(control);
      if (spec.tab == markcalc::window::NoTab || spec.tab == tab) {
        expected.push_back(control);
      }
    }
    std::rotate(expected.begin(), expected.begin() + 1, expected.end());  // from the strip on
    SetFocus(person.Of(Control::Pages));
    for (Control control : expected) {
      person.Press(window, VK_TAB, false);
      if (GetFocus() != TabStopOf(person, control, window.Handle())) {
        const std::string_view name = markcalc::window::Spec(control).objectName;
        Expect(false, "Tab on tab " + std::to_string(tab + 1) + " reaches " + std::string(name) + " next, not " +
                          TextOf(GetFocus()) + " (" + std::to_string(GetDlgCtrlID(GetFocus())) + ")");
        break;
      }
    }
  }
  person.PickTab(3);
  person.Pick(Control::StencilMaterial, 0);  // as the later cases expect it
}

int Cases() {
  TestDesktop desktop{};
  markcalc::win32::CalculatorWindow window(Environment(desktop));
  window.Show(SW_SHOWNOACTIVATE);
  Person person(window.Handle());

  Expect(person.Memo() == markcalc::texts::WelcomeText(), "the welcome text on start");
  CheckFontAndRoom(person);

  // Typing and pasting: the entry filter and the entry limit, as typed.
  struct Entry {
    const char* what;
    Control field;
    const char* typed;
    bool paste;
    const char* shown;
  };
  const Entry entries[] = {
      {"letters typed among digits", Control::LabelWidth, "1a2", false, "12"},
      {"leading zeros typed", Control::LabelHeight, "007", false, "7"},
      {"everything typed away", Control::LabelQuantity, "x", false, "0"},
      {"more digits than the limit", Control::LabelWidth, "123456789", false, "1234"},
      {"a paste of letters and digits", Control::TagQuantity, "x5y0", true, "50"},
      {"a paste longer than the limit", Control::TapeWidth, "98765", true, "9876"},
  };
  for (const Entry& entry : entries) {
    for (int tab = 0; tab < markcalc::window::TabCount; ++tab) {
      if (markcalc::window::Spec(entry.field).tab == tab) {
        person.PickTab(tab);
      }
    }
    if (entry.paste) {
      person.Paste(entry.field, entry.typed);
    } else {
      person.Retype(entry.field, entry.typed);
    }
    Expect(person.Read(entry.field) == entry.shown,
           std::string(entry.what) + ": " + person.Read(entry.field) + ", expected " + entry.shown);
  }
  person.Retype(Control::LabelWidth, "12a");
  Expect(person.Caret(Control::LabelWidth) == 2, "the caret after a filtered letter");

  // The stencil's sides follow the picture's.
  person.PickTab(3);
  person.Retype(Control::StencilPictureWidth, "601");
  Expect(person.Read(Control::StencilWidth) == "751", "stencil side " + person.Read(Control::StencilWidth));

  // A click into a field shows its hint; a button its text.
  person.PickTab(1);
  person.ClickInto(Control::TapeLength);
  Expect(person.Memo() == markcalc::texts::HintTapeLength, "the hint of the tape's length");

  // A tab picked runs its calculation: the figures of the Linux build.
  person.PickTab(2);
  person.Retype(Control::TagQuantity, "250");
  person.PickTab(0);
  person.PickTab(2);
  Expect(person.Read(Control::Total) == "4554", "the tag tab's calculation: " + person.Read(Control::Total));

  // The links, the order e-mail and the print reach the desktop.
  person.Click(Control::CableLink);
  person.Click(Control::OrderLink);
  const auto& calls = desktop.shell->calls;
  Expect(calls.size() == 2 && calls[0].address == markcalc::actions::WebLinkAddresses(markcalc::actions::WebLink::Kabel)[0],
         "the cable link");
  Expect(calls.size() == 2 && calls[1].address.starts_with("mailto:"), "the order e-mail");
  Expect(!calls.empty() && calls.back().owner == reinterpret_cast<markcalc::platform::WindowHandle>(window.Handle()),
         "the shell's owner window");
  person.Click(Control::Print);
  Expect(desktop.log->typedTexts.size() == 1 &&
             desktop.log->typedTexts[0] == markcalc::Utf16(person.Memo()),
         "the print carries the memo");

  // The table of price breaks: its rows in the memo.
  person.PickTab(0);
  person.Retype(Control::LabelHeight, "200");
  person.Retype(Control::LabelQuantity, "10");
  person.Click(Control::LabelBreaks);
  const std::string breaks = person.Memo();
  Expect(breaks.find(markcalc::texts::PriceBreakHeadingPieces) != std::string::npos &&
             breaks.find(markcalc::texts::PriceBreakEnteredMark) != std::string::npos,
         "the table of price breaks in the memo: " + breaks);

  // The keyboard: Tab in the tab order of the controls' description (the
  // layouts before the quantity), Ctrl+Tab to the next product, Enter on a link.
  CheckTabOrder(window, person);
  person.PickTab(0);
  struct Key {
    const char* what;
    Control from;
    WPARAM key;
    bool control;
    Control to;
  };
  const Key keys[] = {
      {"Tab from the width", Control::LabelWidth, VK_TAB, false, Control::LabelHeight},
      {"Tab from the height", Control::LabelHeight, VK_TAB, false, Control::LabelLayouts},
      {"Tab from the layouts", Control::LabelLayouts, VK_TAB, false, Control::LabelQuantity},
      {"Tab from the print", Control::Print, VK_TAB, false, Control::Offer},
      {"Tab from the offer", Control::Offer, VK_TAB, false, Control::Total},
      {"Tab from a link", Control::CataloguesLink, VK_TAB, false, Control::PriceListsLink},
  };
  for (const Key& key : keys) {
    SetFocus(person.Of(key.from));
    person.Press(window, key.key, key.control);
    Expect(GetFocus() == person.Of(key.to), key.what);
  }
  const std::size_t shellCalls = desktop.shell->calls.size();
  SetFocus(person.Of(Control::PipesLink));
  person.Press(window, VK_RETURN, false);
  Expect(desktop.shell->calls.size() == shellCalls + 1 &&
             desktop.shell->calls.back().address ==
                 markcalc::actions::WebLinkAddresses(markcalc::actions::WebLink::Tube)[0],
         "Enter on a link");
  SetFocus(person.Of(Control::LabelWidth));
  person.Press(window, VK_TAB, true);
  Expect(SendMessageW(person.Of(Control::Pages), TCM_GETCURSEL, 0, 0) == 1 && person.Read(Control::Price) == "4948",
         "Ctrl+Tab to the tape's tab and its calculation (the width of 9876 pasted above): " + person.Read(Control::Price));

  // The regional settings change: the next calculation writes the new symbol.
  decimalSymbol = ".";
  SendMessageW(window.Handle(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"intl"));
  person.PickTab(3);
  person.Retype(Control::StencilPictureWidth, "300");
  person.Retype(Control::StencilPictureHeight, "200");
  person.Click(Control::StencilCalculate);
  Expect(person.Read(Control::Price) == "238.12",
         "the decimal symbol after a change of the regional settings: " + person.Read(Control::Price));
  decimalSymbol = ",";

  // "КП (PDF)" after a calculation: the buyer's dialog, answered as a person
  // does; on OK a numbered PDF in Documents, opened through the shell, and the
  // details shown again next time; on Cancel or a refused detail nothing saved.
  person.PickTab(2);
  person.Click(Control::TagCalculate);
  struct OfferCase {
    const char* what;
    BuyerAnswer answer;
    std::array<const char*, 5> expectShown;
    std::size_t documentsAfter;
    const char* memoStart;  // nullptr: the memo is left alone
  };
  const std::string year = std::to_string(static_cast<int>(markcalc::offer::LocalMinuteNow().date.year()));
  OfferCase cases[] = {
      {"cancelled", {{"ООО Ромашка"}, false}, {"", "", "", "", ""}, 0, nullptr},
      {"saved", {{"ООО Ромашка", "7707083893", "", "г. Москва", "Иванов"}, true},
       {"", "", "", "", ""}, 1, nullptr},
      {"saved again, the details remembered", {{}, true},
       {"ООО Ромашка", "7707083893", "", "г. Москва", "Иванов"}, 2, nullptr},
      {"a buyer's ИНН refused", {{nullptr, "12345"}, true},
       {"ООО Ромашка", "7707083893", "", "г. Москва", "Иванов"}, 2, markcalc::texts::OfferBuyerRefused.data()},
      {"the refused details shown again, Escape", {{nullptr, "7707083893"}, false, VK_ESCAPE},
       {"ООО Ромашка", "12345", "", "г. Москва", "Иванов"}, 2, nullptr},
      {"put right, Enter", {{nullptr, "7707083893"}, true, VK_RETURN},
       {"ООО Ромашка", "12345", "", "г. Москва", "Иванов"}, 3, nullptr},
  };
  for (OfferCase& offerCase : cases) {
    const std::size_t callsBefore = desktop.shell->calls.size();
    answer = &offerCase.answer;
    SetTimer(nullptr, 0, 50, &AnswerBuyerDialog);
    person.Click(Control::Offer);
    answer = nullptr;
    const std::string what = std::string("the offer, ") + offerCase.what;
    Expect(offerCase.answer.seen, what + ": the buyer's dialog opens");
    for (std::size_t i = 0; i < offerCase.expectShown.size(); ++i) {
      Expect(offerCase.answer.shown[i] == offerCase.expectShown[i],
             what + ": field " + std::to_string(i) + " shows " + offerCase.answer.shown[i]);
    }
    const std::vector<std::filesystem::path> files = Documents();
    Expect(files.size() == offerCase.documentsAfter, what + ": " + std::to_string(files.size()) + " documents");
    const bool saved = offerCase.documentsAfter > 0 && callsBefore + 1 == desktop.shell->calls.size();
    Expect(saved == (offerCase.memoStart == nullptr && offerCase.answer.ok), what + ": the shell's open request");
    if (saved && files.size() == offerCase.documentsAfter) {
      const std::filesystem::path& newest = files.back();
      const std::u8string name = newest.filename().u8string();
      const std::string expected = "КП-" + year + "-000" + std::to_string(offerCase.documentsAfter) + ".pdf";
      Expect(std::string(name.begin(), name.end()) == expected, what + ": the file's number");
      const std::u8string path = newest.u8string();
      const markcalc::testing::ShellCall& call = desktop.shell->calls.back();
      Expect(call.address == markcalc::actions::DocumentAddress(std::string(path.begin(), path.end())) &&
                 call.owner == reinterpret_cast<markcalc::platform::WindowHandle>(window.Handle()),
             what + ": the shell opens " + call.address);
      std::ifstream pdf(newest, std::ios::binary);
      std::string head(5, '\0');
      pdf.read(head.data(), 5);
      Expect(head == "%PDF-", what + ": a PDF");
    }
    if (offerCase.memoStart != nullptr) {
      Expect(person.Memo().starts_with(offerCase.memoStart), what + ": the memo says why: " + person.Memo());
    }
  }

  std::printf("%s\n", failures == 0 ? "win32 window: all checks passed" : "win32 window: checks failed");
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  try {
    // A fresh Documents folder and state folder for this run: the numbers
    // start at 0001.
    wchar_t temp[MAX_PATH]{};
    GetTempPathW(MAX_PATH, temp);
    documents = std::filesystem::path(temp) / ("markcalc-window-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::remove_all(documents);
    std::filesystem::create_directories(documents / "Documents");
    _wputenv_s(L"LOCALAPPDATA", (documents / "Local").wstring().c_str());
    documents /= "Documents";
    const int result = argc == 3 ? Figures(argv[1], argv[2]) : Cases();
    std::filesystem::remove_all(documents.parent_path());
    return result;
  } catch (const std::exception& error) {
    std::printf("FAILED: %s\n", error.what());
    return 1;
  }
}
