// The few controls the window needs beyond plain Qt widgets: an entry field
// with its caption label above it, a radio group, a clickable link label and
// the memo that keeps CR LF line breaks.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

namespace markcalc::app {

// A single-line field with a caption label 3 pixels above it. The entry
// limit holds for what the user types, pastes or drops; text the program sets
// is taken whole, so a derived value may be longer than the user could type.
class LabelledEdit : public QLineEdit {
  Q_OBJECT

 public:
  // `geometry` is the field's own rectangle in its parent; the caption label
  // goes above it.
  LabelledEdit(QWidget* parent, const QString& caption, const QRect& geometry);

  QLabel* EditLabel() const { return editLabel_; }

  // The most characters the user can type or paste; 0 means no limit.
  void SetEntryLimit(int limit) { entryLimit_ = limit; }
  int EntryLimit() const { return entryLimit_; }

  // Sets the text as the program does: the change signal follows at once when
  // the text differs, and nothing happens when it is the same.
  void SetText(const QString& text);

 signals:
  // A mouse click into the field, whether or not it already had the focus.
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  friend class EntryLimitValidator;

  QLabel* editLabel_;
  int entryLimit_ = 0;
  bool settingText_ = false;  // true while the program assigns the text
  bool pressed_ = false;
};

// A group box with one column of evenly spaced radio items. `clicked` comes
// only when the user picks another item, by mouse or keyboard.
class RadioGroup : public QGroupBox {
  Q_OBJECT

 public:
  RadioGroup(QWidget* parent, const QString& caption, const QStringList& items, const QRect& geometry);

  // -1 when no item is selected.
  int ItemIndex() const;
  // Selects an item without raising `clicked`.
  void SetItemIndex(int index);
  QRadioButton* Item(int index) const { return items_.at(index); }
  int ItemCount() const { return static_cast<int>(items_.size()); }

 signals:
  void clicked();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void ArrangeItems();

  QButtonGroup* buttons_;
  QList<QRadioButton*> items_;
  int selected_ = -1;
};

// A label that reports clicks and the mouse entering and leaving it.
class ClickLabel : public QLabel {
  Q_OBJECT

 public:
  ClickLabel(QWidget* parent, const QString& caption, const QRect& geometry);

  // Lets the Tab key reach the label and Space or Enter click it, so that a
  // link works without a mouse.
  void SetKeyboardActivation(bool enabled);

 signals:
  void clicked();
  void mouseEntered();
  void mouseLeft();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool pressed_ = false;
};

// A read-only multi-line text whose text, like the program's texts, separates
// lines with CR LF.
class Memo : public QPlainTextEdit {
 public:
  explicit Memo(QWidget* parent);

  QString Text() const;
  // Replaces the whole text, in the window's font.
  void SetText(const QString& text);
  // Sets `count` lines from line `first` (counted from 0) in a fixed-pitch
  // face of the window's size, so that columns padded to equal widths line up.
  void SetFixedPitchLines(int first, int count);
};

}  // namespace markcalc::app
