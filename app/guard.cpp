/*
 * Backs RunGuarded: a critical box titled with the application's display name, and the text for
 * exceptions without a message.
 */
#include "app/guard.h"

#include <QGuiApplication>
#include <QMessageBox>

#include "app/utf8.h"
#include "texts/window_captions.h"

namespace markcalc::app {

void ShowHandlerError(QWidget* window, const QString& message) {
  QMessageBox::critical(window, QGuiApplication::applicationDisplayName(), message);
}

QString UnknownErrorMessage() { return FromUtf8(texts::UnknownErrorMessage); }

}  // namespace markcalc::app
