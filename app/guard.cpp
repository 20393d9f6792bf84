#include "app/guard.h"

#include <QGuiApplication>
#include <QMessageBox>

#include "texts/window_captions.h"

namespace markcalc::app {

void ShowHandlerError(QWidget* window, const QString& message) {
  QMessageBox::critical(window, QGuiApplication::applicationDisplayName(), message);
}

QString UnknownErrorMessage() {
  return QString::fromUtf8(texts::UnknownErrorMessage.data(), static_cast<qsizetype>(texts::UnknownErrorMessage.size()));
}

}  // namespace markcalc::app
