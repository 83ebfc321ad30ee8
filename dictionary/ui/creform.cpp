#include "creform.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "screencenter.h"
#include "uitexts.h"

namespace kv {

TCreForm::TCreForm(QWidget* Owner) : QDialog(Owner) {
  setObjectName("CreForm");
  Label1 = new QLabel(this);
  Edit1 = new QLineEdit(this);
  BitBtn1 = new QPushButton(this);
  BitBtn2 = new QPushButton(this);
  Label1->setObjectName("Label1");
  Edit1->setObjectName("Edit1");
  BitBtn1->setObjectName("BitBtn1");
  BitBtn2->setObjectName("BitBtn2");
  Label1->setBuddy(Edit1);
  BitBtn1->setDefault(true);
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BitBtn1);
  buttons->addWidget(BitBtn2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(Edit1);
  layout->addLayout(buttons);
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
  Edit1->selectAll();
  Edit1->setFocus();
}

void TCreForm::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) {
    FormShow();
    adjustSize();
    CenterOnScreen(this);
  }
  QDialog::showEvent(event);
}

}  // namespace kv
