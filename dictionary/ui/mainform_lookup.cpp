// The look-up: the button, the result rows, the history and its steps, the
// timer and the status bar.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <algorithm>

#include "mainform.h"
#include "richpane.h"
#include "showmessage.h"
#include "transferui.h"
#include "uitexts.h"
#include "zdlookup.h"

namespace kv {

void TForm1::Edit1KeyDown(int key) {
  if (key == 13) BitBtn1Click();
}

void TForm1::BitBtn1Click() {
  PageControl1->setCurrentIndex(0);
  if (Searching) {
    SearchThread->RequestStop();
    return;
  }
  // An import holds a dictionary closed and reopens it on this thread; a
  // word from another program meanwhile is not looked up.
  if (TransferRunning()) return;
  AnsiString text = TrimLookupText(gbk::fromQString(Edit1->currentText()));
  Edit1->setEditText(gbk::toQString(text));
  if (text.empty()) {
    ShowMessage(GetUiText(17), this);
    return;
  }
  ClearResults();
  SearchThread->Reset();
  int selected = 0;
  for (Fzd* d : Dictionaries.Dictionaries())
    if (d->Selected && d->Index < MaxLookupDictionaries) {
      SearchThread->AddDictionary(d);
      ++selected;
    }
  if (selected == 0) {
    ShowMessage(GetUiText(18), this);
    return;
  }
  Entry.LastKey = text;
  SearchThread->SetQuery(Settings.SearchType, Settings.SearchAll, text);
  AddHistory();
  StartSearch();
}

void TForm1::StartSearch() {
  Searching = true;
  StatusPanels[4]->hide();
  ShowProgress(0, 0);
  ProgressBar->show();
  BitBtn1->setText(gbk::toQString(GetUiText(19)));
  SearchThread->Start();
}

void TForm1::SearchDone() {
  Searching = false;
  ProgressBar->hide();
  StatusPanels[4]->show();
  SetStatusText(4, FormatUiText(GetUiText(20), {ListView1Tag}));
  BitBtn1->setText(gbk::toQString(GetUiText(21)));
}

void TForm1::ReportsWaiting() {
  // From the look-up thread: the GUI thread takes the reports in order.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (SearchThread) SearchThread->DeliverReports();
      },
      Qt::QueuedConnection);
}

void TForm1::AddResult(Fzd* dict, int record) {
  auto* row = new QTreeWidgetItem(ListView1);
  row->setText(0, gbk::toQString(dict->TitleOf(record)));
  row->setText(1, gbk::toQString(dict->ZdName));
  row->setData(0, Qt::UserRole, static_cast<uint>(ResultRowData(dict->Index, record)));
  setRowIcon(row, 0);
  ++ListView1Tag;
  ListView1->headerItem()->setText(0, gbk::toQString(FormatUiText(GetUiText(22), {ListView1Tag})));
}

void TForm1::BeginUpdate() {
  ListView1->setUpdatesEnabled(false);
}

void TForm1::EndUpdate() {
  ListView1->setUpdatesEnabled(true);
}

void TForm1::SetResultCaption(const AnsiString& caption) {
  ListView1->headerItem()->setText(0, gbk::toQString(caption));
}

void TForm1::ClearResults() {
  ListView1->setCurrentItem(nullptr);  // the row's deselection sees it alive
  ListView1->clear();
  ListView1Tag = 0;
}

void TForm1::LoadHistory() {
  History.LoadHistory(Settings.HisNum);
  RefillHistoryBox();
}

void TForm1::RefillHistoryBox() {
  const QString text = Edit1->currentText();
  Edit1->clear();
  for (const AnsiString& w : History.Items) Edit1->addItem(gbk::toQString(w));
  Edit1->setEditText(text);
}

void TForm1::AddHistory() {
  if (History.AddHistory(gbk::fromQString(Edit1->currentText()), Settings.HisNum)) RefillHistoryBox();
}

void TForm1::SaveHistory() {
  History.SaveHistory();
}

void TForm1::PrevItemExecute() {
  if (!StepHistory(HistoryPos, static_cast<int>(History.Items.size()), +1)) return;
  History.HistoryNavigating = true;
  Edit1->setEditText(gbk::toQString(History.Items[static_cast<std::size_t>(HistoryPos)]));
  BitBtn1Click();
}

void TForm1::NextItemExecute() {
  if (!StepHistory(HistoryPos, static_cast<int>(History.Items.size()), -1)) return;
  History.HistoryNavigating = true;
  Edit1->setEditText(gbk::toQString(History.Items[static_cast<std::size_t>(HistoryPos)]));
  BitBtn1Click();
}

void TForm1::Timer1Timer() {
  BitBtn2->setEnabled(NrMemo->SelectionExists());
  if (Searching)
    ShowProgress(Progress.ProgressPos.load(std::memory_order_relaxed),
                 Progress.ProgressMax.load(std::memory_order_relaxed));
}

void TForm1::ShowProgress(int pos, int max) {
  // A maximum of 0 would make the bar a busy animation: between two
  // dictionaries it stands empty.
  ProgressBar->setMaximum(std::max(max, 1));
  ProgressBar->setValue(max > 0 ? pos : 0);
}

void TForm1::ShowDictionaryCount() {
  SetStatusText(0, DictionaryCountText(Dictionaries));
}

void TForm1::SetStatusText(int panel, const AnsiString& text) {
  if (panel < 0 || panel > 4) return;
  QLabel* p = StatusPanels[panel];
  p->setText(gbk::toQString(text));
  p->setFixedWidth(p->fontMetrics().horizontalAdvance(p->text()) + 10);
}

AnsiString TForm1::StatusText(int panel) const {
  return panel >= 0 && panel <= 4 ? gbk::fromQString(StatusPanels[panel]->text()) : AnsiString();
}

}  // namespace kv
