// Drives the Qt window as a user would: typing, pasting, deleting, clicking
// fields, radio items, check boxes, tabs and buttons. The behaviour itself
// (every figure, report, hint, description, filtered text and caret) is
// tested on the presenter in window_behaviour_test.cpp; here what is Qt's:
// layout, captions, accessibility, focus and keyboard, entry limits, the
// error box, and a few cases of each kind of event reaching the presenter.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QEnterEvent>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <memory>
#include <stdexcept>
#include <variant>

#include "app/form.h"
#include "app/guard.h"
#include "app/utf8.h"
#include "calc/calculators.h"
#include "texts/offer_texts.h"
#include "texts/price_break_texts.h"
#include "calc/selection.h"
#include "texts/window_captions.h"
#include "texts/window_texts.h"
#include "window_driver.h"

using markcalc::app::ClickLabel;
using markcalc::testing::Click;
using markcalc::testing::ClickMark;
using markcalc::testing::Retype;
using markcalc::testing::Type;
using markcalc::app::LabelledEdit;
using markcalc::app::RadioGroup;
namespace texts = markcalc::texts;

namespace {

// Converts the texts namespace's UTF-8 constants to QString for comparison with widget texts.
QString Q(std::string_view text) { return markcalc::app::FromUtf8(text); }
// Converts widget text back to UTF-8 for the calculation core's inputs.
std::string Utf8(const QString& text) { return markcalc::app::ToUtf8(text); }

// Indexed by tab number, so the order must follow the tabs of PageControl1: label, tape, tag,
// stencil.
const char* const CalcButtons[] = {"ButtonLabelCalc", "ButtonLentaCalc", "ButtonBirkaCalc", "ButtonStencilCalc"};
// Indexed by tab number, in the same order as CalcButtons.
const char* const InfoButtons[] = {"ButtonLabelInfo", "ButtonLentaInfo", "ButtonBirkaInfo", "ButtonStencilInfo"};

// Every widget of the window, one line each: kind, name, parent, place, texts,
// accessible name, tooltip, focus policy, font and whether it has the
// window's own style; in the order of the object tree.
QStringList Description(const TForm1& form) {
  // One line per widget, in findChildren order. Two windows built in different ways must produce
  // identical lists.
  QStringList lines;
  for (const QWidget* widget : form.findChildren<QWidget*>()) {
    // Every widget found here is a descendant of the form, so parentWidget is never null.
    QStringList fields{QString::fromLatin1(widget->metaObject()->className()), widget->objectName(),
                       widget->parentWidget()->objectName(),
                       QStringLiteral("%1,%2 %3x%4")
                           .arg(widget->x())
                           .arg(widget->y())
                           .arg(widget->width())
                           .arg(widget->height()),
                       widget->accessibleName(), widget->toolTip(), QString::number(widget->focusPolicy()),
                       widget->font().toString(),
                       widget->style() == form.style() ? QString() : QStringLiteral("own style")};
    // Type-specific fields follow the common ones. Each widget matches at most one branch, so a
    // radio button reports its text and checked state as a button.
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
      fields << label->text() << (label->buddy() != nullptr ? label->buddy()->objectName() : QString());
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
      fields << button->text() << QString::number(button->isChecked());
    } else if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
      fields << edit->text() << QString::number(edit->isReadOnly());
    } else if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
      fields << group->title();
    } else if (const auto* bar = qobject_cast<const QTabBar*>(widget)) {
      for (int i = 0; i < bar->count(); ++i) {
        fields << bar->tabText(i);
      }
    }
    // Fields are joined with '|' so a mismatch shows up as one differing line in the QCOMPARE
    // output.
    lines << fields.join(QLatin1Char('|'));
  }
  return lines;
}

// Unnamed widgets, such as a tab bar, are reported by class name so that they still show up in the
// lists.
QString NameOf(const QWidget* widget) {
  return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : widget->objectName();
}

// The widgets the Tab key stops at, in the window's focus chain.
QStringList TabStops(const TForm1& form) {
  QStringList stops;
  // Walks the focus chain from the widget after the form until it returns to the form. Only
  // widgets whose policy includes TabFocus are kept, because those are where Tab stops.
  for (const QWidget* at = form.nextInFocusChain(); at != &form; at = at->nextInFocusChain()) {
    if ((at->focusPolicy() & Qt::TabFocus) != 0) {
      stops << NameOf(at);
    }
  }
  return stops;
}

// isVisible depends on the current tab, so callers compare these lists once per tab.
QStringList VisibleWidgets(const TForm1& form) {
  QStringList names;
  for (const QWidget* widget : form.findChildren<QWidget*>()) {
    if (widget->isVisible()) {
      names << NameOf(widget);
    }
  }
  return names;
}

// The result panel and order state, as one value to compare before and after.
struct Shown {
  QString price1, price2, price3, weight, subject, body, memo;
  // The defaulted comparison checks all seven strings, which lets QCOMPARE check a whole panel
  // snapshot at once.
  bool operator==(const Shown&) const = default;
};

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TForm1> form_;

  template <typename Widget = QWidget>
  Widget* Find(const QString& name) const {
    return markcalc::testing::FindControl<Widget>(*form_, name);
  }
  LabelledEdit* Edit(const QString& name) const { return Find<LabelledEdit>(name); }
  QString Memo() const { return form_->MemoDescription->Text(); }
  // The system locale's decimal symbol. It is passed to the core and used to rewrite the comma
  // amounts of the test data.
  QString Separator() const { return QLocale::system().decimalPoint(); }

  // A snapshot of the result fields, the order subject and body, and the memo. Tests compare a
  // snapshot before and after an action to prove that only the memo changed.
  Shown Current() const {
    return {form_->EditPrice1->text(),
            form_->EditPrice2->text(),
            form_->EditPrice3->text(),
            form_->EditWeight->text(),
            form_->OrderSubject(),
            form_->OrderBody(),
            Memo()};
  }

  void ClickTab(int index) { markcalc::testing::ClickTab(form_->PageControl1, index); }

  // Puts the text on the clipboard and presses Ctrl+V, so the paste goes through the field's own
  // handling and not through setText.
  static void Paste(QLineEdit* edit, const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  }

  void Apply(const QString& setting) { markcalc::testing::Apply(*form_, setting); }

  // The item whose radio button shows the mark, -1 for none.
  int CheckedItem(const char* groupName) const {
    const auto* group = Find<RadioGroup>(QString::fromLatin1(groupName));
    for (int i = 0; i < group->ItemCount(); ++i) {
      if (group->Item(i)->isChecked()) {
        return i;
      }
    }
    return -1;
  }

  // What the calculation core gives for what the tab shows now.
  markcalc::Outcome CoreOutcome(int tab) const {
    const std::string separator = Utf8(Separator());
    const auto text = [this](const char* name) { return Utf8(Edit(QString::fromLatin1(name))->text()); };
    const auto ticked = [this](const char* name) { return Find<QCheckBox>(QString::fromLatin1(name))->isChecked(); };
    switch (tab) {
      case 0:
        return markcalc::CalculateLabel(
            {text("EditWidthLabel"), text("EditHeightLabel"), text("EditMassLabel"), text("EditMassMaketLabel"),
             CheckedItem("RGLabelMaterial"), ticked("CBLabelLaminat")},
            separator);
      case 1:
        return markcalc::CalculateTape({text("EditWidthLenta"), text("EditLengthLenta"), CheckedItem("RGLentaMaterial"),
                                        CheckedItem("RGLentaFon")},
                                       separator);
      case 2:
        return markcalc::CalculateTag({text("EditWidthBirka"), text("EditHeightBirka"), text("EditMassBirka"),
                                       CheckedItem("RGBirkaMaterial"), ticked("CBBirkaColor"), ticked("CBBirkaLuvers")},
                                      separator);
      default:
        return markcalc::CalculateStencil(
            {text("EditWidthPictureStencil"), text("EditHeightPictureStencil"), text("EditWidthStencil"),
             text("EditHeightStencil"), CheckedItem("RGStencilMaterial")},
            separator);
    }
  }

  // Maps a Quote's fields onto Shown in the same order as Current, so the two can be compared
  // directly.
  static Shown ShownFor(const markcalc::Quote& quote) {
    return {Q(quote.price1),  Q(quote.price2), Q(quote.price3), Q(quote.weight),
            Q(quote.subject), Q(quote.body),   Q(quote.memo)};
  }

  // Amounts as written with a comma, in the separator of this machine.
  QString Amount(QString commaAmount) const { return commaAmount.replace(QLatin1Char(','), Separator()); }

 private slots:
  void init() {
    form_ = std::make_unique<TForm1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  }
  void cleanup() { form_.reset(); }

  // ---- Start-up and layout ------------------------------------------------------

  void startsOnTheFirstTabWithTheWelcomeText() {
    QCOMPARE(form_->PageControl1->currentWidget()->objectName(), QStringLiteral("TabSheet1"));
    // At start every result field, the subject and the body are empty, and the memo holds only the
    // welcome text.
    QCOMPARE(Current(), (Shown{{}, {}, {}, {}, {}, {}, Q(texts::WelcomeText())}));
    QCOMPARE(form_->windowTitle(), Q(texts::WindowCaption()));
    QCOMPARE(form_->size(), QSize(838, 432));
    // Equal minimum and maximum sizes mean the window cannot be resized. The flags below also
    // remove the maximise button.
    QCOMPARE(form_->minimumSize(), form_->maximumSize());
    QVERIFY(form_->windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint));
    QVERIFY(!form_->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(form_->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QCOMPARE(form_->font().pixelSize(), 11);
    // fonts-wine's Tahoma, which fontconfig does not list, is loaded by the window itself.
    QCOMPARE(QFontInfo(form_->font()).family(), QStringLiteral("Tahoma"));
    // The icon's SVG source is drawn (not merely named): its centre is opaque at the title bar's size.
    const QImage icon = form_->windowIcon().pixmap(32, 32).toImage();
    QVERIFY(!icon.isNull());
    // A fully opaque centre pixel at 32×32 shows that the icon was drawn, not just given a name.
    QCOMPARE(icon.pixelColor(16, 16).alpha(), 255);
    QCOMPARE(form_->palette().color(QPalette::Window), form_->palette().color(QPalette::Button));
  }

  // The program builds the pages it does not open on once its first frame is
  // painted. The window it ends up with is the one built whole: every widget
  // in its place with its texts, names and style, the same stops for Tab, the
  // icon, and each tab showing its own page and running its calculation.
  void aWindowFinishedAfterItsFirstFrameIsTheWholeWindow() {
    // Built in the OpeningPageFirst way, the window is not complete until it is shown. QTRY_VERIFY
    // polls until the remaining pages have been built.
    TForm1 later(nullptr, markcalc::platform::RealDesktop(), TForm1::Building::OpeningPageFirst);
    QVERIFY(!later.Built());
    later.show();
    QVERIFY(QTest::qWaitForWindowExposed(&later));
    QTRY_VERIFY(later.Built());

    QCOMPARE(Description(later), Description(*form_));
    QCOMPARE(TabStops(later), TabStops(*form_));
    QVERIFY(!later.windowIcon().isNull());
    QCOMPARE(later.windowIcon().pixmap(32, 32).toImage(), form_->windowIcon().pixmap(32, 32).toImage());
    // Both windows switch to the same tab with setCurrentIndex, since visibility and the memo
    // depend on the current page.
    for (int tab = 0; tab < form_->PageControl1->count(); ++tab) {
      later.PageControl1->setCurrentIndex(tab);
      form_->PageControl1->setCurrentIndex(tab);
      QCOMPARE(VisibleWidgets(later), VisibleWidgets(*form_));
      QCOMPARE(later.MemoDescription->Text(), Memo());
    }
  }

  // A tab selected before the rest is built, with the window not shown yet
  // or shown but not painted: the page comes with its controls, visible.
  void aTabSelectedBeforeTheRestIsBuiltShowsItsPage_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("shownFirst");
    // Tab 0 is the opening page and is built at once, so only tabs 1 to 3 are tried. The row tag
    // numbers tabs from 1.
    for (int tab = 1; tab < 4; ++tab) {
      QTest::addRow("tab %d, not shown", tab + 1) << tab << false;
      QTest::addRow("tab %d, shown", tab + 1) << tab << true;
    }
  }
  void aTabSelectedBeforeTheRestIsBuiltShowsItsPage() {
    QFETCH(int, tab);
    QFETCH(bool, shownFirst);
    TForm1 later(nullptr, markcalc::platform::RealDesktop(), TForm1::Building::OpeningPageFirst);
    if (shownFirst) {
      later.show();
    }
    // Selecting a tab must finish building at once: Built is checked right after, with no event
    // processing in between.
    later.PageControl1->setCurrentIndex(tab);
    QVERIFY(later.Built());
    later.show();
    QVERIFY(QTest::qWaitForWindowExposed(&later));
    form_->PageControl1->setCurrentIndex(tab);

    QCOMPARE(VisibleWidgets(later), VisibleWidgets(*form_));
    QCOMPARE(later.MemoDescription->Text(), Memo());
    QCOMPARE(TabStops(later), TabStops(*form_));
  }

  void controlsStandWhereTheLayoutPutsThem_data() {
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    // Each row's tag is the control's object name, which the test reads back with currentDataTag
    // to find the control.
    const auto row = [](const char* name, const char* parent, QRect geometry) {
      QTest::newRow(name) << QString::fromLatin1(parent) << geometry;
    };
    row("PageControl1", "Form1", {0, 0, 315, 408});
    row("GroupBoxOtvet", "Form1", {317, 0, 521, 408});
    row("Panel1", "Form1", {0, 408, 838, 24});
    row("GroupBoxLabel1", "TabSheet1", {4, 3, 300, 62});
    row("EditWidthLabel", "GroupBoxLabel1", {11, 32, 65, 21});
    row("EditMassMaketLabel", "GroupBoxLabel1", {224, 32, 65, 21});
    row("RGLabelMaterial", "TabSheet1", {3, 71, 301, 84});
    row("CBLabelLaminat", "TabSheet1", {3, 161, 76, 17});
    row("ButtonLabelInfo", "TabSheet1", {3, 353, 95, 25});
    row("ButtonLabelCalc", "TabSheet1", {104, 353, 200, 25});
    row("ButtonLabelBreaks", "TabSheet1", {104, 322, 200, 25});
    row("ButtonLentaBreaks", "TabSheet2", {104, 322, 200, 25});
    row("ButtonBirkaBreaks", "TabSheet3", {104, 322, 200, 25});
    row("EditLengthLenta", "GroupBoxLenta1", {79, 32, 62, 21});
    row("RGLentaFon", "TabSheet2", {3, 159, 301, 58});
    row("RGBirkaMaterial", "TabSheet3", {3, 71, 301, 138});
    row("CBBirkaLuvers", "TabSheet3", {3, 234, 94, 17});
    row("EditHeightPictureStencil", "GroupBoxStencil1", {10, 78, 65, 21});
    row("GroupBoxStencil2", "TabSheet4", {161, 3, 143, 110});
    row("EditHeightStencil", "GroupBoxStencil2", {11, 78, 65, 21});
    row("RGStencilMaterial", "TabSheet4", {3, 127, 301, 82});
    row("EditPrice3", "GroupBoxOtvet", {143, 36, 82, 21});
    row("EditWeight", "GroupBoxOtvet", {231, 36, 58, 21});
    row("ButtonPrint", "GroupBoxOtvet", {295, 34, 91, 25});
    row("ButtonOffer", "GroupBoxOtvet", {392, 34, 91, 25});
    row("LabelDescription", "GroupBoxOtvet", {11, 63, 49, 13});
    row("MemoDescription", "GroupBoxOtvet", {2, 82, 517, 324});
    row("LabelZakaz", "Panel1", {159, 6, 52, 13});
    row("LabelStencil", "Panel1", {770, 6, 58, 13});
  }
  void controlsStandWhereTheLayoutPutsThem() {
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    // The data tag is the control's object name, so a control without a row is not checked.
    QWidget* control = Find(QString::fromLatin1(QTest::currentDataTag()));
    QCOMPARE(control->parentWidget()->objectName(), parent);
    QCOMPARE(control->geometry(), geometry);
  }

  // "КП (PDF)" was added beside "Распечатать": it covers nothing and stays inside the panel.
  void offerButtonStandsInFreeSpaceOfTheResultPanel() {
    const QRect offer = form_->ButtonOffer->geometry();
    // The button must lie inside the panel's own rectangle and overlap none of the panel's direct
    // children.
    QVERIFY(form_->GroupBoxOtvet->rect().contains(offer));
    for (const QWidget* sibling : form_->GroupBoxOtvet->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (sibling != form_->ButtonOffer) {
        QVERIFY2(!sibling->geometry().intersects(offer), qPrintable(sibling->objectName()));
      }
    }
    QCOMPARE(form_->ButtonOffer->text(), Q(texts::ButtonCaptionOffer));
    QCOMPARE(form_->ButtonOffer->accessibleName(), Q(texts::ButtonCaptionOffer));
    QCOMPARE(form_->ButtonOffer->font(), form_->ButtonPrint->font());
    QCOMPARE(form_->ButtonOffer->style(), form_->ButtonPrint->style());
  }

  void labelledEditsCarryCaptionLimitAndInitialText_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("readOnly");
    // A limit of 0 marks the result fields; readOnly marks the stencil sides and the results.
    const auto row = [](const char* name, std::string_view caption, const char* initial, int limit, bool readOnly) {
      QTest::newRow(name) << Q(caption) << QString::fromLatin1(initial) << limit << readOnly;
    };
    row("EditWidthLabel", texts::FieldCaptionWidth, "200", 4, false);
    row("EditHeightLabel", texts::FieldCaptionHeight, "200", 4, false);
    row("EditMassLabel", texts::FieldCaptionQuantity, "1", 5, false);
    row("EditMassMaketLabel", texts::FieldCaptionLayouts, "1", 5, false);
    row("EditWidthLenta", texts::FieldCaptionWidth, "50", 4, false);
    row("EditLengthLenta", texts::FieldCaptionTapeLength, "1", 6, false);
    row("EditWidthBirka", texts::FieldCaptionWidth, "100", 4, false);
    row("EditHeightBirka", texts::FieldCaptionHeight, "100", 4, false);
    row("EditMassBirka", texts::FieldCaptionQuantity, "100", 5, false);
    row("EditWidthPictureStencil", texts::FieldCaptionWidth, "200", 4, false);
    row("EditHeightPictureStencil", texts::FieldCaptionHeight, "200", 4, false);
    row("EditWidthStencil", texts::FieldCaptionWidth, "250", 4, true);
    row("EditHeightStencil", texts::FieldCaptionHeight, "250", 4, true);
    row("EditPrice1", texts::FieldCaptionPrice, "", 0, true);
    row("EditPrice2", texts::FieldCaptionWholesalePrice, "", 0, true);
    row("EditPrice3", texts::FieldCaptionTotal, "", 0, true);
    row("EditWeight", texts::FieldCaptionWeight, "", 0, true);
  }
  void labelledEditsCarryCaptionLimitAndInitialText() {
    QFETCH(QString, caption);
    QFETCH(QString, initial);
    QFETCH(int, limit);
    QFETCH(bool, readOnly);
    LabelledEdit* edit = Edit(QString::fromLatin1(QTest::currentDataTag()));
    QCOMPARE(edit->EditLabel()->text(), caption);
    QCOMPARE(edit->EditLabel()->buddy(), edit);
    // geometry().bottom() is the label's last pixel row, so the +1 moves below the label and the
    // +3 is the gap. A label at y 16 with height 13 ends at 28, putting the field at 32.
    QCOMPARE(edit->EditLabel()->geometry().bottom() + 1 + 3, edit->geometry().top());
    QCOMPARE(edit->EditLabel()->height(), 13);
    QCOMPARE(edit->EditLabel()->x(), edit->x());
    QCOMPARE(edit->EditLabel()->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(edit->accessibleName(), caption);
    QCOMPARE(edit->text(), initial);
    QCOMPARE(edit->EntryLimit(), limit);
    QCOMPARE(edit->isReadOnly(), readOnly);
  }

  void selectionsShowTheirItemsAndStartSelected() {
    // items is generic so that arrays of different lengths can be passed. The check covers the
    // captions, the start index, one shared x and equal vertical steps.
    const auto check = [this](const char* name, auto items, int selected) {
      auto* group = Find<RadioGroup>(QString::fromLatin1(name));
      QCOMPARE(group->ItemCount(), static_cast<int>(items.size()));
      for (int i = 0; i < group->ItemCount(); ++i) {
        QCOMPARE(group->Item(i)->text(), Q(items[static_cast<std::size_t>(i)]));
      }
      QCOMPARE(group->ItemIndex(), selected);
      // One column, evenly spaced.
      for (int i = 1; i < group->ItemCount(); ++i) {
        QCOMPARE(group->Item(i)->x(), group->Item(0)->x());
        QCOMPARE(group->Item(i)->y() - group->Item(i - 1)->y(), group->Item(1)->y() - group->Item(0)->y());
      }
    };
    const std::array films{texts::ItemCaptionSelfAdhesiveFilm, texts::ItemCaptionReflectiveFilm,
                           texts::ItemCaptionPhotoluminescentFilm};
    check("RGLabelMaterial", films, 0);
    check("RGLentaMaterial", films, 0);
    check("RGLentaFon", std::array{texts::ItemCaptionPlainBackground, texts::ItemCaptionImageBackground}, 0);
    check("RGBirkaMaterial",
          std::array{texts::ItemCaptionTagPet, texts::ItemCaptionTagPvc03, texts::ItemCaptionTagPvc05,
                     texts::ItemCaptionTagPvc1, texts::ItemCaptionTagPvc2, texts::ItemCaptionTagPvc4},
          4);
    check("RGStencilMaterial",
          std::array{texts::ItemCaptionStencilPvc05, texts::ItemCaptionStencilPet, texts::ItemCaptionStencilPvc2}, 0);
    for (const char* box : {"CBLabelLaminat", "CBBirkaColor", "CBBirkaLuvers"}) {
      QVERIFY(!Find<QCheckBox>(QString::fromLatin1(box))->isChecked());
    }
    QCOMPARE(form_->PageControl1->tabText(0), Q(texts::TabCaptionLabel));
    QCOMPARE(form_->PageControl1->tabText(1), Q(texts::TabCaptionLenta));
    QCOMPARE(form_->PageControl1->tabText(2), Q(texts::TabCaptionBirka));
    QCOMPARE(form_->PageControl1->tabText(3), Q(texts::TabCaptionStencil));
  }

  void onlyTheResultPanelHasTooltipsAndLinksShowTheHand() {
    // Widgets not listed must have no tooltip: QHash::value returns an empty QString for a missing
    // name.
    const QHash<QString, QString> tooltips{
        {QStringLiteral("EditPrice1"), Q(texts::TooltipPrice)},
        {QStringLiteral("EditPrice2"), Q(texts::TooltipWholesalePrice)},
        {QStringLiteral("EditPrice3"), Q(texts::TooltipTotal)},
        {QStringLiteral("EditWeight"), Q(texts::TooltipWeight)},
        {QStringLiteral("ButtonPrint"), Q(texts::TooltipPrint)},
        {QStringLiteral("ButtonOffer"), Q(texts::TooltipOffer)},
        {QStringLiteral("LabelDescription"), Q(texts::TooltipDescription)},
        // Beyond the result panel, only the "Тиражи" buttons explain themselves.
        {QStringLiteral("ButtonLabelBreaks"), Q(texts::TooltipPriceBreaks)},
        {QStringLiteral("ButtonLentaBreaks"), Q(texts::TooltipPriceBreaks)},
        {QStringLiteral("ButtonBirkaBreaks"), Q(texts::TooltipPriceBreaks)},
    };
    for (const QWidget* widget : form_->findChildren<QWidget*>()) {
      QCOMPARE(widget->toolTip(), tooltips.value(widget->objectName()));
    }
    for (const char* name : {"LabelDescription", "LabelKatalog", "LabelPricelist", "LabelZakaz", "LabelKabel",
                             "LabelTube", "LabelGruz", "LabelDanger", "LabelStencil"}) {
      QCOMPARE(Find(QString::fromLatin1(name))->cursor().shape(), Qt::PointingHandCursor);
    }
  }

  void everyControlHasAnAccessibleName() {
    for (const QWidget* widget : form_->findChildren<QWidget*>()) {
      // Only fields, buttons and group boxes must have an accessible name. The memo is checked
      // separately below.
      if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractButton*>(widget) ||
          qobject_cast<const QGroupBox*>(widget)) {
        QVERIFY2(!widget->accessibleName().isEmpty(), qPrintable(widget->objectName()));
      }
    }
    QVERIFY(!form_->MemoDescription->accessibleName().isEmpty());
  }

  // ---- Numeric entry filter and entry limits ---------------------------------------

  void numericFieldsKeepDigitsOnly_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("start");
    // With -1 the whole text is selected before the actions, so the actions replace the text.
    QTest::addColumn<int>("caret");  // -1: the whole text selected
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caretAfter");
    const QString width = QStringLiteral("EditWidthLabel");
    QTest::newRow("letter in the middle") << width << "123" << 2 << QStringList{"type:a"} << "123" << 2;
    // Deleting the 1 of "105" leaves "05", and the expected "5" means the leading zero is dropped
    // too.
    QTest::newRow("delete key before a zero") << width << "105" << 0 << QStringList{"delete"} << "5" << 0;
    QTest::newRow("paste over everything")
        << QStringLiteral("EditLengthLenta") << "1" << -1 << QStringList{"paste:1x2y3z"} << "123" << 3;
    // The entry limit: what does not fit is not taken.
    QTest::newRow("typing into a full field") << width << "1234" << 4 << QStringList{"type:5"} << "1234" << 4;
    QTest::newRow("typing a letter into a full field")
        << QStringLiteral("EditMassLabel") << "12345" << 2 << QStringList{"type:x"} << "12345" << 2;
    // Limit 4, two digits present: only two of the three pasted digits fit. "78" goes in at
    // position 1, giving "1782" with the caret after the 8.
    QTest::newRow("paste cut to the room left") << width << "12" << 1 << QStringList{"paste:789"} << "1782" << 3;
    QTest::newRow("paste over everything cut to the limit")
        << width << "200" << -1 << QStringList{"paste:123456"} << "1234" << 4;
    QTest::newRow("long paste into the six-digit length")
        << QStringLiteral("EditLengthLenta") << "1" << -1 << QStringList{"paste:1234567"} << "123456" << 6;
    // Typing over the selected text: the first key replaces it, then digits go in until the limit
    // of 4, so the 5 is refused.
    QTest::newRow("typing over a selection in a full field")
        << QStringLiteral("EditHeightBirka") << "1234" << -1 << QStringList{"type:98765"} << "9876" << 4;
  }
  void numericFieldsKeepDigitsOnly() {
    QFETCH(QString, field);
    QFETCH(QString, start);
    QFETCH(int, caret);
    QFETCH(QStringList, actions);
    QFETCH(QString, text);
    QFETCH(int, caretAfter);
    LabelledEdit* edit = Edit(field);
    // Retype runs the start text through the filter, so the comparison below makes sure each row
    // starts from the intended text.
    Retype(edit, start);
    QCOMPARE(edit->text(), start);
    if (caret < 0) {
      edit->selectAll();
    } else {
      edit->setCursorPosition(caret);
    }
    for (const QString& action : actions) {
      // The action kinds are "type:", "paste:", "backspace" and "delete". Any other string is
      // ignored.
      if (action.startsWith(QLatin1String("type:"))) {
        Type(edit, action.mid(5));
      } else if (action.startsWith(QLatin1String("paste:"))) {
        Paste(edit, action.mid(6));
      } else if (action == QLatin1String("backspace")) {
        QTest::keyClick(edit, Qt::Key_Backspace);
      } else if (action == QLatin1String("delete")) {
        QTest::keyClick(edit, Qt::Key_Delete);
      }
    }
    QCOMPARE(edit->text(), text);
    QCOMPARE(edit->cursorPosition(), caretAfter);
  }

  void programTextChangesRaiseTheFilterOnlyWhenDifferent() {
    LabelledEdit* edit = form_->EditWidthLabel;
    int changes = 0;
    connect(edit, &QLineEdit::textChanged, this, [&changes] { ++changes; });
    // Setting the text the field already shows must not raise textChanged.
    edit->SetText(QStringLiteral("200"));
    QCOMPARE(changes, 0);
    // A text set by the program goes through the filter at once, nested.
    edit->SetText(QStringLiteral("0x7"));
    QCOMPARE(edit->text(), QStringLiteral("7"));
    // Two signals: one for the raw "0x7" and one for the filtered "7", which is set again from
    // within the first change.
    QCOMPARE(changes, 2);
    // Qt's own assignment of an unchanged text raises nothing either.
    edit->setText(QStringLiteral("7"));
    QCOMPARE(changes, 2);
  }

  // ---- Stencil size ------------------------------------------------------------------

  void pictureSidesDeriveTheStencilSides_data() {
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("stencil");
    // An emptied picture side shows "0", and the stencil side follows it.
    QTest::newRow("emptied") << ""
                             << "0"
                             << "0";
    // 601 and 751 differ by 150, as 400 and 500 differ by 100 in the paste test below. The stencil
    // side is derived from the filtered digits, not from the typed text.
    QTest::newRow("letters filtered first") << "6a0b1"
                                            << "601"
                                            << "751";
    // Longer than the stencil field's entry limit: the program's text is kept whole.
    QTest::newRow("9999") << "9999"
                          << "9999"
                          << "12499";
  }
  void pictureSidesDeriveTheStencilSides() {
    QFETCH(QString, picture);
    QFETCH(QString, shown);
    QFETCH(QString, stencil);
    ClickTab(3);
    const std::pair<const char*, const char*> sides[]{{"EditWidthPictureStencil", "EditWidthStencil"},
                                                      {"EditHeightPictureStencil", "EditHeightStencil"}};
    for (const auto& [pictureName, stencilName] : sides) {
      Retype(Edit(QString::fromLatin1(pictureName)), picture);
      QCOMPARE(Edit(QString::fromLatin1(pictureName))->text(), shown);
      QCOMPARE(Edit(QString::fromLatin1(stencilName))->text(), stencil);
    }
  }

  void pastingAPictureSideDerivesTheStencilSide() {
    ClickTab(3);
    LabelledEdit* picture = form_->EditWidthPictureStencil;
    picture->setFocus();
    picture->selectAll();
    Paste(picture, QStringLiteral("4b00"));
    QCOMPARE(picture->text(), QStringLiteral("400"));
    QCOMPARE(form_->EditWidthStencil->text(), QStringLiteral("500"));
    // Three backspaces empty "400". The field then shows "0", and the stencil side shows "0" with
    // it.
    QTest::keyClick(picture, Qt::Key_Backspace);
    QTest::keyClick(picture, Qt::Key_Backspace);
    QTest::keyClick(picture, Qt::Key_Backspace);
    QCOMPARE(picture->text(), QStringLiteral("0"));
    QCOMPARE(form_->EditWidthStencil->text(), QStringLiteral("0"));
  }

  void stencilSideFieldsCannotBeTypedInto() {
    ClickTab(3);
    LabelledEdit* stencil = form_->EditWidthStencil;
    stencil->setFocus();
    stencil->selectAll();
    // The stencil side fields are read-only, so typing, pasting and Backspace must all leave the
    // initial "250".
    Type(stencil, QStringLiteral("7"));
    Paste(stencil, QStringLiteral("9"));
    QTest::keyClick(stencil, Qt::Key_Backspace);
    QCOMPARE(stencil->text(), QStringLiteral("250"));
  }

  // ---- Calculations ---------------------------------------------------------------------

  void calculationsShowTheCoresQuote_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QStringList>("settings");
    // Amounts are written with a comma and rewritten by Amount to this machine's separator before
    // the comparison.
    QTest::addColumn<QStringList>("fields");  // with a comma as separator
    QTest::addColumn<QString>("body");
    QTest::newRow("label reflective laminated")
        << 0 << QStringList{"EditWidthLabel=300",   "EditHeightLabel=200", "EditMassLabel=500",
                            "EditMassMaketLabel=3", "RGLabelMaterial=1",   "CBLabelLaminat=1"}
        << QStringList{"118,18", "104", "52000,96", "16,5"}
        << QString::fromUtf8("Заказная маркировка (СО-пленка, ламинат, 300х200мм) - 500 шт. (3 макета)");
    QTest::newRow("tape reflective image")
        << 1 << QStringList{"EditWidthLenta=100", "EditLengthLenta=200", "RGLentaMaterial=1", "RGLentaFon=1"}
        << QStringList{"190", "131,84", "26367", "8"} << QString();
    QTest::newRow("tag with image and grommet")
        << 2 << QStringList{"EditWidthBirka=300", "EditHeightBirka=200", "EditMassBirka=50",
                            "RGBirkaMaterial=5",  "CBBirkaColor=1",      "CBBirkaLuvers=1"}
        << QStringList{"293", "191,1", "9555", "7,6"}
        << QString::fromUtf8("Бирка (пластик 4мм, 300х200мм, текст, люверс) - 50 шт.");
    QTest::newRow("stencil largest") << 3
                                     << QStringList{"EditWidthPictureStencil=600", "EditHeightPictureStencil=400",
                                                    "RGStencilMaterial=2"}
                                     << QStringList{"885", "885", "885", "0,38"} << QString();
  }
  void calculationsShowTheCoresQuote() {
    QFETCH(int, tab);
    QFETCH(QStringList, settings);
    QFETCH(QStringList, fields);
    QFETCH(QString, body);
    ClickTab(tab);
    for (const QString& setting : settings) {
      Apply(setting);
    }
    Click(Find<QPushButton>(QString::fromLatin1(CalcButtons[tab])));
    const markcalc::Outcome outcome = CoreOutcome(tab);
    QVERIFY(std::holds_alternative<markcalc::Quote>(outcome));
    // The whole panel must match the core's quote for the same inputs, and the literal amounts
    // below pin the figures themselves.
    QCOMPARE(Current(), ShownFor(std::get<markcalc::Quote>(outcome)));
    QCOMPARE((QStringList{form_->EditPrice1->text(), form_->EditPrice2->text(), form_->EditPrice3->text(),
                          form_->EditWeight->text()}),
             (QStringList{Amount(fields[0]), Amount(fields[1]), Amount(fields[2]), Amount(fields[3])}));
    if (!body.isEmpty()) {
      QCOMPARE(form_->OrderBody(), body);
    }
  }

  void aFailedCheckAfterASuccessKeepsTheResults_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<int>("messages");
    // messages is the number of "\r\n" in the report: here two, one for each limit the stencil
    // breaks.
    QTest::newRow("stencil out of both limits")
        << 3 << QStringList{"EditWidthPictureStencil=50", "EditHeightPictureStencil=700"} << 2;
  }
  void aFailedCheckAfterASuccessKeepsTheResults() {
    QFETCH(int, tab);
    QFETCH(QStringList, settings);
    QFETCH(int, messages);
    ClickTab(tab);
    // A first calculation on the defaults has to succeed, so that the failed check afterwards has
    // results it must keep.
    Click(Find<QPushButton>(QString::fromLatin1(CalcButtons[tab])));
    const Shown before = Current();
    QVERIFY(!before.subject.isEmpty());
    for (const QString& setting : settings) {
      Apply(setting);
    }
    Click(Find<QPushButton>(QString::fromLatin1(CalcButtons[tab])));
    const markcalc::Outcome outcome = CoreOutcome(tab);
    QVERIFY(std::holds_alternative<markcalc::ValidationReport>(outcome));
    const QString report = Q(std::get<markcalc::ValidationReport>(outcome).Text());
    QCOMPARE(report.count(QStringLiteral("\r\n")), messages);
    // After the failed check only the memo changes, to the core's report. The figures, subject and
    // body stay those of the earlier success.
    Shown expected = before;
    expected.memo = report;
    QCOMPARE(Current(), expected);
  }

  // ---- Tabs ------------------------------------------------------------------------------

  void selectingATabRunsItsCalculation() {
    ClickTab(2);
    QCOMPARE(form_->PageControl1->currentWidget(), form_->TabSheet3);
    QCOMPARE(Current(), ShownFor(std::get<markcalc::Quote>(CoreOutcome(2))));
    // 118 is the price the tag tab's defaults give.
    QCOMPARE(form_->EditPrice1->text(), QStringLiteral("118"));

    // Ctrl+Tab from a field of the tab moves to the next tab.
    form_->EditWidthBirka->setFocus();
    // Ctrl+Tab switches to the next tab, and that tab runs its own calculation just as a click on
    // it does.
    QTest::keyClick(form_->EditWidthBirka, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(form_->PageControl1->currentWidget(), form_->TabSheet4);
    QCOMPARE(Current(), ShownFor(std::get<markcalc::Quote>(CoreOutcome(3))));

    // Switching tabs changes no input field.
    ClickTab(0);
    // Switching tabs leaves the other tabs' fields as they were: the tag width and the stencil
    // side keep their initial texts.
    QCOMPARE(form_->EditWidthBirka->text(), QStringLiteral("100"));
    QCOMPARE(form_->EditWidthStencil->text(), QStringLiteral("250"));
    QCOMPARE(Current(), ShownFor(std::get<markcalc::Quote>(CoreOutcome(0))));
  }

  void clickingTheActiveTabDoesNothing() {
    // The information text goes into the memo first. If clicking the active tab ran a calculation,
    // the memo would change.
    Click(form_->ButtonLabelInfo);
    const Shown before = Current();
    ClickTab(0);
    QCOMPARE(Current(), before);
  }

  void aTabWhoseCheckFailsStaysActive() {
    ClickTab(2);
    // A width of 5 fails the tag tab's check. Leaving the tab still works and runs the label
    // calculation.
    Retype(form_->EditWidthBirka, QStringLiteral("5"));
    ClickTab(0);  // the label results are now on show
    const Shown labelResults = Current();
    // On return to tab 2 the failed check keeps tab 2 selected, while the result fields keep the
    // label figures and only the memo shows the report.
    ClickTab(2);
    QCOMPARE(form_->PageControl1->currentWidget(), form_->TabSheet3);
    Shown expected = labelResults;
    expected.memo = Q(std::get<markcalc::ValidationReport>(CoreOutcome(2)).Text());
    QCOMPARE(Current(), expected);
  }

  // ---- Hints and information texts --------------------------------------------------------

  void clickingAFieldShowsItsHint_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("hint");
    // The row tag is the field's object name.
    const auto row = [](const char* field, int tab, std::string_view hint) { QTest::newRow(field) << tab << Q(hint); };
    row("EditMassMaketLabel", 0, texts::HintLayouts);
    row("EditLengthLenta", 1, texts::HintTapeLength);
    row("EditMassBirka", 2, texts::HintQuantity);
    row("EditHeightStencil", 3, texts::HintStencilHeight);
  }
  void clickingAFieldShowsItsHint() {
    QFETCH(int, tab);
    QFETCH(QString, hint);
    ClickTab(tab);
    const Shown results = Current();
    LabelledEdit* field = Edit(QString::fromLatin1(QTest::currentDataTag()));
    Click(field);
    QCOMPARE(Memo(), hint);
    // Again while the field has the focus.
    QVERIFY(field->hasFocus());
    // The memo is cleared while the field keeps focus, so the second click must write the hint
    // again on its own.
    form_->MemoDescription->SetText(QString());
    Click(field);
    QCOMPARE(Memo(), hint);
    Shown expected = results;
    expected.memo = hint;
    QCOMPARE(Current(), expected);
  }

  void resultFieldsAndTheMemoHaveNoHint() {
    // Clicking the result fields, the memo or its caption leaves the welcome text in place, so
    // none of them has a hint.
    for (QWidget* widget :
         std::initializer_list<QWidget*>{form_->EditPrice1, form_->EditPrice2, form_->EditPrice3, form_->EditWeight,
                                         form_->MemoDescription->viewport(), form_->LabelDescription}) {
      Click(widget);
      QCOMPARE(Memo(), Q(texts::WelcomeText()));
    }
  }

  // Tab visits width, height, then layouts before quantity, then the rest.
  // Moving into a field with the keyboard shows no hint.
  void tabOrderOfTheFirstTab() {
    Click(form_->ButtonLabelInfo);
    const QString info = Memo();
    form_->EditWidthLabel->setFocus(Qt::TabFocusReason);
    // The list ends back at EditWidthLabel, which proves the Tab order closes into a cycle. The
    // memo must keep the information text after each step.
    const QStringList expected{"EditHeightLabel", "EditMassMaketLabel", "EditMassLabel",   "CBLabelLaminat",
                               "ButtonLabelCalc", "ButtonLabelBreaks",  "ButtonLabelInfo", "RGLabelMaterial", "EditPrice1",
                               "EditPrice2",      "MemoDescription",    "ButtonPrint",     "ButtonOffer",
                               "EditPrice3",      "EditWeight",         "LabelKatalog",    "LabelPricelist",
                               "LabelZakaz",      "LabelKabel",         "LabelTube",       "LabelGruz",
                               "LabelDanger",     "LabelStencil",       "PageControl1",    "EditWidthLabel"};
    for (const QString& name : expected) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget* focus = QApplication::focusWidget();
      QVERIFY(focus != nullptr);
      // A radio item stands for its group, the tab bar for the page control.
      const QString shown = qobject_cast<QRadioButton*>(focus) || qobject_cast<QTabBar*>(focus)
                                ? focus->parentWidget()->objectName()
                                : focus->objectName();
      QCOMPARE(shown, name);
      QCOMPARE(Memo(), info);
    }
  }

  void informationButtonsShowTheirTabsText() {
    // Indexed by tab number, like InfoButtons.
    std::string (*const infoTexts[])() = {texts::InfoTextLabel, texts::InfoTextLenta, texts::InfoTextBirka,
                                          texts::InfoTextStencil};
    for (int tab = 0; tab < 4; ++tab) {
      ClickTab(tab);
      const Shown results = Current();
      auto* button = Find<QPushButton>(QString::fromLatin1(InfoButtons[tab]));
      // The second click on the same button must leave the same text, and again only the memo
      // differs from the snapshot.
      Click(button);
      Click(button);
      Shown expected = results;
      expected.memo = Q(infoTexts[tab]());
      QCOMPARE(Current(), expected);
    }
  }

  // ---- Price lists --------------------------------------------------------------------------------

  void aRefusedPriceListPricesNothing() {
    const std::string problem = texts::PriceListRefusedText("prices.toml:3: label.layout_fee: must not be negative\n");
    form_->RefusePrices(problem);
    QCOMPARE(Current(), (Shown{{}, {}, {}, {}, {}, {}, Q(problem)}));
    // Starting on tab 0, the order 1, 2, 3, 0 makes every click a real tab change, and each change
    // must show nothing but the problem.
    for (int tab : {1, 2, 3, 0}) {
      ClickTab(tab);
      QCOMPARE(Current(), (Shown{{}, {}, {}, {}, {}, {}, Q(problem)}));
    }
    Click(form_->ButtonLabelCalc);
    QCOMPARE(Current(), (Shown{{}, {}, {}, {}, {}, {}, Q(problem)}));
    // The memo keeps the problem line that was passed in, after a line break.
    QVERIFY(Memo().contains(QStringLiteral("\r\nprices.toml:3: label.layout_fee: must not be negative")));
  }

  // ---- Selections ------------------------------------------------------------------------------

  void choosingAMaterialShowsItsDescription_data() {
    QTest::addColumn<int>("tab");
    // Every setting but the last is applied before the snapshot. The last is applied after the
    // information button, so its description must replace that text.
    QTest::addColumn<QStringList>("settings");  // the last one is checked
    QTest::addColumn<QString>("description");
    QTest::newRow("label film") << 0 << QStringList{"CBLabelLaminat=1", "RGLabelMaterial=2"}
                                << Q(*markcalc::LabelMaterialSelectionText(2));
    // Ticking and then clearing the box: clearing also shows the lamination text.
    QTest::newRow("lamination cleared") << 0 << QStringList{"CBLabelLaminat=1", "CBLabelLaminat=0"}
                                        << Q(markcalc::LaminationSelectionText());
    QTest::newRow("tape background") << 1 << QStringList{"RGLentaMaterial=1", "RGLentaFon=1"}
                                     << Q(*markcalc::TapeSelectionText(1, 1));
    QTest::newRow("tag image ticked") << 2 << QStringList{"RGBirkaMaterial=0", "CBBirkaColor=1"}
                                      << Q(*markcalc::TagSelectionText(0, true));
  }
  void choosingAMaterialShowsItsDescription() {
    QFETCH(int, tab);
    QFETCH(QStringList, settings);
    QFETCH(QString, description);
    ClickTab(tab);
    for (qsizetype i = 0; i + 1 < settings.size(); ++i) {
      Apply(settings[i]);
    }
    const Shown results = Current();
    Click(Find<QPushButton>(QString::fromLatin1(InfoButtons[tab])));
    // Only the memo may change, and it must show the chosen item's description.
    Apply(settings.last());
    Shown expected = results;
    expected.memo = description;
    QCOMPARE(Current(), expected);
  }

  void onlyAUsersNewChoiceRaisesARadioGroupsClick() {
    ClickTab(3);
    Click(form_->ButtonStencilInfo);
    const QString info = Memo();
    // Clicking the item that is already selected and setting the index from the program must both
    // leave the memo untouched.
    ClickMark(form_->RGStencilMaterial->Item(0));  // already selected
    QCOMPARE(Memo(), info);
    form_->RGStencilMaterial->SetItemIndex(2);  // by the program
    QCOMPARE(Memo(), info);
    // The arrow keys choose as the mouse does.
    form_->RGStencilMaterial->Item(2)->setFocus();
    // Up from the third item selects the second, and that choice shows its selection text as a
    // mouse click would.
    QTest::keyClick(form_->RGStencilMaterial->Item(2), Qt::Key_Up);
    QCOMPARE(form_->RGStencilMaterial->ItemIndex(), 1);
    QCOMPARE(Memo(), Q(*markcalc::StencilSelectionText(1)));
  }

  // ---- Link bar ------------------------------------------------------------------------------

  void linksTurnBlueAndUnderlinedUnderTheMouse() {
    ClickLabel* link = form_->LabelZakaz;
    QFont bold = link->font();
    // Bold is set before hovering, so the checks below show that hover and leave change only the
    // colour and the underline and keep the rest of the font.
    bold.setBold(true);
    link->setFont(bold);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(link, &enter);
    QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QVERIFY(link->font().underline());
    QVERIFY(link->font().bold());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(link, &leave);
    QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 0, 0));
    QVERIFY(!link->font().underline());
    QVERIFY(link->font().bold());
  }

  void linksWorkFromTheKeyboard() {
    ClickLabel* link = form_->LabelZakaz;
    form_->LabelPricelist->setFocus(Qt::TabFocusReason);
    // Tab from the price-list link lands on LabelZakaz, as in the first tab's order.
    QTest::keyClick(form_->LabelPricelist, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), link);
    int clicks = 0;
    connect(link, &ClickLabel::clicked, this, [&clicks] { ++clicks; });
    QTest::keyClick(link, Qt::Key_Space);
    QTest::keyClick(link, Qt::Key_Return);
    // Space and Return each raise clicked once.
    QCOMPARE(clicks, 2);
  }

  // ---- Errors --------------------------------------------------------------------------------

  void anEscapingErrorIsShownAndTheProgramGoesOn() {
    QString shown;
    // A zero-delay timer fires inside the message box's own event loop. It reads the box's text
    // and closes the box, so RunGuarded can return.
    QTimer::singleShot(0, this, [&shown] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        shown = box->text();
        box->accept();
      }
    });
    // The exception's message is what the box must show.
    markcalc::app::RunGuarded(form_.get(), [] { throw std::out_of_range("stencil material 7"); });
    QCOMPARE(shown, QStringLiteral("stencil material 7"));
    Click(form_->ButtonLabelCalc);
    // After the error the window still works: the label defaults calculate to a price of 75.
    QCOMPARE(form_->EditPrice1->text(), QStringLiteral("75"));
  }
};

// Generates main, which creates the application and runs the private slots in declaration order,
// with init and cleanup around each one.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
