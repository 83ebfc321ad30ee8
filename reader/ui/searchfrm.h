#pragma once
// The search pane: a dockable pane listing the hits of a search, with a busy
// panel and a stop button while one runs. Its thread walks the contents tree;
// the reports come back to this pane on the GUI thread, one at a time, in
// walk order.
#include <QPointer>
#include <cstdint>
#include <memory>

#include "docking.h"
#include "searchthd.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace kv {

class FTocTree;
struct FNode;

class TSearchFrm : public TDockableForm, public FSearchThdReports {
  Q_OBJECT
 public:
  explicit TSearchFrm(QWidget* owner);
  ~TSearchFrm() override;

  QWidget* Panel1;
  QLabel* Label1;
  QProgressBar* Animate1;
  QPushButton* Button1;
  QTreeWidget* LvSearchResu;

  AnsiString SearchText;
  std::unique_ptr<FSearchThd> SearchThread;
  QPointer<FTocTree> TocPane;
  std::int32_t SearchMode = smTitle;
  std::int32_t HitCount = 0;
  // Where the end of a search is told (the main window's status bar).
  QPointer<QStatusBar> StatusBar1;

  void CreateThread();
  void StartSearch();
  bool IsBusy() const { return SearchThread && SearchThread->IsBusy(); }
  void ClearResults();
  void AddResult(FNode* node);
  void LvSearchResuDblClick();
  void Button1Click();
  // The contents pane is about to free its nodes: the search stops and the
  // rows that point at them go.
  void NodesFreeing();

  // FSearchThdReports
  void ReportWaiting() override;
  void SearchStarted(const AnsiString& word) override;
  void HitFound(FNode* node) override;
  void SearchDone() override;

  static FNode* RowNode(const QTreeWidgetItem* row);

 private:
  bool searched_ = false;  // a search started since the last end
};

}  // namespace kv
