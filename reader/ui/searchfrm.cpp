/*
 * Builds the search pane and relays between its search thread and the contents pane. StartSearch
 * packs the search text, mode and the contents pane's tree, library, folder and encoding into a
 * job for the thread. Each report is handed over on the GUI thread through ReportWaiting:
 * SearchStarted resets the hit count, HitFound adds a row, and SearchDone hides the busy panel and
 * writes the outcome to the status bar. A double-clicked row selects its node in the contents pane
 * and opens it marked with the search text.
 */
#include "searchfrm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "readertexts.h"
#include "toc.h"
#include "toctree.h"

namespace kv {

namespace {
// Rows keep their FNode as a raw pointer under this role, which RowNode reads back, so a row is
// valid only while the contents pane keeps its nodes; NodesFreeing clears the rows before the
// nodes go.
constexpr int NodeRole = Qt::UserRole;
QString text(int index) {
  return gbk::toQString(GetText(index));
}
}  // namespace

TSearchFrm::TSearchFrm(QWidget* owner) : TDockableForm(owner) {
  setObjectName("SearchFrm");
  SetCaption(GetText(43));
  auto* layout = new QVBoxLayout(ClientArea());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  Panel1 = new QWidget(ClientArea());
  Panel1->setFixedHeight(26);
  auto* row = new QHBoxLayout(Panel1);
  row->setContentsMargins(4, 1, 4, 1);
  Label1 = new QLabel(text(44), Panel1);
  Animate1 = new QProgressBar(Panel1);
  // A range of 0..1 draws a still bar; StartSearch sets 0..0, which Qt draws as a busy animation,
  // and SearchDone sets it back.
  Animate1->setRange(0, 1);
  Animate1->setTextVisible(false);
  Animate1->setMaximumWidth(120);
  Button1 = new QPushButton(text(45), Panel1);
  row->addWidget(Label1);
  row->addWidget(Animate1);
  row->addStretch(1);
  row->addWidget(Button1);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

  LvSearchResu = new QTreeWidget(ClientArea());
  LvSearchResu->setObjectName("LvSearchResu");
  LvSearchResu->setRootIsDecorated(false);
  LvSearchResu->setSelectionBehavior(QAbstractItemView::SelectRows);
  LvSearchResu->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LvSearchResu->setHeaderLabels({text(43), text(46)});
  LvSearchResu->header()->resizeSection(0, 185);
  LvSearchResu->header()->resizeSection(1, 369);
  connect(LvSearchResu, &QTreeWidget::itemDoubleClicked, this, [this] { LvSearchResuDblClick(); });

  layout->addWidget(Panel1);
  layout->addWidget(LvSearchResu, 1);
  Panel1->hide();
  CreateThread();
}

TSearchFrm::~TSearchFrm() {
  // Joins the thread; reports not yet handed over are dropped with it.
  SearchThread.reset();
}

void TSearchFrm::CreateThread() {
  if (!SearchThread) SearchThread = std::make_unique<FSearchThd>(this);
}

void TSearchFrm::ReportWaiting() {
  // Search thread: the report is handed over on the GUI thread, unless this
  // pane has gone by then.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (SearchThread) SearchThread->DeliverReport();
      },
      Qt::QueuedConnection);
}

void TSearchFrm::StartSearch() {
  // Starting while a search runs does nothing: the running search is neither stopped nor replaced.
  if (SearchText.empty() || IsBusy()) return;
  CreateThread();
  FSearchJob job;
  job.SearchText = SearchText;
  job.SearchMode = SearchMode;
  // With no contents pane the job still goes out, with no tree, an empty library, no folder and
  // encoding 0.
  job.Tree = TocPane ? &TocPane->Nodes() : nullptr;
  job.Library = TocPane ? TocPane->Directory : AnsiString();
  job.Folder = TocPane ? TocPane->Folder : nullptr;
  job.Encoding = TocPane ? TocPane->EncodingCode() : 0;
  // If the thread refuses the job, the busy panel stays hidden.
  if (!SearchThread->Start(job)) return;
  Panel1->show();
  Animate1->setRange(0, 0);  // the busy animation runs
}

void TSearchFrm::ClearResults() {
  LvSearchResu->clearSelection();
  LvSearchResu->clear();
}

void TSearchFrm::AddResult(FNode* node) {
  auto* row = new QTreeWidgetItem(LvSearchResu);
  row->setText(0, gbk::toQString(node->TreeNode ? node->TreeNode->Text : AnsiString()));
  row->setText(1, gbk::toQString(node->Path));
  row->setData(0, NodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(node)));
}

FNode* TSearchFrm::RowNode(const QTreeWidgetItem* row) {
  return row ? reinterpret_cast<FNode*>(row->data(0, NodeRole).value<quintptr>()) : nullptr;
}

void TSearchFrm::SearchStarted(const AnsiString&) {
  HitCount = 0;
  // SearchDone tells the status bar only when this is set.
  searched_ = true;
}

void TSearchFrm::HitFound(FNode* node) {
  if (!node) return;
  AddResult(node);
  ++HitCount;
}

void TSearchFrm::SearchDone() {
  Animate1->setRange(0, 1);
  Panel1->hide();
  // The thread's first end, before any search, has nothing to tell.
  if (!searched_ || !StatusBar1) return;
  searched_ = false;
  // With no hits, the message names the text that was searched for.
  AnsiString message = HitCount > 0 ? gbk::lit("搜索已完成") : gbk::lit("全文中未找到 ") + SearchText;
  StatusBar1->showMessage(gbk::toQString(message));
}

void TSearchFrm::Button1Click() {
  if (SearchThread) SearchThread->RequestStop();
}

void TSearchFrm::LvSearchResuDblClick() {
  QTreeWidgetItem* row = LvSearchResu->currentItem();
  FNode* node = RowNode(row);
  if (!node || !TocPane) return;
  // A node with no tree item leaves the contents pane's selection as it was, so whatever is
  // selected there is opened.
  if (QTreeWidgetItem* item = TocPane->ItemOf(node->TreeNode)) {
    TocPane->TreeView->setCurrentItem(item);
    item->setSelected(true);
  }
  TocPane->OpenSelectedMarked(SearchText);
}

void TSearchFrm::NodesFreeing() {
  // The thread is stopped and waited for first, so no report can add a row for a node about to be
  // freed.
  if (SearchThread) SearchThread->StopAndWait();
  ClearResults();
}

}  // namespace kv
