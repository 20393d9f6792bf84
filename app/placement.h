// Where the window stands at start: centred on the whole desktop, its frame
// (title bar and borders) included.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

namespace markcalc::app {

// The top-left corner that centres a frame of `frame` size on `desktop`.
inline QPoint CentredFramePosition(const QRect& desktop, const QSize& frame) {
  return {desktop.x() + (desktop.width() - frame.width()) / 2, desktop.y() + (desktop.height() - frame.height()) / 2};
}

// Centres `window` on its screen. The window manager's frame is known only
// once the window is on screen, so the window is centred before it is shown
// and centred again, if its frame turned out different, when its first frame
// is painted.
void CentreOnDesktop(QWidget& window);

}  // namespace markcalc::app
