// Drives the calculator window in a test as a user would: controls found by
// their object names, then clicked and typed into.
#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "app/controls.h"

namespace markcalc::testing {

template <typename Widget = QWidget>
Widget* FindControl(const QWidget& form, const QString& name) {
  auto* widget = form.findChild<Widget*>(name);
  if (widget == nullptr) {
    qFatal("no control %s", qPrintable(name));
  }
  return widget;
}

inline void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

// Radio buttons and check boxes react only to clicks on their mark or caption.
inline void ClickMark(QWidget* widget) {
  QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(6, widget->height() / 2));
}

inline void ClickTab(QTabWidget* tabs, int index) {
  QTabBar* bar = tabs->tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

// Types the text key by key; unlike QTest::keyClicks it is not limited to Latin-1.
inline void Type(QWidget* widget, const QString& text) {
  for (const QChar character : text) {
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(character.toUpper().unicode()), QString(character),
                        Qt::NoModifier);
  }
}

// Replaces the field's text by typing over it.
inline void Retype(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  if (text.isEmpty()) {
    QTest::keyClick(edit, Qt::Key_Backspace);
  } else {
    Type(edit, text);
  }
}

// "Name=value": types into a field, clicks a radio item by index, or sets a
// check box ("1" ticked) by clicking it.
inline void Apply(const QWidget& form, const QString& setting) {
  const QString name = setting.section(QLatin1Char('='), 0, 0);
  const QString value = setting.section(QLatin1Char('='), 1);
  QObject* control = FindControl<QObject>(form, name);
  if (auto* edit = qobject_cast<app::LabelledEdit*>(control)) {
    Retype(edit, value);
  } else if (auto* group = qobject_cast<app::RadioGroup*>(control)) {
    ClickMark(group->Item(value.toInt()));
  } else if (auto* box = qobject_cast<QCheckBox*>(control)) {
    if (box->isChecked() != (value == QLatin1String("1"))) {
      ClickMark(box);
    }
  } else {
    qFatal("cannot set %s", qPrintable(name));
  }
}

}  // namespace markcalc::testing
