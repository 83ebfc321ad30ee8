#include "finddialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace kv {

TFindDialog::TFindDialog(QWidget* Owner) : QDialog(Owner) {
  setModal(false);
  auto* row = new QHBoxLayout(this);
  Edit = new QLineEdit(this);
  FindButton = new QPushButton(QStringLiteral("Find"), this);
  FindButton->setDefault(true);
  row->addWidget(Edit, 1);
  row->addWidget(FindButton);
  connect(FindButton, &QPushButton::clicked, this, [this] {
    if (OnFind) OnFind();
  });
}

AnsiString TFindDialog::FindText() const {
  return gbk::fromQString(Edit->text());
}

void TFindDialog::SetFindText(const AnsiString& text) {
  Edit->setText(gbk::toQString(text));
}

}  // namespace kv
