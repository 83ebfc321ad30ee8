/*
 * Asks for a new dictionary's name in a dialog whose vertical layout fixes its size to its
 * contents. At each show, FormShow is passed to PrepareShow, and FormShow sets the captions and a
 * proposed name from the UI text table. OK accepts and Cancel rejects; the caller then reads
 * GetDictionaryName.
 */
#include "creform.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "formsetup.h"
#include "uitexts.h"

namespace kv {

TCreForm::TCreForm(QWidget* Owner) : QDialog(Owner) {
  setObjectName("CreForm");
  Label1 = NewTextLabel(this, "Label1");
  Edit1 = NewNamed<QLineEdit>(this, "Edit1");
  BitBtn1 = NewNamed<QPushButton>(this, "BitBtn1");
  BitBtn2 = NewNamed<QPushButton>(this, "BitBtn2");
  // The label's mnemonic moves the focus to the edit.
  Label1->setBuddy(Edit1);
  BitBtn1->setDefault(true);
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = ButtonRow({BitBtn1, BitBtn2});
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(Edit1);
  layout->addLayout(buttons);
  // The dialog keeps its layout's size and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  Edit1->setMinimumWidth(240);
}

AnsiString TCreForm::GetDictionaryName() const {
  return gbk::fromQString(Edit1->text());
}

void TCreForm::FormShow() {
  setWindowTitle(gbk::toQString(GetUiText(60)));
  Label1->setText(gbk::toQString(GetUiText(61)));
  Edit1->setText(gbk::toQString(GetUiText(62)));
  BitBtn1->setText(gbk::toQString(GetUiText(58)));
  BitBtn2->setText(gbk::toQString(GetUiText(63)));
  // The proposed name is selected and focused, so a typed name replaces it.
  Edit1->selectAll();
  Edit1->setFocus();
}

void TCreForm::showEvent(QShowEvent* event) {
  PrepareShow(this, event, [this] { FormShow(); });
  QDialog::showEvent(event);
}

}  // namespace kv
