// The window's behaviour on its presenter, without a toolkit: a fake view
// that holds each control's value and raises an edit's change when the
// program sets another text, as the toolkits do, a recording shell and a
// stand-in word processor. Each case acts as a user would (types, clicks,
// picks, selects a tab) and reads back what the controls show.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "actions/open_document.h"
#include "actions/order_mail.h"
#include "actions/web_links.h"
#include "calc/calculators.h"
#include "calc/catalog.h"
#include "calc/price_breaks.h"
#include "calc/selection.h"
#include "fake_automation.h"
#include "fake_window_view.h"
#include "recording_shell.h"
#include "texts/detail_texts.h"
#include "texts/offer_texts.h"
#include "texts/price_break_texts.h"
#include "texts/utf8.h"
#include "texts/window_captions.h"
#include "texts/window_texts.h"
#include "window/controls.h"
#include "window/presenter.h"
#include "window/view.h"

namespace markcalc::testing {
namespace {

using window::Control;
using window::ControlKind;
using window::Spec;

// One record per call the presenter makes to the offer saver: the offer it was asked to write and
// the folder it named. Nothing reaches the disk, so a test reads the records instead of a PDF.
struct SavedOfferCall {
  offer::Offer offer;
  std::filesystem::path folder;
};

// The presenter over the fake view, a recording shell, a stand-in word
// processor and an offer saver that records instead of writing.
struct Window {
  // Builds the presenter over the fake view with every outside dependency replaced. With
  // `withOffer` false, `saveOffer` stays unset, and WithoutAnOfferDocumentTheOfferDoesNothing
  // checks that the window then offers nothing.
  explicit Window(std::string separator = ",", bool withOffer = true) {
    auto recordingShell = std::make_unique<RecordingShell>();
    auto fakeHost = std::make_unique<FakeAutomationHost>();
    shell = recordingShell.get();
    log = fakeHost->log;
    window::WindowEnvironment environment;
    environment.desktop = {std::move(recordingShell), std::move(fakeHost)};
    // The lambda reads the member on every call, so a later change to `separator` shows only when
    // the presenter asks again. TheDecimalSymbolFollowsTheRegionalSettings shows it asks again
    // only after LocaleChanged. Like the saver below, it holds `this`, so a Window must stay where
    // it was built.
    environment.decimalSymbol = [this] { return this->separator; };
    // A fixed folder, so the folder handed to the saver can be compared exactly.
    environment.documentsFolder = [] { return std::filesystem::path("/home/u/Документы"); };
    // A fixed minute, so an offer's date is the same on every run and can be compared.
    environment.now = [] { return offer::Minute{std::chrono::year{2026} / 12 / 15, 9, 54}; };
    if (withOffer) {
      // Each call is recorded before the result is chosen, so a failed save still counts in
      // `saved`. On success the path is the folder plus "КП-<n>.pdf", where n is the number of
      // calls so far: the first call gives "КП-1.pdf". The minute argument is ignored.
      environment.saveOffer = [this](offer::Offer offer, const std::filesystem::path& folder,
                                     const offer::Minute&) -> Result<std::filesystem::path> {
        saved.push_back({std::move(offer), folder});
        // With a failure set, every save returns its text as Unavailable.
        // AnOfferThatCannotBeSavedIsToldInTheMemo expects that text in the memo after the
        // write-failed line.
        if (saveFailure) {
          return Unavailable(*saveFailure);
        }
        return folder / ("КП-" + std::to_string(saved.size()) + ".pdf");
      };
    }
    // Assigned before the presenter is made, so from here on decimalSymbol returns the separator
    // passed in.
    this->separator = std::move(separator);
    presenter = std::make_unique<window::WindowPresenter>(view, std::move(environment));
    // Linked back before Started, so that clicks and edits made on the view from here on reach
    // this presenter.
    view.presenter = presenter.get();
    // Start-up must set no text: StartsWithTheWelcomeTextAndNoOrder expects a setTexts count of
    // zero and the welcome text in the memo.
    presenter->Started();
  }

  // The result panel and order state, as one value to compare before and after.
  struct Shown {
    // The four result edits in order (Price, WholesalePrice, Total, Weight), the order mail's
    // subject and body, and the memo. The defaulted equality lets a test compare all seven at once
    // and change only the memo in its expected copy.
    std::string price1, price2, price3, weight, subject, body, memo;
    bool operator==(const Shown&) const = default;
  };
  // Reads the four results from the view, the subject and body from the presenter, and the memo as
  // the view holds it.
  Shown Current() const {
    return {view.Text(Control::Price), view.Text(Control::WholesalePrice), view.Text(Control::Total),
            view.Text(Control::Weight), presenter->OrderSubject(), presenter->OrderBody(), view.memo};
  }
  // Puts a core Quote in the same shape, so the window's display can be compared field by field
  // with what the calculation core gives.
  static Shown ShownFor(const Quote& quote) {
    return {quote.price1, quote.price2, quote.price3, quote.weight, quote.subject, quote.body, quote.memo};
  }

  // What the calculation core gives for what the tab shows now.
  Outcome CoreOutcome(int tab) const {
    // Works out the result from the calculation core, independently of the presenter, using what
    // the view shows now and the Window's current separator. Tests compare the window against it.
    // Tab 0 is the label, 1 the tape, 2 the tag, and any other number the stencil.
    const auto text = [this](Control control) { return view.Text(control); };
    switch (tab) {
      case 0:
        return CalculateLabel({text(Control::LabelWidth), text(Control::LabelHeight), text(Control::LabelQuantity),
                               text(Control::LabelLayouts), view.Choice(Control::LabelMaterial),
                               view.Ticked(Control::LabelLaminate)},
                              separator);
      case 1:
        return CalculateTape({text(Control::TapeWidth), text(Control::TapeLength), view.Choice(Control::TapeMaterial),
                              view.Choice(Control::TapeBackground)},
                             separator);
      case 2:
        return CalculateTag({text(Control::TagWidth), text(Control::TagHeight), text(Control::TagQuantity),
                             view.Choice(Control::TagMaterial), view.Ticked(Control::TagImage),
                             view.Ticked(Control::TagGrommet)},
                            separator);
      default:
        return CalculateStencil({text(Control::StencilPictureWidth), text(Control::StencilPictureHeight),
                                 text(Control::StencilWidth), text(Control::StencilHeight),
                                 view.Choice(Control::StencilMaterial)},
                                separator);
    }
  }

  // The opened addresses in the order the shell received them.
  std::vector<std::string> Addresses() const {
    std::vector<std::string> addresses;
    for (const ShellCall& call : shell->calls) {
      addresses.push_back(call.address);
    }
    return addresses;
  }

  // The view is declared before the presenter, so it is destroyed after it: members go in reverse
  // order, and the presenter, which refers to the view, goes first.
  FakeView view;
  std::string separator;
  RecordingShell* shell = nullptr;
  std::shared_ptr<AutomationLog> log;
  // Every call to the saver in order, failed ones included.
  std::vector<SavedOfferCall> saved;
  // When set, every save fails with this text.
  std::optional<std::string> saveFailure;
  std::unique_ptr<window::WindowPresenter> presenter;
};

// Indexed by tab number, in the same order as CoreOutcome's switch, so `CalculateButtons[row.tab]`
// presses the button of the tab a row describes. InformationButtons follows the same order.
const Control CalculateButtons[] = {Control::LabelCalculate, Control::TapeCalculate, Control::TagCalculate,
                                    Control::StencilCalculate};
const Control InformationButtons[] = {Control::LabelInformation, Control::TapeInformation, Control::TagInformation,
                                      Control::StencilInformation};

using Settings = std::vector<std::pair<Control, std::string>>;

// Sets the controls one after another in the order given. A choice's value is its item index as
// text and a tick's value is "1" or "0". The order matters where a later setting overrides or
// clears an earlier one.
void Apply(Window& window, const Settings& settings) {
  for (const auto& [control, value] : settings) {
    window.view.Set(control, value);
  }
}

// Amounts as written with a comma, in the separator of the window.
std::string Amount(std::string commaAmount, const std::string& separator) {
  if (const std::size_t comma = commaAmount.find(','); comma != std::string::npos) {
    commaAmount.replace(comma, 1, separator);
  }
  return commaAmount;
}

// ---- The description of the controls -----------------------------------------------

TEST(WindowControls, TheTableListsEveryControlOnceInItsEnumerationsOrder) {
  // The table must have exactly one entry per control. Each entry must sit at its own enumeration
  // index, and each object name may appear only once.
  ASSERT_EQ(window::Controls().size(), window::ControlCount);
  std::map<std::string_view, int> names;
  for (std::size_t i = 0; i < window::ControlCount; ++i) {
    const window::ControlSpec& spec = window::Controls()[i];
    EXPECT_EQ(Index(spec.id), i) << spec.objectName;
    // The pre-increment gives the new count, so a name seen a second time yields 2 and fails.
    EXPECT_EQ(++names[spec.objectName], 1) << spec.objectName;
    // A parent comes before its children.
    if (!spec.onWindow) {
      // A parent's index must be lower than its child's, so in table order every parent comes
      // before its children.
      EXPECT_LT(Index(spec.parent), i) << spec.objectName;
    }
  }
}

// Every field of every product's catalogue is a control of its tab, with the
// catalogue's caption, hint, entry limit, items and the input's initial value.
template <typename Input>
void ExpectCatalogueFields(int tab, std::span<const CatalogField<Input>> fields) {
  // For each catalogue field of one product, finds its control by tab and field name and checks
  // the caption and hint. It then checks what the field's variant kind requires: a number is an
  // edit with the field's entry limit and initial text, a choice has the same item captions in the
  // same order and the same initial index, and anything else is a tick that starts cleared.
  for (const CatalogField<Input>& field : fields) {
    const window::ControlSpec& spec = Spec(window::FieldControl(tab, field.name));
    SCOPED_TRACE(std::string(spec.objectName));
    EXPECT_EQ(spec.caption, field.caption);
    EXPECT_EQ(spec.hint, field.hint);
    if (const auto* number = std::get_if<NumberField<Input>>(&field.kind)) {
      EXPECT_EQ(spec.kind, ControlKind::Edit);
      EXPECT_EQ(spec.entryLimit, number->entryLimit);
      // The member pointer is applied to a default-constructed input, so the control's initial
      // text must equal the core's default value for that field. The same holds for the choice's
      // index below.
      EXPECT_EQ(spec.initialText, Input{}.*(number->text));
    } else if (const auto* choice = std::get_if<ChoiceField<Input>>(&field.kind)) {
      EXPECT_EQ(spec.kind, ControlKind::Choice);
      ASSERT_EQ(spec.items.size(), choice->items.size());
      for (std::size_t i = 0; i < spec.items.size(); ++i) {
        EXPECT_EQ(spec.items[i], choice->items[i].caption);
      }
      EXPECT_EQ(spec.initialChoice, Input{}.*(choice->index));
    } else {
      EXPECT_EQ(spec.kind, ControlKind::Tick);
      EXPECT_FALSE(spec.initialTick);
    }
  }
}

TEST(WindowControls, EveryCatalogueFieldIsAControlOfItsTab) {
  ExpectCatalogueFields<LabelInput>(0, LabelFields);
  ExpectCatalogueFields<TapeInput>(1, TapeFields);
  ExpectCatalogueFields<TagInput>(2, TagFields);
  ExpectCatalogueFields<StencilInput>(3, StencilFields);
  // The stencil's derived fields share tab 3 with its own fields.
  ExpectCatalogueFields<StencilInput>(3, StencilDerivedFields);
  // The stencil's sides are derived from the picture's sides (see
  // PictureSidesDeriveTheStencilSides), so they must not be typed in.
  EXPECT_TRUE(Spec(Control::StencilWidth).readOnly);
  EXPECT_TRUE(Spec(Control::StencilHeight).readOnly);
}

// Every tab must have a Calculate and an Information action. PriceBreaks must exist on tabs 0 to 2
// and be absent on tab 3.
TEST(WindowControls, OnlyTabsWithAQuantityHavePriceBreaks) {
  for (int tab = 0; tab < window::TabCount; ++tab) {
    EXPECT_NE(window::TabAction(tab, window::Action::Calculate), nullptr);
    EXPECT_NE(window::TabAction(tab, window::Action::Information), nullptr);
    EXPECT_EQ(window::TabAction(tab, window::Action::PriceBreaks) != nullptr, tab != 3) << tab;
  }
}

// ---- Start-up --------------------------------------------------------------------

TEST(WindowBehaviour, StartsWithTheWelcomeTextAndNoOrder) {
  Window window;
  // Four empty results, no order subject or body, and the welcome text in the memo.
  EXPECT_EQ(window.Current(), (Window::Shown{{}, {}, {}, {}, {}, {}, texts::WelcomeText()}));
  // The initial values were taken as they are: nothing was set or filtered.
  EXPECT_EQ(window.view.setTexts, 0);
  EXPECT_EQ(window.view.Text(Control::LabelWidth), "200");
  EXPECT_EQ(window.view.Text(Control::StencilWidth), "250");
}

// ---- Calculations ----------------------------------------------------------------

struct CalculationCase {
  // One row of expected results, run under both separators.
  const char* name;
  int tab;
  Settings settings;
  std::array<const char*, 4> fields;  // with a comma as separator
  const char* body;                   // empty: not checked
};

// Choice settings are item indexes and tick settings "1" or "0", as Apply expects. Each row's four
// amounts are price, wholesale price, total and weight, written with a comma.
const CalculationCase CalculationCases[] = {
    {"label defaults", 0, {}, {"75", "75", "75", "0,01"}, "Заказная маркировка (пленка, 200х200мм) - 1 шт. (1 макет)"},
    {"label reflective laminated",
     0,
     {{Control::LabelWidth, "300"},
      {Control::LabelHeight, "200"},
      {Control::LabelQuantity, "500"},
      {Control::LabelLayouts, "3"},
      {Control::LabelMaterial, "1"},
      {Control::LabelLaminate, "1"}},
     {"118,18", "104", "52000,96", "16,5"},
     "Заказная маркировка (СО-пленка, ламинат, 300х200мм) - 500 шт. (3 макета)"},
    {"label extended precision",
     0,
     {{Control::LabelWidth, "289"},
      {Control::LabelHeight, "343"},
      {Control::LabelQuantity, "1534"},
      {Control::LabelLayouts, "17"},
      {Control::LabelMaterial, "2"},
      {Control::LabelLaminate, "1"}},
     {"500,97", "250,48", "384243,05", "136,85"},
     ""},
    {"tape defaults", 1, {}, {"35", "35", "35", "0,01"}, ""},
    {"tape reflective image",
     1,
     {{Control::TapeWidth, "100"}, {Control::TapeLength, "200"}, {Control::TapeMaterial, "1"},
      {Control::TapeBackground, "1"}},
     {"190", "131,84", "26367", "8"},
     ""},
    {"tape discount cap",
     1,
     {{Control::TapeWidth, "1000"}, {Control::TapeLength, "300"}, {Control::TapeMaterial, "2"},
      {Control::TapeBackground, "1"}},
     {"5560", "3306,1", "991830", "225"},
     ""},
    {"tag defaults", 2, {}, {"118", "19", "1900", "1,25"}, "Бирка (пластик 2мм, 100х100мм) - 100 шт."},
    {"tag with image and grommet",
     2,
     {{Control::TagWidth, "300"},
      {Control::TagHeight, "200"},
      {Control::TagQuantity, "50"},
      {Control::TagMaterial, "5"},
      {Control::TagImage, "1"},
      {Control::TagGrommet, "1"}},
     {"293", "191,1", "9555", "7,6"},
     "Бирка (пластик 4мм, 300х200мм, текст, люверс) - 50 шт."},
    {"stencil defaults",
     3,
     {},
     {"208,75", "208,75", "208,75", "0,03"},
     "Заказной трафарет (пластик 0.5мм, 250х250мм, изображение = 200х200мм)"},
    {"stencil largest",
     3,
     {{Control::StencilPictureWidth, "600"}, {Control::StencilPictureHeight, "400"}, {Control::StencilMaterial, "2"}},
     {"885", "885", "885", "0,38"},
     ""},
};

// Parameter: a table row and the separator the window is given.
class Calculation : public ::testing::TestWithParam<std::tuple<CalculationCase, const char*>> {};

// Pins the presenter twice: against the core's own Quote for the same inputs, and against the
// literal amounts of the row, so a change in either the presenter or the core shows.
TEST_P(Calculation, ShowsTheCoresQuote) {
  const auto& [row, separator] = GetParam();
  Window window(separator);
  Apply(window, row.settings);
  window.view.Click(CalculateButtons[row.tab]);
  const Outcome outcome = window.CoreOutcome(row.tab);
  ASSERT_TRUE(std::holds_alternative<Quote>(outcome));
  EXPECT_EQ(window.Current(), Window::ShownFor(std::get<Quote>(outcome)));
  // The row's comma amounts are converted to the window's separator, so under "." the tag default
  // weight "1,25" is expected as "1.25".
  EXPECT_EQ((std::array{window.view.Text(Control::Price), window.view.Text(Control::WholesalePrice),
                        window.view.Text(Control::Total), window.view.Text(Control::Weight)}),
            (std::array{Amount(row.fields[0], separator), Amount(row.fields[1], separator),
                        Amount(row.fields[2], separator), Amount(row.fields[3], separator)}));
  // An empty body in the row means the body is left unchecked.
  if (*row.body != '\0') {
    EXPECT_EQ(window.presenter->OrderBody(), row.body);
  }
}

// Ten rows times two separators give twenty cases. Each name is the row's name plus " comma" or "
// point", with every character that is not a letter or digit replaced: "tag defaults" with ","
// becomes "tag_defaults_comma".
INSTANTIATE_TEST_SUITE_P(WindowBehaviour, Calculation,
                         ::testing::Combine(::testing::ValuesIn(CalculationCases), ::testing::Values(",", ".")),
                         [](const auto& info) {
                           std::string name = std::get<0>(info.param).name;
                           name += std::get<1>(info.param) == std::string(",") ? " comma" : " point";
                           for (char& c : name) {
                             // The cast to unsigned char keeps isalnum defined for bytes above
                             // 127, such as those of UTF-8 text.
                             c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

// The presenter asks for the decimal symbol once and then keeps it. Changing the Window's
// separator alone leaves the weight at "1.25" until LocaleChanged is called, after which the same
// calculation shows "1,25".
TEST(WindowBehaviour, TheDecimalSymbolFollowsTheRegionalSettings) {
  Window window(".");
  window.view.Click(Control::TagCalculate);
  EXPECT_EQ(window.view.Text(Control::Weight), "1.25");
  window.separator = ",";
  window.view.Click(Control::TagCalculate);
  EXPECT_EQ(window.view.Text(Control::Weight), "1.25");  // read once, until told of a change
  window.presenter->LocaleChanged();
  window.view.Click(Control::TagCalculate);
  EXPECT_EQ(window.view.Text(Control::Weight), "1,25");
}

// `messages` is the number of CRLF line breaks expected in the validation report.
struct FailedCheckCase {
  const char* name;
  int tab;
  Settings settings;
  int messages;
};

// For example, "tag too small" sets width 9, height 9 and quantity 0 and expects three line breaks
// in the report.
const FailedCheckCase FailedCheckCases[] = {
    {"label without quantity", 0, {{Control::LabelQuantity, ""}}, 2},
    {"label too small", 0, {{Control::LabelWidth, "9"}}, 1},
    {"tape too narrow and no length", 1, {{Control::TapeWidth, "9"}, {Control::TapeLength, "0"}}, 2},
    {"tag too small", 2, {{Control::TagWidth, "9"}, {Control::TagHeight, "9"}, {Control::TagQuantity, "0"}}, 3},
    {"stencil out of both limits",
     3,
     {{Control::StencilPictureWidth, "50"}, {Control::StencilPictureHeight, "700"}},
     2},
};

// For each row: a fresh window calculates its defaults to get a good result, the bad settings are
// applied, and the calculation runs again. The results, subject and body must stay from the good
// run, only the memo must become the report, and no offer may be saved.
TEST(WindowBehaviour, AFailedCheckAfterASuccessKeepsTheResults) {
  for (const FailedCheckCase& row : FailedCheckCases) {
    SCOPED_TRACE(row.name);
    Window window;
    window.view.Click(CalculateButtons[row.tab]);
    const Window::Shown before = window.Current();
    ASSERT_FALSE(before.subject.empty());
    const std::size_t savedOffers = window.saved.size();
    Apply(window, row.settings);
    window.view.Click(CalculateButtons[row.tab]);
    const Outcome outcome = window.CoreOutcome(row.tab);
    ASSERT_TRUE(std::holds_alternative<ValidationReport>(outcome));
    const std::string report = std::get<ValidationReport>(outcome).Text();
    int lineBreaks = 0;
    // The search resumes two bytes past each hit, so each "\r\n" counts once: "a\r\nb\r\nc" gives
    // 2.
    for (std::size_t at = report.find("\r\n"); at != std::string::npos; at = report.find("\r\n", at + 2)) {
      ++lineBreaks;
    }
    EXPECT_EQ(lineBreaks, row.messages);
    Window::Shown expected = before;
    expected.memo = report;
    EXPECT_EQ(window.Current(), expected);
    EXPECT_EQ(window.saved.size(), savedOffers);
  }
}

// ---- Tabs --------------------------------------------------------------------------

TEST(WindowBehaviour, SelectingATabRunsItsCalculationAndChangesNoField) {
  // Selecting a tab alone runs its calculation. The tabs are visited out of order, so each
  // selection replaces the previous tab's result. The final checks show that the tag and stencil
  // width fields kept their initial values.
  Window window;
  for (int tab : {2, 3, 0, 1}) {
    window.presenter->TabSelected(tab);
    EXPECT_EQ(window.Current(), Window::ShownFor(std::get<Quote>(window.CoreOutcome(tab)))) << tab;
  }
  EXPECT_EQ(window.view.Text(Control::TagWidth), "100");
  EXPECT_EQ(window.view.Text(Control::StencilWidth), "250");
}

// The tag width is spoiled before anything runs. The label tab then gives good results, and
// selecting the tag tab must show the tag's report while keeping the label's results.
TEST(WindowBehaviour, ATabWhoseCheckFailsShowsItsReportAndKeepsTheResults) {
  Window window;
  window.view.Retype(Control::TagWidth, "5");
  window.presenter->TabSelected(0);
  const Window::Shown labelResults = window.Current();
  window.presenter->TabSelected(2);
  Window::Shown expected = labelResults;
  expected.memo = std::get<ValidationReport>(window.CoreOutcome(2)).Text();
  EXPECT_EQ(window.Current(), expected);
}

// ---- Hints and information texts -------------------------------------------------------

TEST(WindowBehaviour, ClickingAFieldShowsItsHintAndNothingElse) {
  // Width fields on several tabs share one hint, so a wrong control mapped to the same text would
  // go unnoticed for those fields.
  const std::pair<Control, std::string_view> hints[] = {
      {Control::LabelWidth, texts::HintWidth},
      {Control::LabelHeight, texts::HintHeight},
      {Control::LabelQuantity, texts::HintQuantity},
      {Control::LabelLayouts, texts::HintLayouts},
      {Control::TapeWidth, texts::HintWidth},
      {Control::TapeLength, texts::HintTapeLength},
      {Control::TagWidth, texts::HintWidth},
      {Control::TagHeight, texts::HintHeight},
      {Control::TagQuantity, texts::HintQuantity},
      {Control::StencilPictureWidth, texts::HintPictureWidth},
      {Control::StencilPictureHeight, texts::HintPictureHeight},
      {Control::StencilWidth, texts::HintStencilWidth},
      {Control::StencilHeight, texts::HintStencilHeight},
  };
  Window window;
  // Calculated first, so the results are not empty and the check shows that a click leaves them
  // alone.
  window.view.Click(Control::TagCalculate);
  for (const auto& [field, hint] : hints) {
    SCOPED_TRACE(std::string(Spec(field).objectName));
    // Re-read on each pass, because the previous click changed the memo.
    const Window::Shown results = window.Current();
    window.view.Click(field);
    Window::Shown expected = results;
    expected.memo = std::string(hint);
    EXPECT_EQ(window.Current(), expected);
  }
}

// These controls carry no hint, so clicking them leaves the welcome text in place.
TEST(WindowBehaviour, ResultFieldsTheMemoAndTheDescriptionShowNoHint) {
  Window window;
  for (Control control :
       {Control::Price, Control::WholesalePrice, Control::Total, Control::Weight, Control::Memo, Control::Description}) {
    window.view.Click(control);
    EXPECT_EQ(window.view.memo, texts::WelcomeText());
  }
}

TEST(WindowBehaviour, InformationButtonsShowTheirTabsText) {
  // Function pointers indexed by tab, in the same order as InformationButtons.
  std::string (*const infoTexts[])() = {texts::InfoTextLabel, texts::InfoTextLenta, texts::InfoTextBirka,
                                        texts::InfoTextStencil};
  Window window;
  for (int tab = 0; tab < 4; ++tab) {
    window.presenter->TabSelected(tab);
    const Window::Shown results = window.Current();
    // Clicked twice: the second click must show the same text again rather than toggle it off.
    window.view.Click(InformationButtons[tab]);
    window.view.Click(InformationButtons[tab]);
    Window::Shown expected = results;
    expected.memo = infoTexts[tab]();
    EXPECT_EQ(window.Current(), expected);
  }
}

// ---- Price lists -------------------------------------------------------------------------

TEST(WindowBehaviour, APriceListInForceIsWhatTheWindowPricesBy) {
  // With the tag order fee set to 150, the default tag prices as 168 and 19,5, against 118 and 19
  // under the built-in list. The note passed with the list is added to the tag's information text
  // after a blank line. Going back to the built-in list with an empty note removes it again.
  Window window;
  PriceList prices;
  prices.tag.orderFee = 150;
  window.presenter->UsePrices(prices, "Прайс-лист: Декабрь, действует с 15.12.2026");
  window.presenter->TabSelected(2);
  EXPECT_EQ(window.view.Text(Control::Price), "168");
  EXPECT_EQ(window.view.Text(Control::WholesalePrice), "19,5");
  window.view.Click(Control::TagInformation);
  EXPECT_EQ(window.view.memo, texts::InfoTextBirka() + "\r\n\r\nПрайс-лист: Декабрь, действует с 15.12.2026");

  window.presenter->UsePrices(BuiltInPriceList(), "");
  window.view.Click(Control::TagCalculate);
  EXPECT_EQ(window.view.Text(Control::Price), "118");
  window.view.Click(Control::TagInformation);
  EXPECT_EQ(window.view.memo, texts::InfoTextBirka());
}

// Once a list is refused, the memo shows the refusal and nothing else is shown. Selecting any tab,
// pressing Calculate or the price-break button, and pressing the offer button all leave this
// unchanged and save no offer.
TEST(WindowBehaviour, ARefusedPriceListPricesNothing) {
  Window window;
  const std::string problem = texts::PriceListRefusedText("prices.toml:3: label.layout_fee: must not be negative\n");
  window.presenter->RefusePrices(problem);
  const Window::Shown nothing{{}, {}, {}, {}, {}, {}, problem};
  EXPECT_EQ(window.Current(), nothing);
  for (int tab : {1, 2, 3, 0}) {
    window.presenter->TabSelected(tab);
    EXPECT_EQ(window.Current(), nothing);
  }
  for (Control button : {Control::LabelCalculate, Control::TapeBreaks, Control::StencilCalculate}) {
    window.view.Click(button);
    EXPECT_EQ(window.Current(), nothing);
  }
  // The problem's own detail follows a line break inside the refused text.
  EXPECT_NE(window.view.memo.find("\r\nprices.toml:3: label.layout_fee: must not be negative"), std::string::npos);
  window.view.Click(Control::Offer);
  EXPECT_TRUE(window.saved.empty());
}

// ---- Selections -----------------------------------------------------------------------------

struct SelectionCase {
  // All settings but the last prepare the case. Only the memo shown after the last one is checked.
  const char* name;
  Settings settings;  // the last one is checked
  std::string description;
};

TEST(WindowBehaviour, ChoosingAMaterialShowsItsDescriptionAndNothingElse) {
  // The "cleared" rows tick and then clear a box. Clearing the lamination or grommet tick shows
  // the same text as ticking it.
  const SelectionCase cases[] = {
      {"label film", {{Control::LabelLaminate, "1"}, {Control::LabelMaterial, "2"}}, *LabelMaterialSelectionText(2)},
      {"lamination ticked", {{Control::LabelLaminate, "1"}}, std::string(LaminationSelectionText())},
      {"lamination cleared",
       {{Control::LabelLaminate, "1"}, {Control::LabelLaminate, "0"}},
       std::string(LaminationSelectionText())},
      {"tape film", {{Control::TapeMaterial, "1"}}, *TapeSelectionText(1, 0)},
      {"tape background", {{Control::TapeMaterial, "1"}, {Control::TapeBackground, "1"}}, *TapeSelectionText(1, 1)},
      {"tape back to plain", {{Control::TapeBackground, "1"}, {Control::TapeBackground, "0"}}, *TapeSelectionText(0, 0)},
      {"tag material with image", {{Control::TagImage, "1"}, {Control::TagMaterial, "1"}}, *TagSelectionText(1, true)},
      {"tag image ticked", {{Control::TagMaterial, "0"}, {Control::TagImage, "1"}}, *TagSelectionText(0, true)},
      {"tag image cleared", {{Control::TagImage, "1"}, {Control::TagImage, "0"}}, *TagSelectionText(4, false)},
      {"grommet cleared", {{Control::TagGrommet, "1"}, {Control::TagGrommet, "0"}}, std::string(GrommetSelectionText())},
      {"stencil material", {{Control::StencilMaterial, "1"}}, *StencilSelectionText(1)},
  };
  for (const SelectionCase& row : cases) {
    SCOPED_TRACE(row.name);
    Window window;
    window.view.Click(Control::TagCalculate);
    // Needs at least one setting per row, because it takes end() - 1. Clicking the label's
    // information button afterwards puts a known text in the memo, so the final change must
    // replace it.
    Apply(window, Settings(row.settings.begin(), row.settings.end() - 1));
    window.view.Click(Control::LabelInformation);
    const Window::Shown results = window.Current();
    // Only the last setting is applied here, and it must change the memo alone.
    Apply(window, Settings(row.settings.end() - 1, row.settings.end()));
    Window::Shown expected = results;
    expected.memo = row.description;
    EXPECT_EQ(window.Current(), expected);
  }
}

TEST(WindowBehaviour, AChoiceWithNoItemSelectedLeavesTheMemo) {
  Window window;
  window.view.Click(Control::StencilInformation);
  // Index -1 means no item is selected, and the memo must keep the stencil's information text.
  window.view.Pick(Control::StencilMaterial, -1);
  EXPECT_EQ(window.view.memo, texts::InfoTextStencil());
}

// ---- Numeric entry filter -----------------------------------------------------------------

struct EntryCase {
  // `changed` and `caret` describe the edit as the user left it. The caret counts UTF-16 units: in
  // "1😀2" the emoji takes two, so caret 3 falls between it and "2". `text` and `caretAfter` are
  // what the field must show after filtering.
  const char* name;
  Control field;
  std::u16string changed;  // the text after the user's change
  int caret;               // where the change ended
  std::string text;
  int caretAfter;
};

TEST(WindowBehaviour, NumericFieldsKeepDigitsOnlyWithTheCaretAfterTheUsersChange) {
  // Characters removed before the caret move it left: "12a3" with the caret at 3 gives "123" with
  // the caret at 2. Only ASCII digits stay, so the fullwidth and Arabic-Indic digits are dropped.
  // A leading zero before another digit goes, an all-zero text becomes "0", and a text that ends
  // up empty shows "0" with the caret at 0.
  const EntryCase cases[] = {
      {"letter at the end", Control::LabelWidth, u"123a", 4, "123", 3},
      {"letter in the middle", Control::LabelWidth, u"12a3", 3, "123", 2},
      {"digit in the middle", Control::LabelWidth, u"1423", 2, "1423", 2},
      {"digit after a lone zero", Control::LabelWidth, u"05", 2, "5", 1},
      {"two digits after a lone zero", Control::LabelWidth, u"057", 3, "57", 2},
      {"zeros over everything", Control::LabelWidth, u"000", 3, "0", 1},
      {"deleting the only character", Control::LabelWidth, u"", 0, "0", 0},
      {"zero becomes leading", Control::LabelWidth, u"05", 0, "5", 0},
      {"blank minus separators and other digits", Control::LabelQuantity, u"12 -.,\uFF11\u0661", 8, "12", 2},
      {"paste over everything", Control::TapeLength, u"1x2y3z", 6, "123", 3},
      {"paste with leading zeros", Control::LabelQuantity, u"0a0b5", 5, "5", 1},
      {"paste letters only", Control::TagQuantity, u"abc", 3, "0", 0},
      {"a character beyond the basic plane", Control::TagHeight, u"1\U0001F600" u"2", 3, "12", 1},
      {"the stencil's own side", Control::StencilWidth, u"2a50", 2, "250", 1},
  };
  for (const EntryCase& row : cases) {
    SCOPED_TRACE(row.name);
    Window window;
    // Change takes UTF-8, so the UTF-16 row is converted first.
    window.view.Change(row.field, markcalc::Utf8(row.changed), row.caret);
    EXPECT_EQ(window.view.Text(row.field), row.text);
    EXPECT_EQ(window.view.Caret(row.field), row.caretAfter);
  }
}

// Emptying the field leaves "0" with the caret in front of it, so typing 2 and then 5 inserts
// before the zero: "20" with the caret at 1, then "250" with the caret at 2. The supplied zero
// ends up as the last digit.
TEST(WindowBehaviour, TypingAfterTheSuppliedZero) {
  Window window;
  window.view.Change(Control::LabelWidth, "", 0);
  ASSERT_EQ(window.view.Text(Control::LabelWidth), "0");
  window.view.Change(Control::LabelWidth, "20", 1);
  window.view.Change(Control::LabelWidth, "250", 2);
  EXPECT_EQ(window.view.Text(Control::LabelWidth), "250");
  EXPECT_EQ(window.view.Caret(Control::LabelWidth), 2);
}

// Filtering "0x7" to "7" sets the text once. The fake view raises a change for that set too, and
// the second pass finds nothing to remove. The clean "75" is not set at all, so the count stays 1.
TEST(WindowBehaviour, AFilteredTextIsSetOnceAndACleanOneNotAtAll) {
  Window window;
  window.view.Change(Control::LabelWidth, "0x7", 3);
  EXPECT_EQ(window.view.Text(Control::LabelWidth), "7");
  EXPECT_EQ(window.view.setTexts, 1);
  window.view.Change(Control::LabelWidth, "75", 2);
  EXPECT_EQ(window.view.setTexts, 1);
}

// ---- Stencil size -------------------------------------------------------------------------

TEST(WindowBehaviour, PictureSidesDeriveTheStencilSides) {
  // Each row's stencil side is the picture side times 1.25, with halves going to the even number:
  // 82 gives 102.5 and shows 102, while 86 gives 107.5 and shows 108. An empty picture shows 0,
  // and "6a0b1" is filtered to 601 before it is used.
  const struct {
    const char* picture;
    const char* shown;
    const char* stencil;
  } cases[] = {
      {"", "0", "0"},       {"2", "2", "2"},          {"6", "6", "8"},       {"79", "79", "99"},
      {"80", "80", "100"},  {"82", "82", "102"},      {"86", "86", "108"},   {"150", "150", "188"},
      {"200", "200", "250"}, {"401", "401", "501"},   {"601", "601", "751"}, {"6a0b1", "601", "751"},
      // Longer than the stencil field's entry limit: the program's text is kept whole.
      {"9999", "9999", "12499"},
  };
  // Width and height are checked separately on the same window, each driving only its own stencil
  // side.
  const std::pair<Control, Control> sides[] = {{Control::StencilPictureWidth, Control::StencilWidth},
                                               {Control::StencilPictureHeight, Control::StencilHeight}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.picture);
    Window window;
    for (const auto& [picture, stencil] : sides) {
      window.view.Retype(picture, row.picture);
      EXPECT_EQ(window.view.Text(picture), row.shown);
      EXPECT_EQ(window.view.Text(stencil), row.stencil);
    }
  }
}

// ---- Price breaks ---------------------------------------------------------------------------

struct BreaksCase {
  // `entered` is the quantity the marked row must show. `maxDiscount` is the line expected after
  // the table, or empty when no such line may appear.
  const char* name;
  int tab;
  Control button;
  Control quantity;
  Settings settings;
  const char* entered;
  const char* maxDiscount;
};

const BreaksCase BreaksCases[] = {
    {"label defaults", 0, Control::LabelBreaks, Control::LabelQuantity, {}, "1",
     "Максимальная скидка 50% — от 5500 шт."},
    {"laminated reflective labels, 3 layouts",
     0,
     Control::LabelBreaks,
     Control::LabelQuantity,
     {{Control::LabelWidth, "300"},
      {Control::LabelQuantity, "500"},
      {Control::LabelLayouts, "3"},
      {Control::LabelMaterial, "1"},
      {Control::LabelLaminate, "1"}},
     "500",
     "Максимальная скидка 50% — от 2097 шт."},
    {"tape defaults", 1, Control::TapeBreaks, Control::TapeLength, {}, "1", "Максимальная скидка 40% — от 5643 м"},
    {"photoluminescent tape with image",
     1,
     Control::TapeBreaks,
     Control::TapeLength,
     {{Control::TapeWidth, "100"}, {Control::TapeLength, "300"}, {Control::TapeMaterial, "2"},
      {Control::TapeBackground, "1"}},
     "300",
     "Максимальная скидка 40% — от 353 м"},
    {"tag defaults", 2, Control::TagBreaks, Control::TagQuantity, {}, "100", "Максимальная скидка 50% — от 13745 шт."},
    {"small PET tags never reach the cap",
     2,
     Control::TagBreaks,
     Control::TagQuantity,
     {{Control::TagWidth, "10"}, {Control::TagHeight, "10"}, {Control::TagQuantity, "77"}, {Control::TagMaterial, "0"}},
     "77",
     ""},
};

// Splits on every occurrence of the separator and always returns at least one part: an empty text
// gives one empty part, and "a\r\n" gives "a" and "".
std::vector<std::string> Split(const std::string& text, std::string_view separator) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, from)) {
    parts.push_back(text.substr(from, at - from));
    from = at + separator.size();
  }
  parts.push_back(text.substr(from));
  return parts;
}

// Six rows times two separators give twelve cases, named as in Calculation.
class Breaks : public ::testing::TestWithParam<std::tuple<BreaksCase, const char*>> {};

// The calculation's own results, with the table between the summary and the
// description, its lines set in the fixed-pitch face; every row is what
// "Рассчитать" shows for its quantity.
TEST_P(Breaks, EveryRowIsWhatCalculateShowsForItsQuantity) {
  // Calculates first, then presses the tab's price-break button. The results and order must stay
  // as they were. The memo must become the body, a blank line, the fixed-pitch table with an
  // optional maximum-discount line, a blank line, and the calculation's description.
  const auto& [row, separator] = GetParam();
  Window window(separator);
  Apply(window, row.settings);
  window.view.Click(CalculateButtons[row.tab]);
  const Window::Shown calculated = window.Current();

  window.view.Click(row.button);
  Window::Shown shown = window.Current();
  const std::string memo = shown.memo;
  // The memo is swapped for the calculated one, so the remaining six fields can be compared at
  // once.
  shown.memo = calculated.memo;
  EXPECT_EQ(shown, calculated);
  const std::vector<std::string> lines = Split(memo, "\r\n");
  const int summaryLines = static_cast<int>(Split(calculated.body, "\r\n").size());
  ASSERT_EQ(window.view.fixedPitch.first, summaryLines + 1);
  const int tableLines = window.view.fixedPitch.count;
  // The table, heading included, must be at least eleven lines long.
  ASSERT_GE(tableLines, 11);
  EXPECT_NE(lines[static_cast<std::size_t>(summaryLines + 1)].find(texts::PriceBreakHeadingDiscount),
            std::string::npos);
  std::string block;
  for (int i = 0; i < tableLines; ++i) {
    block += (i > 0 ? "\r\n" : "") + lines[static_cast<std::size_t>(summaryLines + 1 + i)];
  }
  // Kept without the maximum-discount line, so that only table rows are parsed below.
  const std::string table = block;
  if (*row.maxDiscount != '\0') {
    block += std::string("\r\n") + row.maxDiscount;
  } else {
    EXPECT_EQ(memo.find(texts::MaxDiscountStart), std::string::npos);
  }
  // The calculated memo is the body, CRLF twice, then the description, so skipping the body's
  // length plus four bytes leaves the description.
  const std::string description = calculated.memo.substr(calculated.body.size() + 4);
  EXPECT_EQ(memo, calculated.body + "\r\n\r\n" + block + "\r\n\r\n" + description);

  // Only the entered quantity's row is marked; each row is what "Рассчитать"
  // gives after typing its quantity.
  int marked = 0;
  const std::vector<std::string> tableLinesText = Split(table, "\r\n");
  for (std::size_t i = 1; i < tableLinesText.size(); ++i) {
    std::vector<std::string> cells;
    // Cells are padded with figure spaces (U+2007), so the empty pieces from runs of padding are
    // dropped. A marked row has seven cells with the mark last; every other row has six.
    for (const std::string& cell : Split(tableLinesText[i], "\u2007")) {
      if (!cell.empty()) {
        cells.push_back(cell);
      }
    }
    if (cells.size() == 7) {
      EXPECT_EQ(cells[6], texts::PriceBreakEnteredMark);
      EXPECT_EQ(cells[0], row.entered);
      ++marked;
    } else {
      ASSERT_EQ(cells.size(), 6u) << tableLinesText[i];
    }
    // Cell 0 is the quantity. It is typed in and the calculation run again, and cells 1, 3, 4 and
    // 5 must equal the price, wholesale price, total and weight. Cell 2 is not compared.
    window.view.Retype(row.quantity, cells[0]);
    window.view.Click(CalculateButtons[row.tab]);
    EXPECT_EQ((std::array{window.view.Text(Control::Price), window.view.Text(Control::WholesalePrice),
                          window.view.Text(Control::Total), window.view.Text(Control::Weight)}),
              (std::array{cells[1], cells[3], cells[4], cells[5]}));
  }
  // Exactly one row must carry the entered-quantity mark.
  EXPECT_EQ(marked, 1);
}

INSTANTIATE_TEST_SUITE_P(WindowBehaviour, Breaks,
                         ::testing::Combine(::testing::ValuesIn(BreaksCases), ::testing::Values(",", ".")),
                         [](const auto& info) {
                           std::string name = std::get<0>(info.param).name;
                           name += std::get<1>(info.param) == std::string(",") ? " comma" : " point";
                           for (char& c : name) {
                             c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

// Six layouts on five labels fail the checks. The expected report comes from the core with the
// default 200 by 200 size and the remaining inputs at their defaults, and the earlier results must
// stay.
TEST(WindowBehaviour, PriceBreaksWithAFailedCheckShowTheReportAndKeepTheResults) {
  Window window;
  window.view.Click(Control::LabelCalculate);
  const Window::Shown before = window.Current();
  window.view.Set(Control::LabelLayouts, "6");
  window.view.Set(Control::LabelQuantity, "5");
  window.view.Click(Control::LabelBreaks);
  Window::Shown expected = before;
  expected.memo = std::get<ValidationReport>(CalculateLabel({"200", "200", "5", "6"}, ",")).Text();
  EXPECT_EQ(window.Current(), expected);
}

// A price-break run also sets the order, so the mail names 25 metres of tape. Print types the
// memo, which now holds the table, so the typed text contains the metres heading.
TEST(WindowBehaviour, TheOrderEmailAndThePrintGetTheQuoteOfPriceBreaks) {
  Window window;
  window.view.Set(Control::TapeLength, "25");
  window.view.Click(Control::TapeBreaks);
  EXPECT_EQ(window.presenter->OrderSubject(), "ЗАКАЗ МАРКИРОВОЧНОЙ ЛЕНТЫ");
  EXPECT_EQ(window.presenter->OrderBody(), "Заказная маркировочная лента (пленка, 50мм) - 25 метров");
  window.view.Click(Control::Print);
  ASSERT_EQ(window.log->typedTexts.size(), 1u);
  EXPECT_NE(markcalc::Utf8(window.log->typedTexts.front()).find(texts::PriceBreakHeadingMetres), std::string::npos);
}

// ---- Outward actions -----------------------------------------------------------------------

TEST(WindowBehaviour, EachLinkOpensItsAddresses) {
  // All seven links. Each must open exactly the addresses its link lists, with no owner window and
  // a plain show, unlike the order mail and the offer, which open owned by the window and shown
  // normal.
  const std::pair<Control, actions::WebLink> links[] = {
      {Control::CataloguesLink, actions::WebLink::Katalog},  {Control::PriceListsLink, actions::WebLink::Pricelist},
      {Control::CableLink, actions::WebLink::Kabel},         {Control::PipesLink, actions::WebLink::Tube},
      {Control::DangerousGoodsLink, actions::WebLink::Gruz}, {Control::DangerousPlacesLink, actions::WebLink::Danger},
      {Control::StencilsLink, actions::WebLink::Stencil},
  };
  Window window;
  for (const auto& [control, link] : links) {
    window.shell->calls.clear();
    window.view.Click(control);
    EXPECT_EQ(window.Addresses(), actions::WebLinkAddresses(link));
    for (const ShellCall& call : window.shell->calls) {
      EXPECT_EQ(call.owner, platform::NoOwnerWindow);
      EXPECT_EQ(call.show, platform::ShowCommand::Show);
    }
  }
}

// Before any calculation the order link opens nothing. After a good tag calculation and a label
// calculation that fails its checks, the mail carries the tag order.
TEST(WindowBehaviour, OrderMailNeedsACalculationAndCarriesTheLastGoodOne) {
  Window window;
  window.view.Click(Control::OrderLink);
  EXPECT_TRUE(window.shell->calls.empty());

  window.presenter->TabSelected(2);
  window.view.Retype(Control::LabelWidth, "5");
  window.presenter->TabSelected(0);  // fails its checks
  window.view.Click(Control::OrderLink);
  ASSERT_EQ(window.shell->calls.size(), 1u);
  const ShellCall& call = window.shell->calls.front();
  EXPECT_EQ(call.address, *actions::OrderMailAddress("ЗАКАЗ БИРОК", "Бирка (пластик 2мм, 100х100мм) - 100 шт."));
  // The subject and body appear in the address as written, Cyrillic letters and spaces included.
  EXPECT_NE(call.address.find("subject=ЗАКАЗ БИРОК&body=Бирка (пластик 2мм, 100х100мм) - 100 шт."), std::string::npos);
  EXPECT_EQ(call.owner, window.view.Owner());
  EXPECT_EQ(call.show, platform::ShowCommand::ShowNormal);
}

TEST(WindowBehaviour, PrintTypesTheMemoAsItIsWhileBusy) {
  Window window;
  window.view.Click(Control::TagCalculate);
  window.view.Click(Control::Print);
  ASSERT_EQ(window.log->typedTexts.size(), 1u);
  EXPECT_EQ(window.log->typedTexts.front(), markcalc::Utf16(window.view.memo));
  EXPECT_NE(window.log->typedTexts.front().find(u"\r\n\r\n"), std::u16string::npos);
  // The view is made busy for the export and idle again afterwards, in that order.
  EXPECT_EQ(window.view.busyLog, (std::vector<std::string>{"busy", "idle"}));
}

// With nothing to type, no automation call is made, no word processor object is kept, and no error
// is shown.
TEST(WindowBehaviour, PrintingAnEmptyMemoStartsNothing) {
  Window window;
  window.view.memo.clear();
  window.view.Click(Control::Print);
  EXPECT_TRUE(window.log->calls.empty());
  EXPECT_EQ(window.presenter->WordExport().WordApp(), nullptr);
  EXPECT_TRUE(window.view.errors.empty());
}

// When the word processor cannot be created, only the creation is attempted. The window's results
// stay, no error box appears, and the busy state is cleared.
TEST(WindowBehaviour, PrintWithoutWordProcessorLeavesTheWindowAlone) {
  Window window;
  window.view.Click(Control::TagCalculate);
  window.log->failingCall = "create";
  const Window::Shown before = window.Current();
  window.view.Click(Control::Print);
  EXPECT_EQ(window.log->calls, std::vector<std::string>{"create Word.Application"});
  EXPECT_EQ(window.Current(), before);
  EXPECT_TRUE(window.view.errors.empty());
  EXPECT_FALSE(window.view.busy);
}

// The error box comes after the window is idle again, and the window still calculates afterwards:
// the default label price is 75.
TEST(WindowBehaviour, AFailureWhileTypingGoesToTheErrorBoxAfterTheBusyEnds) {
  Window window;
  window.log->failingCall = ".TypeText(1)";
  window.view.Click(Control::Print);
  ASSERT_EQ(window.view.errors.size(), 1u);
  EXPECT_NE(window.view.errors.front().find("TypeText"), std::string::npos);
  EXPECT_EQ(window.view.busyLog, (std::vector<std::string>{"busy", "idle", "error box"}));
  EXPECT_EQ(window.log->liveObjects, 1);  // WordApp alone; the selection was released
  // The window goes on.
  window.view.Click(Control::LabelCalculate);
  EXPECT_EQ(window.view.Text(Control::Price), "75");
}

// The offer button does nothing before a calculation. Afterwards it offers the last good result,
// here the default tag, even though a label calculation has since failed. The offer keeps the ","
// its amounts were written with although the locale changed to ".". The saved path is then opened
// owned by the window, and the memo keeps the report.
TEST(WindowBehaviour, OfferNeedsACalculationThenSavesTheLastGoodOneAndOpensIt) {
  Window window;
  window.view.Click(Control::Offer);
  EXPECT_TRUE(window.saved.empty());
  EXPECT_TRUE(window.shell->calls.empty());
  EXPECT_EQ(window.view.memo, texts::WelcomeText());

  window.presenter->TabSelected(2);
  const std::string body = window.presenter->OrderBody();
  const std::string price = window.view.Text(Control::WholesalePrice);
  const std::string total = window.view.Text(Control::Total);
  window.view.Retype(Control::LabelWidth, "5");
  window.presenter->TabSelected(0);  // fails its checks
  const std::string report = window.view.memo;
  window.separator = ".";
  window.presenter->LocaleChanged();  // the offer keeps the symbol its amounts were written with

  window.view.Click(Control::Offer);

  ASSERT_EQ(window.saved.size(), 1u);
  const offer::Offer& offer = window.saved.front().offer;
  EXPECT_EQ(window.saved.front().folder, std::filesystem::path("/home/u/Документы"));
  EXPECT_EQ(offer.date, std::chrono::year{2026} / 12 / 15);
  EXPECT_EQ(offer.decimalSeparator, ",");
  EXPECT_EQ(offer.settings.terms.numberPrefix, offer::BuiltInOfferSettings().terms.numberPrefix);
  ASSERT_EQ(offer.items.size(), 1u);
  EXPECT_EQ(offer.items.front().summary, body);
  EXPECT_EQ(offer.items.front().count, "100");
  EXPECT_EQ(offer.items.front().price, price);
  EXPECT_EQ(offer.items.front().sum, total);
  ASSERT_EQ(window.shell->calls.size(), 1u);
  EXPECT_EQ(window.shell->calls.front().address, actions::DocumentAddress("/home/u/Документы/КП-1.pdf"));
  EXPECT_EQ(window.shell->calls.front().owner, window.view.Owner());
  EXPECT_EQ(window.shell->calls.front().show, platform::ShowCommand::ShowNormal);
  EXPECT_EQ(window.view.memo, report);
}

// The settings given with a price list travel into the offer. The terms are given by position: no
// VAT, a rate of 0, 45 days of validity and the prefix "МЗ-". A total other than the built-in
// "1900" shows that the offer's sum comes from the same list.
TEST(WindowBehaviour, OfferIsMadeWithTheSellerAndTermsOfThePriceListInForce) {
  Window window;
  PriceList prices;
  prices.tag.orderFee = 300;
  offer::OfferSettings settings = offer::BuiltInOfferSettings();
  settings.shop.name = "ООО \"Метки и знаки\"";
  settings.terms = {offer::VatMode::None, 0, 45, "МЗ-"};
  window.presenter->UsePrices(prices, "", settings);
  window.view.Click(Control::TagCalculate);
  window.view.Click(Control::Offer);
  ASSERT_EQ(window.saved.size(), 1u);
  EXPECT_EQ(window.saved.front().offer.settings.shop.name, settings.shop.name);
  EXPECT_EQ(window.saved.front().offer.settings.terms.numberPrefix, "МЗ-");
  EXPECT_EQ(window.saved.front().offer.items.front().sum, window.view.Text(Control::Total));
  EXPECT_NE(window.view.Text(Control::Total), "1900");  // priced by the same list
}

// When the save fails, nothing is opened. The memo shows the write-failed line, a line break and
// the saver's text, and the results stay.
TEST(WindowBehaviour, AnOfferThatCannotBeSavedIsToldInTheMemo) {
  Window window;
  window.saveFailure = "/home/u/Документы/КП-1.pdf: No such file or directory";
  window.view.Click(Control::TagCalculate);
  const Window::Shown before = window.Current();
  window.view.Click(Control::Offer);
  EXPECT_TRUE(window.shell->calls.empty());
  Window::Shown expected = before;
  expected.memo = std::string(texts::OfferWriteFailed) + "\r\n" + *window.saveFailure;
  EXPECT_EQ(window.Current(), expected);
}

// The dialog asks before every offer, showing the details given last in the
// session; a refused detail is told in the memo and kept to be put right.
TEST(WindowBehaviour, TheOffersBuyerIsAskedForAndRememberedForTheSession) {
  // Name, INN, KPP, address and contact, in the order of the dialog's fields.
  const offer::BuyerDetails romashka{"ООО «Ромашка»", "7707083893", "773601001", "Москва, ул. Цветочная, 1",
                                     "Иванова Анна"};
  Window window;
  window.view.Click(Control::Offer);
  EXPECT_TRUE(window.view.buyerAsked.empty()) << "no dialog before a calculation";
  window.view.Click(Control::TagCalculate);

  // An empty optional cancels the dialog.
  window.view.answerBuyer = [](const offer::BuyerDetails&) { return std::nullopt; };
  window.view.Click(Control::Offer);
  EXPECT_TRUE(window.saved.empty()) << "cancelled";

  window.view.answerBuyer = [&](const offer::BuyerDetails&) { return romashka; };
  window.view.Click(Control::Offer);
  ASSERT_EQ(window.saved.size(), 1u);
  EXPECT_EQ(window.saved.back().offer.customer, romashka);

  // With no answer set, the view accepts what the dialog shows. The recorded requests show that
  // the cancelled dialog's details were not kept: empty, empty, then the accepted details.
  window.view.answerBuyer = nullptr;  // OK on what the dialog shows
  window.view.Click(Control::Offer);
  ASSERT_EQ(window.saved.size(), 2u);
  EXPECT_EQ(window.saved.back().offer.customer, romashka);
  EXPECT_EQ(window.view.buyerAsked,
            (std::vector<offer::BuyerDetails>{offer::BuyerDetails{}, offer::BuyerDetails{}, romashka}));

  offer::BuyerDetails nothing;
  // An empty set of details is accepted and saved as it is.
  window.view.answerBuyer = [&](const offer::BuyerDetails&) { return nothing; };
  window.view.Click(Control::Offer);
  EXPECT_EQ(window.saved.back().offer.customer, offer::BuyerDetails{}) << "every detail is optional";
}

// Told in Russian, the field by its caption: the checks give the reason,
// and the window words it (the command line and the service in English).
TEST(WindowBehaviour, ABuyersDetailThatCannotBePrintedIsToldInRussianAndKept) {
  // The limit's number goes into the message, and the address of 301 characters exceeds it.
  const std::string tooLong = std::string(texts::DetailTooLongStart) + "300" + std::string(texts::DetailTooLongEnd);
  const struct {
    const char* name;
    offer::BuyerDetails buyer;
    std::string_view caption;
    std::string_view reason;
  } cases[] = {
      {"name with a control character", {.name = "ООО\u0085Ромашка"}, texts::BuyerCaptionName,
       texts::DetailNotOneLine},
      {"INN of 9 digits", {.name = "ООО «Ромашка»", .inn = "770708389"}, texts::BuyerCaptionInn, texts::DetailInnForm},
      {"INN with a wrong control digit", {.inn = "7707083894"}, texts::BuyerCaptionInn, texts::DetailInnControl},
      {"INN of zeros", {.inn = "000000000000"}, texts::BuyerCaptionInn, texts::DetailZeros},
      {"KPP of five digits", {.kpp = "77360"}, texts::BuyerCaptionKpp, texts::DetailKppForm},
      {"KPP of zeros", {.kpp = "000000000"}, texts::BuyerCaptionKpp, texts::DetailZeros},
      {"KPP of an entrepreneur", {.inn = "770123456703", .kpp = "770101001"}, texts::BuyerCaptionKpp,
       texts::DetailKppOfEntrepreneur},
      {"address over two lines", {.address = "Москва\nул. Цветочная"}, texts::BuyerCaptionAddress,
       texts::DetailNotOneLine},
      {"address too long", {.address = std::string(301, 'x')}, texts::BuyerCaptionAddress, tooLong},
      {"contact with a tab", {.contact = "Анна\tИванова"}, texts::BuyerCaptionContact, texts::DetailNotOneLine},
  };
  // Each refused detail saves and opens nothing. The memo shows the refusal line, then the field's
  // caption and the reason, with no Latin letter anywhere. Accepting the next dialog as shown then
  // records the refused details, because they were kept.
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    Window window;
    window.view.Click(Control::TagCalculate);
    const Window::Shown before = window.Current();
    window.view.answerBuyer = [&](const offer::BuyerDetails&) { return row.buyer; };
    window.view.Click(Control::Offer);
    EXPECT_TRUE(window.saved.empty());
    EXPECT_TRUE(window.shell->calls.empty());
    Window::Shown expected = before;
    expected.memo =
        std::string(texts::OfferBuyerRefused) + "\r\n" + std::string(row.caption) + ": " + std::string(row.reason);
    EXPECT_EQ(window.Current(), expected);
    EXPECT_EQ(window.view.memo.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"), std::string::npos)
        << "no Latin word: " << window.view.memo;
    window.view.answerBuyer = nullptr;
    window.view.Click(Control::Offer);
    EXPECT_EQ(window.view.buyerAsked.back(), row.buyer) << "shown again to be put right";
  }
}

TEST(WindowBehaviour, WithoutAnOfferDocumentTheOfferDoesNothing) {
  // Without a saver, the offer button neither asks for a buyer nor changes anything the window
  // shows.
  Window window(",", false);
  window.view.Click(Control::TagCalculate);
  const Window::Shown before = window.Current();
  window.view.Click(Control::Offer);
  EXPECT_TRUE(window.shell->calls.empty());
  EXPECT_TRUE(window.view.buyerAsked.empty());
  EXPECT_EQ(window.Current(), before);
}

}  // namespace
}  // namespace markcalc::testing
