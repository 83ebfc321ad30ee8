/*
 * Import dialog with a read-only help box, a source-name edit and a picker button. Each show
 * refills the help and empties the edit, so every opening starts blank. The picker writes the
 * chosen file into the edit. accept keeps the dialog open with a message when DialogPathText
 * rejects the edit's text; otherwise the caller reads GetSourceName.
 */
#include "imform.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "filedialog.h"
#include "formsetup.h"
#include "paths.h"
#include "showmessage.h"
#include "uitexts.h"

namespace kv {

TImForm::TImForm(QWidget* Owner, AnsiString programDir) : QDialog(Owner), programDir_(std::move(programDir)) {
  setObjectName("ImForm");
  Memo1 = NewNamed<QPlainTextEdit>(this, "Memo1");
  BitBtn2 = NewNamed<QPushButton>(this, "BitBtn2");
  BitBtn3 = NewNamed<QPushButton>(this, "BitBtn3");
  OpenDialog1 = new TFileDialog(this, QFileDialog::AcceptOpen);
  OpenDialog1->setObjectName("OpenDialog1");
  Edit1 = NewNamed<QLineEdit>(this, "Edit1");
  Label1 = NewTextLabel(this, "Label1");
  BitBtn1 = NewNamed<QPushButton>(this, "BitBtn1");

  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The format's lines are longer than the box is wide: they wrap.
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // The help box has a fixed size and a permanent scroll bar, so long help scrolls instead of
  // growing the dialog.
  Memo1->setFixedSize(460, 150);
  Edit1->setMinimumWidth(300);
  Label1->setBuddy(Edit1);
  // A name chosen in the picker without an extension gets TXT added.
  OpenDialog1->setDefaultSuffix("TXT");
  OpenDialog1->setNameFilters({"Text Files(*.TXT) (*.txt *.TXT)", "All Files (*)"});
  BitBtn1->setDefault(true);
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
  connect(BitBtn3, &QPushButton::clicked, this, &TImForm::BitBtn3Click);

  auto* source = new QHBoxLayout;
  source->addWidget(Label1);
  source->addWidget(Edit1, 1);
  source->addWidget(BitBtn3);
  auto* buttons = ButtonRow({BitBtn1, BitBtn2});
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Memo1);
  layout->addLayout(source);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

AnsiString TImForm::GetSourceName() const {
  return gbk::fromQString(Edit1->text());
}

void TImForm::FormShow() {
  setWindowTitle(gbk::toQString(GetUiText(64)));
  Memo1->clear();
  // Texts 68 to 74 inclusive, seven lines, each appended as its own paragraph.
  for (int i = 68; i <= 74; ++i) Memo1->appendPlainText(gbk::toQString(GetUiText(i)));
  BitBtn2->setText(gbk::toQString(GetUiText(63)));
  Label1->setText(gbk::toQString(GetUiText(65)));
  Edit1->clear();
  BitBtn3->setText(gbk::toQString(GetUiText(66)));
  BitBtn1->setText(gbk::toQString(GetUiText(67)));
}

void TImForm::BitBtn3Click() {
  // The picker opens in the program's folder every time.
  OpenDialog1->setDirectory(QString::fromUtf8(path::toFs(programDir_)));
  // The text-file filter is chosen again, even if All Files was picked last time.
  OpenDialog1->selectNameFilter(OpenDialog1->nameFilters().front());
  // Cancelling the picker leaves the edit as it was.
  if (OpenDialog1->exec() != QDialog::Accepted) return;
  Edit1->setText(gbk::toQString(OpenDialog1->FileName()));
}

// OK and Enter, which presses the default button, both pass through here.
void TImForm::accept() {
  // A name typed in the box is held to the dialog's rule.
  if (!DialogPathText(Edit1->text())) {
    ShowMessage(PathOutsideGbkText(Edit1->text()), this);
    return;
  }
  QDialog::accept();
}

void TImForm::showEvent(QShowEvent* event) {
  PrepareShow(this, event, [this] { FormShow(); });
  QDialog::showEvent(event);
}

}  // namespace kv
