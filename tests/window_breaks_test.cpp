// The "Тиражи" button of the labels, tape and tags tabs in the Qt window:
// where it stands, how the keyboard reaches it, how its table is set in the
// memo, and one table checked row by row against "Рассчитать". The tables of
// every tab, their failed checks and the order they leave are tested on the
// presenter (window_behaviour_test.cpp).
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <memory>
#include <variant>

#include "app/form.h"
#include "app/utf8.h"
#include "window_driver.h"
#include "calc/calculators.h"
#include "texts/price_break_texts.h"

using markcalc::app::LabelledEdit;
using markcalc::app::RadioGroup;
using markcalc::testing::Click;
using markcalc::testing::ClickMark;
using markcalc::testing::Retype;
namespace texts = markcalc::texts;

namespace {

// Converts the UTF-8 texts of the texts namespace to QString, so they can be compared with what
// the widgets show.
QString Q(std::string_view text) { return markcalc::app::FromUtf8(text); }

// Cells of a memo table row are separated by runs of U+2007 figure spaces. MemoTable splits on
// this character and skips empty parts, so padding of any width counts as one separator.
const QChar FigureSpace(0x2007);

// One price-break tab: its buttons and its quantity field.
struct BreaksTab {
  // Position of the tab in PageControl1. It must equal the entry's place in Tabs, because the
  // data-driven test picks the entry with Tabs[tab].
  int index;
  const char* breaks;
  const char* calc;
  const char* quantity;
  // For a radio group this holds the group's name, because tabReachesTheButtonRightAfterCalculate
  // reports a focused radio button by its parent's object name.
  const char* nextInTabOrder;  // after "Тиражи"
};
// One entry for each tab that has a quantity, in tab order 0 to 2. The stencil tab has no entry
// because it has no table.
const BreaksTab Tabs[] = {
    {0, "ButtonLabelBreaks", "ButtonLabelCalc", "EditMassLabel", "ButtonLabelInfo"},
    {1, "ButtonLentaBreaks", "ButtonLentaCalc", "EditLengthLenta", "RGLentaMaterial"},
    {2, "ButtonBirkaBreaks", "ButtonBirkaCalc", "EditMassBirka", "RGBirkaMaterial"},
};

}  // namespace

// Each test slot gets a freshly built and activated window from init, and cleanup destroys it, so
// state never carries from one slot to the next.
class WindowBreaksTest : public QObject {
  Q_OBJECT

 private:
  // Created in init and reset in cleanup. Every helper below dereferences it, so the helpers are
  // only valid inside a test slot.
  std::unique_ptr<TForm1> form_;

  // Looks a control up by object name anywhere under the form. FindControl aborts the whole run
  // with qFatal when the name is missing, so a renamed widget fails loudly instead of giving null.
  template <typename Widget = QWidget>
  Widget* Find(const QString& name) const {
    return markcalc::testing::FindControl<Widget>(*form_, name);
  }
  template <typename Widget = QWidget>
  Widget* Find(const char* name) const {
    return Find<Widget>(QString::fromLatin1(name));
  }
  // The memo's whole text, whose lines the code below splits on "\r\n".
  QString Memo() const { return form_->MemoDescription->Text(); }
  // The three price fields and the weight, in this order. The per-row check compares them with the
  // cells 1, 3, 4 and 5 of a table row.
  QStringList Results() const {
    return {form_->EditPrice1->text(), form_->EditPrice2->text(), form_->EditPrice3->text(),
            form_->EditWeight->text()};
  }

  void ClickTab(int index) { markcalc::testing::ClickTab(form_->PageControl1, index); }
  void Apply(const QString& setting) { markcalc::testing::Apply(*form_, setting); }

  // The memo's table: the line with the column headings and the rows after
  // it, each row also split into its cells.
  struct Table {
    // -1 means the memo has no line containing the discount heading.
    int firstLine = -1;  // in the memo
    // lines holds the heading and the rows as shown. rows holds only the lines after the heading,
    // each split into cells.
    QStringList lines;
    QList<QStringList> rows;
  };
  // Finds the first memo line that contains the discount heading. From there it collects lines
  // until an empty line, the end of the memo, or a line beginning with the maximum-discount text.
  // For a memo "body", "", heading, row, row, "Максимальная…", firstLine is 2 and lines holds
  // three entries.
  Table MemoTable() const {
    Table table;
    const QStringList lines = Memo().split(QStringLiteral("\r\n"));
    for (int i = 0; i < lines.size(); ++i) {
      if (lines[i].contains(Q(texts::PriceBreakHeadingDiscount))) {
        table.firstLine = i;
        break;
      }
    }
    // No heading: the empty table is returned, which callers detect through firstLine.
    if (table.firstLine < 0) {
      return table;
    }
    for (int i = table.firstLine; i < lines.size() && !lines[i].isEmpty() &&
                                  !lines[i].startsWith(Q(texts::MaxDiscountStart));
         ++i) {
      table.lines.append(lines[i]);
      if (i > table.firstLine) {
        // The heading line itself is kept only in lines, so rows holds data rows alone.
        table.rows.append(lines[i].split(FigureSpace, Qt::SkipEmptyParts));
      }
    }
    return table;
  }

 private slots:
  // Waiting until the window is active lets the key clicks and focus changes of the tests reach
  // it.
  void init() {
    form_ = std::make_unique<TForm1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  }
  void cleanup() { form_.reset(); }

  // Runs the same checks on all three tabs: the same parent as "Рассчитать", a fixed place, the
  // caption, the accessible name and tooltip, and no overlap.
  void theButtonStandsInFreeSpaceAboveCalculate() {
    for (const BreaksTab& tab : Tabs) {
      auto* button = Find<QPushButton>(tab.breaks);
      auto* calc = Find<QPushButton>(tab.calc);
      QCOMPARE(button->parentWidget(), calc->parentWidget());
      QCOMPARE(button->geometry(), QRect(104, 322, 200, 25));
      QCOMPARE(button->text(), Q(texts::ButtonCaptionPriceBreaks));
      QCOMPARE(button->accessibleName(), Q(texts::ButtonCaptionPriceBreaks));
      QCOMPARE(button->toolTip(), Q(texts::TooltipPriceBreaks));
      QCOMPARE(button->font(), calc->font());
      QCOMPARE(button->autoDefault(), calc->autoDefault());
      QVERIFY(button->isEnabled());
      // Only direct children are compared, so widgets inside a group box are covered by their
      // group box's rectangle.
      for (const QWidget* sibling : button->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (sibling != button) {
          QVERIFY2(!sibling->geometry().intersects(button->geometry()), qPrintable(sibling->objectName()));
        }
      }
    }
    // Stencils have no quantity, so no table.
    QVERIFY(form_->TabSheet4->findChild<QPushButton*>(QStringLiteral("ButtonStencilBreaks")) == nullptr);
    // The stencil page holds exactly two push buttons, so any extra button added there fails this
    // count.
    QCOMPARE(form_->TabSheet4->findChildren<QPushButton*>().size(), 2);
  }

  void tabReachesTheButtonRightAfterCalculate() {
    for (const BreaksTab& tab : Tabs) {
      ClickTab(tab.index);
      // Focus is given with TabFocusReason so it behaves as if it had been reached with the
      // keyboard. The Tab presses then walk the real focus chain from "Рассчитать".
      Find(tab.calc)->setFocus(Qt::TabFocusReason);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(tab.breaks));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget* next = QApplication::focusWidget();
      // A focused radio button stands for its group, whose name is what nextInTabOrder records.
      const QString shown =
          qobject_cast<QRadioButton*>(next) ? next->parentWidget()->objectName() : next->objectName();
      QCOMPARE(shown, QString::fromLatin1(tab.nextInTabOrder));
      // Space presses it.
      Find(tab.breaks)->setFocus(Qt::TabFocusReason);
      QTest::keyClick(Find(tab.breaks), Qt::Key_Space);
      // The table starts after at least one summary line, so firstLine is above 0 once Space has
      // pressed the button.
      QVERIFY(MemoTable().firstLine > 0);
    }
  }

  void everyRowIsWhatCalculateShowsForItsQuantity_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("entered");
    QTest::addColumn<QString>("maxDiscount");
    // An empty settings list keeps the tab's start-up values. "100" is the tag quantity field's
    // initial text, which must be the marked row.
    QTest::newRow("tag defaults") << 2 << QStringList{} << "100"
                                  << QString::fromUtf8("Максимальная скидка 50% — от 13745 шт.");
  }
  void everyRowIsWhatCalculateShowsForItsQuantity() {
    QFETCH(int, tab);
    QFETCH(QStringList, settings);
    QFETCH(QString, entered);
    QFETCH(QString, maxDiscount);
    const BreaksTab& breaksTab = Tabs[tab];
    ClickTab(tab);
    for (const QString& setting : settings) {
      Apply(setting);
    }
    // "Рассчитать" is pressed first, so its results, memo and order body can serve as the
    // reference for what "Тиражи" must leave unchanged.
    Click(Find(breaksTab.calc));
    const QStringList calculated = Results();
    const QString calculatedMemo = Memo();
    const QString body = form_->OrderBody();

    Click(Find(breaksTab.breaks));
    // Exactly what "Рассчитать" shows, with the table between the summary and the description.
    QCOMPARE(Results(), calculated);
    QCOMPARE(form_->OrderBody(), body);
    const Table table = MemoTable();
    QCOMPARE(table.firstLine, 2);
    QVERIFY(table.rows.size() >= 10);
    QString block = table.lines.join(QStringLiteral("\r\n"));
    if (!maxDiscount.isEmpty()) {
      block += QStringLiteral("\r\n") + maxDiscount;
    } else {
      QVERIFY(!Memo().contains(Q(texts::MaxDiscountStart)));
    }
    // The calculated memo is the body, "\r\n\r\n" (4 characters), then the description. Everything
    // after them is the description that must follow the table.
    const QString description = calculatedMemo.mid(body.size() + 4);
    QCOMPARE(Memo(), body + QStringLiteral("\r\n\r\n") + block + QStringLiteral("\r\n\r\n") + description);

    // Only the entered quantity's row is marked.
    int marked = 0;
    for (const QStringList& row : table.rows) {
      // The marked row carries one extra cell, the entered mark, after its six cells. Exactly one
      // row may have it, and it must be the entered quantity.
      if (row.size() == 7) {
        QCOMPARE(row[6], Q(texts::PriceBreakEnteredMark));
        QCOMPARE(row[0], entered);
        ++marked;
      } else {
        QCOMPARE(row.size(), 6);
      }
    }
    QCOMPARE(marked, 1);

    // Each row is what "Рассчитать" gives after typing its quantity.
    auto* quantity = Find<LabelledEdit>(breaksTab.quantity);
    // Each row's quantity is typed into the field and calculated. The four results must equal the
    // row's cells 1, 3, 4 and 5; cell 2 is not compared.
    for (const QStringList& row : table.rows) {
      Retype(quantity, row[0]);
      Click(Find(breaksTab.calc));
      QCOMPARE(Results(), (QStringList{row[1], row[3], row[4], row[5]}));
    }
  }

  void theTableLinesUpInAFixedPitchFaceWithinTheMemo() {
    for (const BreaksTab& tab : Tabs) {
      ClickTab(tab.index);
      Click(Find(tab.breaks));
      const Table table = MemoTable();
      QVERIFY(table.firstLine > 0);
      const QTextDocument* document = form_->MemoDescription->document();
      const int width = form_->MemoDescription->viewport()->width();
      int columnsEnd = -1;
      for (int line = 0; line < document->blockCount(); ++line) {
        const QTextBlock block = document->findBlockByNumber(line);
        // The memo's text blocks are counted as its "\r\n" lines, so a block number can be
        // compared with the line range found by MemoTable, heading included.
        const bool inTable = line >= table.firstLine && line < table.firstLine + table.lines.size();
        if (block.text().isEmpty()) {
          continue;
        }
        // The format of the line's first character.
        QTextCursor cursor(block);
        // charFormat reports the format of the character before the cursor. Stepping one character
        // in gives the format of the line's first character.
        cursor.movePosition(QTextCursor::NextCharacter);
        const bool fixedPitch = QFontInfo(cursor.charFormat().font()).fixedPitch();
        QVERIFY2(fixedPitch == inTable, qPrintable(block.text()));
        if (inTable) {
          // One line each, no wrapping, and every line's columns end at the same place.
          QCOMPARE(block.layout()->lineCount(), 1);
          // The natural width must stay inside the viewport, so a table line is neither wrapped
          // nor cut off.
          QVERIFY(block.layout()->lineAt(0).naturalTextWidth() < width);
          const QString text = block.text();
          // A marked line loses its last three characters, so the place where its columns end is
          // compared without the mark.
          const int end = text.endsWith(Q(texts::PriceBreakEnteredMark))
                              ? static_cast<int>(text.size() - 3)
                              : static_cast<int>(text.size());
          // The first table line sets the column end that every later line must match.
          if (columnsEnd < 0) {
            columnsEnd = end;
          }
          QCOMPARE(end, columnsEnd);
        }
      }
    }
  }

  void amountsUseTheDecimalSymbolOfTheRegionalSettings() {
    ClickTab(2);
    Click(Find("ButtonBirkaBreaks"));
    const QString separator = QLocale::system().decimalPoint();
    // Whichever of comma and dot is not this machine's decimal symbol. No cell may contain it.
    const QString other = separator == QLatin1String(",") ? QStringLiteral(".") : QStringLiteral(",");
    bool fractions = false;
    for (const QStringList& row : MemoTable().rows) {
      for (const QString& cell : row) {
        QVERIFY2(!cell.contains(other), qPrintable(cell));
        fractions = fractions || cell.contains(separator);
      }
    }
    // At least one cell must hold a fraction, otherwise the check above would pass on a table with
    // no decimal amounts.
    QVERIFY(fractions);
  }
};

// Generates main, which creates the application and runs the private slots in declaration order,
// calling init and cleanup around each one.
QTEST_MAIN(WindowBreaksTest)
#include "window_breaks_test.moc"
