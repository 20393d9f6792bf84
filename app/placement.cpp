/*
 * Centres the window before it is shown, then leaves a filter that, at the first paint, centres it
 * again if the window manager's frame changed its size.
 */
#include "app/placement.h"

#include <QEvent>
#include <QObject>
#include <QScreen>

namespace markcalc::app {

namespace {

void CentreFrame(QWidget& window) {
  if (const QScreen* screen = window.screen()) {
    // move() places the frame's top-left corner.
    window.move(CentredFramePosition(screen->geometry(), window.frameGeometry().size()));
  }
}

class RecentreOnFirstPaint : public QObject {
 public:
  RecentreOnFirstPaint(QWidget& window, QSize assumedFrame) : QObject(&window), assumedFrame_(assumedFrame) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      auto& window = static_cast<QWidget&>(*watched);
      window.removeEventFilter(this);
      // Only a frame size that differs from the one assumed before showing moves the window again.
      if (window.frameGeometry().size() != assumedFrame_) {
        CentreFrame(window);
      }
      deleteLater();
    }
    // False lets the paint through to the window itself.
    return false;
  }

 private:
  QSize assumedFrame_;
};

}  // namespace

void CentreOnDesktop(QWidget& window) {
  CentreFrame(window);
  window.installEventFilter(new RecentreOnFirstPaint(window, window.frameGeometry().size()));
}

}  // namespace markcalc::app
