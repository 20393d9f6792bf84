// Qt's own texts (a field's context menu, the buttons of the standard error
// box) in the user's language.
#pragma once

#include <QCoreApplication>

namespace markcalc::app {

// Installs Qt's translation for the UI languages of the system locale, from
// Qt's translations directory (Debian: qt6-translations-l10n). False when
// there is none for that language (English, or the package is missing): Qt
// then speaks English.
bool InstallQtTranslations(QCoreApplication& application);

}  // namespace markcalc::app
