/*
 * Dialog listing each dictionary of the shared context, from which the user creates a dictionary,
 * exports or imports the selected one, or picks one to browse. The constructor builds the list and
 * buttons once; FormShow, reached through PrepareShow when the dialog is shown, sets the texts and
 * fills the rows. Create, export and import go to CreateDictionary, ExportFile and ImportFile with
 * the context c_, and the browse button leaves its choice in ChosenDictionary for the caller. All
 * ways of closing pass through done, which holds the dialog open while a transfer runs.
 */
#include "mngform.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "askbox.h"
#include "creform.h"
#include "dictrows.h"
#include "filedialog.h"
#include "formsetup.h"
#include "fzd.h"
#include "imform.h"
#include "paths.h"
#include "transferui.h"
#include "uitexts.h"
#include "zdlist.h"
#include "zdmanage.h"

namespace kv {

// The context is moved into c_ and kept for the dialog's life: the list, the actions and the
// import form all read from it.
TMngForm::TMngForm(QWidget* Owner, ZdMainContext context) : QDialog(Owner), c_(std::move(context)) {
  setObjectName("MngForm");
  SelCdLv = NewNamed<QTreeWidget>(this, "SelCdLv");
  BitBtn1 = NewNamed<QPushButton>(this, "BitBtn1");
  BitBtn3 = NewNamed<QPushButton>(this, "BitBtn3");
  BitBtn4 = NewNamed<QPushButton>(this, "BitBtn4");
  BitBtn5 = NewNamed<QPushButton>(this, "BitBtn5");
  SaveDialog1 = new TFileDialog(this, QFileDialog::AcceptSave);
  SaveDialog1->setObjectName("SaveDialog1");
  BitBtn6 = NewNamed<QPushButton>(this, "BitBtn6");

  SelCdLv->setColumnCount(1);
  SelCdLv->setHeaderHidden(true);
  SelCdLv->setRootIsDecorated(false);
  SelCdLv->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SelCdLv->setSelectionMode(QAbstractItemView::SingleSelection);
  SelCdLv->setSelectionBehavior(QAbstractItemView::SelectRows);
  SelCdLv->header()->setStretchLastSection(true);
  // With the fixed list size and the SetFixedSize constraint below, the dialog cannot be resized.
  SelCdLv->setFixedSize(220, 200);

  // No filter, and an existing file is replaced without a question.
  SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite);

  BitBtn6->setDefault(true);
  connect(BitBtn1, &QPushButton::clicked, this, &TMngForm::BitBtn1Click);
  connect(BitBtn3, &QPushButton::clicked, this, &TMngForm::BitBtn3Click);
  connect(BitBtn4, &QPushButton::clicked, this, &TMngForm::BitBtn4Click);
  // Close goes through QDialog::reject, which calls done, so it is refused during a transfer just
  // like Esc and the close box.
  connect(BitBtn5, &QPushButton::clicked, this, &QDialog::reject);
  connect(BitBtn6, &QPushButton::clicked, this, &TMngForm::BitBtn6Click);

  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {BitBtn1, BitBtn3, BitBtn4, BitBtn6}) {
    b->setMinimumWidth(100);
    buttons->addWidget(b);
  }
  buttons->addStretch();
  BitBtn5->setMinimumWidth(100);
  buttons->addWidget(BitBtn5);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(SelCdLv);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TMngForm::FormShow() {
  setWindowTitle(gbk::toQString(GetUiText(75)));
  BitBtn1->setText(gbk::toQString(GetUiText(76)));
  BitBtn3->setText(gbk::toQString(GetUiText(77)));
  BitBtn4->setText(gbk::toQString(GetUiText(78)));
  BitBtn6->setText(gbk::toQString(GetUiText(79)));
  BitBtn5->setText(gbk::toQString(GetUiText(80)));
  FillDictionaryList();
}

void TMngForm::FillDictionaryList() {
  SelCdLv->clear();
  // A context with no dictionary list leaves the list empty, and every action then finds no
  // selected row.
  if (!c_.Dictionaries) return;
  for (Fzd* d : c_.Dictionaries->Dictionaries()) AddDictionaryRow(SelCdLv, d);
}

Fzd* TMngForm::SelectedDictionary() const {
  const QList<QTreeWidgetItem*> rows = SelCdLv->selectedItems();
  if (rows.isEmpty()) return nullptr;
  // The list allows one selected row at most, so the first is the only one.
  return RowDictionary(rows.front());
}

void TMngForm::BitBtn1Click() {
  TCreForm form(this);
  if (form.exec() != QDialog::Accepted) return;
  CreateDictionary(c_, form.GetDictionaryName());
  // Refilled so the new dictionary appears as a row.
  FillDictionaryList();
}

void TMngForm::BitBtn3Click() {
  Fzd* d = SelectedDictionary();
  // With no row selected, or while a transfer runs, nothing happens; the refusal shows its own
  // message.
  if (!d || RefuseWhileTransferRuns(this)) return;
  SaveDialog1->selectFile(gbk::toQString(ExportProposedName(d->ZdName)));
  if (SaveDialog1->exec() != QDialog::Accepted) return;
  ExportFile(c_, *d, SaveDialog1->FileName());
}

void TMngForm::BitBtn4Click() {
  TImForm form(this, c_.ProgramDir);
  Fzd* d = SelectedDictionary();
  if (!d || RefuseWhileTransferRuns(this)) return;
  if (form.exec() != QDialog::Accepted) return;
  const AnsiString source = form.GetSourceName();
  // The user confirms before the import starts, because it writes into the chosen dictionary.
  if (!AskOkCancel(ImportConfirmText(source, d->ZdName), "Alert", this)) return;
  ImportFile(c_, *d, source);
}

void TMngForm::BitBtn6Click() {
  // Without a selected row the field keeps its earlier value, null on a fresh dialog, and the
  // dialog still accepts.
  if (Fzd* d = SelectedDictionary()) ChosenDictionary = d;
  accept();
}

// Reached by accept, reject, Esc and the close box alike; while a transfer runs the dialog stays
// open and the result is dropped.
void TMngForm::done(int result) {
  if (RefuseWhileTransferRuns(this)) return;
  QDialog::done(result);
}

void TMngForm::showEvent(QShowEvent* event) {
  PrepareShow(this, event, [this] { FormShow(); });
  QDialog::showEvent(event);
}

}  // namespace kv
