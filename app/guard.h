// Every event handler of the window runs through RunGuarded: an exception
// that leaves a handler is shown in the standard error box and the program
// goes on, with its state as the handler left it. Exceptions never unwind
// through Qt's own event code.
#pragma once

#include <QString>
#include <exception>

class QWidget;

namespace markcalc::app {

// The standard error box with `message`, over `window`.
void ShowHandlerError(QWidget* window, const QString& message);
// The message for an exception that carries none.
QString UnknownErrorMessage();

template <typename Handler>
void RunGuarded(QWidget* window, Handler&& handler) noexcept {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowHandlerError(window, QString::fromUtf8(error.what()));
  } catch (...) {
    ShowHandlerError(window, UnknownErrorMessage());
  }
}

}  // namespace markcalc::app
