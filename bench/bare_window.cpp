// The start-up baseline for the calculator window: a bare Qt Widgets window
// with one label. With --exit-after-first-paint it quits once its first frame
// is painted, as the calculator window does, so that bench/run times both the
// same way.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "app/exit_after_first_paint.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QWidget window;
  new QLabel(QStringLiteral("Калькулятор"), &window);
  window.resize(640, 480);
  if (QApplication::arguments().contains(QStringLiteral("--exit-after-first-paint"))) {
    window.installEventFilter(new ExitAfterFirstPaint(&window));
  }
  window.show();
  return QApplication::exec();
}
