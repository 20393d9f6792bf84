/*
 * Asks for the offer's buyer in a modal dialog built from an empty in-memory template. AskBuyer
 * hands a stack DialogState to DialogProc through the dialog's init parameter, and DialogProc
 * keeps it in DWLP_USER. WM_INITDIALOG runs Build, which lays out one label and edit per
 * window::BuyerFields() entry, the OK and Cancel buttons, and a tooltip on each edit. On OK the
 * edits are read back into the state's answer before EndDialog, and AskBuyer returns that answer.
 * On WM_DESTROY the tooltip window is destroyed.
 */
#include "win32/buyer_dialog.h"

#include <commctrl.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/windows_text.h"
#include "texts/window_captions.h"
#include "win32/control_ids.h"
#include "window/controls.h"

namespace markcalc::win32 {
namespace {

using platform::NarrowToUtf8;
using platform::WidenUtf8;

// The layout at 96 DPI, in the dialog's client area.
constexpr int Margin = 11;
constexpr int LabelWidth = 210;
constexpr int EditWidth = 320;
constexpr int RowHeight = 23;
constexpr int RowGap = 8;
constexpr int ButtonWidth = 80;
constexpr int ButtonHeight = 25;

// Shared by Build and DialogProc for one AskBuyer call; `last` gives the initial edit texts and
// `answer` stays empty unless OK is pressed.
struct DialogState {
  HFONT font;
  UINT dpi;
  const offer::BuyerDetails* last;
  offer::BuyerDetails answer;
  HWND tooltip = nullptr;
  // Holds the tooltip text for the whole dialog, because each tool's lpszText points into it.
  std::wstring tip;
};

// Converts 96-DPI layout units with MulDiv rounding: at 120 DPI, Margin 11 becomes 13.75, rounded
// to 14.
int Scale(const DialogState& state, int logical) { return MulDiv(logical, static_cast<int>(state.dpi), 96); }

HWND AddControl(HWND dialog, const DialogState& state, const wchar_t* className, const std::wstring& text,
                DWORD style, DWORD exStyle, RECT logical, int id) {
  HWND control = CreateWindowExW(exStyle, className, text.c_str(), WS_CHILD | WS_VISIBLE | style,
                                 Scale(state, logical.left), Scale(state, logical.top),
                                 Scale(state, logical.right - logical.left), Scale(state, logical.bottom - logical.top),
                                 dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                                 nullptr);
  // The template has no DS_SETFONT, so each control gets the owner's font here.
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(state.font), FALSE);
  return control;
}

void Build(HWND dialog, DialogState& state) {
  SetWindowTextW(dialog, WidenUtf8(texts::BuyerDialogTitle).c_str());
  state.tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
  state.tip = WidenUtf8(texts::TooltipBuyerDetail);
  int top = Margin;
  HWND first = nullptr;
  const auto fields = window::BuyerFields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const window::BuyerField& field = fields[i];
    // The label just before its edit: screen readers take it for the edit's name.
    AddControl(dialog, state, WC_STATICW, WidenUtf8(field.caption), SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE, 0,
               {Margin, top, Margin + LabelWidth, top + RowHeight}, BuyerEditId(i) + 1);
    // Each row's label and edit share the same top, and every row advances by RowHeight + RowGap =
    // 31 units.
    const int left = Margin + LabelWidth + RowGap;
    HWND edit = AddControl(dialog, state, WC_EDITW, WidenUtf8(state.last->*(field.detail)),
                           WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE,
                           {left, top, left + EditWidth, top + RowHeight}, BuyerEditId(i));
    // Only the first edit is kept, so that focus and select-all go to the top field.
    first = first == nullptr ? edit : first;
    if (state.tooltip != nullptr) {
      TTTOOLINFOW tool{};
      tool.cbSize = sizeof tool;
      tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
      tool.hwnd = dialog;
      tool.uId = reinterpret_cast<UINT_PTR>(edit);
      tool.lpszText = state.tip.data();
      SendMessageW(state.tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    top += RowHeight + RowGap;
  }
  // At 96 DPI the width is 11 + 210 + 8 + 320 + 11 = 560, which puts Cancel at 469 and OK at 381,
  // both right-aligned.
  const int width = Margin + LabelWidth + RowGap + EditWidth + Margin;
  const int buttonsTop = top + 4;
  const int cancelLeft = width - Margin - ButtonWidth;
  const int okLeft = cancelLeft - RowGap - ButtonWidth;
  AddControl(dialog, state, WC_BUTTONW, WidenUtf8(texts::DialogCaptionOk), WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON,
             0, {okLeft, buttonsTop, okLeft + ButtonWidth, buttonsTop + ButtonHeight}, IDOK);
  AddControl(dialog, state, WC_BUTTONW, WidenUtf8(texts::DialogCaptionCancel), WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON,
             0, {cancelLeft, buttonsTop, cancelLeft + ButtonWidth, buttonsTop + ButtonHeight}, IDCANCEL);

  // The frame around the client area, centred over the owner.
  RECT frame{0, 0, Scale(state, width), Scale(state, buttonsTop + ButtonHeight + Margin)};
  // Grows the scaled client rectangle by the caption and border sizes for the dialog's actual
  // styles.
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
  const int frameWidth = frame.right - frame.left;
  const int frameHeight = frame.bottom - frame.top;
  RECT over{};
  HWND owner = GetWindow(dialog, GW_OWNER);
  // With no owner, or an unreadable one, the dialog is centred in the work area.
  if (owner == nullptr || GetWindowRect(owner, &over) == 0) {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &over, 0);
  }
  // If the frame is larger than the area, the offset goes negative and the dialog overhangs both
  // sides equally.
  SetWindowPos(dialog, nullptr, over.left + (over.right - over.left - frameWidth) / 2,
               over.top + (over.bottom - over.top - frameHeight) / 2, frameWidth, frameHeight, SWP_NOZORDER);
  SetFocus(first);
  SendMessageW(first, EM_SETSEL, 0, -1);
}

std::string EditText(HWND dialog, int id) {
  HWND edit = GetDlgItem(dialog, id);
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
  // The length from GetWindowTextLengthW may be larger than the text, so the string is cut to the
  // count actually copied.
  text.resize(static_cast<std::size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
  return NarrowToUtf8(text);
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      // Stored before Build, so later messages find the state; until then `state` is null, which
      // the WM_DESTROY branch checks.
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      Build(dialog, *reinterpret_cast<DialogState*>(lParam));
      return FALSE;  // the focus is set: on the first field
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: {
          const auto fields = window::BuyerFields();
          for (std::size_t i = 0; i < fields.size(); ++i) {
            // Every edit is written back, so an emptied field gives an empty detail rather than
            // keeping `last`.
            state->answer.*(fields[i].detail) = EditText(dialog, BuyerEditId(i));
          }
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        default:
          return FALSE;
      }
    case WM_DESTROY:
      if (state != nullptr && state->tooltip != nullptr) {
        DestroyWindow(state->tooltip);
        // Cleared so the tooltip is destroyed at most once.
        state->tooltip = nullptr;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

std::optional<offer::BuyerDetails> AskBuyer(HWND owner, HFONT font, UINT dpi, const offer::BuyerDetails& last) {
  // An empty template: the controls are made in WM_INITDIALOG from the one
  // list of fields, in pixels of the owner's DPI and in its font.
  struct alignas(DWORD) Template {
    DLGTEMPLATE dialog;
    WORD menu;
    WORD windowClass;
    WORD title;
  } blank{};
  blank.dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  blank.dialog.dwExtendedStyle = WS_EX_CONTROLPARENT;
  // Lives on the stack for the modal call, which returns only after EndDialog.
  DialogState state{font, dpi, &last, {}, nullptr, {}};
  const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), &blank.dialog, owner, &DialogProc,
                                                 reinterpret_cast<LPARAM>(&state));
  // Any result other than IDOK gives nothing, including -1 when the dialog cannot be created.
  if (result != IDOK) {
    return std::nullopt;
  }
  return state.answer;
}

}  // namespace markcalc::win32
