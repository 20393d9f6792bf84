// What the window's behaviour needs of a toolkit (the view) and of the
// machine it runs on (the environment). A toolkit builds its controls from
// window/controls.h, implements WindowView over them and forwards each event
// to the WindowPresenter; it decides nothing itself.
//
// Texts are UTF-8; the memo's lines end in CR LF both ways. Carets count
// UTF-16 units, as the native edit controls of Windows and Qt do.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "offer/offer.h"
#include "platform/desktop.h"
#include "platform/shell.h"
#include "problem/problem.h"
#include "window/controls.h"

namespace markcalc::window {

// Lines of the memo, counted from 0.
struct MemoLines {
  int first = 0;
  int count = 0;
};

class WindowView {
 public:
  virtual ~WindowView() = default;

  // An edit's text, or the memo's.
  virtual std::string Text(Control control) const = 0;
  // Sets an edit's text as the program does: when it differs from what the
  // edit holds, the toolkit raises the edit's change at once (the presenter's
  // Edited, nested inside this call); when it is the same, nothing happens.
  // The entry limit does not apply.
  virtual void SetText(Control control, std::string_view text) = 0;
  // Where the user's change of an edit ended: the caret, or the start of a
  // selection the change left.
  virtual int Caret(Control control) const = 0;
  virtual void SetCaret(Control control, int caret) = 0;
  // The selected item of a choice; -1 for none.
  virtual int Choice(Control control) const = 0;
  virtual bool Ticked(Control control) const = 0;
  // Replaces the memo's whole text; `fixedPitch` lines (a table whose columns
  // must line up) are set in a fixed-pitch face of the window's size.
  virtual void ShowMemo(std::string_view text, MemoLines fixedPitch) = 0;
  // The window shows that it is busy (a wait cursor) until SetBusy(false).
  virtual void SetBusy(bool busy) = 0;
  // The standard error box, for an error that left a handler.
  virtual void ShowError(std::string_view message) = 0;
  // Asks for the offer's buyer, the dialog showing `last` (the details given
  // before in this session); nothing when the user cancels.
  virtual std::optional<offer::BuyerDetails> AskBuyer(const offer::BuyerDetails& last) = 0;
  // The native window that owns what the shell opens for it.
  virtual platform::WindowHandle Owner() const = 0;
};

// Saves the offer as a document in `folder`, numbered from `made`, never
// overwriting a file: its path, or the problem naming the path and the reason.
using OfferSaver = std::function<Result<std::filesystem::path>(offer::Offer offer, const std::filesystem::path& folder,
                                                               const offer::Minute& made)>;

struct WindowEnvironment {
  // What the outward actions reach.
  platform::Desktop desktop;
  // The decimal symbol of the user's regional settings, read at start and
  // whenever the presenter is told that they changed.
  std::function<std::string()> decimalSymbol;
  // Where the user's documents go (the offer's PDF).
  std::function<std::filesystem::path()> documentsFolder;
  // The local minute an offer is made in.
  std::function<offer::Minute()> now = offer::LocalMinuteNow;
  // Empty in a build without the offer document: "КП (PDF)" then does nothing.
  OfferSaver saveOffer;
};

}  // namespace markcalc::window
