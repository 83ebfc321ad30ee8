// The look-up: the button, the result rows, the history and its steps, the
// timer and the status bar.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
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
  flushResults();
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
  // Hits come in runs of one dictionary: its name is converted once a run.
  if (dict != rowNameOf_) {
    rowNameOf_ = dict;
    rowName_ = gbk::toQString(dict->ZdName);
  }
  auto* row = new QTreeWidgetItem(QStringList{gbk::toQString(dict->TitleOf(record)), rowName_});
  row->setData(0, Qt::UserRole, static_cast<uint>(ResultRowData(dict->Index, record)));
  setRowIcon(row, 0);
  ++ListView1Tag;
  pendingRows_.append(row);
  if (updateDepth_ == 0) flushResults();
}

// One insertion and one caption for the rows of a slice: inserted one at a
// time, each row costs the list a relayout.
void TForm1::flushResults() {
  if (flushTimer_) flushTimer_->stop();
  if (pendingRows_.isEmpty()) return;
  lastFlush_.start();
  ListView1->addTopLevelItems(pendingRows_);
  pendingRows_.clear();
  ListView1->headerItem()->setText(0, gbk::toQString(FormatUiText(GetUiText(22), {ListView1Tag})));
}

void TForm1::BeginUpdate() {
  ++updateDepth_;
}

void TForm1::EndUpdate() {
  if (updateDepth_ == 0 || --updateDepth_ > 0) return;
  // While a look-up runs, each insertion costs the list a pass over all its
  // rows: waiting rows go in once 50 ms have passed and they add a quarter
  // to the list, or 200 ms after they began to wait, so the passes add up
  // to a few times the final list, never to its square.
  constexpr int kFlushMs = 50;
  if (Searching && lastFlush_.isValid() &&
      (!lastFlush_.hasExpired(kFlushMs) || pendingRows_.size() < ListView1->topLevelItemCount() / 4)) {
    if (!flushTimer_) {
      flushTimer_ = new QTimer(this);
      flushTimer_->setSingleShot(true);
      connect(flushTimer_, &QTimer::timeout, this, [this] { flushResults(); });
    }
    // Rows that wait are shown within a moment even when no more come.
    if (!flushTimer_->isActive()) flushTimer_->start(4 * kFlushMs);
    return;
  }
  flushResults();
}

void TForm1::SetResultCaption(const AnsiString& caption) {
  ListView1->headerItem()->setText(0, gbk::toQString(caption));
}

void TForm1::ClearResults() {
  ListView1->setCurrentItem(nullptr);  // the row's deselection sees it alive
  ListView1->clear();
  qDeleteAll(pendingRows_);
  pendingRows_.clear();
  if (flushTimer_) flushTimer_->stop();
  lastFlush_.invalidate();
  rowNameOf_ = nullptr;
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
  tellLater(History.TakeFailureNotice());
}

void TForm1::SaveHistory() {
  History.SaveHistory();
  tellLater(History.TakeFailureNotice());
}

void TForm1::tellLater(const AnsiString& text) {
  if (text.empty()) return;
  QMetaObject::invokeMethod(
      this, [this, text] { ShowMessage(text, this); }, Qt::QueuedConnection);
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
