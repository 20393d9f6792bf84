#include "app/controls.h"

#include <QButtonGroup>
#include <QEnterEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QValidator>
#include <algorithm>

namespace markcalc::app {

namespace {

// The caption label is 13 pixels high and stands 3 pixels above its field.
constexpr int EditLabelHeight = 13;
constexpr int EditLabelSpacing = 3;

}  // namespace

// Holds the user's input to the field's entry limit. An insertion that does
// not fit is cut to the room left, as the native edit control does; the
// caret stands right after the inserted text, so the cut is taken from there.
// Text the program sets passes unchanged.
class EntryLimitValidator : public QValidator {
 public:
  explicit EntryLimitValidator(LabelledEdit* edit) : QValidator(edit), edit_(edit) {}

  State validate(QString& input, int& pos) const override {
    const int limit = edit_->entryLimit_;
    if (edit_->settingText_ || limit <= 0 || input.size() <= limit) {
      return Acceptable;
    }
    const int excess = static_cast<int>(input.size()) - limit;
    const int cut = std::clamp(excess, 0, pos);
    input.remove(pos - cut, cut);
    pos -= cut;
    if (input.size() > limit) {  // the field held more than its limit before the user's edit
      input.truncate(limit);
      pos = std::min(pos, limit);
    }
    return Acceptable;
  }

 private:
  LabelledEdit* edit_;
};

LabelledEdit::LabelledEdit(QWidget* parent, const QString& caption, const QRect& geometry)
    : QLineEdit(parent), editLabel_(new QLabel(caption, parent)) {
  setGeometry(geometry);
  setValidator(new EntryLimitValidator(this));
  setAccessibleName(caption);
  editLabel_->setTextFormat(Qt::PlainText);
  editLabel_->setBuddy(this);
  editLabel_->setGeometry(geometry.left(), geometry.top() - EditLabelSpacing - EditLabelHeight,
                          editLabel_->sizeHint().width(), EditLabelHeight);
}

void LabelledEdit::SetText(const QString& text) {
  if (text == this->text()) {
    return;  // QLineEdit::setText would still move the caret and clear the undo history
  }
  const QScopedValueRollback<bool> programSetsText(settingText_, true);
  setText(text);
}

void LabelledEdit::mousePressEvent(QMouseEvent* event) {
  QLineEdit::mousePressEvent(event);
  pressed_ = event->button() == Qt::LeftButton;
}

void LabelledEdit::mouseReleaseEvent(QMouseEvent* event) {
  QLineEdit::mouseReleaseEvent(event);
  const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  if (click) {
    emit clicked();
  }
}

RadioGroup::RadioGroup(QWidget* parent, const QString& caption, const QStringList& items, const QRect& geometry)
    : QGroupBox(caption, parent), buttons_(new QButtonGroup(this)) {
  setGeometry(geometry);
  setAccessibleName(caption);
  for (const QString& item : items) {
    auto* button = new QRadioButton(item, this);
    button->setAccessibleName(item);
    buttons_->addButton(button, static_cast<int>(items_.size()));
    items_.append(button);
  }
  ArrangeItems();
  // A click on the item already selected, or a selection by the program, is no choice.
  connect(buttons_, &QButtonGroup::idClicked, this, [this](int id) {
    if (id != selected_) {
      selected_ = id;
      emit clicked();
    }
  });
}

int RadioGroup::ItemIndex() const { return selected_; }

void RadioGroup::SetItemIndex(int index) {
  if (index >= 0 && index < ItemCount()) {
    items_.at(index)->setChecked(true);
    selected_ = index;
    return;
  }
  buttons_->setExclusive(false);
  for (QRadioButton* item : items_) {
    item->setChecked(false);
  }
  buttons_->setExclusive(true);
  selected_ = -1;
}

// Items share the height inside the frame evenly, in one column; what does
// not divide evenly goes above the first and below the last item. The frame
// and its caption are the style's, so the items follow any style or font change.
void RadioGroup::ArrangeItems() {
  if (items_.isEmpty()) {
    return;
  }
  const QRect area = contentsRect();
  const int count = static_cast<int>(items_.size());
  const int itemHeight = area.height() / count;
  const int top = area.top() + (area.height() % count) / 2;
  for (int i = 0; i < count; ++i) {
    items_.at(i)->setGeometry(8, top + i * itemHeight, width() - 10, itemHeight);
  }
}

void RadioGroup::resizeEvent(QResizeEvent* event) {
  QGroupBox::resizeEvent(event);
  ArrangeItems();
}

void RadioGroup::changeEvent(QEvent* event) {
  QGroupBox::changeEvent(event);
  ArrangeItems();
}

ClickLabel::ClickLabel(QWidget* parent, const QString& caption, const QRect& geometry) : QLabel(caption, parent) {
  setTextFormat(Qt::PlainText);
  setGeometry(geometry);
  setAccessibleName(caption);
  setCursor(Qt::PointingHandCursor);
}

void ClickLabel::SetKeyboardActivation(bool enabled) { setFocusPolicy(enabled ? Qt::TabFocus : Qt::NoFocus); }

void ClickLabel::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (focusPolicy() != Qt::NoFocus && event->modifiers() == Qt::NoModifier &&
      (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
    emit clicked();
    return;
  }
  QLabel::keyPressEvent(event);
}

void ClickLabel::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  if (hasFocus()) {
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
  }
}

void ClickLabel::mousePressEvent(QMouseEvent* event) {
  QLabel::mousePressEvent(event);
  pressed_ = event->button() == Qt::LeftButton;
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  if (click) {
    emit clicked();
  }
}

void ClickLabel::enterEvent(QEnterEvent* event) {
  QLabel::enterEvent(event);
  emit mouseEntered();
}

void ClickLabel::leaveEvent(QEvent* event) {
  QLabel::leaveEvent(event);
  emit mouseLeft();
}

Memo::Memo(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setTabChangesFocus(true);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QString Memo::Text() const {
  QString text = toPlainText();
  text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return text;
}

void Memo::SetText(const QString& text) {
  QString shown = text;
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  setPlainText(shown);
}

void Memo::SetFixedPitchLines(int first, int count) {
  const QTextBlock begin = document()->findBlockByNumber(first);
  const QTextBlock end = document()->findBlockByNumber(first + count - 1);
  if (count < 1 || !begin.isValid() || !end.isValid()) {
    return;
  }
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed.setPixelSize(font().pixelSize());
  QTextCharFormat format;
  format.setFont(fixed, QTextCharFormat::FontPropertiesSpecifiedOnly);
  QTextCursor cursor(begin);
  cursor.setPosition(end.position() + end.length() - 1, QTextCursor::KeepAnchor);
  cursor.mergeCharFormat(format);
}

}  // namespace markcalc::app
