/*
 * Builds, once per process, the single table of the calculator window's controls: each one's kind,
 * parent, place at 96 DPI, caption, product tab, catalogue field and action. Small helpers each
 * set a few fields of a ControlSpec and return it by value, so they nest, as in
 * Derives(Field(...)) or OnWindow(Plain(...)). Field takes caption, hint, items and starting value
 * from the catalogue and a default-constructed input. BuildControls adds the controls in the
 * Control enumeration's order and checks that order, so Spec can index the table by id. The
 * lookups scan the table, while TabOrder and BuyerFields are fixed arrays.
 */
#include "window/controls.h"

#include <array>
#include <stdexcept>
#include <utility>
#include <variant>

#include "calc/catalog.h"
#include "texts/offer_texts.h"
#include "texts/price_break_texts.h"
#include "texts/window_captions.h"

namespace markcalc::window {

namespace {

// The four tabs share the place of their "Информация" and "Рассчитать" buttons;
// "Тиражи" stands in the free space right above "Рассчитать", as wide as it.
constexpr Rect InformationRect{3, 353, 95, 25};
// The breaks button at y 322, 25 high, ends at 347, leaving 6 units above "Рассчитать" at 353;
// both are 200 wide at x 104.
constexpr Rect CalculateRect{104, 353, 200, 25};
constexpr Rect BreaksRect{104, 322, 200, 25};

// Sets only the identity fields; the place, caption and tab keep the ControlSpec defaults until a
// caller fills them.
ControlSpec Make(Control id, ControlKind kind, std::string_view name, Control parent) {
  ControlSpec spec;
  spec.id = id;
  spec.kind = kind;
  spec.objectName = name;
  spec.parent = parent;
  return spec;
}

// `tab` defaults to NoTab for controls that belong to no product page: the page control, the
// results and the links.
ControlSpec Plain(Control id, ControlKind kind, std::string_view name, Control parent, Rect rect,
                  std::string_view caption, int tab = NoTab) {
  ControlSpec spec = Make(id, kind, name, parent);
  spec.rect = rect;
  spec.caption = caption;
  spec.tab = tab;
  return spec;
}

// Marks the three top-level containers (Pages, Results, Links), each of which is given itself as
// parent.
ControlSpec OnWindow(ControlSpec spec) {
  spec.onWindow = true;
  return spec;
}

// The action alone picks place and caption: Information goes to InformationRect, PriceBreaks to
// BreaksRect, any other action to CalculateRect. `tab` is the page control and `tabIndex` its
// number. Only the breaks button gets a tooltip.
ControlSpec Button(Control id, std::string_view name, Control tab, int tabIndex, Action action) {
  const bool breaks = action == Action::PriceBreaks;
  const Rect rect = action == Action::Information ? InformationRect : breaks ? BreaksRect : CalculateRect;
  const std::string_view caption = action == Action::Information ? texts::ButtonCaptionInfo
                                   : breaks                     ? texts::ButtonCaptionPriceBreaks
                                                                : texts::ButtonCaptionCalculate;
  ControlSpec spec = Plain(id, ControlKind::Button, name, tab, rect, caption, tabIndex);
  spec.tooltip = breaks ? texts::TooltipPriceBreaks : std::string_view{};
  spec.action = action;
  return spec;
}

// A control of a catalogue field: its caption, hint, limit, items and initial
// value are the catalogue's and the input's.
template <typename Input>
ControlSpec Field(Control id, std::string_view name, Control parent, Rect rect, int tab,
                  const CatalogField<Input>& field) {
  // Starts as an Edit; the visit below sets the real kind from the catalogue field's variant.
  ControlSpec spec = Make(id, ControlKind::Edit, name, parent);
  spec.rect = rect;
  spec.caption = field.caption;
  spec.tab = tab;
  spec.field = field.name;
  spec.hint = field.hint;
  // The branch is chosen at compile time from the variant's alternative; whatever is neither a
  // number nor a choice field becomes a tick box.
  std::visit(
      [&spec](const auto& kind) {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, NumberField<Input>>) {
          spec.kind = ControlKind::Edit;
          spec.entryLimit = kind.entryLimit;
          // The starting text is read through the field's member pointer from a
          // default-constructed Input, so the window opens on the input's own defaults.
          spec.initialText = Input{}.*(kind.text);
        } else if constexpr (std::is_same_v<Kind, ChoiceField<Input>>) {
          spec.kind = ControlKind::Choice;
          spec.initialChoice = Input{}.*(kind.index);
          for (const CatalogItem& item : kind.items) {
            spec.items.push_back(item.caption);
          }
        } else {
          spec.kind = ControlKind::Tick;
          spec.initialTick = Input{}.*(kind.ticked);
        }
      },
      field.kind);
  return spec;
}

// consteval makes every name lookup in BuildControls run during compilation.
template <typename Input, std::size_t N>
consteval const CatalogField<Input>& In(const std::array<CatalogField<Input>, N>& fields, std::string_view name) {
  return FieldNamed<Input>(fields, name);
}

// Names the control whose value is computed from this one, as the picture width feeds the stencil
// width.
ControlSpec Derives(ControlSpec spec, Control derived) {
  spec.derived = derived;
  return spec;
}

ControlSpec ReadOnly(ControlSpec spec) {
  spec.readOnly = true;
  return spec;
}

// Every result field sits in the Results group, has no product tab and cannot be typed into.
ControlSpec Result(Control id, std::string_view name, Rect rect, std::string_view caption, std::string_view tooltip) {
  ControlSpec spec = Plain(id, ControlKind::Edit, name, Control::Results, rect, caption);
  spec.tooltip = tooltip;
  spec.readOnly = true;
  return spec;
}

// Each link is 13 high at y 6 inside the 24-high links panel, so 5 units stay free below it; only
// left and width vary.
ControlSpec Link(Control id, std::string_view name, std::string_view caption, int left, int width, Action action) {
  ControlSpec spec = Plain(id, ControlKind::Link, name, Control::Links, {left, 6, width, 13}, caption);
  spec.action = action;
  return spec;
}

// A label of the bar that opens the catalogue's `link`, with its caption.
ControlSpec WebLinkControl(Control id, std::string_view name, int left, int width, actions::WebLink link) {
  ControlSpec spec = Link(id, name, LinkOf(link).caption, left, width, Action::WebLink);
  spec.link = link;
  return spec;
}

std::vector<ControlSpec> BuildControls() {
  using C = Control;
  using K = ControlKind;
  // Tab numbers 0 to 3, in the order the pages are added below; each page's controls carry its
  // number.
  constexpr int Label = 0;
  constexpr int Tape = 1;
  constexpr int Tag = 2;
  constexpr int Stencil = 3;
  std::vector<ControlSpec> controls;
  // The final size is known, so the vector never reallocates while the table is built.
  controls.reserve(ControlCount);
  const auto add = [&controls](ControlSpec spec) { controls.push_back(std::move(spec)); };

  // The pages take x 0 to 315 and the results group x 317 to 838 (317 + 521), the width of the
  // links panel that starts at y 408 right under both.
  add(OnWindow(Plain(C::Pages, K::Pages, "PageControl1", C::Pages, {0, 0, 315, 408}, {})));

  add(Plain(C::LabelTab, K::Page, "TabSheet1", C::Pages, {}, LabelProduct.caption, Label));
  add(Plain(C::LabelSize, K::Group, "GroupBoxLabel1", C::LabelTab, {4, 3, 300, 62}, LabelProduct.sizeCaption, Label));
  add(Field(C::LabelWidth, "EditWidthLabel", C::LabelSize, {11, 32, 65, 21}, Label, In(LabelFields, "width")));
  add(Field(C::LabelHeight, "EditHeightLabel", C::LabelSize, {82, 32, 65, 21}, Label, In(LabelFields, "height")));
  add(Field(C::LabelQuantity, "EditMassLabel", C::LabelSize, {153, 32, 65, 21}, Label, In(LabelFields, "quantity")));
  add(Field(C::LabelLayouts, "EditMassMaketLabel", C::LabelSize, {224, 32, 65, 21}, Label,
            In(LabelFields, "layouts")));
  add(Field(C::LabelMaterial, "RGLabelMaterial", C::LabelTab, {3, 71, 301, 84}, Label, In(LabelFields, "material")));
  add(Field(C::LabelLaminate, "CBLabelLaminat", C::LabelTab, {3, 161, 76, 17}, Label, In(LabelFields, "laminate")));
  add(Button(C::LabelInformation, "ButtonLabelInfo", C::LabelTab, Label, Action::Information));
  add(Button(C::LabelCalculate, "ButtonLabelCalc", C::LabelTab, Label, Action::Calculate));
  add(Button(C::LabelBreaks, "ButtonLabelBreaks", C::LabelTab, Label, Action::PriceBreaks));

  add(Plain(C::TapeTab, K::Page, "TabSheet2", C::Pages, {}, TapeProduct.caption, Tape));
  add(Plain(C::TapeSize, K::Group, "GroupBoxLenta1", C::TapeTab, {4, 3, 300, 60}, TapeProduct.sizeCaption, Tape));
  add(Field(C::TapeWidth, "EditWidthLenta", C::TapeSize, {11, 32, 62, 21}, Tape, In(TapeFields, "width")));
  add(Field(C::TapeLength, "EditLengthLenta", C::TapeSize, {79, 32, 62, 21}, Tape, In(TapeFields, "length")));
  add(Field(C::TapeMaterial, "RGLentaMaterial", C::TapeTab, {3, 69, 301, 84}, Tape, In(TapeFields, "material")));
  add(Field(C::TapeBackground, "RGLentaFon", C::TapeTab, {3, 159, 301, 58}, Tape, In(TapeFields, "background")));
  add(Button(C::TapeInformation, "ButtonLentaInfo", C::TapeTab, Tape, Action::Information));
  add(Button(C::TapeCalculate, "ButtonLentaCalc", C::TapeTab, Tape, Action::Calculate));
  add(Button(C::TapeBreaks, "ButtonLentaBreaks", C::TapeTab, Tape, Action::PriceBreaks));

  add(Plain(C::TagTab, K::Page, "TabSheet3", C::Pages, {}, TagProduct.caption, Tag));
  add(Plain(C::TagSize, K::Group, "GroupBoxBirka1", C::TagTab, {4, 3, 300, 62}, TagProduct.sizeCaption, Tag));
  add(Field(C::TagWidth, "EditWidthBirka", C::TagSize, {11, 32, 65, 21}, Tag, In(TagFields, "width")));
  add(Field(C::TagHeight, "EditHeightBirka", C::TagSize, {82, 32, 65, 21}, Tag, In(TagFields, "height")));
  add(Field(C::TagQuantity, "EditMassBirka", C::TagSize, {153, 32, 65, 21}, Tag, In(TagFields, "quantity")));
  add(Field(C::TagMaterial, "RGBirkaMaterial", C::TagTab, {3, 71, 301, 138}, Tag, In(TagFields, "material")));
  add(Field(C::TagImage, "CBBirkaColor", C::TagTab, {3, 215, 94, 17}, Tag, In(TagFields, "image")));
  add(Field(C::TagGrommet, "CBBirkaLuvers", C::TagTab, {3, 234, 94, 17}, Tag, In(TagFields, "grommet")));
  add(Button(C::TagInformation, "ButtonBirkaInfo", C::TagTab, Tag, Action::Information));
  add(Button(C::TagCalculate, "ButtonBirkaCalc", C::TagTab, Tag, Action::Calculate));
  add(Button(C::TagBreaks, "ButtonBirkaBreaks", C::TagTab, Tag, Action::PriceBreaks));

  add(Plain(C::StencilTab, K::Page, "TabSheet4", C::Pages, {}, StencilProduct.caption, Stencil));
  add(Plain(C::StencilPictureSize, K::Group, "GroupBoxStencil1", C::StencilTab, {4, 3, 143, 110},
            StencilProduct.sizeCaption, Stencil));
  // The picture's sides feed the read-only stencil sides in the second group.
  add(Derives(Field(C::StencilPictureWidth, "EditWidthPictureStencil", C::StencilPictureSize, {10, 32, 65, 21},
                    Stencil, In(StencilFields, "picture-width")),
              C::StencilWidth));
  add(Derives(Field(C::StencilPictureHeight, "EditHeightPictureStencil", C::StencilPictureSize, {10, 78, 65, 21},
                    Stencil, In(StencilFields, "picture-height")),
              C::StencilHeight));
  add(Plain(C::StencilSize, K::Group, "GroupBoxStencil2", C::StencilTab, {161, 3, 143, 110},
            texts::GroupCaptionStencilSize, Stencil));
  // Filled from the picture sides; selectable, not typed into.
  add(ReadOnly(Field(C::StencilWidth, "EditWidthStencil", C::StencilSize, {11, 32, 65, 21}, Stencil,
                     In(StencilDerivedFields, "stencil-width"))));
  add(ReadOnly(Field(C::StencilHeight, "EditHeightStencil", C::StencilSize, {11, 78, 65, 21}, Stencil,
                     In(StencilDerivedFields, "stencil-height"))));
  add(Field(C::StencilMaterial, "RGStencilMaterial", C::StencilTab, {3, 127, 301, 82}, Stencil,
            In(StencilFields, "material")));
  // The stencil tab has no price-breaks button, so TabAction(3, Action::PriceBreaks) finds
  // nothing.
  add(Button(C::StencilInformation, "ButtonStencilInfo", C::StencilTab, Stencil, Action::Information));
  add(Button(C::StencilCalculate, "ButtonStencilCalc", C::StencilTab, Stencil, Action::Calculate));

  add(OnWindow(Plain(C::Results, K::Group, "GroupBoxOtvet", C::Results, {317, 0, 521, 408}, texts::GroupCaptionResult)));
  add(Result(C::Price, "EditPrice1", {7, 36, 62, 21}, texts::FieldCaptionPrice, texts::TooltipPrice));
  add(Result(C::WholesalePrice, "EditPrice2", {75, 36, 62, 21}, texts::FieldCaptionWholesalePrice,
             texts::TooltipWholesalePrice));
  add(Result(C::Total, "EditPrice3", {143, 36, 82, 21}, texts::FieldCaptionTotal, texts::TooltipTotal));
  add(Result(C::Weight, "EditWeight", {231, 36, 58, 21}, texts::FieldCaptionWeight, texts::TooltipWeight));
  {
    // Print spans x 295 to 386 and the offer button 392 to 483, both at y 34 with the result
    // fields.
    ControlSpec print =
        Plain(C::Print, K::Button, "ButtonPrint", C::Results, {295, 34, 91, 25}, texts::ButtonCaptionPrint);
    print.tooltip = texts::TooltipPrint;
    print.action = Action::Print;
    add(std::move(print));
    // In the free space right of "Распечатать", in its look.
    ControlSpec offer =
        Plain(C::Offer, K::Button, "ButtonOffer", C::Results, {392, 34, 91, 25}, texts::ButtonCaptionOffer);
    offer.tooltip = texts::TooltipOffer;
    offer.action = Action::Offer;
    add(std::move(offer));
    ControlSpec description = Plain(C::Description, K::Caption, "LabelDescription", C::Results, {11, 63, 49, 13},
                                    texts::LabelCaptionDescription);
    description.tooltip = texts::TooltipDescription;
    add(std::move(description));
  }
  // The memo fills the group below the description caption: x 2 to 519 of 521 and y 82 to 406 of
  // 408.
  add(Plain(C::Memo, K::Memo, "MemoDescription", C::Results, {2, 82, 517, 324}, texts::LabelCaptionDescription));

  add(OnWindow(Plain(C::Links, K::Panel, "Panel1", C::Links, {0, 408, 838, 24}, {})));
  using actions::WebLink;
  add(WebLinkControl(C::CataloguesLink, "LabelKatalog", 7, 55, WebLink::Katalog));
  add(WebLinkControl(C::PriceListsLink, "LabelPricelist", 71, 73, WebLink::Pricelist));
  add(Link(C::OrderLink, "LabelZakaz", texts::LinkCaptionOrder, 159, 52, Action::OrderMail));
  add(WebLinkControl(C::CableLink, "LabelKabel", 230, 99, WebLink::Kabel));
  add(WebLinkControl(C::PipesLink, "LabelTube", 350, 87, WebLink::Tube));
  add(WebLinkControl(C::DangerousGoodsLink, "LabelGruz", 458, 143, WebLink::Gruz));
  add(WebLinkControl(C::DangerousPlacesLink, "LabelDanger", 619, 132, WebLink::Danger));
  add(WebLinkControl(C::StencilsLink, "LabelStencil", 770, 58, WebLink::Stencil));

  // A control added out of place would make Spec return the wrong entry; the first id that differs
  // from its position throws.
  for (std::size_t i = 0; i < controls.size(); ++i) {
    if (static_cast<std::size_t>(controls[i].id) != i) {
      throw std::logic_error("the window's controls are out of their enumeration's order");
    }
  }
  // Catches a table that is in order but stops short of, or runs past, the enumeration, which the
  // order check alone lets through.
  if (controls.size() != ControlCount) {
    throw std::logic_error("the window's controls do not match their enumeration");
  }
  return controls;
}

}  // namespace

// Built on the first call; a logic_error from BuildControls reaches that caller and leaves the
// static unset, so the next call builds again.
std::span<const ControlSpec> Controls() {
  static const std::vector<ControlSpec> controls = BuildControls();
  return controls;
}

// Indexes without a check: `id` must be a real Control below ControlCount.
const ControlSpec& Spec(Control id) { return Controls()[static_cast<std::size_t>(id)]; }

// Returns the first control of `tab` whose catalogue field is `field`; asking for a field the
// window does not show is a logic error and throws.
Control FieldControl(int tab, std::string_view field) {
  for (const ControlSpec& spec : Controls()) {
    if (spec.tab == tab && spec.field == field) {
      return spec.id;
    }
  }
  throw std::logic_error("the window shows no field " + std::string(field));
}

// A field's position here is its index for BuyerEditId: "inn" at 1 gets edit 102 and label 103.
std::span<const BuyerField> BuyerFields() {
  static constexpr BuyerField fields[] = {
      {"name", "EditBuyerName", texts::BuyerCaptionName, &offer::BuyerDetails::name},
      {"inn", "EditBuyerInn", texts::BuyerCaptionInn, &offer::BuyerDetails::inn},
      {"kpp", "EditBuyerKpp", texts::BuyerCaptionKpp, &offer::BuyerDetails::kpp},
      {"address", "EditBuyerAddress", texts::BuyerCaptionAddress, &offer::BuyerDetails::address},
      {"contact", "EditBuyerContact", texts::BuyerCaptionContact, &offer::BuyerDetails::contact},
  };
  return fields;
}

// First control of `tab` with `action`, or nullptr when the tab has none.
const ControlSpec* TabAction(int tab, Action action) {
  for (const ControlSpec& spec : Controls()) {
    if (spec.tab == tab && spec.action == action) {
      return &spec;
    }
  }
  return nullptr;
}

// The order the keyboard walks, apart from the table's order: on the label tab, layouts come
// before quantity and calculate before information, with the material choice last. Groups, pages,
// the description caption and the panels are absent.
std::span<const Control> TabOrder() {
  using C = Control;
  static constexpr std::array order{
      C::Pages,
      C::LabelWidth, C::LabelHeight, C::LabelLayouts, C::LabelQuantity, C::LabelLaminate, C::LabelCalculate,
      C::LabelBreaks, C::LabelInformation, C::LabelMaterial,
      C::TapeWidth, C::TapeLength, C::TapeInformation, C::TapeCalculate, C::TapeBreaks, C::TapeMaterial,
      C::TapeBackground,
      C::TagWidth, C::TagHeight, C::TagQuantity, C::TagImage, C::TagGrommet, C::TagInformation, C::TagCalculate,
      C::TagBreaks, C::TagMaterial,
      C::StencilPictureWidth, C::StencilPictureHeight, C::StencilInformation, C::StencilCalculate,
      C::StencilMaterial, C::StencilWidth, C::StencilHeight,
      C::Price, C::WholesalePrice, C::Memo, C::Print, C::Offer, C::Total, C::Weight,
      C::CataloguesLink, C::PriceListsLink, C::OrderLink, C::CableLink, C::PipesLink, C::DangerousGoodsLink,
      C::DangerousPlacesLink, C::StencilsLink,
  };
  return order;
}

}  // namespace markcalc::window
