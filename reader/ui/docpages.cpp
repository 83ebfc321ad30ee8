#include "docpages.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QShortcut>
#include <QStyle>
#include <QTabBar>

#include "toctree.h"

namespace kv {

// ---------------------------------------------------------------- tab row

TDocPageControl::TDocPageControl(QWidget* parent) : QTabWidget(parent) {
  setObjectName("PageControl1");
  setDocumentMode(true);
  setUsesScrollButtons(true);
  tabBar()->installEventFilter(this);
  // The frame's keys for closing the active document, wherever the focus is
  // in the main window: Ctrl+F4 of windows with sub-windows, and the
  // desktop's own close key.
  auto* close = new QShortcut(this);
  close->setContext(Qt::WindowShortcut);
  QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Close);
  if (!keys.contains(QKeySequence(Qt::CTRL | Qt::Key_F4))) keys.prepend(QKeySequence(Qt::CTRL | Qt::Key_F4));
  close->setKeys(keys);
  connect(close, &QShortcut::activated, this, [this] {
    if (TDocForm* w = TDocForm::OfTab(ActivePage())) w->Close();
  });
  connect(this, &QTabWidget::currentChanged, this, [this](int index) {
    if (syncing_) return;
    SetActivePage(Pages(index));
    if (OnChange) OnChange();
  });
  fitHeight();
}

void TDocPageControl::fitHeight() {
  // Only the row of tabs shows; an empty row takes no room.
  setFixedHeight(tabBar()->sizeHint().height());
  setVisible(count() > 0);
}

void TDocPageControl::BindSheet(QWidget* sheet, TTabSheet* tab) {
  if (!sheet || !tab) return;
  sheets_[tab] = sheet;
  tab->SetPageControl(this);
}

void TDocPageControl::PageInserted(TTabSheet* tab, int index) {
  QWidget* sheet = sheets_[tab];
  if (!sheet) return;
  syncing_ = true;
  insertTab(index, sheet, gbk::toQString(tab->Caption()));
  syncing_ = false;
  fitHeight();
}

void TDocPageControl::PageRemoved(TTabSheet* tab, int index) {
  sheets_.erase(tab);
  syncing_ = true;
  removeTab(index);
  syncing_ = false;
  fitHeight();
}

void TDocPageControl::PageChanged(TTabSheet* tab, int index) {
  if (index < 0 || index >= count()) return;
  setTabText(index, gbk::toQString(tab->Caption()));
  // The active document's tab stands out.
  tabBar()->setTabTextColor(
      index, tab->Highlighted() ? palette().color(QPalette::Link) : palette().color(QPalette::WindowText));
}

void TDocPageControl::ActivePageChanged(TTabSheet* tab) {
  syncing_ = true;
  setCurrentIndex(tab ? IndexOf(tab) : -1);
  syncing_ = false;
}

void TDocPageControl::ShowActiveDocument(bool maximized) {
  TDocForm* w = TDocForm::OfTab(ActivePage());
  if (!w) return;
  w->Activate();
  if (maximized) w->Maximize();
}

bool TDocPageControl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tabBar() && event->type() == QEvent::MouseButtonRelease && OnMouseUp) {
    auto* e = static_cast<QMouseEvent*>(event);
    OnMouseUp(e->button(), e->modifiers());
  }
  return QTabWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- window

TDocForm::TDocForm(FTocTree* pane, TDocPageControl* pages, const FMyConfig* config)
    : TFrmRv(nullptr), pane_(pane), pages_(pages) {
  Config = config;
  if (pane) {
    LibraryDir = pane->Directory;
    LibraryFolder = pane->Folder;
  }
  // The main window's find commands forward to these; two owners of one key
  // would leave it to neither.
  Action1_FindTxt->setShortcut(QKeySequence());
  Action_FindNext->setShortcut(QKeySequence());
}

TDocForm::~TDocForm() = default;

QWidget* TDocForm::Form() {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) return sub;
  return this;
}

void TDocForm::SetIcon(const QImage& icon) {
  if (icon.isNull()) return;
  setWindowIcon(QIcon(QPixmap::fromImage(icon)));
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->setWindowIcon(windowIcon());
}

void TDocForm::SetCaption(const AnsiString& caption) {
  setWindowTitle(gbk::toQString(caption));
  if (TabSheet) TabSheet->SetCaption(caption);
}

AnsiString TDocForm::DocCaption() const {
  return gbk::fromQString(windowTitle());
}

void TDocForm::SetQz(FQzClass* qz, std::int32_t qzHeight, std::int32_t qzWidth) {
  Qz = qz;
  QzHeight = qzHeight;
  QzWidth = qzWidth;
}

void TDocForm::SetEvents(FDocWindowEvents events) {
  auto e = std::make_shared<FDocWindowEvents>(std::move(events));
  OnClose = [this, e](TFrmRv*) {
    if (e->OnClose) e->OnClose(this);
  };
  OnLinkClick = [this, e](TFrmRv*, const AnsiString& url) {
    if (e->OnLinkClick) e->OnLinkClick(this, url);
  };
  OnUnSelect = [this, e](TFrmRv*) {
    if (e->OnUnSelect) e->OnUnSelect(this);
  };
  OnSelect = [this, e](TFrmRv*) {
    if (e->OnSelect) e->OnSelect(this);
  };
  OnQryDict = [this, e](TFrmRv*, const AnsiString& word) {
    if (e->OnQryDict) e->OnQryDict(this, word);
  };
}

void TDocForm::SetTabSheet(QWidget* sheet) {
  if (!sheet) return;
  sheet_ = sheet;
  SetSheetWindow(sheet, this);
  auto* tab = new TTabSheet;
  TFrmRv::SetTabSheet(tab);
  if (pages_) pages_->BindSheet(sheet, tab);
}

void TDocForm::ReleaseView() {
  // The work area keeps its mode when this window goes: once it is gone,
  // the window of the tab that takes over comes forward, maximized when this
  // one was. (The work area by itself would bring up the window it
  // activated before, in the normal bounds it keeps behind a maximized one.)
  auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
  const bool maximized = sub && sub->isVisible() && sub->isMaximized();
  const bool shown = sub && sub->isVisible();
  TFrmRv::ReleaseView();  // the tab leaves the row
  delete sheet_.data();
  if (shown && pages_) {
    QPointer<TDocPageControl> pages = pages_;
    QMetaObject::invokeMethod(
        pages,
        [pages, maximized] {
          if (pages) pages->ShowActiveDocument(maximized);
        },
        Qt::QueuedConnection);
  }
}

bool TDocForm::IsStartPage() const {
  if (!pane_ || pane_->Nodes().Empty()) return false;
  const FNode* first = pane_->Nodes().Roots().front()->Data.get();
  return first && TFrmRv::Node == first;
}

bool TDocForm::IsMaximized() const {
  auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
  if (!sub) return isMaximized();
  // Behind a maximized window the work area keeps the others in their normal
  // bounds; each comes forward maximized all the same.
  QMdiSubWindow* active = sub->mdiArea() ? sub->mdiArea()->activeSubWindow() : nullptr;
  return sub->isMaximized() || (active && active->isMaximized());
}

FWindowBounds TDocForm::Bounds() const {
  auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
  QRect r = sub ? normal_ : normalGeometry();
  if (sub && r.isEmpty() && !sub->isMaximized()) r = sub->geometry();
  return FWindowBounds{r.x(), r.y(), r.width(), r.height()};
}

bool TDocForm::eventFilter(QObject* watched, QEvent* event) {
  // A sub-window has no normal geometry of its own to ask for: the bounds it
  // takes in its normal state are kept here.
  if (watched == parentWidget() && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
    auto* sub = static_cast<QWidget*>(watched);
    if (!(sub->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized))) normal_ = sub->geometry();
  }
  return TFrmRv::eventFilter(watched, event);
}

void TDocForm::PlaceIn(QMdiArea* work) {
  QMdiSubWindow* sub = work->addSubWindow(this);
  // The pane frees its windows; closing only tells it.
  sub->setAttribute(Qt::WA_DeleteOnClose, false);
  sub->installEventFilter(this);
  // The sub-window's menu would close it on the desktop's close key; with
  // the focus in the page, that twin of the main window's key leaves the
  // key to neither. The main window's key closes the active document.
  if (QMenu* menu = sub->systemMenu())
    for (QAction* a : menu->actions()) a->setShortcuts({});
  QSize area = work->viewport()->size();
  // Not laid out yet: the size a work area starts with.
  if (area.width() < 200 || area.height() < 150) area = area.expandedTo(QSize(640, 480));
  const int step = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub);
  const FWindowBounds b =
      CascadeBounds(static_cast<int>(work->subWindowList().size()) - 1, area.width(), area.height(), step);
  sub->setGeometry(b.Left, b.Top, b.Width, b.Height);
  normal_ = sub->geometry();
  sub->showMaximized();
}

void TDocForm::Maximize() {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
    sub->showMaximized();
  else
    showMaximized();
}

void TDocForm::SetBounds(const FWindowBounds& b) {
  QWidget* w = Form();
  w->showNormal();
  w->setGeometry(b.Left, b.Top, b.Width, b.Height);
}

TDocForm* TDocForm::OfTab(const TTabSheet* tab) {
  return tab ? dynamic_cast<TDocForm*>(tab->Tag) : nullptr;
}

// ---------------------------------------------------------------- factory

FDocWindow* TDocFormFactory::CreateDocWindow(FTocTree* owner) {
  auto* form = new TDocForm(owner, pages_, config_);
  if (work_) form->PlaceIn(work_);
  return form;
}

}  // namespace kv
