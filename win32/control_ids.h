// How the native Windows window names its controls, for whatever finds them
// from outside the view (the tests under Wine, accessibility tools): each
// control of window/controls.h has a fixed child-window identifier, and each
// item of a radio group the identifiers right after its frame's.
#pragma once

#include <cstddef>

#include "window/controls.h"

namespace markcalc::win32 {

inline constexpr wchar_t WindowClass[] = L"MarkcalcWindow";

// Room for the items of the largest radio group after each frame.
inline constexpr int IdsPerControl = 20;
inline constexpr int FirstControlId = 1000;

constexpr int ControlId(window::Control control) {
  return FirstControlId + IdsPerControl * static_cast<int>(control);
}
constexpr int ItemId(window::Control choice, int item) { return ControlId(choice) + 1 + item; }
// The caption label above an edit.
constexpr int CaptionId(window::Control edit) { return ControlId(edit) + IdsPerControl - 1; }

// The buyer's dialog: the edit of detail `field` of window::BuyerFields() (its
// label the identifier after it); OK and Cancel are IDOK and IDCANCEL.
inline constexpr int FirstBuyerEditId = 100;
constexpr int BuyerEditId(std::size_t field) { return FirstBuyerEditId + 2 * static_cast<int>(field); }

}  // namespace markcalc::win32
