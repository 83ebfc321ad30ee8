/*
 * Places top-level windows on screen. It clamps rectangles into a screen's available area, sets
 * outer bounds by removing the current frame margins, and centres forms. FramedWatch delays a
 * callback until a window is first exposed, and when asked also until it is not maximized,
 * full-screen or minimized, because only then is the window manager's frame geometry known. It
 * fires once, then removes its filters and deletes itself.
 */
#include "screencenter.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <algorithm>

namespace kv {

namespace {

// Uses the screen under the rectangle's centre, or the primary screen when the centre lies on
// none.
QScreen* screenOf(const QRect& bounds) {
  QScreen* screen = QGuiApplication::screenAt(bounds.center());
  return screen ? screen : QGuiApplication::primaryScreen();
}

}  // namespace

// Shrinks the rectangle to the area, then clamps its corner so it lies wholly inside. For example,
// (1800,100,400,300) in (0,0,1920,1080) becomes (1520,100,400,300). An empty area returns bounds
// unchanged.
QRect FitInto(const QRect& bounds, const QRect& area) {
  if (area.isEmpty()) return bounds;
  const int w = std::min(bounds.width(), area.width());
  const int h = std::min(bounds.height(), area.height());
  const int x = std::clamp(bounds.x(), area.x(), area.x() + area.width() - w);
  const int y = std::clamp(bounds.y(), area.y(), area.y() + area.height() - h);
  return QRect(x, y, w, h);
}

QRect FitToScreen(const QRect& bounds) {
  QScreen* screen = screenOf(bounds);
  return screen ? FitInto(bounds, screen->availableGeometry()) : bounds;
}

QRect FrameBounds(const QWidget* form) {
  return form->frameGeometry();
}

// bounds is the outer rectangle, while setGeometry takes the client one, so the current frame
// margins are removed on each side. A 30-pixel title bar with 1-pixel borders turns (0,0,800,600)
// into (1,30,798,569).
void SetFrameBounds(QWidget* form, const QRect& bounds) {
  const QRect outer = FitToScreen(bounds);
  const QRect frame = form->frameGeometry(), client = form->geometry();
  const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                         frame.right() - client.right(), frame.bottom() - client.bottom());
  form->setGeometry(outer.marginsRemoved(margins));
}

namespace {

constexpr Qt::WindowStates kNotNormal = Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized;

// Waits for the first exposure of one window (in its normal state, when
// asked): the window manager has reparented and mapped it by then, so its
// frame is known.
class FramedWatch : public QObject {
 public:
  FramedWatch(QWidget* form, bool normal, std::function<void()> then)
      : QObject(form), form_(form), normal_(normal), then_(std::move(then)) {
    form->installEventFilter(this);
    watchHandle();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A recreated native window brings a new handle, and the filter moves to it.
    if (watched == form_ && event->type() == QEvent::WinIdChange) watchHandle();
    const bool exposed = watched == handle_ && event->type() == QEvent::Expose;
    // Restored from maximized: the state comes with or after the bounds.
    const bool restored = normal_ && watched == form_ &&
                          (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Resize);
    // queued_ keeps a burst of events from queuing the callback more than once.
    if ((exposed || restored) && ready() && !queued_) {
      queued_ = true;
      // After the event has been handled: the frame's geometry arrives with
      // it.
      QMetaObject::invokeMethod(
          this,
          [this] {
            queued_ = false;
            // Readiness is checked again because the state may change before the queued call runs;
            // if not ready, the watch stays and waits for the next event.
            if (!ready()) return;
            // then_ is moved out and the filters are removed first, so the callback runs at most
            // once even if it raises further events.
            auto then = std::move(then_);
            if (handle_) handle_->removeEventFilter(this);
            form_->removeEventFilter(this);
            deleteLater();
            if (then) then();
          },
          Qt::QueuedConnection);
    }
    return false;
  }

 private:
  bool ready() const {
    return handle_ && handle_->isExposed() && !(normal_ && (form_->windowState() & kNotNormal));
  }
  void watchHandle() {
    if (QWindow* h = form_->windowHandle(); h && h != handle_) {
      if (handle_) handle_->removeEventFilter(this);
      handle_ = h;
      h->installEventFilter(this);
    }
  }
  QWidget* form_;
  bool normal_;
  QPointer<QWindow> handle_;
  std::function<void()> then_;
  bool queued_ = false;
};

}  // namespace

// An already exposed window runs then at once. Otherwise the watch, a child of form, waits, and it
// goes with the form if it never fires.
void WhenFramed(QWidget* form, std::function<void()> then) {
  QWindow* h = form->windowHandle();
  if (h && h->isExposed()) {
    then();
    return;
  }
  new FramedWatch(form, false, std::move(then));
}

void WhenFramedNormal(QWidget* form, std::function<void()> then) {
  QWindow* h = form->windowHandle();
  if (h && h->isExposed() && !(form->windowState() & kNotNormal)) {
    then();
    return;
  }
  new FramedWatch(form, true, std::move(then));
}

// Shrinks the form until its frame fits the available area, then centres the frame. For a
// 1920x1080 area at the origin and an 800x600 frame, it moves to (560,240).
void CenterOnScreen(QWidget* form) {
  QScreen* screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect area = screen->availableGeometry();
  // The frame (title bar and borders) counts too when the window has one.
  const QSize frame = form->frameGeometry().size().expandedTo(form->size()) - form->size();
  const QSize fitted = form->size().boundedTo(area.size() - frame);
  if (fitted != form->size()) form->resize(fitted);
  QSize size = form->frameGeometry().size().expandedTo(form->size());
  form->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

}  // namespace kv
