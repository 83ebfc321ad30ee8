#include "docking.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QRubberBand>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "dockpanels.h"
#include "readertexts.h"

namespace kv {
namespace {

// Every live dock site, for finding the one under the mouse.
std::vector<TDockSite*>& sites() {
  static std::vector<TDockSite*> all;
  return all;
}

QRect toQRect(const TRect& r) {
  return QRect(r.Left, r.Top, r.Width(), r.Height());
}

QRect globalRect(QWidget* w) {
  return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// Floating panes and hosts are tool windows of the main window, so they
// stay above it and go with it.
void makeWindow(QWidget* w, QWidget* owner) {
  w->setParent(owner, (owner ? Qt::Tool : Qt::Window) | Qt::WindowStaysOnTopHint);
}

}  // namespace

// ---------------------------------------------------------------- sites

TDockSite::TDockSite() {
  sites().push_back(this);
}

TDockSite::~TDockSite() {
  std::erase(sites(), this);
}

int TDockSite::VisibleDockClientCount() const {
  int n = 0;
  for (TDockableForm* c : DockClients())
    if (!c->isHidden()) ++n;
  return n;
}

bool TDockSite::UnDock(TDockableForm*, TDockSite*) {
  return true;
}

void TDockSite::DockDropped(TDockableForm*) {}

bool DockInto(TDockableForm* client, TDockSite* target, TAlign align) {
  if (!client || !target || target == client) return false;
  const bool shown = !client->isHidden();
  if (TDockSite* old = client->Host_) {
    if (!old->UnDock(client, target)) return false;
    old->RemoveClient(client);
    client->Host_ = nullptr;
  }
  target->InsertClient(client, align);
  client->Host_ = target;
  client->setVisible(shown);
  target->DockDropped(client);
  return true;
}

bool FloatForm(TDockableForm* client, const QRect& screenRect) {
  const bool shown = !client->isHidden();
  if (TDockSite* old = client->Host_) {
    if (!old->UnDock(client, nullptr)) return false;
    old->RemoveClient(client);
    client->Host_ = nullptr;
  }
  if (!client->isWindow() || client->parentWidget() != client->Owner_) makeWindow(client, client->Owner_);
  client->setGeometry(screenRect);
  client->setVisible(shown);
  return true;
}

TDockSite* FindDockTarget(QWidget* source, QPoint global) {
  TDockSite* best = nullptr;
  for (TDockSite* s : sites()) {
    QWidget* w = s->SiteWidget();
    if (!w || !w->isVisible() || w == source || (source && source->isAncestorOf(w))) continue;
    if (auto* form = qobject_cast<TDockableForm*>(w); form && !form->DockSite) continue;
    if (!globalRect(w).contains(global)) continue;
    if (!best) {
      best = s;
      continue;
    }
    QWidget* b = best->SiteWidget();
    if (b->isAncestorOf(w)) {
      best = s;  // the innermost site
    } else if (!w->isAncestorOf(b)) {
      // Unrelated windows: a floating one lies above the main window.
      bool wFloats = w->window()->windowFlags() & Qt::WindowStaysOnTopHint;
      bool bFloats = b->window()->windowFlags() & Qt::WindowStaysOnTopHint;
      if (wFloats && !bFloats) best = s;
    }
  }
  if (best) return best;
  // A collapsed panel is a strip of one pixel: a panel takes drops that land
  // within a few pixels of it, as the class library's docking does.
  for (TDockSite* s : sites()) {
    auto* panel = dynamic_cast<TDockPanel*>(s);
    if (!panel || !panel->isVisible()) continue;
    const int reach = 10;
    if (globalRect(panel).adjusted(-reach, -reach, reach, reach).contains(global)) return s;
  }
  return nullptr;
}

void DragDockTo(TDockableForm* form, QPoint global) {
  TDockSite* target = FindDockTarget(form, global);
  QRect preview;
  if (target && target->DockOver(form, global, preview)) {
    target->DockDrop(form, global);
    return;
  }
  FloatForm(form, QRect(global, QSize(form->UndockWidth, form->UndockHeight)));
}

// ---------------------------------------------------------------- grabber

TDockGrabber::TDockGrabber(TDockableForm* form) : QWidget(form), form_(form) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 1, 1, 1);
  layout->setSpacing(2);
  label_ = new QLabel(this);
  close_ = new QToolButton(this);
  close_->setText(QStringLiteral("\u00D7"));
  close_->setAutoRaise(true);
  close_->setFixedSize(16, 16);
  layout->addWidget(label_, 1);
  layout->addWidget(close_);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Button);
  setCursor(Qt::SizeAllCursor);
  setFocusPolicy(Qt::ClickFocus);
  connect(close_, &QToolButton::clicked, form, [form] { form->close(); });
}

void TDockGrabber::SetCaption(const QString& text) {
  label_->setText(text);
}

void TDockGrabber::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  pressed_ = true;
  dragging_ = false;
  pressPos_ = e->globalPosition().toPoint();
}

void TDockGrabber::mouseMoveEvent(QMouseEvent* e) {
  if (!pressed_) return;
  QPoint global = e->globalPosition().toPoint();
  if (!dragging_ && (global - pressPos_).manhattanLength() < QApplication::startDragDistance()) return;
  dragging_ = true;
  if (!band_) band_ = new QRubberBand(QRubberBand::Rectangle);
  QRect preview;
  TDockSite* target = FindDockTarget(form_, global);
  if (!target || !target->DockOver(form_, global, preview))
    preview = QRect(global, QSize(form_->UndockWidth, form_->UndockHeight));
  band_->setGeometry(preview);
  band_->show();
}

void TDockGrabber::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) endDrag(true, e->globalPosition().toPoint());
}

void TDockGrabber::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape && pressed_) {
    endDrag(false, {});
    return;
  }
  QWidget::keyPressEvent(e);
}

void TDockGrabber::endDrag(bool drop, QPoint global) {
  const bool wasDragging = dragging_;
  pressed_ = dragging_ = false;
  delete band_;
  band_ = nullptr;
  // The form may move to another parent: this grabber goes with it.
  if (drop && wasDragging) DragDockTo(form_, global);
}

// ---------------------------------------------------------------- pane

TDockableForm::TDockableForm(QWidget* owner) : QWidget(nullptr), Owner_(owner) {
  makeWindow(this, owner);
  resize(UndockWidth, UndockHeight);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  Grabber_ = new TDockGrabber(this);
  ClientArea_ = new QWidget(this);
  layout->addWidget(Grabber_);
  layout->addWidget(ClientArea_, 1);
}

// A docked pane that is destroyed leaves its splitter or tab by Qt's own
// bookkeeping.
TDockableForm::~TDockableForm() = default;

void TDockableForm::SetCaption(const AnsiString& caption) {
  Caption_ = caption;
  QString text = gbk::toQString(caption);
  setWindowTitle(text);
  Grabber_->SetCaption(text);
  if (auto* tabs = qobject_cast<TTabDockHost*>(Host_ ? Host_->SiteWidget() : nullptr)) {
    int i = tabs->PageControl1->indexOf(this);
    if (i >= 0) tabs->PageControl1->setTabText(i, text);
  }
}

TAlign TDockableForm::ComputeDockingRect(TRect& rect, QPoint client) const {
  TRect r = rect;
  TAlign align = kv::ComputeDockingRect(r, client.x(), client.y(), width(), height());
  if (align != TAlign::alNone) rect = r;
  return align;
}

bool TDockableForm::FormDockOver(QWidget* Source, QPoint client, QRect& preview) {
  if (!qobject_cast<TDockableForm*>(Source)) return false;
  TRect r;
  if (ComputeDockingRect(r, client) != TAlign::alNone)
    preview =
        QRect(mapToGlobal(QPoint(r.Left, r.Top)), mapToGlobal(QPoint(r.Right, r.Bottom)) - QPoint(1, 1));
  else
    preview = globalRect(this);
  return true;
}

bool TDockableForm::DockOver(QWidget* source, QPoint global, QRect& preview) {
  return FormDockOver(source, mapFromGlobal(global), preview);
}

void TDockableForm::DockDrop(TDockableForm* source, QPoint global) {
  CMDockClient(source, mapFromGlobal(global));
}

void TDockableForm::CMDockClient(QWidget* Source, QPoint client) {
  auto* dropped = qobject_cast<TDockableForm*>(Source);
  TRect rect;
  TAlign align = ComputeDockingRect(rect, client);
  auto* panel = dynamic_cast<TDockPanel*>(Host_);
  TDropResult result = DropOnPane(dropped != nullptr && dropped != this, panel != nullptr, align);
  if (result == TDropResult::None) return;
  if (result == TDropResult::IntoPanel) {
    DockInto(dropped, panel, align);
    return;
  }
  const QRect bounds = globalRect(this);
  QWidget* host = nullptr;
  if (result == TDropResult::TabHost) {
    auto* tabs = new TTabDockHost(Owner_);
    tabs->setGeometry(bounds);
    DockInto(this, tabs, TAlign::alClient);
    DockInto(dropped, tabs, TAlign::alClient);
    host = tabs;
  } else {
    auto* conjoin = new TConjoinDockHost(Owner_);
    conjoin->setGeometry(bounds);
    DockInto(this, conjoin, TAlign::alNone);
    DockSite = false;
    DockInto(dropped, conjoin, align);
    dropped->DockSite = false;
    host = conjoin;
  }
  host->show();
}

void TDockableForm::FormClose(QObject*, TCloseAction& Action) {
  if (auto* conjoin = dynamic_cast<TConjoinDockHost*>(Host_)) {
    UpdateCaption(conjoin, this);
    if (ConjoinHideOnPaneClose(conjoin->VisibleDockClientCount())) conjoin->hide();
  }
  if (auto* panel = dynamic_cast<TDockPanel*>(Host_)) {
    QPointer<TDockPanels> mw = MainWnd;
    QPointer<TDockPanel> p = panel;
    if (mw)
      QMetaObject::invokeMethod(
          mw,
          [mw, p] {
            if (mw && p) mw->HideDockPanel(p);
          },
          Qt::QueuedConnection);
  }
  Action = TCloseAction::caHide;
}

void TDockableForm::FormShow() {
  if (auto* conjoin = dynamic_cast<TConjoinDockHost*>(Host_)) UpdateCaption(conjoin, this);
}

void TDockableForm::closeEvent(QCloseEvent* e) {
  TCloseAction action = TCloseAction::caHide;
  if (OnClose)
    OnClose(this, action);
  else
    FormClose(this, action);
  if (action == TCloseAction::caNone || action == TCloseAction::caMinimize) {
    e->ignore();
    return;
  }
  e->accept();
  if (action == TCloseAction::caFree) deleteLater();
}

void TDockableForm::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!e->spontaneous()) FormShow();
}

void TDockableForm::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (isWindow()) {
    UndockWidth = width();
    UndockHeight = height();
  }
}

void UpdateCaption(QWidget* host, QWidget*) {
  host->setWindowTitle(gbk::toQString(GetText(47)));
}

// ---------------------------------------------------------------- side by side

TConjoinDockHost::TConjoinDockHost(QWidget* owner) : QWidget(nullptr) {
  makeWindow(this, owner);
  resize(396, 284);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Splitter_ = new QSplitter(Qt::Horizontal, this);
  Splitter_->setChildrenCollapsible(false);
  layout->addWidget(Splitter_);
}

TConjoinDockHost::~TConjoinDockHost() = default;

QList<TDockableForm*> TConjoinDockHost::DockClients() const {
  QList<TDockableForm*> out;
  for (int i = 0; i < Splitter_->count(); ++i)
    if (auto* f = qobject_cast<TDockableForm*>(Splitter_->widget(i))) out.push_back(f);
  return out;
}

void TConjoinDockHost::InsertClient(TDockableForm* client, TAlign align) {
  if (Splitter_->count() == 1) {
    Splitter_->setOrientation(align == TAlign::alTop || align == TAlign::alBottom ? Qt::Vertical
                                                                                  : Qt::Horizontal);
  }
  int at = align == TAlign::alLeft || align == TAlign::alTop ? 0 : Splitter_->count();
  Splitter_->insertWidget(at, client);
  Splitter_->setStretchFactor(Splitter_->indexOf(client), 1);
}

void TConjoinDockHost::RemoveClient(TDockableForm* client) {
  if (Splitter_->indexOf(client) >= 0) client->setParent(nullptr);
}

bool TConjoinDockHost::DockOver(QWidget* source, QPoint global, QRect& preview) {
  if (!qobject_cast<TDockableForm*>(source)) return false;
  TRect r;
  QPoint p = mapFromGlobal(global);
  if (kv::ComputeDockingRect(r, p.x(), p.y(), width(), height()) == TAlign::alNone) return false;
  preview = toQRect(r).translated(mapToGlobal(QPoint(0, 0)));
  return true;
}

void TConjoinDockHost::DockDrop(TDockableForm* source, QPoint global) {
  TRect r;
  QPoint p = mapFromGlobal(global);
  TAlign align = kv::ComputeDockingRect(r, p.x(), p.y(), width(), height());
  if (align == TAlign::alClient) align = TAlign::alNone;
  DockInto(source, this, align);
}

void TConjoinDockHost::DockDropped(TDockableForm*) {
  UpdateCaption(this);
}

bool TConjoinDockHost::UnDock(TDockableForm* client, TDockSite* newTarget) {
  client->DockSite = true;
  TUndock u = ConjoinUndock(DockClientCount(), newTarget == this);
  if (u.CloseHost) QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
  UpdateCaption(this);
  return u.Allow;
}

void TConjoinDockHost::DoFloat(TDockableForm* client) {
  QPoint topLeft = client->mapToGlobal(QPoint(0, 0));
  QPoint bottomRight = client->mapToGlobal(QPoint(client->UndockWidth, client->UndockHeight));
  FloatForm(client, QRect(topLeft, bottomRight - QPoint(1, 1)));
}

void TConjoinDockHost::closeEvent(QCloseEvent* e) {
  QList<TDockableForm*> clients = DockClients();
  e->accept();
  if (HostClose(static_cast<int>(clients.size())) == THostClose::FloatAndFree) {
    if (!clients.isEmpty()) DoFloat(clients.front());
    deleteLater();
  }
}

// ---------------------------------------------------------------- tabs

TTabDockHost::TTabDockHost(QWidget* owner) : QWidget(nullptr) {
  makeWindow(this, owner);
  resize(438, 305);
  setWindowTitle(gbk::toQString(GetText(47)));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  PageControl1 = new QTabWidget(this);
  PageControl1->setTabPosition(QTabWidget::South);
  layout->addWidget(PageControl1);
}

TTabDockHost::~TTabDockHost() = default;

QList<TDockableForm*> TTabDockHost::DockClients() const {
  QList<TDockableForm*> out;
  for (int i = 0; i < PageControl1->count(); ++i)
    if (auto* f = qobject_cast<TDockableForm*>(PageControl1->widget(i))) out.push_back(f);
  return out;
}

void TTabDockHost::InsertClient(TDockableForm* client, TAlign) {
  int i = PageControl1->addTab(client, gbk::toQString(client->Caption()));
  PageControl1->setTabVisible(i, !client->isHidden());
  client->installEventFilter(this);
}

void TTabDockHost::RemoveClient(TDockableForm* client) {
  int i = PageControl1->indexOf(client);
  if (i < 0) return;
  client->removeEventFilter(this);
  PageControl1->removeTab(i);
  client->setParent(nullptr);
}

bool TTabDockHost::eventFilter(QObject* watched, QEvent* event) {
  // A closed pane hides its tab, a shown one brings it back.
  if (event->type() == QEvent::HideToParent || event->type() == QEvent::ShowToParent) {
    int i = PageControl1->indexOf(static_cast<QWidget*>(watched));
    if (i >= 0) PageControl1->setTabVisible(i, event->type() == QEvent::ShowToParent);
  }
  return QWidget::eventFilter(watched, event);
}

bool TTabDockHost::DockOver(QWidget* source, QPoint, QRect& preview) {
  if (!qobject_cast<TDockableForm*>(source)) return false;
  preview = globalRect(PageControl1);
  return true;
}

void TTabDockHost::DockDrop(TDockableForm* source, QPoint) {
  DockInto(source, this, TAlign::alClient);
}

bool TTabDockHost::UnDock(TDockableForm*, TDockSite* newTarget) {
  TUndock u = TabUndock(DockClientCount(), false, newTarget == this);
  if (u.CloseHost) QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
  return u.Allow;
}

void TTabDockHost::closeEvent(QCloseEvent* e) {
  QList<TDockableForm*> clients = DockClients();
  e->accept();
  if (HostClose(static_cast<int>(clients.size())) == THostClose::FloatAndFree) {
    if (!clients.isEmpty()) {
      TDockableForm* c = clients.front();
      // The host's size, not the pane's own.
      FloatForm(c, QRect(c->mapToGlobal(QPoint(0, 0)), size()));
    }
    deleteLater();
  }
}

}  // namespace kv
