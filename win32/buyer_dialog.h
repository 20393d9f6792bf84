// The small modal dialog "КП (PDF)" opens for the offer's buyer in the native
// Windows window: one labelled edit per detail of window::BuyerFields(),
// every one optional, OK and Cancel. The dialog manager gives it Tab between
// the fields, Enter for OK and Escape for Cancel.
#pragma once

#include <windows.h>

#include <optional>

#include "offer/offer.h"

namespace markcalc::win32 {

// Shows `last` for the user to keep, change or clear, over `owner` (disabled
// meanwhile), in `font` scaled for `dpi`; the details on OK, nothing on
// Cancel, Escape or the close box.
std::optional<offer::BuyerDetails> AskBuyer(HWND owner, HFONT font, UINT dpi, const offer::BuyerDetails& last);

}  // namespace markcalc::win32
