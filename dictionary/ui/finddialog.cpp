#include "finddialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace kv {

TFindDialog::TFindDialog(QWidget* Owner) : QDialog(Owner) {
  setModal(false);
  // The interface speaks Chinese whatever the desktop's language.
  setWindowTitle(QStringLiteral("查找"));
  auto* row = new QHBoxLayout(this);
  Edit = new QLineEdit(this);
  FindButton = new QPushButton(QStringLiteral("查找下一个"), this);
  FindButton->setDefault(true);
  CancelButton = new QPushButton(QStringLiteral("取消"), this);
  row->addWidget(Edit, 1);
  row->addWidget(FindButton);
  row->addWidget(CancelButton);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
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

void TFindDialog::Execute() {
  // Shown alone, a dialog is neither activated nor does its box select
  // what it holds: typing would add to the old word.
  show();
  raise();
  activateWindow();
  Edit->setFocus(Qt::OtherFocusReason);
  Edit->selectAll();
}

}  // namespace kv
