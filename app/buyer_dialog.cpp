/*
 * Asks for the offer's buyer details in a modal form with one line edit per entry of
 * window::BuyerFields(). Each edit is prefilled from `last` through the field's member pointer. On
 * OK, each edit's text is written back through that same member pointer, matched by index; Cancel
 * returns nothing.
 */
#include "app/buyer_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <vector>

#include "app/utf8.h"
#include "texts/window_captions.h"
#include "window/controls.h"

namespace markcalc::app {

std::optional<offer::BuyerDetails> AskBuyer(QWidget* parent, const offer::BuyerDetails& last) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("BuyerDialog"));
  dialog.setWindowTitle(FromUtf8(texts::BuyerDialogTitle));
  // The layout and every widget are parented to the stack-allocated dialog, so Qt deletes them
  // with it when AskBuyer returns.
  auto* form = new QFormLayout(&dialog);
  std::vector<QLineEdit*> edits;
  for (const window::BuyerField& field : window::BuyerFields()) {
    auto* edit = new QLineEdit(FromUtf8(last.*(field.detail)), &dialog);
    edit->setObjectName(QString::fromLatin1(field.objectName.data(), static_cast<qsizetype>(field.objectName.size())));
    edit->setAccessibleName(FromUtf8(field.caption));
    edit->setToolTip(FromUtf8(texts::TooltipBuyerDetail));
    edit->setMinimumWidth(320);
    auto* label = new QLabel(FromUtf8(field.caption), &dialog);
    label->setBuddy(edit);
    form->addRow(label, edit);
    edits.push_back(edit);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted) {
    return std::nullopt;
  }
  offer::BuyerDetails buyer;
  // `edits` was filled in BuyerFields() order, so index i pairs each edit with the field it was
  // made for.
  for (std::size_t i = 0; i < edits.size(); ++i) {
    buyer.*(window::BuyerFields()[i].detail) = ToUtf8(edits[i]->text());
  }
  return buyer;
}

}  // namespace markcalc::app
