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
#include <QTimer>
#include <algorithm>
#include <array>
#include <filesystem>
#include <utility>
#include <variant>
#include <vector>

#include "app/buyer_dialog.h"
#include "app/guard.h"
#include "app/utf8.h"
#include "offer/numbered_save.h"
#include "texts/window_captions.h"
#include "texts/window_texts.h"

namespace {

using markcalc::app::ClickLabel;
using markcalc::app::LabelledEdit;
using markcalc::app::Memo;
using markcalc::app::RadioGroup;
using markcalc::window::Control;
using markcalc::window::ControlKind;
using markcalc::window::ControlSpec;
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

std::size_t Index(Control control) { return static_cast<std::size_t>(control); }

// Whether the control stands on a page other than the first, the one the window
// opens on; the pages themselves stand on the page control.
bool OnLaterPage(const ControlSpec& spec) {
  for (const ControlSpec* at = &spec; !at->onWindow; at = &markcalc::window::Spec(at->parent)) {
    const ControlSpec& parent = markcalc::window::Spec(at->parent);
    if (parent.kind == ControlKind::Page) {
      const auto specs = markcalc::window::Controls();
      const auto opening =
          std::find_if(specs.begin(), specs.end(), [](const ControlSpec& s) { return s.kind == ControlKind::Page; });
      return parent.id != opening->id;
    }
  }
  return false;
}

QRect Geometry(const markcalc::window::Rect& rect) { return {rect.left, rect.top, rect.width, rect.height}; }

// The one widget of `spec`, in `parent`, with its caption, initial value
// and tooltip; frames are named by their caption without its padding blanks.
QWidget* MakeWidget(const ControlSpec& spec, QWidget* parent) {
  const QString caption = Q(spec.caption);
  const QRect geometry = Geometry(spec.rect);
  QWidget* widget = nullptr;
  switch (spec.kind) {
    case ControlKind::Pages:
      widget = new QTabWidget(parent);
      widget->setGeometry(geometry);
      break;
    case ControlKind::Page:
      widget = new QWidget;
      widget->setObjectName(QString::fromLatin1(spec.objectName));
      static_cast<QTabWidget*>(parent)->addTab(widget, caption);
      break;
    case ControlKind::Group:
      widget = new QGroupBox(caption, parent);
      widget->setGeometry(geometry);
      widget->setAccessibleName(caption.trimmed());
      break;
    case ControlKind::Panel: {
      auto* panel = new QFrame(parent);
      panel->setGeometry(geometry);
      panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
      widget = panel;
      break;
    }
    case ControlKind::Edit: {
      auto* edit = new LabelledEdit(parent, caption, geometry);
      edit->setObjectName(QString::fromLatin1(spec.objectName));
      edit->EditLabel()->setObjectName(edit->objectName() + QStringLiteral("Caption"));
      edit->SetEntryLimit(spec.entryLimit);
      edit->SetText(Q(spec.initialText));
      edit->setReadOnly(spec.readOnly);  // selectable and copyable, not typed into
      widget = edit;
      break;
    }
    case ControlKind::Choice: {
      QStringList items;
      for (std::string_view item : spec.items) {
        items.append(Q(item));
      }
      auto* group = new RadioGroup(parent, caption, items, geometry);
      group->setAccessibleName(caption.trimmed());
      group->SetItemIndex(spec.initialChoice);
      widget = group;
      break;
    }
    case ControlKind::Tick: {
      auto* box = new QCheckBox(caption, parent);
      box->setGeometry(geometry);
      box->setAccessibleName(caption);
      box->setChecked(spec.initialTick);
      widget = box;
      break;
    }
    case ControlKind::Button: {
      auto* button = new QPushButton(caption, parent);
      button->setGeometry(geometry);
      button->setAccessibleName(caption);
      button->setAutoDefault(false);
      widget = button;
      break;
    }
    case ControlKind::Caption:
      widget = new ClickLabel(parent, caption, geometry);
      break;
    case ControlKind::Memo:
      widget = new Memo(parent);
      widget->setGeometry(geometry);
      widget->setAccessibleName(caption);
      break;
    case ControlKind::Link: {
      auto* link = new ClickLabel(parent, caption, geometry);
      link->SetKeyboardActivation(true);
      widget = link;
      break;
    }
  }
  widget->setObjectName(QString::fromLatin1(spec.objectName));
  if (!spec.tooltip.empty()) {
    widget->setToolTip(Q(spec.tooltip));
  }
  return widget;
}

// The caret is where the user's change ended. A selection left by the change
// counts from its start.
int CaretOf(const QLineEdit* edit) { return edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition(); }

void StyleLink(QLabel* label, const QColor& color, bool underline) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  QFont font = label->font();  // bold, italic and the rest stay as they are
  font.setUnderline(underline);
  label->setFont(font);
}

markcalc::window::WindowEnvironment QtEnvironment(markcalc::platform::Desktop desktop) {
  markcalc::window::WindowEnvironment environment;
  environment.desktop = std::move(desktop);
  environment.decimalSymbol = [] { return Utf8(QLocale::system().decimalPoint()); };
  environment.documentsFolder = [] {
    return std::filesystem::path(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdU16String());
  };
  environment.saveOffer = markcalc::offer::SaveNextNumberedOffer;
  return environment;
}

}  // namespace

TForm1::TForm1(QWidget* parent, markcalc::platform::Desktop desktop, Building building)
    : QWidget(parent), presenter_(*this, QtEnvironment(std::move(desktop))) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(Q(texts::WindowCaption()));
  if (building == Building::Whole) {
    setWindowIcon(ApplicationIcon());
    built_ = true;
  }
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(ClientWidth, ClientHeight);
  setFont(WindowFont());
  QPalette buttonFace = palette();
  buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
  setPalette(buttonFace);

  style_ = new FormStyle;
  BuildControls(building == Building::OpeningPageFirst);
  PageControl1->tabBar()->setStyle(style_);
  PageControl1->setCurrentWidget(TabSheet1);
  style_->setParent(this);  // the last child, so it outlives every control that uses it
  // A page selected before the rest is built gets its controls first.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int tab) {
    BuildRest();
    presenter_.TabSelected(tab);
  });

  presenter_.Started();
}

// The presenter goes before the widgets; nothing they signal while Qt tears
// them down may reach it.
TForm1::~TForm1() {
  for (QWidget* widget : widgets_) {
    if (widget != nullptr) {
      widget->disconnect(this);
    }
  }
}

template <typename Kind>
Kind* TForm1::WidgetOf(Control control) const {
  return static_cast<Kind*>(widgets_[Index(control)]);
}

// The first frame is being painted: what it did not need is built once this
// frame and what was queued with it are done. A zero timer started here would
// fire in the same pass of the event loop as the events posted during the
// paint; started from a queued call, it fires in the pass after.
void TForm1::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (built_ || restQueued_) {
    return;
  }
  restQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, timer] {
          timer->deleteLater();
          BuildRest();
        });
        timer->start(0);
      },
      Qt::QueuedConnection);
}

void TForm1::BuildRest() {
  if (built_) {
    return;
  }
  built_ = true;
  BuildControls(false);
  // Controls built into a page on the screen are shown with it now; a hidden
  // page shows its own when it is selected.
  if (QWidget* page = PageControl1->currentWidget(); page != nullptr && page->isVisible()) {
    for (QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (child->isHidden() && !child->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
        child->show();
      }
    }
  }
  setWindowIcon(ApplicationIcon());
}

void TForm1::BuildControls(bool openingPageOnly) {
  std::vector<const ControlSpec*> built;
  for (const ControlSpec& spec : markcalc::window::Controls()) {
    QWidget*& widget = widgets_[Index(spec.id)];
    if (widget != nullptr || (openingPageOnly && OnLaterPage(spec))) {
      continue;
    }
    widget = MakeWidget(spec, spec.onWindow ? this : widgets_[Index(spec.parent)]);
    if (auto* group = qobject_cast<QGroupBox*>(widget)) {
      group->setStyle(style_);
    }
    built.push_back(&spec);
  }
  if (built.empty()) {
    return;
  }
  NameControls();
  SetTabOrder();
  for (const ControlSpec* spec : built) {
    WireEvents(*spec);
  }
}

// The public names of the controls built so far; null for those still to come.
void TForm1::NameControls() {
  PageControl1 = WidgetOf<QTabWidget>(Control::Pages);

  TabSheet1 = WidgetOf<QWidget>(Control::LabelTab);
  GroupBoxLabel1 = WidgetOf<QGroupBox>(Control::LabelSize);
  EditWidthLabel = WidgetOf<LabelledEdit>(Control::LabelWidth);
  EditHeightLabel = WidgetOf<LabelledEdit>(Control::LabelHeight);
  EditMassLabel = WidgetOf<LabelledEdit>(Control::LabelQuantity);
  EditMassMaketLabel = WidgetOf<LabelledEdit>(Control::LabelLayouts);
  RGLabelMaterial = WidgetOf<RadioGroup>(Control::LabelMaterial);
  CBLabelLaminat = WidgetOf<QCheckBox>(Control::LabelLaminate);
  ButtonLabelInfo = WidgetOf<QPushButton>(Control::LabelInformation);
  ButtonLabelCalc = WidgetOf<QPushButton>(Control::LabelCalculate);
  ButtonLabelBreaks = WidgetOf<QPushButton>(Control::LabelBreaks);

  TabSheet2 = WidgetOf<QWidget>(Control::TapeTab);
  GroupBoxLenta1 = WidgetOf<QGroupBox>(Control::TapeSize);
  EditWidthLenta = WidgetOf<LabelledEdit>(Control::TapeWidth);
  EditLengthLenta = WidgetOf<LabelledEdit>(Control::TapeLength);
  RGLentaMaterial = WidgetOf<RadioGroup>(Control::TapeMaterial);
  RGLentaFon = WidgetOf<RadioGroup>(Control::TapeBackground);
  ButtonLentaInfo = WidgetOf<QPushButton>(Control::TapeInformation);
  ButtonLentaCalc = WidgetOf<QPushButton>(Control::TapeCalculate);
  ButtonLentaBreaks = WidgetOf<QPushButton>(Control::TapeBreaks);

  TabSheet3 = WidgetOf<QWidget>(Control::TagTab);
  GroupBoxBirka1 = WidgetOf<QGroupBox>(Control::TagSize);
  EditWidthBirka = WidgetOf<LabelledEdit>(Control::TagWidth);
  EditHeightBirka = WidgetOf<LabelledEdit>(Control::TagHeight);
  EditMassBirka = WidgetOf<LabelledEdit>(Control::TagQuantity);
  RGBirkaMaterial = WidgetOf<RadioGroup>(Control::TagMaterial);
  CBBirkaColor = WidgetOf<QCheckBox>(Control::TagImage);
  CBBirkaLuvers = WidgetOf<QCheckBox>(Control::TagGrommet);
  ButtonBirkaInfo = WidgetOf<QPushButton>(Control::TagInformation);
  ButtonBirkaCalc = WidgetOf<QPushButton>(Control::TagCalculate);
  ButtonBirkaBreaks = WidgetOf<QPushButton>(Control::TagBreaks);

  TabSheet4 = WidgetOf<QWidget>(Control::StencilTab);
  GroupBoxStencil1 = WidgetOf<QGroupBox>(Control::StencilPictureSize);
  EditWidthPictureStencil = WidgetOf<LabelledEdit>(Control::StencilPictureWidth);
  EditHeightPictureStencil = WidgetOf<LabelledEdit>(Control::StencilPictureHeight);
  GroupBoxStencil2 = WidgetOf<QGroupBox>(Control::StencilSize);
  EditWidthStencil = WidgetOf<LabelledEdit>(Control::StencilWidth);
  EditHeightStencil = WidgetOf<LabelledEdit>(Control::StencilHeight);
  RGStencilMaterial = WidgetOf<RadioGroup>(Control::StencilMaterial);
  ButtonStencilInfo = WidgetOf<QPushButton>(Control::StencilInformation);
  ButtonStencilCalc = WidgetOf<QPushButton>(Control::StencilCalculate);

  GroupBoxOtvet = WidgetOf<QGroupBox>(Control::Results);
  EditPrice1 = WidgetOf<LabelledEdit>(Control::Price);
  EditPrice2 = WidgetOf<LabelledEdit>(Control::WholesalePrice);
  EditPrice3 = WidgetOf<LabelledEdit>(Control::Total);
  EditWeight = WidgetOf<LabelledEdit>(Control::Weight);
  ButtonPrint = WidgetOf<QPushButton>(Control::Print);
  ButtonOffer = WidgetOf<QPushButton>(Control::Offer);
  LabelDescription = WidgetOf<ClickLabel>(Control::Description);
  MemoDescription = WidgetOf<Memo>(Control::Memo);

  Panel1 = WidgetOf<QFrame>(Control::Links);
  LabelKatalog = WidgetOf<ClickLabel>(Control::CataloguesLink);
  LabelPricelist = WidgetOf<ClickLabel>(Control::PriceListsLink);
  LabelZakaz = WidgetOf<ClickLabel>(Control::OrderLink);
  LabelKabel = WidgetOf<ClickLabel>(Control::CableLink);
  LabelTube = WidgetOf<ClickLabel>(Control::PipesLink);
  LabelGruz = WidgetOf<ClickLabel>(Control::DangerousGoodsLink);
  LabelDanger = WidgetOf<ClickLabel>(Control::DangerousPlacesLink);
  LabelStencil = WidgetOf<ClickLabel>(Control::StencilsLink);
}

// The order in which Tab visits the controls: the page control, the active
// tab's controls, the result panel, the link bar. On the first tab the layout
// count ("макеты") comes before the quantity although it stands right of it.
void TForm1::SetTabOrder() {
  QList<QWidget*> order;
  for (const Control control : markcalc::window::TabOrder()) {
    switch (markcalc::window::Spec(control).kind) {
      case ControlKind::Pages:
        order.append(PageControl1->tabBar());
        break;
      case ControlKind::Choice:
        if (auto* group = WidgetOf<RadioGroup>(control)) {
          for (int i = 0; i < group->ItemCount(); ++i) {
            order.append(group->Item(i));
          }
        }
        break;
      default:
        if (QWidget* widget = widgets_[Index(control)]) {
          order.append(widget);
        }
    }
  }
  for (qsizetype i = 1; i < order.size(); ++i) {
    setTabOrder(order.at(i - 1), order.at(i));
  }
}

// Every event of the control goes to the presenter; the links' hover colour
// is the view's own.
void TForm1::WireEvents(const ControlSpec& spec) {
  const Control id = spec.id;
  QWidget* widget = widgets_[Index(id)];
  switch (spec.kind) {
    case ControlKind::Edit: {
      auto* edit = static_cast<LabelledEdit*>(widget);
      connect(edit, &QLineEdit::textChanged, this, [this, id] { presenter_.Edited(id); });
      connect(edit, &LabelledEdit::clicked, this, [this, id] { presenter_.Clicked(id); });
      break;
    }
    case ControlKind::Choice:
      connect(static_cast<RadioGroup*>(widget), &RadioGroup::clicked, this, [this, id] { presenter_.Chose(id); });
      break;
    case ControlKind::Tick:
      connect(static_cast<QCheckBox*>(widget), &QCheckBox::clicked, this, [this, id] { presenter_.Chose(id); });
      break;
    case ControlKind::Button:
      connect(static_cast<QPushButton*>(widget), &QPushButton::clicked, this, [this, id] { presenter_.Clicked(id); });
      break;
    case ControlKind::Link: {
      auto* link = static_cast<ClickLabel*>(widget);
      connect(link, &ClickLabel::clicked, this, [this, id] { presenter_.Clicked(id); });
      connect(link, &ClickLabel::mouseEntered, this, [link] { StyleLink(link, QColor(0, 0, 255), true); });
      connect(link, &ClickLabel::mouseLeft, this, [link] { StyleLink(link, QColor(0, 0, 0), false); });
      break;
    }
    default:
      break;  // the page control is wired by the window; frames, the description label and the memo raise nothing
  }
}

void TForm1::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange) {
    presenter_.LocaleChanged();
  }
  QWidget::changeEvent(event);
}

QString TForm1::OrderSubject() const { return Q(presenter_.OrderSubject()); }
QString TForm1::OrderBody() const { return Q(presenter_.OrderBody()); }

// ---- WindowView ----------------------------------------------------------------------

std::string TForm1::Text(Control control) const {
  if (control == Control::Memo) {
    return Utf8(MemoDescription->Text());
  }
  return Utf8(WidgetOf<LabelledEdit>(control)->text());
}

void TForm1::SetText(Control control, std::string_view text) { WidgetOf<LabelledEdit>(control)->SetText(Q(text)); }

int TForm1::Caret(Control control) const { return CaretOf(WidgetOf<LabelledEdit>(control)); }

void TForm1::SetCaret(Control control, int caret) { WidgetOf<LabelledEdit>(control)->setCursorPosition(caret); }

int TForm1::Choice(Control control) const { return WidgetOf<RadioGroup>(control)->ItemIndex(); }

bool TForm1::Ticked(Control control) const { return WidgetOf<QCheckBox>(control)->isChecked(); }

void TForm1::ShowMemo(std::string_view text, markcalc::window::MemoLines fixedPitch) {
  MemoDescription->SetText(Q(text));
  if (fixedPitch.count > 0) {
    MemoDescription->SetFixedPitchLines(fixedPitch.first, fixedPitch.count);
  }
}

// While the word processor is asked, the office bridge waits in a local event
// loop, so the window goes on painting under the wait cursor.
void TForm1::SetBusy(bool busy) {
  if (busy) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QGuiApplication::restoreOverrideCursor();
  }
}

void TForm1::ShowError(std::string_view message) { markcalc::app::ShowHandlerError(this, Q(message)); }

std::optional<markcalc::offer::BuyerDetails> TForm1::AskBuyer(const markcalc::offer::BuyerDetails& last) {
  return markcalc::app::AskBuyer(this, last);
}

markcalc::platform::WindowHandle TForm1::Owner() const {
  return static_cast<markcalc::platform::WindowHandle>(winId());
}
