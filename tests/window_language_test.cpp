// The texts Qt draws itself follow the user's language: run once under a
// Russian and once under an English locale (tests/CMakeLists.txt). Also where
// the window stands at start.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLocale>
#include <QMenu>
#include <QScreen>
#include <QStringList>
#include <QTest>

#include "app/form.h"
#include "app/placement.h"
#include "app/qt_translations.h"

class WindowLanguageTest : public QObject {
  Q_OBJECT

 private:
  bool russian_ = false;

 private slots:
  void initTestCase() {
    russian_ = QLocale().language() == QLocale::Russian;
    // Qt ships no English catalogue: English is its own language.
    QCOMPARE(markcalc::app::InstallQtTranslations(*QCoreApplication::instance()), russian_);
  }

  void aFieldsContextMenuSpeaksTheUsersLanguage() {
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QLineEdit* field = form.EditWidthLabel;
    field->setFocus();

    const QPoint inside = field->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, inside, field->mapToGlobal(inside));
    QApplication::sendEvent(field, &event);
    QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QStringList items;
    for (const QAction* action : menu->actions()) {
      if (!action->isSeparator()) {
        items << action->text().section(QLatin1Char('\t'), 0, 0);  // without the shortcut
      }
    }
    menu->close();

    const QString copy = russian_ ? QStringLiteral("&Копировать") : QStringLiteral("&Copy");
    QVERIFY2(items.contains(copy), qPrintable(items.join(QLatin1String(", "))));
  }

  void theWindowFrameIsCentredOnTheDesktop() {
    const QRect desktop(0, 0, 1920, 1080);
    // A frame 16 px wider and 39 px taller than the 838 x 432 client area.
    QCOMPARE(markcalc::app::CentredFramePosition(desktop, QSize(854, 471)), QPoint(533, 304));
    QCOMPARE(markcalc::app::CentredFramePosition(QRect(1920, 0, 1280, 1024), QSize(838, 432)), QPoint(2141, 296));

    // A window smaller than the offscreen test screen, whose frame (2 px on
    // each side) becomes known only once the window is shown.
    QWidget window;
    window.setFixedSize(400, 300);
    markcalc::app::CentreOnDesktop(window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.frameGeometry().size() != window.size());
    QTRY_COMPARE(window.frameGeometry().topLeft(),
                 markcalc::app::CentredFramePosition(window.screen()->geometry(), window.frameGeometry().size()));
  }
};

QTEST_MAIN(WindowLanguageTest)
#include "window_language_test.moc"
