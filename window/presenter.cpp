/*
 * WindowPresenter turns window events into calculations, memo texts and outward actions, running
 * every handler through Guarded so an exception becomes an error box instead of escaping a
 * noexcept handler. A calculation reads a tab's controls into its product's input by walking the
 * catalogue fields through FieldControl, then runs that product's calculator with the current
 * decimal separator and price list. It fills the result fields and the memo, and keeps the order
 * mail's subject and body and the last offer line. Print and SaveOffer later use that kept state
 * and the memo. While RefusePrices' problem text is set, every calculation shows that text
 * instead.
 */
#include "window/presenter.h"

#include <algorithm>
#include <exception>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>

#include "actions/open_document.h"
#include "actions/order_mail.h"
#include "actions/web_links.h"
#include "calc/calculators.h"
#include "calc/catalog.h"
#include "calc/entry_filter.h"
#include "calc/price_breaks.h"
#include "texts/offer_texts.h"
#include "texts/order_texts.h"
#include "texts/utf8.h"
#include "texts/window_captions.h"
#include "texts/window_texts.h"
#include "window/detail_refusal.h"

namespace markcalc::window {

namespace {

// ---- The products behind the tabs ----------------------------------------------

using TabInput = std::variant<LabelInput, TapeInput, TagInput, StencilInput>;

// These overloads let the generic visitor in Calculate choose the product's calculator from the
// input's type alone.
Outcome CalculateOrder(const LabelInput& input, std::string_view separator, const PriceList& prices) {
  return CalculateLabel(input, separator, prices);
}
Outcome CalculateOrder(const TapeInput& input, std::string_view separator, const PriceList& prices) {
  return CalculateTape(input, separator, prices);
}
Outcome CalculateOrder(const TagInput& input, std::string_view separator, const PriceList& prices) {
  return CalculateTag(input, separator, prices);
}
Outcome CalculateOrder(const StencilInput& input, std::string_view separator, const PriceList& prices) {
  return CalculateStencil(input, separator, prices);
}

// The entry limit the catalogue gives the product's quantity field.
template <typename Input>
int QuantityEntryLimit() {
  // When the catalogue gives the product no quantity field, the limit returned is 0.
  const CatalogField<Input>* field = QuantityField(ProductOf(Input{}));
  return field != nullptr ? EntryLimit(*field) : 0;
}

// What the tab's controls hold, read field by field as the catalogue lists
// them; with `only`, just the fields it names.
template <typename Input>
void ReadFields(const WindowView& view, int tab, std::span<const CatalogField<Input>> fields, Input& input,
                std::span<const std::string_view> only = {}) {
  for (const CatalogField<Input>& field : fields) {
    // An empty `only` reads every field; otherwise only the named fields are read, so only =
    // {"width"} fills just the width member.
    if (!only.empty() && std::find(only.begin(), only.end(), field.name) == only.end()) {
      continue;
    }
    const Control control = FieldControl(tab, field.name);
    std::visit(
        [&](const auto& kind) {
          using Kind = std::decay_t<decltype(kind)>;
          // Each kind holds a member pointer into Input, so the edit's text, the choice's index or
          // the tick's state lands in its own member.
          if constexpr (std::is_same_v<Kind, NumberField<Input>>) {
            input.*(kind.text) = view.Text(control);
          } else if constexpr (std::is_same_v<Kind, ChoiceField<Input>>) {
            input.*(kind.index) = view.Choice(control);
          } else {
            input.*(kind.ticked) = view.Ticked(control);
          }
        },
        field.kind);
  }
}

template <typename Input>
Input ReadInput(const WindowView& view, int tab) {
  Input input;
  ReadFields<Input>(view, tab, ProductOf(input).fields, input);
  // Stencils get a second pass over StencilDerivedFields after the product's own fields.
  if constexpr (std::is_same_v<Input, StencilInput>) {
    ReadFields<Input>(view, tab, StencilDerivedFields, input);
  }
  return input;
}

TabInput ReadTab(const WindowView& view, int tab) {
  // Tabs 0 to 2 are labels, tape and tags; any other value, including an out-of-range one, reads
  // the stencil tab.
  switch (tab) {
    case 0:
      return ReadInput<LabelInput>(view, tab);
    case 1:
      return ReadInput<TapeInput>(view, tab);
    case 2:
      return ReadInput<TagInput>(view, tab);
    default:
      return ReadInput<StencilInput>(view, tab);
  }
}

// What the memo shows on a change of `field` of the tab's product: the text
// of the catalogue's rule for it, from the fields the rule reads.
template <typename Input>
std::optional<std::string> DescriptionText(const WindowView& view, int tab, std::string_view field) {
  const CatalogProduct<Input>& product = ProductOf(Input{});
  const DescriptionRule<Input>* rule = DescriptionOn(product, field);
  // A field without a description rule yields no text, and the memo stays as it was.
  if (rule == nullptr) {
    return std::nullopt;
  }
  Input input;
  // Only the fields the rule reads are filled in; every other member keeps its default value.
  ReadFields<Input>(view, tab, product.fields, input, rule->reads);
  return rule->text(input);
}

std::string InformationText(int tab) {
  switch (tab) {
    case 0:
      return LabelProduct.info();
    case 1:
      return TapeProduct.info();
    case 2:
      return TagProduct.info();
    default:
      return StencilProduct.info();
  }
}

int CountLineBreaks(std::string_view text) {
  int count = 0;
  // Each search resumes past the whole match, so a multi-character break is counted once; a text
  // of three lines joined by two breaks gives 2.
  for (std::size_t at = text.find(texts::LineBreak); at != std::string_view::npos;
       at = text.find(texts::LineBreak, at + texts::LineBreak.size())) {
    ++count;
  }
  return count;
}

}  // namespace

// The environment must carry an automation object, because it is dereferenced here.
WindowPresenter::WindowPresenter(WindowView& view, WindowEnvironment environment)
    : view_(view),
      environment_(std::move(environment)),
      decimalSeparator_(environment_.decimalSymbol()),
      wordExport_(*environment_.desktop.automation) {}

template <typename Event>
void WindowPresenter::Guarded(Event&& event) noexcept {
  // A std::exception shows its what() text and anything else shows the generic unknown-error
  // message, so nothing ever leaves a noexcept handler.
  try {
    event();
  } catch (const std::exception& error) {
    view_.ShowError(error.what());
  } catch (...) {
    view_.ShowError(texts::UnknownErrorMessage);
  }
}

void WindowPresenter::ShowInMemo(std::string_view text, MemoLines fixedPitch) { view_.ShowMemo(text, fixedPitch); }

// ---- Events ----------------------------------------------------------------------

void WindowPresenter::Started() noexcept {
  Guarded([this] { ShowInMemo(texts::WelcomeText()); });
}

void WindowPresenter::TabSelected(int tab) noexcept {
  Guarded([this, tab] {
    // Out-of-range tabs are ignored; a valid selection recalculates at once, without price breaks.
    if (tab >= 0 && tab < TabCount) {
      Calculate(tab, false);
    }
  });
}

void WindowPresenter::Edited(Control control) noexcept {
  Guarded([this, control] {
    const ControlSpec& spec = Spec(control);
    if (spec.kind != ControlKind::Edit || spec.field.empty()) {
      return;  // the result fields take whatever the calculation writes
    }
    // Filtering comes first, so the derived stencil side follows the cleaned text and not the raw
    // keystrokes.
    FilterEntry(control);
    if (spec.derived) {
      view_.SetText(*spec.derived, DeriveStencilSide(view_.Text(control)));
    }
  });
}

void WindowPresenter::Clicked(Control control) noexcept {
  Guarded([this, control] {
    const ControlSpec& spec = Spec(control);
    switch (spec.action) {
      case Action::None:
        // An edit with no action shows its hint when clicked; any other kind with no action does
        // nothing.
        if (spec.kind == ControlKind::Edit) {
          ShowHint(control);
        }
        return;
      case Action::Information:
        ShowInformation(spec.tab);
        return;
      case Action::Calculate:
        Calculate(spec.tab, false);
        return;
      case Action::PriceBreaks:
        Calculate(spec.tab, true);
        return;
      case Action::Print:
        Print();
        return;
      case Action::Offer:
        SaveOffer();
        return;
      case Action::OrderMail:
        // The mail carries the subject and body kept by the last calculation that produced a
        // quote.
        actions::SendOrderMail(*environment_.desktop.shell, view_.Owner(), orderSubject_, orderBody_);
        return;
      case Action::WebLink:
        actions::OpenWebLink(*environment_.desktop.shell, spec.link);
        return;
    }
  });
}

void WindowPresenter::Chose(Control control) noexcept {
  Guarded([this, control] { ShowSelection(control); });
}

void WindowPresenter::LocaleChanged() noexcept {
  // Later calculations use the new separator, while an offer line already kept keeps its own.
  Guarded([this] { decimalSeparator_ = environment_.decimalSymbol(); });
}

// ---- Entry -----------------------------------------------------------------------

// Keeps a size or quantity field digits-only, without leading zeros, never
// empty. A changed text raises Edited again, nested; it finds a clean text.
void WindowPresenter::FilterEntry(Control control) {
  const FilteredEntry filtered = NumericEntryFilter(Utf16(view_.Text(control)), view_.Caret(control));
  view_.SetText(control, Utf8(filtered.text));
  view_.SetCaret(control, filtered.caret);
}

void WindowPresenter::ShowHint(Control control) {
  const ControlSpec& spec = Spec(control);
  if (!spec.hint.empty()) {
    ShowInMemo(spec.hint);
  }
}

void WindowPresenter::ShowInformation(int tab) {
  std::string text = InformationText(tab);
  // When a price list has been accepted with an information line, that line follows the product
  // text after a paragraph break.
  if (!pricesLine_.empty()) {
    text += texts::ParagraphBreak;
    text += pricesLine_;
  }
  ShowInMemo(text);
}

void WindowPresenter::ShowSelection(Control control) {
  const ControlSpec& spec = Spec(control);
  // Controls without a catalogue field, such as buttons and links, change nothing.
  if (spec.field.empty()) {
    return;
  }
  std::optional<std::string> text;
  // The tab picks the input type; an out-of-range tab leaves `text` empty.
  switch (spec.tab) {
    case 0:
      text = DescriptionText<LabelInput>(view_, spec.tab, spec.field);
      break;
    case 1:
      text = DescriptionText<TapeInput>(view_, spec.tab, spec.field);
      break;
    case 2:
      text = DescriptionText<TagInput>(view_, spec.tab, spec.field);
      break;
    case 3:
      text = DescriptionText<StencilInput>(view_, spec.tab, spec.field);
      break;
    default:
      break;
  }
  if (text) {
    ShowInMemo(*text);
  }
}

// ---- Prices and calculations -------------------------------------------------------

void WindowPresenter::UsePrices(const PriceList& prices, std::string informationLine,
                                offer::OfferSettings offerSettings) {
  // Accepting a list clears an earlier refusal, so calculations run again.
  prices_ = prices;
  offerSettings_ = std::move(offerSettings);
  pricesLine_ = std::move(informationLine);
  pricesProblem_.clear();
}

void WindowPresenter::RefusePrices(std::string problem) {
  pricesProblem_ = std::move(problem);
  // Clearing the line stops ShowInformation from citing a list that was refused.
  pricesLine_.clear();
  ShowInMemo(pricesProblem_);
}

bool WindowPresenter::PricesUsable() {
  if (pricesProblem_.empty()) {
    return true;
  }
  // The problem is shown again on every blocked attempt.
  ShowInMemo(pricesProblem_);
  return false;
}

void WindowPresenter::Calculate(int tab, bool breaks) {
  // The controls are read before the price check, so a refused list stops the work only after
  // reading.
  const TabInput tabInput = ReadTab(view_, tab);
  if (!PricesUsable()) {
    return;
  }
  std::visit(
      [this, breaks](const auto& input) {
        using Input = std::decay_t<decltype(input)>;
        const Outcome outcome = CalculateOrder(input, decimalSeparator_, prices_);
        // A validation report replaces the memo and leaves the result fields, order texts and last
        // offer line as they were.
        if (const auto* report = std::get_if<ValidationReport>(&outcome)) {
          ShowInMemo(report->Text());
          return;
        }
        const auto& quote = std::get<Quote>(outcome);
        view_.SetText(Control::Price, quote.price1);
        view_.SetText(Control::WholesalePrice, quote.price2);
        view_.SetText(Control::Total, quote.price3);
        view_.SetText(Control::Weight, quote.weight);
        orderSubject_ = quote.subject;
        orderBody_ = quote.body;
        // The line stores the separator in use now, so the saved offer keeps the figures'
        // separator even after a locale change.
        lastOfferLine_ = OfferLine{offer::MakeOfferItem(quote, offer::QuantityOf(input)), decimalSeparator_};
        // For products whose Breakable trait does not offer breaks, a request for breaks falls
        // through to the plain memo.
        if constexpr (Breakable<Input>::Offered) {
          if (breaks) {
            using Product = Breakable<Input>;
            const std::int32_t entered = Product::Entered(input);
            // The largest quantity in the table comes from the quantity field's entry limit; the
            // default quantities are derived from the entered value, that largest value and the
            // unit.
            const std::int32_t largest = LargestEntry(QuantityEntryLimit<Input>());
            const QuantityUnit unit = ProductOf(input).unit;
            const auto quantities = DefaultQuantities(entered, largest, unit);
            const PriceBreaks table = Product::At(input, quantities, largest, prices_);
            std::string block =
                PriceBreakTable(table, unit, entered, decimalSeparator_, TablePadding::FigureSpaces);
            const std::string maxDiscount = MaxDiscountLine(table, unit);
            if (!maxDiscount.empty()) {
              block += texts::LineBreak;
              block += maxDiscount;
            }
            // The table's columns line up in a fixed-pitch face: after the
            // summary's lines and an empty line, the header and one line per row.
            const int summaryLines = CountLineBreaks(quote.body) + 1;
            // For a body with two line breaks, summaryLines is 3 and the first value is 4; a table
            // of five rows gives 6 for its header and rows.
            ShowInMemo(MemoWithPriceBreaks(quote, block),
                       {summaryLines + 1, static_cast<int>(table.rows.size()) + 1});
            return;
          }
        }
        ShowInMemo(quote.memo);
      },
      tabInput);
}

// ---- Outward actions -----------------------------------------------------------------

void WindowPresenter::Print() {
  // The word processor may take seconds to answer; the window shows that it
  // is busy meanwhile, and is no longer busy before any error box.
  struct Busy {
    // The constructor sets the busy state and the destructor clears it, so the state is cleared
    // even when the export throws.
    explicit Busy(WindowView& view) : view(view) { view.SetBusy(true); }
    ~Busy() { view.SetBusy(false); }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
    WindowView& view;
  };
  Result<void> typed;
  {
    const Busy busy(view_);
    const std::u16string memo = Utf16(view_.Text(Control::Memo));
    // An empty memo starts nothing. Whether the word processor is missing or
    // refused to start, the export simply does not happen and the window
    // stays as it was; a failure while typing is shown.
    if (!memo.empty() && wordExport_.StartWordDocument()) {
      typed = wordExport_.TypeIntoDocument(memo);
    }
  }
  // The error is shown only after the block, once Busy's destructor has cleared the busy state.
  if (!typed) {
    view_.ShowError(typed.error().message);
  }
}

void WindowPresenter::SaveOffer() {
  // Nothing happens before a calculation has produced a quote, or when the environment has no save
  // function.
  if (!lastOfferLine_ || !environment_.saveOffer) {
    return;
  }
  // The dialog starts from the details of the previous attempt; cancelling leaves `buyer_`
  // unchanged.
  std::optional<offer::BuyerDetails> buyer = view_.AskBuyer(buyer_);
  if (!buyer) {
    return;
  }
  // Kept even when refused, so that the dialog shows them again to be put right.
  buyer_ = std::move(*buyer);
  if (const std::optional<offer::DetailProblem> problem = offer::BuyerProblem(buyer_)) {
    std::string_view caption = problem->key;
    // The loop keeps the caption of the field whose key matches; an unknown key shows the key
    // itself.
    for (const BuyerField& field : BuyerFields()) {
      caption = field.key == problem->key ? field.caption : caption;
    }
    ShowInMemo(std::string(texts::OfferBuyerRefused) + std::string(texts::LineBreak) + std::string(caption) + ": " +
               RefusalInRussian(problem->refusal));
    return;
  }
  offer::Offer offer;
  offer.customer = buyer_;
  // A single reading of the clock supplies both the offer's date and the minute passed to
  // saveOffer, so the two agree.
  const offer::Minute now = environment_.now();
  offer.date = now.date;
  // The offer holds just the last calculated line.
  offer.items = {lastOfferLine_->item};
  offer.settings = offerSettings_;
  offer.decimalSeparator = lastOfferLine_->decimalSeparator;
  const Result<std::filesystem::path> saved =
      environment_.saveOffer(std::move(offer), environment_.documentsFolder(), now);
  if (!saved) {
    ShowInMemo(std::string(texts::OfferWriteFailed) + std::string(texts::LineBreak) + saved.error().message);
    return;
  }
  // The UTF-8 bytes of the path are copied into a std::string for OpenDocument.
  const std::u8string path = saved->u8string();
  actions::OpenDocument(*environment_.desktop.shell, view_.Owner(), std::string(path.begin(), path.end()));
}

}  // namespace markcalc::window
