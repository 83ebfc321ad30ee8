/*
 * Implements dragging, docking and floating of panes. A list of every live dock site lets
 * FindDockTarget pick the innermost visible site under the mouse. DockInto and FloatForm move a
 * pane by asking the old site's UnDock, calling its RemoveClient, then the new site's InsertClient
 * and DockDropped. TDockGrabber drives a drag from a pane's caption bar, previews it with a rubber
 * band and ends in DragDockTo. Floating panes and hosts are frameless tool windows of the owner,
 * so TFloatFrame draws and sizes their frame and THostCaption moves a host. An application-wide
 * filter drops the stays-on-top hint of floating windows while a modal dialog is up.
 */
#include "docking.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QSplitter>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <vector>

#include "dockpanels.h"
#include "readertexts.h"

namespace kv {
namespace {

// Every live dock site, for finding the one under the mouse.
std::vector<TDockSite*>& sites() {
  // A function-local static exists before the first site registers. Sites add themselves in
  // TDockSite's constructor and erase themselves in its destructor, so the list keeps construction
  // order.
  static std::vector<TDockSite*> all;
  return all;
}

QRect toQRect(const TRect& r) {
  return QRect(r.Left, r.Top, r.Width(), r.Height());
}

// The widget's rectangle in screen coordinates, used for hit tests and drop previews.
QRect globalRect(QWidget* w) {
  return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// Floating panes and hosts are tool windows of the main window, so they
// stay above it and go with it. They draw their own caption bar and frame:
// a title bar of the window manager gives no mouse events to drag by.
void makeWindow(QWidget* w, QWidget* owner) {
  // With no owner the widget becomes a top-level window of its own. Either way it is frameless and
  // carries the stays-on-top hint, which applyTopMost and FindDockTarget read back from
  // windowFlags.
  w->setParent(owner, (owner ? Qt::Tool : Qt::Window) | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
}

// The width of the frame a floating window draws, and sizes by.
constexpr int kFrame = 4;

// The frame of a floating pane or host: drawn in the layout's margin, and
// dragging it sizes the window. A docked pane has neither.
class TFloatFrame : public QObject {
 public:
  // The filter is a child of the widget, so it goes with it. Mouse tracking lets moves without a
  // button change the cursor over the edges.
  explicit TFloatFrame(QWidget* w) : QObject(w), w_(w) {
    w->setMouseTracking(true);
    w->installEventFilter(this);
    fitMargins();
  }

 protected:
  // Presses, moves and releases that belong to a frame resize return true, so the widget itself
  // never sees them.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != w_) return false;
    switch (event->type()) {
      // Docking or floating reparents the widget, so the margins follow whether it is a window
      // now.
      case QEvent::ParentChange:
        fitMargins();
        break;
      case QEvent::Paint:
        // Only a window draws the frame, inside the kFrame-wide margin that fitMargins leaves.
        if (w_->isWindow()) {
          QPainter p(w_);
          QStyleOptionFrame opt;
          opt.initFrom(w_);
          opt.lineWidth = kFrame;
          w_->style()->drawPrimitive(QStyle::PE_FrameWindow, &opt, &p, w_);
        }
        break;
      case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton) break;
        // A press off the frame strip gives no edges and passes on to the widget. On the strip,
        // the press point and the geometry at that moment are kept for resizeTo.
        edges_ = edgesAt(e->position().toPoint());
        if (!edges_) break;
        press_ = e->globalPosition().toPoint();
        start_ = w_->geometry();
        return true;
      }
      case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        // With no resize under way, a move only sets the cursor for the edge under the mouse.
        if (!(e->buttons() & Qt::LeftButton) || !edges_) {
          Qt::Edges at = edgesAt(e->position().toPoint());
          if (at)
            w_->setCursor(cursorFor(at));
          else
            w_->unsetCursor();
          break;
        }
        // The offset is always measured from the press point against the geometry at the press,
        // not added up move by move.
        resizeTo(e->globalPosition().toPoint() - press_);
        return true;
      }
      case QEvent::MouseButtonRelease:
        if (edges_) {
          edges_ = {};
          return true;
        }
        break;
      case QEvent::Leave:
        // The resize cursor stays while a resize is under way, even when the mouse leaves the
        // window.
        if (!edges_) w_->unsetCursor();
        break;
      default:
        break;
    }
    return false;
  }

 private:
  void fitMargins() {
    if (w_->layout()) {
      // A floating window gets a 4-pixel margin on every side; a docked widget gets none.
      const int m = w_->isWindow() ? kFrame : 0;
      w_->layout()->setContentsMargins(m, m, m, m);
    }
  }
  Qt::Edges edgesAt(QPoint p) const {
    Qt::Edges e;
    // A docked widget has no frame, so it never reports an edge.
    if (!w_->isWindow()) return e;
    const QRect r = w_->rect();
    // Near a corner two flags are set. For example, in a 200 by 100 window the point (1, 98) gives
    // LeftEdge and BottomEdge, since 1 < 4 and 98 >= 96.
    if (p.x() < kFrame) e |= Qt::LeftEdge;
    if (p.x() >= r.width() - kFrame) e |= Qt::RightEdge;
    if (p.y() < kFrame) e |= Qt::TopEdge;
    if (p.y() >= r.height() - kFrame) e |= Qt::BottomEdge;
    return e;
  }
  static Qt::CursorShape cursorFor(Qt::Edges e) {
    const bool h = e & (Qt::LeftEdge | Qt::RightEdge), v = e & (Qt::TopEdge | Qt::BottomEdge);
    // The top-left and bottom-right corners take the falling diagonal cursor; the other two
    // corners take the rising one.
    if (h && v)
      return (e == (Qt::LeftEdge | Qt::TopEdge) || e == (Qt::RightEdge | Qt::BottomEdge))
                 ? Qt::SizeFDiagCursor
                 : Qt::SizeBDiagCursor;
    return h ? Qt::SizeHorCursor : Qt::SizeVerCursor;
  }
  void resizeTo(QPoint d) {
    QRect r = start_;
    // The window is never made smaller than its minimum size hint, nor than 80 by 40.
    const QSize least = w_->minimumSizeHint().expandedTo(QSize(80, 40));
    // Each moving edge is clamped against the opposite one. For example, with left 100, right 400
    // and a least width of 80, a drag of +350 gives min(450, 320) = 320.
    if (edges_ & Qt::LeftEdge) r.setLeft(std::min(r.left() + d.x(), r.right() - least.width()));
    if (edges_ & Qt::RightEdge) r.setRight(std::max(r.right() + d.x(), r.left() + least.width()));
    if (edges_ & Qt::TopEdge) r.setTop(std::min(r.top() + d.y(), r.bottom() - least.height()));
    if (edges_ & Qt::BottomEdge) r.setBottom(std::max(r.bottom() + d.y(), r.top() + least.height()));
    w_->setGeometry(r);
  }
  QWidget* w_;
  // Empty while no resize is under way; move and release events test it to tell whether they
  // belong to a resize.
  Qt::Edges edges_;
  QPoint press_;
  QRect start_;
};

// Floating windows stay above every other window, but not above a modal
// dialog: while one is up they give the hint up, so the dialog stands above
// them, and take it again when the last one goes.
void applyTopMost(bool modalUp) {
  for (TDockSite* s : sites()) {
    QWidget* w = s->SiteWidget();
    // Only sites whose widget is currently a window with a native window are touched.
    QWindow* h = w && w->isWindow() ? w->windowHandle() : nullptr;
    if (!h) continue;
    // The widget's own flags hold the standing wish for the hint. The native window carries it
    // only while no modal dialog is up.
    const bool want = !modalUp && (w->windowFlags() & Qt::WindowStaysOnTopHint);
    // The native flags change only when they differ from what is wanted.
    if (bool(h->flags() & Qt::WindowStaysOnTopHint) != want)
      h->setFlags(h->flags() ^ Qt::WindowStaysOnTopHint);
  }
}

class TModalWatch : public QObject {
 public:
  static void Install() {
    // One watcher per application. The QPointer clears if the watcher is destroyed, and a later
    // call then installs a new one.
    static QPointer<TModalWatch> watch;
    if (watch) return;
    watch = new TModalWatch(qApp);
    qApp->installEventFilter(watch);
  }

 protected:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type t = event->type();
    // The filter sees every object in the application, but reacts only to modal top-level widgets
    // being shown or hidden.
    if ((t == QEvent::Show || t == QEvent::Hide) && watched->isWidgetType()) {
      auto* w = static_cast<QWidget*>(watched);
      if (w->isWindow() && w->isModal()) {
        // A dialog being shown is not yet among the modal windows; one being
        // hidden may still be.
        QWindow* m = QGuiApplication::modalWindow();
        // A show drops the hint. A hide keeps it dropped only while another modal window remains.
        applyTopMost(t == QEvent::Show || (m && m != w->windowHandle()));
      }
    }
    return false;
  }
};

}  // namespace

// ---------------------------------------------------------------- sites

TDockSite::TDockSite() {
  sites().push_back(this);
  // A site made before any application object exists installs no watcher.
  if (qApp) TModalWatch::Install();
}

TDockSite::~TDockSite() {
  std::erase(sites(), this);
}

int TDockSite::VisibleDockClientCount(const TDockableForm* except) const {
  int n = 0;
  for (TDockableForm* c : DockClients())
    if (c != except && !c->isHidden()) ++n;
  return n;
}

// By default a site lets every client leave.
bool TDockSite::UnDock(TDockableForm*, TDockSite*) {
  return true;
}

void TDockSite::DockDropped(TDockableForm*) {}

namespace {
// A pane that moves takes the focus it holds along. Left to itself, the
// window it leaves would hand the focus on to its next widget, and a
// document window taking it would come forward in place of the active one.
// A pane that was the active window itself and now sits in another makes
// that one active: the application's active window went with the pane's
// own, and the window manager's focus on the other does not always reach
// it, so that a click into a document there would activate nothing.
class TFocusKeeper {
 public:
  explicit TFocusKeeper(QWidget* client) : client_(client), window_(client->window()) {
    active_ = client->isWindow() && client->isActiveWindow();
    QWidget* f = QApplication::focusWidget();
    if (f && (f == client || client->isAncestorOf(f))) {
      focus_ = f;
      f->clearFocus();
    }
  }
  ~TFocusKeeper() {
    if (focus_ && focus_->isVisible()) focus_->setFocus(Qt::OtherFocusReason);
    if (active_ && client_ && client_->window() != window_ && client_->isVisible()) {
      QApplication::setActiveWindow(client_->window());
      client_->window()->activateWindow();
    }
  }

 private:
  QPointer<QWidget> client_;
  QWidget* window_;  // only compared
  bool active_ = false;
  QPointer<QWidget> focus_;
};
}  // namespace

bool DockInto(TDockableForm* client, TDockSite* target, TAlign align) {
  // A site cannot take itself as a client.
  if (!client || !target || target == client) return false;
  // The keeper takes the focus out of the pane now and gives it back in its destructor, after the
  // move.
  TFocusKeeper focus(client);
  // Reparenting hides a widget, so the pane's own hidden state is read first and set again after
  // the insert.
  const bool shown = !client->isHidden();
  if (TDockSite* old = client->Host_) {
    // If the old site refuses, nothing has changed and the pane stays where it was.
    if (!old->UnDock(client, target)) return false;
    old->RemoveClient(client);
    client->Host_ = nullptr;
  }
  // Host_ is set only after InsertClient, so the insert sees a detached pane.
  target->InsertClient(client, align);
  client->Host_ = target;
  client->setVisible(shown);
  // DockDropped runs last, with the pane in place and Host_ pointing at target.
  target->DockDropped(client);
  return true;
}

bool FloatForm(TDockableForm* client, const QRect& screenRect) {
  TFocusKeeper focus(client);
  const bool shown = !client->isHidden();
  if (TDockSite* old = client->Host_) {
    if (!old->UnDock(client, nullptr)) return false;
    old->RemoveClient(client);
    client->Host_ = nullptr;
  }
  // A pane that is already a window of its owner is not reparented again, since that would hide it
  // and reset its flags.
  if (!client->isWindow() || client->parentWidget() != client->Owner_) makeWindow(client, client->Owner_);
  client->setGeometry(screenRect);
  client->setVisible(shown);
  return true;
}

TDockSite* FindDockTarget(QWidget* source, QPoint global) {
  TDockSite* best = nullptr;
  for (TDockSite* s : sites()) {
    QWidget* w = s->SiteWidget();
    // The dragged pane and any site inside it are skipped, so a pane never drops into itself.
    if (!w || !w->isVisible() || w == source || (source && source->isAncestorOf(w))) continue;
    // A pane whose DockSite is off, such as one inside a side-by-side host, takes no drops.
    if (auto* form = qobject_cast<TDockableForm*>(w); form && !form->DockSite) continue;
    if (!globalRect(w).contains(global)) continue;
    if (!best) {
      best = s;
      continue;
    }
    QWidget* b = best->SiteWidget();
    // Of nested sites the inner one wins. Of unrelated ones, a floating window beats a
    // non-floating one; otherwise the earlier site in the list stays.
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
    // This pass runs only when no site lay under the point.
    auto* panel = dynamic_cast<TDockPanel*>(s);
    if (!panel || !panel->isVisible()) continue;
    const int reach = 10;
    if (globalRect(panel).adjusted(-reach, -reach, reach, reach).contains(global)) return s;
  }
  return nullptr;
}

void DragDockTo(TDockableForm* form, QPoint global, QPoint grab) {
  TDockSite* target = FindDockTarget(form, global);
  QRect preview;
  // The drop happens only where the site's DockOver accepts it; the preview it fills is not used
  // here.
  if (target && target->DockOver(form, global, preview)) {
    target->DockDrop(form, global);
    return;
  }
  // Otherwise the pane floats at its undock size, placed so that grab lies under global.
  FloatForm(form, QRect(global - grab, QSize(form->UndockWidth, form->UndockHeight)));
}

// ---------------------------------------------------------------- caption bars

TCaptionBar::TCaptionBar(QWidget* closes, QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  // The label sits 4 pixels from the left; the button is kept small at 16 by 16.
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
  updateLook();
  // The filter watches the parent's reparenting, to switch between the title look and the grabber
  // look.
  parent->installEventFilter(this);
  // The connection's context is closes, so it ends when that widget is destroyed.
  connect(close_, &QToolButton::clicked, closes, [closes] { closes->close(); });
}

void TCaptionBar::SetCaption(const QString& text) {
  label_->setText(text);
}

QString TCaptionBar::Caption() const {
  return label_->text();
}

bool TCaptionBar::eventFilter(QObject* watched, QEvent* event) {
  // The form it sits on docks or floats.
  if (watched == parentWidget() && event->type() == QEvent::ParentChange) updateLook();
  return QWidget::eventFilter(watched, event);
}

void TCaptionBar::updateLook() {
  // The title of a floating window looks like one; a docked pane's grabber
  // is a plain strip.
  const bool title = parentWidget() && parentWidget()->isWindow();
  setBackgroundRole(title ? QPalette::Highlight : QPalette::Button);
  label_->setForegroundRole(title ? QPalette::HighlightedText : QPalette::ButtonText);
}

TDockGrabber::TDockGrabber(TDockableForm* form) : TCaptionBar(form, form), form_(form) {
  setCursor(Qt::SizeAllCursor);
  // Click focus lets the grabber receive Escape during a drag.
  setFocusPolicy(Qt::ClickFocus);
}

void TDockGrabber::mousePressEvent(QMouseEvent* e) {
  // Only the left button arms a drag. The drag itself starts once the mouse has moved the
  // start-drag distance.
  if (e->button() != Qt::LeftButton) return;
  pressed_ = true;
  dragging_ = false;
  pressPos_ = e->globalPosition().toPoint();
  // A pane leaving a dock takes its floating size: the point held stays
  // within it.
  const QPoint held = pressPos_ - form_->mapToGlobal(QPoint(0, 0));
  // The clamp keeps the held point inside the floating size. For example, with UndockWidth 427 and
  // a press 500 pixels into a wide docked pane, grab x becomes 426, so the floated pane still lies
  // under the mouse.
  grab_ = QPoint(std::clamp(held.x(), 0, std::max(0, form_->UndockWidth - 1)),
                 std::clamp(held.y(), 0, std::max(0, form_->UndockHeight - 1)));
}

void TDockGrabber::mouseMoveEvent(QMouseEvent* e) {
  if (!pressed_) return;
  QPoint global = e->globalPosition().toPoint();
  if (!dragging_ && (global - pressPos_).manhattanLength() < QApplication::startDragDistance()) return;
  dragging_ = true;
  // The band is a top-level widget, made on the first drag move and deleted in endDrag.
  if (!band_) band_ = new QRubberBand(QRubberBand::Rectangle);
  QRect preview;
  TDockSite* target = FindDockTarget(form_, global);
  // Where no site accepts, the preview is the same floating rectangle that DragDockTo would use.
  if (!target || !target->DockOver(form_, global, preview))
    preview = QRect(global - grab_, QSize(form_->UndockWidth, form_->UndockHeight));
  band_->setGeometry(preview);
  band_->show();
}

void TDockGrabber::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) endDrag(true, e->globalPosition().toPoint());
}

void TDockGrabber::keyPressEvent(QKeyEvent* e) {
  // Escape cancels only while the button is held: the band goes and the pane stays put.
  if (e->key() == Qt::Key_Escape && pressed_) {
    endDrag(false, {});
    return;
  }
  QWidget::keyPressEvent(e);
}

void TDockGrabber::endDrag(bool drop, QPoint global) {
  // A press and release with no drag between them does nothing.
  const bool wasDragging = dragging_;
  pressed_ = dragging_ = false;
  delete band_;
  band_ = nullptr;
  // The form may move to another parent: this grabber goes with it.
  if (drop && wasDragging) DragDockTo(form_, global, grab_);
}

THostCaption::THostCaption(QWidget* host) : TCaptionBar(host, host), host_(host) {
  // The filter keeps the caption in step with later changes to the host's title.
  SetCaption(host->windowTitle());
  host->installEventFilter(this);
}

bool THostCaption::eventFilter(QObject* watched, QEvent* event) {
  if (watched == host_ && event->type() == QEvent::WindowTitleChange) SetCaption(host_->windowTitle());
  return TCaptionBar::eventFilter(watched, event);
}

void THostCaption::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  pressed_ = true;
  // The offset from the host's top left lets the host follow the mouse without jumping.
  grab_ = e->globalPosition().toPoint() - host_->pos();
}

void THostCaption::mouseMoveEvent(QMouseEvent* e) {
  if (pressed_ && (e->buttons() & Qt::LeftButton)) host_->move(e->globalPosition().toPoint() - grab_);
}

void THostCaption::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) pressed_ = false;
}

// ---------------------------------------------------------------- pane

TDockableForm::TDockableForm(QWidget* owner) : QWidget(nullptr), Owner_(owner) {
  // A new pane starts as a floating window of owner at its undock size.
  makeWindow(this, owner);
  resize(UndockWidth, UndockHeight);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  Grabber_ = new TDockGrabber(this);
  ClientArea_ = new QWidget(this);
  layout->addWidget(Grabber_);
  layout->addWidget(ClientArea_, 1);
  // The frame sets this layout's margins to kFrame while floating and to zero while docked.
  new TFloatFrame(this);
}

// A docked pane that is destroyed leaves its splitter by Qt's own
// bookkeeping; in a tabbed host its empty page stays until the host goes
// (panes are freed only at shut-down).
TDockableForm::~TDockableForm() = default;

void TDockableForm::SetCaption(const AnsiString& caption) {
  Caption_ = caption;
  QString text = gbk::toQString(caption);
  setWindowTitle(text);
  Grabber_->SetCaption(text);
  // In a tabbed host, the tab text follows the caption too.
  if (auto* tabs = qobject_cast<TTabDockHost*>(Host_ ? Host_->SiteWidget() : nullptr)) {
    int i = tabs->TabIndexOf(this);
    if (i >= 0) tabs->PageControl1->setTabText(i, text);
  }
}

TAlign TDockableForm::ComputeDockingRect(TRect& rect, QPoint client) const {
  TRect r = rect;
  // The drop region is computed for this pane's own size; rect changes only when some region was
  // found.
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
  // DropOnPane decides from three things: whether a different pane was dropped, whether this pane
  // sits in a panel, and the region hit.
  TDropResult result = DropOnPane(dropped != nullptr && dropped != this, panel != nullptr, align);
  if (result == TDropResult::None) return;
  if (result == TDropResult::IntoPanel) {
    DockInto(dropped, panel, align);
    return;
  }
  // The new host takes this pane's screen rectangle, read before the pane leaves it.
  const QRect bounds = globalRect(this);
  QWidget* host = nullptr;
  if (result == TDropResult::TabHost) {
    auto* tabs = new TTabDockHost(Owner_);
    tabs->setGeometry(bounds);
    // This pane goes in first, so it takes the first tab.
    DockInto(this, tabs, TAlign::alClient);
    DockInto(dropped, tabs, TAlign::alClient);
    host = tabs;
  } else {
    auto* conjoin = new TConjoinDockHost(Owner_);
    conjoin->setGeometry(bounds);
    // With alNone this pane goes at the end of the empty splitter. The dropped pane's region then
    // sets the orientation and which side it takes.
    DockInto(this, conjoin, TAlign::alNone);
    // Panes inside a side-by-side host take no drops themselves; the host's UnDock turns this back
    // on when they leave.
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
    // Hiding the panel is queued, so it runs after the close event is done. The guarded pointers
    // skip it if the main window or the panel is gone by then.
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
  // Closing through FormClose only hides the pane.
  Action = TCloseAction::caHide;
}

void TDockableForm::FormShow() {
  if (auto* conjoin = dynamic_cast<TConjoinDockHost*>(Host_)) UpdateCaption(conjoin, this);
}

void TDockableForm::closeEvent(QCloseEvent* e) {
  // An OnClose handler replaces FormClose entirely; either one may change the default of hiding.
  TCloseAction action = TCloseAction::caHide;
  if (OnClose)
    OnClose(this, action);
  else
    FormClose(this, action);
  // None and Minimize keep the pane open.
  if (action == TCloseAction::caNone || action == TCloseAction::caMinimize) {
    e->ignore();
    return;
  }
  e->accept();
  // Freeing is deferred, so the pane outlives the event being handled.
  if (action == TCloseAction::caFree) deleteLater();
}

void TDockableForm::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Spontaneous shows from the window system do not refresh the host caption.
  if (!e->spontaneous()) FormShow();
}

void TDockableForm::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Only floating sizes are kept, so docking into a narrow panel leaves the floating size alone.
  if (isWindow()) {
    UndockWidth = width();
    UndockHeight = height();
  }
}

void UpdateCaption(QWidget* host, QWidget*) {
  // The client is ignored: every host gets the same text.
  host->setWindowTitle(gbk::toQString(GetText(47)));
}

// ---------------------------------------------------------------- side by side

TConjoinDockHost::TConjoinDockHost(QWidget* owner) : QWidget(nullptr) {
  makeWindow(this, owner);
  resize(396, 284);
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->addWidget(new THostCaption(this));
  Splitter_ = new QSplitter(Qt::Horizontal, this);
  // The splitter cannot collapse a pane to nothing.
  Splitter_->setChildrenCollapsible(false);
  layout->addWidget(Splitter_, 1);
  new TFloatFrame(this);
}

TConjoinDockHost::~TConjoinDockHost() = default;

QList<TDockableForm*> TConjoinDockHost::DockClients() const {
  QList<TDockableForm*> out;
  for (int i = 0; i < Splitter_->count(); ++i)
    if (auto* f = qobject_cast<TDockableForm*>(Splitter_->widget(i))) out.push_back(f);
  return out;
}

void TConjoinDockHost::InsertClient(TDockableForm* client, TAlign align) {
  // The orientation is set when the second pane arrives: top or bottom gives a vertical split,
  // anything else a horizontal one. For example, a pane dropped on the bottom of a single pane
  // stacks the two.
  if (Splitter_->count() == 1) {
    Splitter_->setOrientation(align == TAlign::alTop || align == TAlign::alBottom ? Qt::Vertical
                                                                                  : Qt::Horizontal);
  }
  // Left and top go first; every other alignment goes last.
  int at = align == TAlign::alLeft || align == TAlign::alTop ? 0 : Splitter_->count();
  Splitter_->insertWidget(at, client);
  Splitter_->setStretchFactor(Splitter_->indexOf(client), 1);
}

void TConjoinDockHost::RemoveClient(TDockableForm* client) {
  // Unparenting takes the pane out of the splitter.
  if (Splitter_->indexOf(client) >= 0) client->setParent(nullptr);
}

bool TConjoinDockHost::DockOver(QWidget* source, QPoint global, QRect& preview) {
  if (!qobject_cast<TDockableForm*>(source)) return false;
  TRect r;
  QPoint p = mapFromGlobal(global);
  // A point outside every region is refused.
  if (kv::ComputeDockingRect(r, p.x(), p.y(), width(), height()) == TAlign::alNone) return false;
  preview = toQRect(r).translated(mapToGlobal(QPoint(0, 0)));
  return true;
}

void TConjoinDockHost::DockDrop(TDockableForm* source, QPoint global) {
  TRect r;
  QPoint p = mapFromGlobal(global);
  TAlign align = kv::ComputeDockingRect(r, p.x(), p.y(), width(), height());
  // A drop on the middle counts as none, so the pane is appended in the current orientation.
  if (align == TAlign::alClient) align = TAlign::alNone;
  DockInto(source, this, align);
}

void TConjoinDockHost::DockDropped(TDockableForm*) {
  UpdateCaption(this);
}

bool TConjoinDockHost::UnDock(TDockableForm* client, TDockSite* newTarget) {
  // The leaving pane takes drops again.
  client->DockSite = true;
  TUndock u = ConjoinUndock(DockClientCount(), newTarget == this);
  // The close is queued, so the host closes after the move in progress has finished.
  if (u.CloseHost) QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
  UpdateCaption(this);
  return u.Allow;
}

void TConjoinDockHost::DoFloat(TDockableForm* client) {
  QPoint topLeft = client->mapToGlobal(QPoint(0, 0));
  // The pane floats where it sits now, at its undock size.
  QPoint bottomRight = client->mapToGlobal(QPoint(client->UndockWidth, client->UndockHeight));
  FloatForm(client, QRect(topLeft, bottomRight - QPoint(1, 1)));
}

void TConjoinDockHost::closeEvent(QCloseEvent* e) {
  QList<TDockableForm*> clients = DockClients();
  e->accept();
  // HostClose decides from the client count. On FloatAndFree the first pane floats and the host is
  // freed later.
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
  layout->setSpacing(0);
  layout->addWidget(new THostCaption(this));
  PageControl1 = new QTabWidget(this);
  PageControl1->setTabPosition(QTabWidget::South);
  layout->addWidget(PageControl1, 1);
  new TFloatFrame(this);
}

TTabDockHost::~TTabDockHost() = default;

namespace {
// The pane of a tab's page.
TDockableForm* paneOfPage(QWidget* page) {
  // Only direct children of the page are searched; each page holds one pane.
  return page ? page->findChild<TDockableForm*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}
}  // namespace

QList<TDockableForm*> TTabDockHost::DockClients() const {
  QList<TDockableForm*> out;
  for (int i = 0; i < PageControl1->count(); ++i)
    if (auto* f = paneOfPage(PageControl1->widget(i))) out.push_back(f);
  return out;
}

int TTabDockHost::TabIndexOf(const TDockableForm* client) const {
  for (int i = 0; i < PageControl1->count(); ++i)
    if (paneOfPage(PageControl1->widget(i)) == client) return i;
  return -1;
}

void TTabDockHost::InsertClient(TDockableForm* client, TAlign) {
  // Each pane sits in a page of its own: the tab widget hides the page of
  // the tab it leaves, never the pane, so a hidden pane is a closed one.
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(client);
  int i = PageControl1->addTab(page, gbk::toQString(client->Caption()));
  // A pane that was hidden before the move gets a hidden tab.
  PageControl1->setTabVisible(i, !client->isHidden());
  // The filter follows the pane's later hide and show.
  client->installEventFilter(this);
}

void TTabDockHost::RemoveClient(TDockableForm* client) {
  int i = TabIndexOf(client);
  if (i < 0) return;
  // The filter comes off first, so the unparenting does not reach it.
  client->removeEventFilter(this);
  QWidget* page = PageControl1->widget(i);
  PageControl1->removeTab(i);
  client->setParent(nullptr);
  // The emptied page goes with its tab.
  delete page;
}

bool TTabDockHost::eventFilter(QObject* watched, QEvent* event) {
  // A closed pane hides its tab, a shown one brings it back to the front.
  if (event->type() == QEvent::HideToParent || event->type() == QEvent::ShowToParent) {
    int i = TabIndexOf(qobject_cast<TDockableForm*>(watched));
    if (i >= 0) {
      const bool shown = event->type() == QEvent::ShowToParent;
      PageControl1->setTabVisible(i, shown);
      if (shown) PageControl1->setCurrentIndex(i);
    }
  }
  return QWidget::eventFilter(watched, event);
}

bool TTabDockHost::DockOver(QWidget* source, QPoint, QRect& preview) {
  if (!qobject_cast<TDockableForm*>(source)) return false;
  // A drop anywhere on this host makes a tab, so the preview is the whole tab widget.
  preview = globalRect(PageControl1);
  return true;
}

void TTabDockHost::DockDrop(TDockableForm* source, QPoint) {
  DockInto(source, this, TAlign::alClient);
}

bool TTabDockHost::UnDock(TDockableForm*, TDockSite* newTarget) {
  // TabUndock decides whether the pane may leave and whether the host then closes.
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
