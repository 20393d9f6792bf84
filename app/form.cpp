#include "app/form.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QLocale>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <array>
#include <memory>
#include <filesystem>
#include <initializer_list>
#include <utility>
#include <variant>

#include "actions/open_document.h"
#include "actions/order_mail.h"
#include "actions/web_links.h"
#include "app/guard.h"
#include "app/utf8.h"
#include "calc/calculators.h"
#include "calc/catalog.h"
#include "calc/entry_filter.h"
#include "calc/price_breaks.h"
#include "offer/document.h"
#include "offer/numbering.h"
#include "platform/state_files.h"
#include "texts/offer_texts.h"
#include "texts/order_texts.h"
#include "texts/price_break_texts.h"
#include "calc/selection.h"
#include "texts/window_captions.h"
#include "texts/window_texts.h"

namespace {

using markcalc::app::ClickLabel;
using markcalc::app::LabelledEdit;
using markcalc::app::Memo;
using markcalc::app::RadioGroup;
namespace texts = markcalc::texts;

QString Q(std::string_view text) { return markcalc::app::FromUtf8(text); }
std::string Utf8(const QString& text) { return markcalc::app::ToUtf8(text); }

// ---- Look --------------------------------------------------------------------

constexpr int ClientWidth = 838;
constexpr int ClientHeight = 432;
// Tahoma with a character height of 11 pixels: 8 points at 96 dots per inch.
constexpr int FontPixelSize = 11;
// Where Debian's fonts-wine keeps its Tahoma; fontconfig does not list that folder.
constexpr std::array TahomaFiles{"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"};

QFont WindowFont() {
  static const bool tahomaLoaded = [] {
    if (QFontDatabase::hasFamily(QStringLiteral("Tahoma"))) {
      return true;
    }
    bool loaded = false;
    for (const char* file : TahomaFiles) {
      loaded = QFontDatabase::addApplicationFont(QString::fromLatin1(file)) >= 0 || loaded;
    }
    return loaded;
  }();
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(FontPixelSize);
  if (!tahomaLoaded) {
    font.setStyleHint(QFont::SansSerif);  // the nearest sans-serif face stands in
  }
  return font;
}

// dist/icons/markcalc.svg, compiled into the program as a resource (see
// app/CMakeLists.txt) and drawn at each size by Qt's SVG icon engine.
QIcon ApplicationIcon() { return QIcon(QStringLiteral(":/icons/markcalc.svg")); }

// The window's look on top of the platform style: tabs as narrow as the
// native Windows ones, so the four product tabs fit side by side, and group
// boxes whose frame line runs through the middle of their caption, so the
// captions of the fields inside stand clear of the frame.
class FormStyle : public QProxyStyle {
 public:
  FormStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    if (metric == PM_TabBarTabHSpace) {
      return 12;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
  }

  // Fusion sets the caption above the frame, which leaves the field captions
  // inside a group touching the frame line; there the frame is drawn as an
  // etched line through the middle of the caption instead.
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override {
    const auto* group = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || group == nullptr || group->text.isEmpty() ||
        (group->subControls & SC_GroupBoxCheckBox) ||
        baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0) {
      QProxyStyle::drawComplexControl(control, option, painter, widget);
      return;
    }
    const QRect caption = subControlRect(control, option, SC_GroupBoxLabel, widget);
    const QRect frame = option->rect.adjusted(0, caption.center().y(), -1, -1);
    painter->save();
    painter->setClipRegion(QRegion(option->rect).subtracted(caption.adjusted(-1, 0, 1, 0)));
    painter->setPen(group->palette.color(QPalette::Mid));
    painter->drawRect(frame.adjusted(0, 0, -1, -1));
    painter->setPen(group->palette.color(QPalette::Light));
    painter->drawRect(frame.adjusted(1, 1, 0, 0));
    painter->restore();
    drawItemText(painter, caption, Qt::AlignLeft | Qt::AlignVCenter, group->palette,
                 (group->state & State_Enabled) != 0, group->text, QPalette::WindowText);
  }
};

// ---- Building controls ---------------------------------------------------------

template <typename Widget>
Widget* Named(Widget* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

QGroupBox* MakeGroup(QWidget* parent, const char* name, std::string_view caption, const QRect& geometry) {
  auto* group = Named(new QGroupBox(Q(caption), parent), name);
  group->setGeometry(geometry);
  group->setAccessibleName(Q(caption).trimmed());
  return group;
}

LabelledEdit* MakeEdit(QWidget* parent, const char* name, std::string_view caption, const QRect& geometry,
                       const std::string& initial, int entryLimit) {
  auto* edit = Named(new LabelledEdit(parent, Q(caption), geometry), name);
  edit->EditLabel()->setObjectName(edit->objectName() + QStringLiteral("Caption"));
  edit->SetEntryLimit(entryLimit);
  edit->SetText(Q(initial));
  return edit;
}

// A field the user cannot type into but can select and copy from.
LabelledEdit* MakeReadOnlyEdit(QWidget* parent, const char* name, std::string_view caption, const QRect& geometry,
                               const std::string& initial, int entryLimit) {
  LabelledEdit* edit = MakeEdit(parent, name, caption, geometry, initial, entryLimit);
  edit->setReadOnly(true);
  return edit;
}

LabelledEdit* MakeResultEdit(QWidget* parent, const char* name, std::string_view caption, const QRect& geometry,
                             std::string_view tooltip) {
  LabelledEdit* edit = MakeReadOnlyEdit(parent, name, caption, geometry, {}, 0);
  edit->setToolTip(Q(tooltip));
  return edit;
}

QCheckBox* MakeCheckBox(QWidget* parent, const char* name, std::string_view caption, const QRect& geometry) {
  auto* box = Named(new QCheckBox(Q(caption), parent), name);
  box->setGeometry(geometry);
  box->setAccessibleName(Q(caption));
  return box;
}

// ---- Controls of the catalogue's fields ------------------------------------------
// Caption, entry limit, items and initial value come from the products'
// catalogue and the input's initial values.

template <typename Input>
LabelledEdit* MakeFieldEdit(QWidget* parent, const char* name, const markcalc::CatalogField<Input>& field,
                            const QRect& geometry) {
  const auto& number = std::get<markcalc::NumberField<Input>>(field.kind);
  return MakeEdit(parent, name, field.caption, geometry, Input{}.*(number.text), number.entryLimit);
}

template <typename Input>
LabelledEdit* MakeReadOnlyFieldEdit(QWidget* parent, const char* name, const markcalc::CatalogField<Input>& field,
                                    const QRect& geometry) {
  LabelledEdit* edit = MakeFieldEdit(parent, name, field, geometry);
  edit->setReadOnly(true);
  return edit;
}

template <typename Input>
RadioGroup* MakeFieldRadioGroup(QWidget* parent, const char* name, const markcalc::CatalogField<Input>& field,
                                const QRect& geometry) {
  const auto& choice = std::get<markcalc::ChoiceField<Input>>(field.kind);
  QStringList captions;
  for (const markcalc::CatalogItem& item : choice.items) {
    captions.append(Q(item.caption));
  }
  auto* group = Named(new RadioGroup(parent, Q(field.caption), captions, geometry), name);
  group->setAccessibleName(Q(field.caption).trimmed());
  group->SetItemIndex(Input{}.*(choice.index));
  return group;
}

template <typename Input>
QCheckBox* MakeFieldCheckBox(QWidget* parent, const char* name, const markcalc::CatalogField<Input>& field,
                             const QRect& geometry) {
  QCheckBox* box = MakeCheckBox(parent, name, field.caption, geometry);
  box->setChecked(Input{}.*(std::get<markcalc::FlagField<Input>>(field.kind).ticked));
  return box;
}

// The catalogue's fields by the names the command line gives them.
template <typename Input, std::size_t N>
consteval const markcalc::CatalogField<Input>& In(const std::array<markcalc::CatalogField<Input>, N>& fields,
                                                  std::string_view name) {
  return markcalc::FieldNamed<Input>(fields, name);
}
constexpr const auto& LabelWidth = In(markcalc::LabelFields, "width");
constexpr const auto& LabelHeight = In(markcalc::LabelFields, "height");
constexpr const auto& LabelQuantity = In(markcalc::LabelFields, "quantity");
constexpr const auto& LabelLayouts = In(markcalc::LabelFields, "layouts");
constexpr const auto& LabelMaterial = In(markcalc::LabelFields, "material");
constexpr const auto& LabelLaminate = In(markcalc::LabelFields, "laminate");
constexpr const auto& TapeWidth = In(markcalc::TapeFields, "width");
constexpr const auto& TapeLength = In(markcalc::TapeFields, "length");
constexpr const auto& TapeMaterial = In(markcalc::TapeFields, "material");
constexpr const auto& TapeBackground = In(markcalc::TapeFields, "background");
constexpr const auto& TagWidth = In(markcalc::TagFields, "width");
constexpr const auto& TagHeight = In(markcalc::TagFields, "height");
constexpr const auto& TagQuantity = In(markcalc::TagFields, "quantity");
constexpr const auto& TagMaterial = In(markcalc::TagFields, "material");
constexpr const auto& TagImage = In(markcalc::TagFields, "image");
constexpr const auto& TagGrommet = In(markcalc::TagFields, "grommet");
constexpr const auto& StencilPictureWidth = In(markcalc::StencilFields, "picture-width");
constexpr const auto& StencilPictureHeight = In(markcalc::StencilFields, "picture-height");
constexpr const auto& StencilMaterial = In(markcalc::StencilFields, "material");
constexpr const auto& StencilWidth = In(markcalc::StencilDerivedFields, "stencil-width");
constexpr const auto& StencilHeight = In(markcalc::StencilDerivedFields, "stencil-height");

QPushButton* MakeButton(QWidget* parent, const char* name, std::string_view caption, const QRect& geometry) {
  auto* button = Named(new QPushButton(Q(caption), parent), name);
  button->setGeometry(geometry);
  button->setAccessibleName(Q(caption));
  button->setAutoDefault(false);
  return button;
}

ClickLabel* MakeLabel(QWidget* parent, const char* name, std::string_view caption, const QRect& geometry) {
  return Named(new ClickLabel(parent, Q(caption), geometry), name);
}

// The four tabs share the place of their "Информация" and "Рассчитать" buttons.
const QRect InfoButtonGeometry{3, 353, 95, 25};
const QRect CalcButtonGeometry{104, 353, 200, 25};
// "Тиражи" stands in the free space right above "Рассчитать", as wide as it.
const QRect BreaksButtonGeometry{104, 322, 200, 25};

QPushButton* MakeBreaksButton(QWidget* tab, const char* name) {
  QPushButton* button = MakeButton(tab, name, texts::ButtonCaptionPriceBreaks, BreaksButtonGeometry);
  button->setToolTip(Q(texts::TooltipPriceBreaks));
  return button;
}

// ---- The numeric fields ---------------------------------------------------------

std::u16string_view Utf16(const QString& text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

// The caret is where the user's change ended. A selection left by the change
// counts from its start.
int CaretOf(const QLineEdit* edit) { return edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition(); }

void FilterNumericEntry(LabelledEdit* edit) {
  const int caret = CaretOf(edit);
  const markcalc::FilteredEntry filtered = markcalc::NumericEntryFilter(Utf16(edit->text()), caret);
  // A changed text raises the change handler again, nested; it finds a clean text.
  edit->SetText(QString::fromUtf16(filtered.text.data(), static_cast<qsizetype>(filtered.text.size())));
  edit->setCursorPosition(filtered.caret);
}

void DeriveStencilSide(LabelledEdit* picture, LabelledEdit* stencil) {
  FilterNumericEntry(picture);
  stencil->SetText(Q(markcalc::DeriveStencilSide(Utf8(picture->text()))));
}

}  // namespace

TForm1::TForm1(QWidget* parent, markcalc::platform::Desktop desktop)
    : QWidget(parent), desktop_(std::move(desktop)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(Q(texts::WindowCaption()));
  setWindowIcon(ApplicationIcon());
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(ClientWidth, ClientHeight);
  setFont(WindowFont());
  QPalette buttonFace = palette();
  buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
  setPalette(buttonFace);
  ReadRegionalSettings();

  PageControl1 = Named(new QTabWidget(this), "PageControl1");
  PageControl1->setGeometry(0, 0, 315, 408);
  style_ = new FormStyle;
  PageControl1->tabBar()->setStyle(style_);
  BuildLabelTab();
  BuildTapeTab();
  BuildTagTab();
  BuildStencilTab();
  PageControl1->setCurrentWidget(TabSheet1);
  BuildResultPanel();
  BuildLinkBar();
  for (QGroupBox* group : findChildren<QGroupBox*>()) {
    group->setStyle(style_);
  }
  style_->setParent(this);  // the last child, so it outlives every control that uses it
  SetTabOrder();
  WireEvents();

  markcalc::app::RunGuarded(this, [this] { FormCreate(this); });
}

void TForm1::BuildLabelTab() {
  TabSheet1 = Named(new QWidget, "TabSheet1");
  PageControl1->addTab(TabSheet1, Q(markcalc::LabelProduct.caption));
  GroupBoxLabel1 = MakeGroup(TabSheet1, "GroupBoxLabel1", markcalc::LabelProduct.sizeCaption, {4, 3, 300, 62});
  EditWidthLabel = MakeFieldEdit(GroupBoxLabel1, "EditWidthLabel", LabelWidth, {11, 32, 65, 21});
  EditHeightLabel = MakeFieldEdit(GroupBoxLabel1, "EditHeightLabel", LabelHeight, {82, 32, 65, 21});
  EditMassLabel = MakeFieldEdit(GroupBoxLabel1, "EditMassLabel", LabelQuantity, {153, 32, 65, 21});
  EditMassMaketLabel = MakeFieldEdit(GroupBoxLabel1, "EditMassMaketLabel", LabelLayouts, {224, 32, 65, 21});
  RGLabelMaterial = MakeFieldRadioGroup(TabSheet1, "RGLabelMaterial", LabelMaterial, {3, 71, 301, 84});
  CBLabelLaminat = MakeFieldCheckBox(TabSheet1, "CBLabelLaminat", LabelLaminate, {3, 161, 76, 17});
  ButtonLabelInfo = MakeButton(TabSheet1, "ButtonLabelInfo", texts::ButtonCaptionInfo, InfoButtonGeometry);
  ButtonLabelCalc = MakeButton(TabSheet1, "ButtonLabelCalc", texts::ButtonCaptionCalculate, CalcButtonGeometry);
  ButtonLabelBreaks = MakeBreaksButton(TabSheet1, "ButtonLabelBreaks");
}

void TForm1::BuildTapeTab() {
  TabSheet2 = Named(new QWidget, "TabSheet2");
  PageControl1->addTab(TabSheet2, Q(markcalc::TapeProduct.caption));
  GroupBoxLenta1 = MakeGroup(TabSheet2, "GroupBoxLenta1", markcalc::TapeProduct.sizeCaption, {4, 3, 300, 60});
  EditWidthLenta = MakeFieldEdit(GroupBoxLenta1, "EditWidthLenta", TapeWidth, {11, 32, 62, 21});
  EditLengthLenta = MakeFieldEdit(GroupBoxLenta1, "EditLengthLenta", TapeLength, {79, 32, 62, 21});
  RGLentaMaterial = MakeFieldRadioGroup(TabSheet2, "RGLentaMaterial", TapeMaterial, {3, 69, 301, 84});
  RGLentaFon = MakeFieldRadioGroup(TabSheet2, "RGLentaFon", TapeBackground, {3, 159, 301, 58});
  ButtonLentaInfo = MakeButton(TabSheet2, "ButtonLentaInfo", texts::ButtonCaptionInfo, InfoButtonGeometry);
  ButtonLentaCalc = MakeButton(TabSheet2, "ButtonLentaCalc", texts::ButtonCaptionCalculate, CalcButtonGeometry);
  ButtonLentaBreaks = MakeBreaksButton(TabSheet2, "ButtonLentaBreaks");
}

void TForm1::BuildTagTab() {
  TabSheet3 = Named(new QWidget, "TabSheet3");
  PageControl1->addTab(TabSheet3, Q(markcalc::TagProduct.caption));
  GroupBoxBirka1 = MakeGroup(TabSheet3, "GroupBoxBirka1", markcalc::TagProduct.sizeCaption, {4, 3, 300, 62});
  EditWidthBirka = MakeFieldEdit(GroupBoxBirka1, "EditWidthBirka", TagWidth, {11, 32, 65, 21});
  EditHeightBirka = MakeFieldEdit(GroupBoxBirka1, "EditHeightBirka", TagHeight, {82, 32, 65, 21});
  EditMassBirka = MakeFieldEdit(GroupBoxBirka1, "EditMassBirka", TagQuantity, {153, 32, 65, 21});
  RGBirkaMaterial = MakeFieldRadioGroup(TabSheet3, "RGBirkaMaterial", TagMaterial, {3, 71, 301, 138});
  CBBirkaColor = MakeFieldCheckBox(TabSheet3, "CBBirkaColor", TagImage, {3, 215, 94, 17});
  CBBirkaLuvers = MakeFieldCheckBox(TabSheet3, "CBBirkaLuvers", TagGrommet, {3, 234, 94, 17});
  ButtonBirkaInfo = MakeButton(TabSheet3, "ButtonBirkaInfo", texts::ButtonCaptionInfo, InfoButtonGeometry);
  ButtonBirkaCalc = MakeButton(TabSheet3, "ButtonBirkaCalc", texts::ButtonCaptionCalculate, CalcButtonGeometry);
  ButtonBirkaBreaks = MakeBreaksButton(TabSheet3, "ButtonBirkaBreaks");
}

void TForm1::BuildStencilTab() {
  TabSheet4 = Named(new QWidget, "TabSheet4");
  PageControl1->addTab(TabSheet4, Q(markcalc::StencilProduct.caption));
  GroupBoxStencil1 =
      MakeGroup(TabSheet4, "GroupBoxStencil1", markcalc::StencilProduct.sizeCaption, {4, 3, 143, 110});
  EditWidthPictureStencil =
      MakeFieldEdit(GroupBoxStencil1, "EditWidthPictureStencil", StencilPictureWidth, {10, 32, 65, 21});
  EditHeightPictureStencil =
      MakeFieldEdit(GroupBoxStencil1, "EditHeightPictureStencil", StencilPictureHeight, {10, 78, 65, 21});
  GroupBoxStencil2 = MakeGroup(TabSheet4, "GroupBoxStencil2", texts::GroupCaptionStencilSize, {161, 3, 143, 110});
  EditWidthStencil = MakeReadOnlyFieldEdit(GroupBoxStencil2, "EditWidthStencil", StencilWidth, {11, 32, 65, 21});
  EditHeightStencil = MakeReadOnlyFieldEdit(GroupBoxStencil2, "EditHeightStencil", StencilHeight, {11, 78, 65, 21});
  RGStencilMaterial = MakeFieldRadioGroup(TabSheet4, "RGStencilMaterial", StencilMaterial, {3, 127, 301, 82});
  ButtonStencilInfo = MakeButton(TabSheet4, "ButtonStencilInfo", texts::ButtonCaptionInfo, InfoButtonGeometry);
  ButtonStencilCalc = MakeButton(TabSheet4, "ButtonStencilCalc", texts::ButtonCaptionCalculate, CalcButtonGeometry);
}

void TForm1::BuildResultPanel() {
  GroupBoxOtvet = MakeGroup(this, "GroupBoxOtvet", texts::GroupCaptionResult, {317, 0, 521, 408});
  EditPrice1 =
      MakeResultEdit(GroupBoxOtvet, "EditPrice1", texts::FieldCaptionPrice, {7, 36, 62, 21}, texts::TooltipPrice);
  EditPrice2 = MakeResultEdit(GroupBoxOtvet, "EditPrice2", texts::FieldCaptionWholesalePrice, {75, 36, 62, 21},
                              texts::TooltipWholesalePrice);
  EditPrice3 =
      MakeResultEdit(GroupBoxOtvet, "EditPrice3", texts::FieldCaptionTotal, {143, 36, 82, 21}, texts::TooltipTotal);
  EditWeight =
      MakeResultEdit(GroupBoxOtvet, "EditWeight", texts::FieldCaptionWeight, {231, 36, 58, 21}, texts::TooltipWeight);
  ButtonPrint = MakeButton(GroupBoxOtvet, "ButtonPrint", texts::ButtonCaptionPrint, {295, 34, 91, 25});
  ButtonPrint->setToolTip(Q(texts::TooltipPrint));
  // In the free space right of "Распечатать", in its look.
  ButtonOffer = MakeButton(GroupBoxOtvet, "ButtonOffer", texts::ButtonCaptionOffer, {392, 34, 91, 25});
  ButtonOffer->setToolTip(Q(texts::TooltipOffer));
  LabelDescription = MakeLabel(GroupBoxOtvet, "LabelDescription", texts::LabelCaptionDescription, {11, 63, 49, 13});
  LabelDescription->setToolTip(Q(texts::TooltipDescription));
  MemoDescription = Named(new Memo(GroupBoxOtvet), "MemoDescription");
  MemoDescription->setGeometry(2, 82, 517, 324);
  MemoDescription->setAccessibleName(Q(texts::LabelCaptionDescription));
}

void TForm1::BuildLinkBar() {
  Panel1 = Named(new QFrame(this), "Panel1");
  Panel1->setGeometry(0, 408, 838, 24);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  struct Link {
    ClickLabel* TForm1::*label;
    const char* name;
    std::string_view caption;
    int left;
    int width;
  };
  const std::array<Link, 8> links{{
      {&TForm1::LabelKatalog, "LabelKatalog", texts::LinkCaptionCatalogues, 7, 55},
      {&TForm1::LabelPricelist, "LabelPricelist", texts::LinkCaptionPriceLists, 71, 73},
      {&TForm1::LabelZakaz, "LabelZakaz", texts::LinkCaptionOrder, 159, 52},
      {&TForm1::LabelKabel, "LabelKabel", texts::LinkCaptionCable, 230, 99},
      {&TForm1::LabelTube, "LabelTube", texts::LinkCaptionPipes, 350, 87},
      {&TForm1::LabelGruz, "LabelGruz", texts::LinkCaptionDangerousGoods, 458, 143},
      {&TForm1::LabelDanger, "LabelDanger", texts::LinkCaptionDangerousPlaces, 619, 132},
      {&TForm1::LabelStencil, "LabelStencil", texts::LinkCaptionStencils, 770, 58},
  }};
  for (const Link& link : links) {
    ClickLabel* label = MakeLabel(Panel1, link.name, link.caption, {link.left, 6, link.width, 13});
    label->SetKeyboardActivation(true);
    this->*link.label = label;
  }
}

// The order in which Tab visits the controls: the page control, the active
// tab's controls, the result panel, the link bar. On the first tab the layout
// count ("макеты") comes before the quantity although it stands right of it.
void TForm1::SetTabOrder() {
  QList<QWidget*> order{PageControl1->tabBar(), EditWidthLabel, EditHeightLabel, EditMassMaketLabel,
                        EditMassLabel,          CBLabelLaminat, ButtonLabelCalc, ButtonLabelBreaks, ButtonLabelInfo};
  const auto appendItems = [&order](RadioGroup* group) {
    for (int i = 0; i < group->ItemCount(); ++i) {
      order.append(group->Item(i));
    }
  };
  appendItems(RGLabelMaterial);
  order.append({EditWidthLenta, EditLengthLenta, ButtonLentaInfo, ButtonLentaCalc, ButtonLentaBreaks});
  appendItems(RGLentaMaterial);
  appendItems(RGLentaFon);
  order.append(
      {EditWidthBirka, EditHeightBirka, EditMassBirka, CBBirkaColor, CBBirkaLuvers, ButtonBirkaInfo, ButtonBirkaCalc,
       ButtonBirkaBreaks});
  appendItems(RGBirkaMaterial);
  order.append({EditWidthPictureStencil, EditHeightPictureStencil, ButtonStencilInfo, ButtonStencilCalc});
  appendItems(RGStencilMaterial);
  order.append({EditWidthStencil, EditHeightStencil, EditPrice1, EditPrice2, MemoDescription, ButtonPrint, ButtonOffer,
                EditPrice3, EditWeight, LabelKatalog, LabelPricelist, LabelZakaz, LabelKabel, LabelTube, LabelGruz,
                LabelDanger, LabelStencil});
  for (qsizetype i = 1; i < order.size(); ++i) {
    setTabOrder(order.at(i - 1), order.at(i));
  }
}

template <typename Sender, typename Signal>
void TForm1::Wire(Sender* sender, Signal signal, Handler handler) {
  connect(sender, signal, this, [this, sender, handler] {
    markcalc::app::RunGuarded(this, [this, sender, handler] { (this->*handler)(sender); });
  });
}

void TForm1::WireEvents() {
  Wire(PageControl1, &QTabWidget::currentChanged, &TForm1::PageControl1Change);

  for (LabelledEdit* edit :
       {EditWidthLabel, EditHeightLabel, EditMassLabel, EditMassMaketLabel, EditWidthLenta, EditLengthLenta,
        EditWidthBirka, EditHeightBirka, EditMassBirka, EditWidthStencil, EditHeightStencil}) {
    Wire(edit, &QLineEdit::textChanged, &TForm1::EditWidthLabelChange);
  }
  Wire(EditWidthPictureStencil, &QLineEdit::textChanged, &TForm1::EditWidthPictureStencilChange);
  Wire(EditHeightPictureStencil, &QLineEdit::textChanged, &TForm1::EditHeightPictureStencilChange);

  const std::pair<LabelledEdit*, Handler> fieldHints[]{
      {EditWidthLabel, &TForm1::EditWidthLabelClick},
      {EditHeightLabel, &TForm1::EditHeightLabelClick},
      {EditMassLabel, &TForm1::EditMassLabelClick},
      {EditMassMaketLabel, &TForm1::EditMassMaketLabelClick},
      {EditWidthLenta, &TForm1::EditWidthLentaClick},
      {EditLengthLenta, &TForm1::EditLengthLentaClick},
      {EditWidthBirka, &TForm1::EditWidthBirkaClick},
      {EditHeightBirka, &TForm1::EditHeightBirkaClick},
      {EditMassBirka, &TForm1::EditMassBirkaClick},
      {EditWidthPictureStencil, &TForm1::EditWidthPictureStencilClick},
      {EditHeightPictureStencil, &TForm1::EditHeightPictureStencilClick},
      {EditWidthStencil, &TForm1::EditWidthStencilClick},
      {EditHeightStencil, &TForm1::EditHeightStencilClick},
  };
  for (const auto& [edit, handler] : fieldHints) {
    Wire(edit, &LabelledEdit::clicked, handler);
  }

  const std::pair<QPushButton*, Handler> buttons[]{
      {ButtonLabelInfo, &TForm1::ButtonLabelInfoClick}, {ButtonLentaInfo, &TForm1::ButtonLentaInfoClick},
      {ButtonBirkaInfo, &TForm1::ButtonBirkaInfoClick}, {ButtonStencilInfo, &TForm1::ButtonStencilInfoClick},
      {ButtonLabelCalc, &TForm1::ButtonLabelCalcClick}, {ButtonLentaCalc, &TForm1::ButtonLentaCalcClick},
      {ButtonBirkaCalc, &TForm1::ButtonBirkaCalcClick}, {ButtonStencilCalc, &TForm1::ButtonStencilCalcClick},
      {ButtonPrint, &TForm1::ButtonPrintClick},
      {ButtonOffer, &TForm1::ButtonOfferClick},
      {ButtonLabelBreaks, &TForm1::ButtonLabelBreaksClick}, {ButtonLentaBreaks, &TForm1::ButtonLentaBreaksClick},
      {ButtonBirkaBreaks, &TForm1::ButtonBirkaBreaksClick},
  };
  for (const auto& [button, handler] : buttons) {
    Wire(button, &QPushButton::clicked, handler);
  }

  const std::pair<RadioGroup*, Handler> radioGroups[]{
      {RGLabelMaterial, &TForm1::RGLabelMaterialClick},     {RGLentaMaterial, &TForm1::RGLentaMaterialClick},
      {RGLentaFon, &TForm1::RGLentaMaterialClick},          {RGBirkaMaterial, &TForm1::RGBirkaMaterialClick},
      {RGStencilMaterial, &TForm1::RGStencilMaterialClick},
  };
  for (const auto& [group, handler] : radioGroups) {
    Wire(group, &RadioGroup::clicked, handler);
  }

  const std::pair<QCheckBox*, Handler> checkBoxes[]{
      {CBLabelLaminat, &TForm1::CBLabelLaminatClick},
      {CBBirkaColor, &TForm1::RGBirkaMaterialClick},
      {CBBirkaLuvers, &TForm1::CBBirkaLuversClick},
  };
  for (const auto& [box, handler] : checkBoxes) {
    Wire(box, &QCheckBox::clicked, handler);
  }

  const std::pair<ClickLabel*, Handler> links[]{
      {LabelKatalog, &TForm1::LabelKatalogClick}, {LabelPricelist, &TForm1::LabelPricelistClick},
      {LabelZakaz, &TForm1::LabelZakazClick},     {LabelKabel, &TForm1::LabelKabelClick},
      {LabelTube, &TForm1::LabelTubeClick},       {LabelGruz, &TForm1::LabelGruzClick},
      {LabelDanger, &TForm1::LabelDangerClick},   {LabelStencil, &TForm1::LabelStencilClick},
  };
  for (const auto& [label, handler] : links) {
    Wire(label, &ClickLabel::clicked, handler);
    Wire(label, &ClickLabel::mouseEntered, &TForm1::LabelKatalogMouseEnter);
    Wire(label, &ClickLabel::mouseLeft, &TForm1::LabelKatalogMouseLeave);
  }
}

// ---- Regional settings -----------------------------------------------------------

void TForm1::ReadRegionalSettings() { decimalSeparator_ = Utf8(QLocale::system().decimalPoint()); }

void TForm1::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange) {
    ReadRegionalSettings();
  }
  QWidget::changeEvent(event);
}

// ---- Handlers ----------------------------------------------------------------------

void TForm1::ShowInMemo(std::string_view text) { MemoDescription->SetText(Q(text)); }

void TForm1::FormCreate(QObject*) { ShowInMemo(texts::WelcomeText()); }

void TForm1::PageControl1Change(QObject*) {
  const std::array<std::pair<const char*, Handler>, 4> calculations{{
      {"TabSheet1", &TForm1::ButtonLabelCalcClick},
      {"TabSheet2", &TForm1::ButtonLentaCalcClick},
      {"TabSheet3", &TForm1::ButtonBirkaCalcClick},
      {"TabSheet4", &TForm1::ButtonStencilCalcClick},
  }};
  const QString activeTab = PageControl1->currentWidget()->objectName();
  for (const auto& [tabName, calculation] : calculations) {
    if (activeTab == QLatin1String(tabName)) {
      (this->*calculation)(this);
      return;
    }
  }
}

void TForm1::EditWidthLabelChange(QObject* Sender) { FilterNumericEntry(static_cast<LabelledEdit*>(Sender)); }

void TForm1::EditWidthPictureStencilChange(QObject*) { DeriveStencilSide(EditWidthPictureStencil, EditWidthStencil); }

void TForm1::EditHeightPictureStencilChange(QObject*) {
  DeriveStencilSide(EditHeightPictureStencil, EditHeightStencil);
}

void TForm1::EditWidthLabelClick(QObject*) { ShowInMemo(LabelWidth.hint); }
void TForm1::EditHeightLabelClick(QObject*) { ShowInMemo(LabelHeight.hint); }
void TForm1::EditMassLabelClick(QObject*) { ShowInMemo(LabelQuantity.hint); }
void TForm1::EditMassMaketLabelClick(QObject*) { ShowInMemo(LabelLayouts.hint); }
void TForm1::EditWidthLentaClick(QObject*) { ShowInMemo(TapeWidth.hint); }
void TForm1::EditLengthLentaClick(QObject*) { ShowInMemo(TapeLength.hint); }
void TForm1::EditWidthBirkaClick(QObject*) { ShowInMemo(TagWidth.hint); }
void TForm1::EditHeightBirkaClick(QObject*) { ShowInMemo(TagHeight.hint); }
void TForm1::EditMassBirkaClick(QObject*) { ShowInMemo(TagQuantity.hint); }
void TForm1::EditWidthPictureStencilClick(QObject*) { ShowInMemo(StencilPictureWidth.hint); }
void TForm1::EditHeightPictureStencilClick(QObject*) { ShowInMemo(StencilPictureHeight.hint); }
void TForm1::EditWidthStencilClick(QObject*) { ShowInMemo(StencilWidth.hint); }
void TForm1::EditHeightStencilClick(QObject*) { ShowInMemo(StencilHeight.hint); }

void TForm1::ButtonLabelInfoClick(QObject*) { ShowInformation(texts::InfoTextLabel()); }
void TForm1::ButtonLentaInfoClick(QObject*) { ShowInformation(texts::InfoTextLenta()); }
void TForm1::ButtonBirkaInfoClick(QObject*) { ShowInformation(texts::InfoTextBirka()); }
void TForm1::ButtonStencilInfoClick(QObject*) { ShowInformation(texts::InfoTextStencil()); }

void TForm1::UsePrices(const markcalc::PriceList& prices, std::string informationLine,
                       markcalc::offer::OfferSettings offerSettings) {
  prices_ = prices;
  offerSettings_ = std::move(offerSettings);
  pricesLine_ = std::move(informationLine);
  pricesProblem_.clear();
}

void TForm1::RefusePrices(std::string problem) {
  pricesProblem_ = std::move(problem);
  pricesLine_.clear();
  ShowInMemo(pricesProblem_);
}

void TForm1::ShowInformation(std::string text) {
  if (!pricesLine_.empty()) {
    text += texts::ParagraphBreak;
    text += pricesLine_;
  }
  ShowInMemo(text);
}

bool TForm1::PricesUsable() {
  if (pricesProblem_.empty()) {
    return true;
  }
  ShowInMemo(pricesProblem_);
  return false;
}

bool TForm1::ShowOutcome(const markcalc::Outcome& outcome, const markcalc::offer::ItemQuantity& quantity) {
  if (const auto* report = std::get_if<markcalc::ValidationReport>(&outcome)) {
    ShowInMemo(report->Text());
    return false;
  }
  const auto& quote = std::get<markcalc::Quote>(outcome);
  EditPrice1->SetText(Q(quote.price1));
  EditPrice2->SetText(Q(quote.price2));
  EditPrice3->SetText(Q(quote.price3));
  EditWeight->SetText(Q(quote.weight));
  OrderSubject = Q(quote.subject);
  OrderBody = Q(quote.body);
  lastOfferLine_ = OfferLine{markcalc::offer::MakeOfferItem(quote, quantity), decimalSeparator_};
  ShowInMemo(quote.memo);
  return true;
}

markcalc::LabelInput TForm1::LabelTabInput() const {
  return {Utf8(EditWidthLabel->text()), Utf8(EditHeightLabel->text()),      Utf8(EditMassLabel->text()),
          Utf8(EditMassMaketLabel->text()), RGLabelMaterial->ItemIndex(), CBLabelLaminat->isChecked()};
}

markcalc::TapeInput TForm1::TapeTabInput() const {
  return {Utf8(EditWidthLenta->text()), Utf8(EditLengthLenta->text()), RGLentaMaterial->ItemIndex(),
          RGLentaFon->ItemIndex()};
}

markcalc::TagInput TForm1::TagTabInput() const {
  return {Utf8(EditWidthBirka->text()),  Utf8(EditHeightBirka->text()), Utf8(EditMassBirka->text()),
          RGBirkaMaterial->ItemIndex(), CBBirkaColor->isChecked(),    CBBirkaLuvers->isChecked()};
}

void TForm1::ButtonLabelCalcClick(QObject*) {
  if (PricesUsable()) {
    const markcalc::LabelInput input = LabelTabInput();
    ShowOutcome(markcalc::CalculateLabel(input, decimalSeparator_, prices_), markcalc::offer::QuantityOf(input));
  }
}

void TForm1::ButtonLentaCalcClick(QObject*) {
  if (PricesUsable()) {
    const markcalc::TapeInput input = TapeTabInput();
    ShowOutcome(markcalc::CalculateTape(input, decimalSeparator_, prices_), markcalc::offer::QuantityOf(input));
  }
}

void TForm1::ButtonBirkaCalcClick(QObject*) {
  if (PricesUsable()) {
    const markcalc::TagInput input = TagTabInput();
    ShowOutcome(markcalc::CalculateTag(input, decimalSeparator_, prices_), markcalc::offer::QuantityOf(input));
  }
}

void TForm1::ButtonStencilCalcClick(QObject*) {
  const markcalc::StencilInput input{Utf8(EditWidthPictureStencil->text()), Utf8(EditHeightPictureStencil->text()),
                                     Utf8(EditWidthStencil->text()), Utf8(EditHeightStencil->text()),
                                     RGStencilMaterial->ItemIndex()};
  if (PricesUsable()) {
    ShowOutcome(markcalc::CalculateStencil(input, decimalSeparator_, prices_), markcalc::offer::QuantityOf(input));
  }
}

void TForm1::ShowPriceBreaks(const markcalc::Quote& quote, const markcalc::PriceBreaks& breaks,
                             markcalc::QuantityUnit unit, std::int32_t entered) {
  std::string block =
      markcalc::PriceBreakTable(breaks, unit, entered, decimalSeparator_, markcalc::TablePadding::FigureSpaces);
  const std::string maxDiscount = markcalc::MaxDiscountLine(breaks, unit);
  if (!maxDiscount.empty()) {
    block += texts::LineBreak;
    block += maxDiscount;
  }
  ShowInMemo(markcalc::MemoWithPriceBreaks(quote, block));
  // The table's columns line up in a fixed-pitch face: the summary's lines,
  // an empty line, then the header and one line per row.
  const int summaryLines = static_cast<int>(Q(quote.body).count(QStringLiteral("\r\n"))) + 1;
  MemoDescription->SetFixedPitchLines(summaryLines + 1, static_cast<int>(breaks.rows.size()) + 1);
}

void TForm1::ButtonLabelBreaksClick(QObject*) {
  if (!PricesUsable()) {
    return;
  }
  const markcalc::LabelInput input = LabelTabInput();
  const markcalc::Outcome outcome = markcalc::CalculateLabel(input, decimalSeparator_, prices_);
  if (ShowOutcome(outcome, markcalc::offer::QuantityOf(input))) {
    const markcalc::LabelOrder order = markcalc::ReadLabelOrder(input);
    const std::int32_t largest = markcalc::LargestEntry(EditMassLabel->EntryLimit());
    const auto quantities = markcalc::DefaultQuantities(order.quantity, largest, markcalc::QuantityUnit::Pieces);
    ShowPriceBreaks(std::get<markcalc::Quote>(outcome), markcalc::LabelPriceBreaks(order, quantities, largest, prices_),
                    markcalc::QuantityUnit::Pieces, order.quantity);
  }
}

void TForm1::ButtonLentaBreaksClick(QObject*) {
  if (!PricesUsable()) {
    return;
  }
  const markcalc::TapeInput input = TapeTabInput();
  const markcalc::Outcome outcome = markcalc::CalculateTape(input, decimalSeparator_, prices_);
  if (ShowOutcome(outcome, markcalc::offer::QuantityOf(input))) {
    const markcalc::TapeOrder order = markcalc::ReadTapeOrder(input);
    const std::int32_t largest = markcalc::LargestEntry(EditLengthLenta->EntryLimit());
    const auto quantities = markcalc::DefaultQuantities(order.length, largest, markcalc::QuantityUnit::Metres);
    ShowPriceBreaks(std::get<markcalc::Quote>(outcome), markcalc::TapePriceBreaks(order, quantities, largest, prices_),
                    markcalc::QuantityUnit::Metres, order.length);
  }
}

void TForm1::ButtonBirkaBreaksClick(QObject*) {
  if (!PricesUsable()) {
    return;
  }
  const markcalc::TagInput input = TagTabInput();
  const markcalc::Outcome outcome = markcalc::CalculateTag(input, decimalSeparator_, prices_);
  if (ShowOutcome(outcome, markcalc::offer::QuantityOf(input))) {
    const markcalc::TagOrder order = markcalc::ReadTagOrder(input);
    const std::int32_t largest = markcalc::LargestEntry(EditMassBirka->EntryLimit());
    const auto quantities = markcalc::DefaultQuantities(order.quantity, largest, markcalc::QuantityUnit::Pieces);
    ShowPriceBreaks(std::get<markcalc::Quote>(outcome), markcalc::TagPriceBreaks(order, quantities, largest, prices_),
                    markcalc::QuantityUnit::Pieces, order.quantity);
  }
}

void TForm1::RGLabelMaterialClick(QObject*) {
  if (const auto text = markcalc::LabelMaterialSelectionText(RGLabelMaterial->ItemIndex())) {
    ShowInMemo(*text);
  }
}

void TForm1::CBLabelLaminatClick(QObject*) { ShowInMemo(markcalc::LaminationSelectionText()); }

void TForm1::RGLentaMaterialClick(QObject*) {
  if (const auto text = markcalc::TapeSelectionText(RGLentaMaterial->ItemIndex(), RGLentaFon->ItemIndex())) {
    ShowInMemo(*text);
  }
}

void TForm1::RGBirkaMaterialClick(QObject*) {
  if (const auto text = markcalc::TagSelectionText(RGBirkaMaterial->ItemIndex(), CBBirkaColor->isChecked())) {
    ShowInMemo(*text);
  }
}

void TForm1::CBBirkaLuversClick(QObject*) { ShowInMemo(markcalc::GrommetSelectionText()); }

void TForm1::RGStencilMaterialClick(QObject*) {
  if (const auto text = markcalc::StencilSelectionText(RGStencilMaterial->ItemIndex())) {
    ShowInMemo(*text);
  }
}

void TForm1::ButtonPrintClick(QObject*) {
  // The word processor may take seconds to answer; the window goes on
  // painting meanwhile (the office bridge waits in a local event loop) and
  // shows that it is busy. The cursor returns before any error box.
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  const std::unique_ptr<void, void (*)(void*)> restoreCursor{this, [](void*) { QGuiApplication::restoreOverrideCursor(); }};
  wordExport_.ExportMemo(MemoDescription->Text().toStdU16String());
}

void TForm1::ButtonOfferClick(QObject*) {
  if (!lastOfferLine_) {
    return;
  }
  markcalc::offer::Offer offer;
  const markcalc::offer::Minute now = markcalc::offer::LocalMinuteNow();
  offer.date = now.date;
  offer.items = {lastOfferLine_->item};
  offer.settings = offerSettings_;
  offer.decimalSeparator = lastOfferLine_->decimalSeparator;
  // The next number of the year, kept in the user's state folder with the
  // command line's: never one given before.
  const std::optional<std::filesystem::path> state = markcalc::platform::UserStateFolder();
  auto taken = state ? markcalc::offer::TakeOfferNumber(*state, offer.settings.terms.numberPrefix,
                                                        static_cast<int>(offer.date.year()))
                     : markcalc::offer::NumberingFailure{"HOME: not set"};
  if (const auto* failure = std::get_if<markcalc::offer::NumberingFailure>(&taken)) {
    ShowInMemo(std::string(texts::OfferWriteFailed) + std::string(texts::LineBreak) + failure->reason);
    return;
  }
  offer.number = std::get<std::string>(taken);
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  const auto saved =
      markcalc::offer::SaveOfferInFolder(std::move(offer), std::filesystem::path(folder.toStdU16String()), now);
  if (const auto* failure = std::get_if<std::string>(&saved)) {
    ShowInMemo(std::string(texts::OfferWriteFailed) + std::string(texts::LineBreak) + *failure);
    return;
  }
  const std::u8string path = std::get<markcalc::offer::SavedOffer>(saved).path.u8string();
  markcalc::actions::OpenDocument(*desktop_.shell, static_cast<markcalc::platform::WindowHandle>(winId()),
                                  std::string(path.begin(), path.end()));
}

void TForm1::LabelZakazClick(QObject*) {
  markcalc::actions::SendOrderMail(*desktop_.shell, static_cast<markcalc::platform::WindowHandle>(winId()),
                                   OrderSubject.toStdString(), OrderBody.toStdString());
}

void TForm1::LabelKatalogClick(QObject*) {
  markcalc::actions::OpenWebLink(*desktop_.shell, markcalc::actions::WebLink::Katalog);
}
void TForm1::LabelPricelistClick(QObject*) {
  markcalc::actions::OpenWebLink(*desktop_.shell, markcalc::actions::WebLink::Pricelist);
}
void TForm1::LabelKabelClick(QObject*) {
  markcalc::actions::OpenWebLink(*desktop_.shell, markcalc::actions::WebLink::Kabel);
}
void TForm1::LabelTubeClick(QObject*) {
  markcalc::actions::OpenWebLink(*desktop_.shell, markcalc::actions::WebLink::Tube);
}
void TForm1::LabelGruzClick(QObject*) {
  markcalc::actions::OpenWebLink(*desktop_.shell, markcalc::actions::WebLink::Gruz);
}
void TForm1::LabelDangerClick(QObject*) {
  markcalc::actions::OpenWebLink(*desktop_.shell, markcalc::actions::WebLink::Danger);
}
void TForm1::LabelStencilClick(QObject*) {
  markcalc::actions::OpenWebLink(*desktop_.shell, markcalc::actions::WebLink::Stencil);
}

namespace {

void StyleLink(QObject* sender, const QColor& color, bool underline) {
  auto* label = qobject_cast<QLabel*>(sender);
  if (label == nullptr) {
    return;
  }
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  QFont font = label->font();  // bold, italic and the rest stay as they are
  font.setUnderline(underline);
  label->setFont(font);
}

}  // namespace

void TForm1::LabelKatalogMouseEnter(QObject* Sender) { StyleLink(Sender, QColor(0, 0, 255), true); }

void TForm1::LabelKatalogMouseLeave(QObject* Sender) { StyleLink(Sender, QColor(0, 0, 0), false); }
