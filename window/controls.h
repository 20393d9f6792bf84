// Every control of the calculator window, described once for every toolkit
// that draws it: kind, parent, rectangle, caption, tooltip, entry limit,
// initial value and items, and the catalogue field or action behind it.
// Captions, hints, limits, items and initial values come from the products'
// catalogue (calc/catalog.h) and texts/, so a toolkit builds its widgets by
// walking Controls() and never writes one of these facts itself.
//
// Controls() lists the controls in the order they are built, a parent before
// its children, and in the order of the Control enumeration: Controls()[i]
// describes Control(i). The object names are the window's public face
// (accessibility, tests, --click); everywhere else a control goes by its
// Control value.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "actions/web_links.h"
#include "offer/offer.h"

namespace markcalc::window {

enum class Control {
  Pages,
  // Marking labels.
  LabelTab,
  LabelSize,
  LabelWidth,
  LabelHeight,
  LabelQuantity,
  LabelLayouts,
  LabelMaterial,
  LabelLaminate,
  LabelInformation,
  LabelCalculate,
  LabelBreaks,
  // Marking tape.
  TapeTab,
  TapeSize,
  TapeWidth,
  TapeLength,
  TapeMaterial,
  TapeBackground,
  TapeInformation,
  TapeCalculate,
  TapeBreaks,
  // Tags.
  TagTab,
  TagSize,
  TagWidth,
  TagHeight,
  TagQuantity,
  TagMaterial,
  TagImage,
  TagGrommet,
  TagInformation,
  TagCalculate,
  TagBreaks,
  // Stencils.
  StencilTab,
  StencilPictureSize,
  StencilPictureWidth,
  StencilPictureHeight,
  StencilSize,
  StencilWidth,
  StencilHeight,
  StencilMaterial,
  StencilInformation,
  StencilCalculate,
  // The result panel.
  Results,
  Price,
  WholesalePrice,
  Total,
  Weight,
  Print,
  Offer,
  Description,
  Memo,
  // The link bar.
  Links,
  CataloguesLink,
  PriceListsLink,
  OrderLink,
  CableLink,
  PipesLink,
  DangerousGoodsLink,
  DangerousPlacesLink,
  StencilsLink,
};

inline constexpr std::size_t ControlCount = static_cast<std::size_t>(Control::StencilsLink) + 1;

enum class ControlKind {
  Pages,   // the page control with one tab per product
  Page,    // one tab; `caption` is the tab's
  Group,   // a captioned frame
  Panel,   // a raised frame without caption (the link bar)
  Edit,    // a single-line field with its caption label above it
  Choice,  // a radio group, one column of `items`
  Tick,    // a check box
  Button,
  Caption, // a static label with the hand cursor (clicking it does nothing)
  Memo,    // the read-only multi-line message area; `caption` is its accessible name
  Link,    // a label of the link bar, reachable by Tab and pressed by Space or Enter
};

// What an event of the control sets off beyond its own kind's behaviour.
enum class Action {
  None,
  Information,  // the tab's information text
  Calculate,    // the tab's calculation
  PriceBreaks,  // the calculation with the table of price breaks
  Print,        // the memo into the word processor
  Offer,        // the commercial offer of the last calculation
  OrderMail,    // the order e-mail
  WebLink,      // `link`'s addresses
};

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

inline constexpr int NoTab = -1;

struct ControlSpec {
  Control id{};
  ControlKind kind{};
  std::string_view objectName;
  Control parent{};            // ignored when `onWindow`
  bool onWindow = false;       // true when the parent is the window, not `parent`
  Rect rect;                   // in the parent; an edit's own box, its caption label goes above
  std::string_view caption;    // also the accessible name (trimmed for frames)
  std::string_view tooltip;    // empty for none
  int tab = NoTab;             // the product tab (0 to 3) the control belongs to
  std::string_view field;      // the catalogue field it shows ("width"), empty for none
  std::string_view hint;       // what a click into the field shows, empty for none
  int entryLimit = 0;          // the most characters a user can type or paste; 0: no limit
  bool readOnly = false;
  std::string initialText;
  int initialChoice = -1;
  bool initialTick = false;
  std::vector<std::string_view> items;
  Action action = Action::None;
  actions::WebLink link{};     // for Action::WebLink
  std::optional<Control> derived;  // the edit whose text follows this edit's (picture → stencil side)
};

// Every control, a parent before its children, in Control order.
std::span<const ControlSpec> Controls();
const ControlSpec& Spec(Control id);

// The edit, choice or tick that shows the catalogue field `field` on `tab`.
Control FieldControl(int tab, std::string_view field);
// The tab's control with `action` (Information, Calculate or PriceBreaks); none
// when the tab has no such control.
const ControlSpec* TabAction(int tab, Action action);

// The order in which Tab visits the controls: the page control, each tab's
// controls, the result panel, the link bar; a choice stands for its items in
// turn. On the first tab the layout count comes before the quantity although
// it stands right of it.
std::span<const Control> TabOrder();

inline constexpr int TabCount = 4;

// One field of the dialog that asks for the offer's buyer, in dialog order.
struct BuyerField {
  std::string_view key;      // as offer::BuyerProblem names the detail
  std::string_view objectName;
  std::string_view caption;  // also the accessible name
  std::string offer::BuyerDetails::*detail;
};

std::span<const BuyerField> BuyerFields();

}  // namespace markcalc::window
