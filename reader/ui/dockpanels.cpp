/*
 * Lays out four dock panels and their splitter bars around a client widget, and opens, collapses
 * and resizes them. Each TDockPanel holds its panes in a QSplitter and passes its dock events to
 * the owning TDockPanels, which decides whether to open or collapse it. Every SetExtent call runs
 * LayoutPanels again, which fits the chosen extents into the current window. A TSplitterBar drag
 * sets a new extent after ClampExtent limits it. A collapsed panel has extent 1 and a hidden bar,
 * and a hidden bar counts as zero thickness in both clamping and layout.
 */
#include "dockpanels.h"

#include <QMouseEvent>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

namespace kv {

namespace {
// True for panels whose extent is a height; their splitter sets panes side by side and their bar
// drags vertically.
bool horizontalEdge(TDockEdge e) {
  return e == TDockEdge::Top || e == TDockEdge::Bottom;
}
}  // namespace

// ---------------------------------------------------------------- panel

TDockPanel::TDockPanel(TDockEdge edge, TDockPanels* owner) : QWidget(owner), Edge_(edge), Owner_(owner) {
  auto* layout = new QVBoxLayout(this);
  // No margins, so the splitter fills the whole panel.
  layout->setContentsMargins(0, 0, 0, 0);
  // Left and right panels stack their panes, top and bottom ones set them
  // side by side.
  Splitter_ = new QSplitter(horizontalEdge(edge) ? Qt::Horizontal : Qt::Vertical, this);
  // Panes cannot be dragged down to nothing inside a panel.
  Splitter_->setChildrenCollapsible(false);
  layout->addWidget(Splitter_);
}

int TDockPanel::ShownExtent() const {
  // Reads the real geometry, which LayoutPanels may have made smaller than Extent_ when the window
  // is too small.
  return horizontalEdge(Edge_) ? height() : width();
}

void TDockPanel::SetExtent(int extent) {
  // Values below 1 become 1, the collapsed strip that Collapsed() tests for. The whole window is
  // then laid out again at once.
  Extent_ = std::max(1, extent);
  Owner_->LayoutPanels();
}

QList<TDockableForm*> TDockPanel::DockClients() const {
  QList<TDockableForm*> out;
  for (int i = 0; i < Splitter_->count(); ++i)
    if (auto* f = qobject_cast<TDockableForm*>(Splitter_->widget(i))) out.push_back(f);
  return out;
}

bool TDockPanel::DockOver(QWidget* source, QPoint, QRect& preview) {
  return Owner_->PanelDockOver(this, source, preview);
}

void TDockPanel::DockDrop(TDockableForm* source, QPoint global) {
  // Sources that are not dockable forms are ignored.
  if (!Owner_->LeftDockPanelGetSiteInfo(source)) return;
  // Before or after the panes already there, by which half is hit.
  QPoint p = mapFromGlobal(global);
  // For example, a top panel 400 wide hit at x=150 gives first; a left panel is split by its
  // height instead. An empty panel always takes alNone.
  bool first = horizontalEdge(Edge_) ? p.x() < width() / 2 : p.y() < height() / 2;
  DockInto(source, this, first && Splitter_->count() > 0 ? TAlign::alTop : TAlign::alNone);
}

void TDockPanel::InsertClient(TDockableForm* client, TAlign align) {
  // alLeft and alTop put the client at index 0. Any other align appends it after the last pane.
  int at = align == TAlign::alLeft || align == TAlign::alTop ? 0 : Splitter_->count();
  Splitter_->insertWidget(at, client);
}

void TDockPanel::RemoveClient(TDockableForm* client) {
  // Only a client that is really in this splitter is detached; taking its parent away removes it
  // from the splitter.
  if (Splitter_->indexOf(client) >= 0) client->setParent(nullptr);
}

bool TDockPanel::UnDock(TDockableForm* client, TDockSite*) {
  // Always allows the undock; the owner only decides whether the panel collapses.
  Owner_->LeftDockPanelUnDock(this, client);
  return true;
}

void TDockPanel::DockDropped(TDockableForm*) {
  Owner_->LeftDockPanelDockDrop(this);
}

// ---------------------------------------------------------------- splitter bar

TSplitterBar::TSplitterBar(TDockPanel* panel, int thickness, TDockPanels* owner)
    : QWidget(owner), Panel_(panel), Owner_(owner), Thickness_(thickness) {
  setCursor(horizontalEdge(panel->Edge()) ? Qt::SizeVerCursor : Qt::SizeHorCursor);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Mid);
}

void TSplitterBar::mousePressEvent(QMouseEvent* e) {
  // Records the global press point and the shown extent, so each move measures from the press and
  // not from the last move.
  PressPos_ = e->globalPosition().toPoint();
  PressExtent_ = Panel_->ShownExtent();
}

void TSplitterBar::mouseMoveEvent(QMouseEvent* e) {
  if (!(e->buttons() & Qt::LeftButton)) return;
  QPoint d = e->globalPosition().toPoint() - PressPos_;
  int delta = 0;
  // The sign makes a drag away from the panel's edge grow it. A right panel shown 200 wide,
  // dragged 30 px left: d.x=-30, delta=30, want 230.
  switch (Panel_->Edge()) {
    case TDockEdge::Left:
      delta = d.x();
      break;
    case TDockEdge::Right:
      delta = -d.x();
      break;
    case TDockEdge::Top:
      delta = d.y();
      break;
    case TDockEdge::Bottom:
      delta = -d.y();
      break;
  }
  Panel_->SetExtent(Owner_->ClampExtent(Panel_, PressExtent_ + delta));
}

// ---------------------------------------------------------------- panels

TDockPanels::TDockPanels(QWidget* parent) : QWidget(parent) {
  LeftDockPanel = new TDockPanel(TDockEdge::Left, this);
  RightDockPanel = new TDockPanel(TDockEdge::Right, this);
  TopDockPanel = new TDockPanel(TDockEdge::Top, this);
  BottomDockPanel = new TDockPanel(TDockEdge::Bottom, this);
  // All four panels and bars must exist before CollapseDockPanels, since each SetExtent lays out
  // all of them.
  VSplitter = new TSplitterBar(LeftDockPanel, 3, this);
  VSplitter1 = new TSplitterBar(RightDockPanel, 3, this);
  HSplitter = new TSplitterBar(TopDockPanel, 3, this);
  HSplitter1 = new TSplitterBar(BottomDockPanel, 2, this);
  CollapseDockPanels();
}

void TDockPanels::SetClient(QWidget* client) {
  // Client_ is a QPointer, so once the client is deleted the layout skips it.
  Client_ = client;
  if (client) {
    client->setParent(this);
    client->show();
  }
  LayoutPanels();
}

TSplitterBar* TDockPanels::SplitterOf(const TDockPanel* panel) const {
  if (panel == LeftDockPanel) return VSplitter;
  if (panel == RightDockPanel) return VSplitter1;
  if (panel == TopDockPanel) return HSplitter;
  // Any pointer other than the first three, the bottom panel included, gets the bottom bar.
  return HSplitter1;
}

void TDockPanels::CollapseDockPanels() {
  for (TDockPanel* p : {LeftDockPanel, RightDockPanel, TopDockPanel, BottomDockPanel}) {
    SplitterOf(p)->hide();
    // Each call runs LayoutPanels, so the layout settles as each panel collapses.
    p->SetExtent(1);
  }
}

void TDockPanels::ShowDockPanel(TDockPanel* panel, bool show, QWidget* control) {
  if (!panel) return;
  // Hiding is refused when PanelMayCollapse rejects the panel's visible pane count.
  if (!show && !PanelMayCollapse(panel->VisibleDockClientCount())) return;
  SetPanelOpen(panel, show);
  // The control is shown only after its panel has opened.
  if (show && control) control->show();
}

void TDockPanels::SetPanelOpen(TDockPanel* panel, bool open) {
  // The bar's visibility is set before the extent, so the layout that SetExtent triggers already
  // counts its thickness.
  SplitterOf(panel)->setVisible(open);
  panel->SetExtent(open ? DockPanelOpenSize(panel->Edge(), width(), height()) : 1);
}

void TDockPanels::HideDockPanel(TDockPanel* panel) {
  ShowDockPanel(panel, false, nullptr);
}

void TDockPanels::PaneClose(TDockableForm* Sender, TCloseAction& Action) {
  if (OnPaneClosing) OnPaneClosing(Sender);
  Sender->FormClose(Sender, Action);
}

void TDockPanels::TogglePane(TDockableForm* pane) {
  // A visible pane is just closed; the rest shows a hidden one.
  if (!pane->isHidden()) {
    pane->close();
    return;
  }
  TDockSite* site = pane->HostDockSite();
  TPaneHolder holder = TPaneHolder::None;
  QWidget* host = site ? site->SiteWidget() : nullptr;
  auto* panel = dynamic_cast<TDockPanel*>(site);
  if (dynamic_cast<TTabDockHost*>(site))
    holder = TPaneHolder::TabHost;
  else if (dynamic_cast<TConjoinDockHost*>(site))
    holder = TPaneHolder::ConjoinHost;
  else if (panel)
    holder = TPaneHolder::Panel;
  // TogglePaneStep picks the steps from the holder kind, whether the host shows, and whether the
  // panel is collapsed.
  switch (TogglePaneStep(holder, host && !host->isHidden(), panel && panel->Collapsed())) {
    case TToggleStep::ShowTabHostThenPane:
      host->show();
      pane->show();
      break;
    case TToggleStep::ShowConjoinHostThenPane:
      host->show();
      UpdateCaption(host, pane);
      pane->show();
      break;
    case TToggleStep::OpenPanelWithPane:
      ShowDockPanel(panel, true, pane);
      break;
    case TToggleStep::ShowPane:
      pane->show();
      break;
  }
}

bool TDockPanels::LeftDockPanelGetSiteInfo(QWidget* client) const {
  return qobject_cast<TDockableForm*>(client) != nullptr;
}

bool TDockPanels::PanelDockOver(TDockPanel* panel, QWidget* source, QRect& preview) const {
  if (!LeftDockPanelGetSiteInfo(source)) return false;
  TRect r = DockPanelPreview(panel->Edge(), panel->width(), panel->height(), width(), height());
  // QRect's two-point form includes its bottom-right corner, hence the (1,1) taken off the far
  // corner.
  preview = QRect(panel->mapToGlobal(QPoint(r.Left, r.Top)),
                  panel->mapToGlobal(QPoint(r.Right, r.Bottom)) - QPoint(1, 1));
  return true;
}

void TDockPanels::LeftDockPanelDockDrop(TDockPanel* panel) {
  if (PanelOpensOnDrop(panel->Collapsed(), panel->VisibleDockClientCount()))
    ShowDockPanel(panel, true, nullptr);
}

void TDockPanels::LeftDockPanelUnDock(TDockPanel* panel, TDockableForm* client) {
  // The leaving pane is still here: the others decide.
  if (PanelMayCollapse(panel->VisibleDockClientCount(client))) SetPanelOpen(panel, false);
}

int TDockPanels::ClampExtent(const TDockPanel* panel, int want) const {
  // Room is the whole width or height less the opposite panel's shown extent and both visible
  // bars. For example, width 1000, right panel shown 200, both bars showing at 3: the left panel
  // gets room 794, which ClampDockExtent then limits using the client's minimum width.
  auto thick = [](TSplitterBar* s) { return s->isHidden() ? 0 : s->Thickness(); };
  int room = 0;
  switch (panel->Edge()) {
    case TDockEdge::Left:
      room = width() - RightDockPanel->ShownExtent() - thick(VSplitter) - thick(VSplitter1);
      break;
    case TDockEdge::Right:
      room = width() - LeftDockPanel->ShownExtent() - thick(VSplitter) - thick(VSplitter1);
      break;
    case TDockEdge::Top:
      room = height() - BottomDockPanel->ShownExtent() - thick(HSplitter) - thick(HSplitter1);
      break;
    case TDockEdge::Bottom:
      room = height() - TopDockPanel->ShownExtent() - thick(HSplitter) - thick(HSplitter1);
      break;
  }
  const QSize least = ClientMinimum();
  return ClampDockExtent(want, room, horizontalEdge(panel->Edge()) ? least.height() : least.width());
}

QSize TDockPanels::ClientMinimum() const {
  // The documents' own least size: a work area keeps room for a window's
  // caption.
  const QSize hint = Client_ ? Client_->minimumSizeHint() : QSize();
  // Each side is at least kMinDockExtent, even with no client or an empty size hint.
  return QSize(std::max(kMinDockExtent, hint.width()), std::max(kMinDockExtent, hint.height()));
}

void TDockPanels::resizeEvent(QResizeEvent* e) {
  // The base handler runs first, so width() and height() already hold the new size.
  QWidget::resizeEvent(e);
  LayoutPanels();
}

void TDockPanels::LayoutPanels() {
  const int W = width(), H = height();
  auto thick = [](TSplitterBar* s) { return s->isHidden() ? 0 : s->Thickness(); };
  // A window too small for the panels' chosen extents narrows the panels,
  // not the documents; the chosen extents come back as it grows again.
  const QSize least = ClientMinimum();
  // Both chosen extents, whether each bar shows, and the room left after the visible bars go in. A
  // and B come back as the extents to show.
  const TDockExtents across =
      FitDockExtents(LeftDockPanel->Extent(), !VSplitter->isHidden(), RightDockPanel->Extent(),
                     !VSplitter1->isHidden(), W - thick(VSplitter) - thick(VSplitter1), least.width());
  const TDockExtents down =
      FitDockExtents(TopDockPanel->Extent(), !HSplitter->isHidden(), BottomDockPanel->Extent(),
                     !HSplitter1->isHidden(), H - thick(HSplitter) - thick(HSplitter1), least.height());
  const int lw = across.A, rw = across.B;
  const int th = down.A, bh = down.B;
  LeftDockPanel->setGeometry(0, 0, lw, H);
  // Bars are placed at full thickness even when hidden; only the client column uses thick().
  VSplitter->setGeometry(lw, 0, VSplitter->Thickness(), H);
  RightDockPanel->setGeometry(W - rw, 0, rw, H);
  VSplitter1->setGeometry(W - rw - VSplitter1->Thickness(), 0, VSplitter1->Thickness(), H);
  // For example, W=1000, lw=200 with its bar showing, rw=1 with its bar hidden: x0=203, x1=999,
  // cw=796.
  const int x0 = lw + thick(VSplitter), x1 = W - rw - thick(VSplitter1);
  const int cw = std::max(0, x1 - x0);
  // The top and bottom panels span only the middle column; the left and right ones take the full
  // height.
  TopDockPanel->setGeometry(x0, 0, cw, th);
  HSplitter->setGeometry(x0, th, cw, HSplitter->Thickness());
  BottomDockPanel->setGeometry(x0, H - bh, cw, bh);
  HSplitter1->setGeometry(x0, H - bh - HSplitter1->Thickness(), cw, HSplitter1->Thickness());
  const int y0 = th + thick(HSplitter), y1 = H - bh - thick(HSplitter1);
  // The client's height is clamped at 0 when the top and bottom panels overlap.
  if (Client_) Client_->setGeometry(x0, y0, cw, std::max(0, y1 - y0));
}

}  // namespace kv
