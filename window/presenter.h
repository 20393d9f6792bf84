// The calculator window's behaviour, without a toolkit: for each event of a
// control it decides what is read, what is computed and what each control
// shows, through a WindowView. It owns the window's state: the prices in
// force, the last order (for the e-mail, the print and the offer) and the
// word processor of the latest export.
//
// Every event runs to its end on the caller's thread, one at a time; events
// raised by the presenter's own SetText calls arrive nested and are handled
// at once. An exception that leaves an event goes to the view's error box and
// the window goes on with its state as the event left it.
#pragma once

#include <optional>
#include <string>

#include "actions/word_export.h"
#include "calc/price_list.h"
#include "offer/offer.h"
#include "terms/settings.h"
#include "window/controls.h"
#include "window/view.h"

namespace markcalc::window {

class WindowPresenter {
 public:
  // `view` must outlive the presenter. Reads the decimal symbol.
  WindowPresenter(WindowView& view, WindowEnvironment environment);

  // ---- Events ----------------------------------------------------------------
  // The window has been built with the controls' initial values: the welcome text.
  void Started() noexcept;
  // Another tab became the active one: its calculation runs.
  void TabSelected(int tab) noexcept;
  // An edit's text changed, by the user or by the program.
  void Edited(Control control) noexcept;
  // A click into an edit (its hint), on a button or on a link.
  void Clicked(Control control) noexcept;
  // The user picked another item of a choice, or ticked or cleared a tick.
  void Chose(Control control) noexcept;
  // The regional settings changed: amounts follow the new decimal symbol.
  void LocaleChanged() noexcept;

  // ---- Prices ----------------------------------------------------------------
  // The prices the window quotes by, the line its information texts end with
  // (empty for the built-in list, which adds none), and the seller and terms
  // of its commercial offers (those of the same price list).
  void UsePrices(const PriceList& prices, std::string informationLine,
                 offer::OfferSettings offerSettings = offer::BuiltInOfferSettings());
  // No prices at all: the memo shows `problem` now and on every calculation,
  // and nothing is priced.
  void RefusePrices(std::string problem);

  // ---- State of the last successful calculation ------------------------------
  // Empty until a calculation succeeds; a failed calculation leaves both as
  // they were.
  const std::string& OrderSubject() const { return orderSubject_; }
  const std::string& OrderBody() const { return orderBody_; }
  const actions::WordExport& WordExport() const { return wordExport_; }

 private:
  template <typename Event>
  void Guarded(Event&& event) noexcept;

  void ShowInMemo(std::string_view text, MemoLines fixedPitch = {});
  void FilterEntry(Control control);
  void ShowHint(Control control);
  void ShowInformation(int tab);
  void ShowSelection(Control control);
  // The tab's calculation; with `breaks`, the table of price breaks between
  // the order summary and the description.
  void Calculate(int tab, bool breaks);
  void Print();
  void SaveOffer();
  bool PricesUsable();

  WindowView& view_;
  WindowEnvironment environment_;
  std::string decimalSeparator_;
  PriceList prices_;
  offer::OfferSettings offerSettings_ = offer::BuiltInOfferSettings();
  std::string pricesLine_;
  std::string pricesProblem_;
  // The last successful calculation as a line of the commercial offer, with
  // the decimal symbol its amounts were written with.
  struct OfferLine {
    offer::OfferItem item;
    std::string decimalSeparator;
  };
  std::optional<OfferLine> lastOfferLine_;
  // The buyer's details as last given, for the next offer of the session.
  offer::BuyerDetails buyer_;
  // Released at exit in reverse order of declaration: WordApp (declared
  // last), the subject, the body.
  std::string orderBody_;
  std::string orderSubject_;
  actions::WordExport wordExport_;
};

}  // namespace markcalc::window
