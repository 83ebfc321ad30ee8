/*
 * Keeps a scroll position in a TScrollModel (vertical in steps, horizontal in pixels) and mirrors
 * it onto Qt's two scroll bars. Bar actions, scroll keys and wheel notches are turned into SB_
 * codes or position changes and routed through WMVScroll/WMHScroll, which ask the model for a
 * target and hand it to SetVPos/SetHPos. Those update the model, snap the bar back to the model's
 * value, move the painted pixels and the child controls, and raise OnVScrolled for vertical moves.
 * The model reads the viewport size (syncClient) before each operation, and syncBars copies its
 * state to the bars afterwards.
 */
#include "rpscroll.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

#include "colors.h"
#include "controltag.h"
#include "fonts.h"

namespace kv {

namespace {

// Saturates instead of wrapping: for example, VPos 300000000 times step 10 is 3000000000, which
// becomes INT32_MAX.
int clampInt(std::int64_t v) {
  return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// Any key other than these eight yields 0.
int vkOf(int qtKey) {
  switch (qtKey) {
    case Qt::Key_PageUp:
      return VK_PRIOR;
    case Qt::Key_PageDown:
      return VK_NEXT;
    case Qt::Key_End:
      return VK_END;
    case Qt::Key_Home:
      return VK_HOME;
    case Qt::Key_Left:
      return VK_LEFT;
    case Qt::Key_Up:
      return VK_UP;
    case Qt::Key_Right:
      return VK_RIGHT;
    case Qt::Key_Down:
      return VK_DOWN;
    default:
      return 0;
  }
}

// Wheel notches acted on per event: a damaged delta must not loop for long.
constexpr int kMaxNotches = 1000;

}  // namespace

// Tag 25000 gives top 10000 and Tag -30000 gives -10000, so a child far off screen is never placed
// at a huge coordinate, while its Tag keeps the true offset.
void Tag2Y(QWidget* Control) {
  int top = std::clamp(Tag(Control), -10000, 10000);
  Control->move(Control->x(), top);
}

TRPScroller::TRPScroller(QWidget* Owner) : QAbstractScrollArea(Owner) {
  setFocusPolicy(Qt::StrongFocus);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Paint fills everything it paints; the moved pixels must not be erased.
  viewport()->setAutoFillBackground(false);
  // Qt does not erase the viewport before paintEvent, so the pixels moved by scroll() survive;
  // Paint fills its clip rectangle itself.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
    bool vertical = bar == verticalScrollBar();
    connect(bar, &QAbstractSlider::actionTriggered, this,
            [this, vertical](int a) { barAction(vertical, a); });
    // The wheel over a bar scrolls as over the client area.
    bar->installEventFilter(this);
  }
  syncBars();
}

TRPScroller::~TRPScroller() = default;

void TRPScroller::SetTracking(bool Value) {
  model_.Tracking = Value;
  verticalScrollBar()->setTracking(Value);
  horizontalScrollBar()->setTracking(Value);
}

void TRPScroller::SetVScrollVisible(bool Value) {
  vScrollVisible_ = Value;
  setVerticalScrollBarPolicy(Value ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

int TRPScroller::ClientWidth() const {
  return viewport()->width();
}
int TRPScroller::ClientHeight() const {
  return viewport()->height();
}

void TRPScroller::syncClient() {
  model_.SetClientSize(ClientWidth(), ClientHeight());
}

// The vertical single step is 1 because positions are steps, and the horizontal one is VSmallStep
// pixels; the step is at least 1 because VSmallStep is 0 before CreateWnd. Setting the value moves
// nothing, since scrollContentsBy is empty.
void TRPScroller::syncBars() {
  auto apply = [](QScrollBar* bar, const TScrollBarState& s, int single) {
    bar->setRange(s.Min, s.MaxPos());
    bar->setPageStep(s.Page);
    bar->setSingleStep(std::max(single, 1));
    bar->setValue(s.Pos);
    bar->setEnabled(s.Enabled());
  };
  apply(verticalScrollBar(), model_.VBar, 1);
  apply(horizontalScrollBar(), model_.HBar, model_.VSmallStep);
}

void TRPScroller::CreateWnd() {
  syncClient();
  model_.CreateWnd();
  syncBars();
  // Marks the bars so that resizeEvent recomputes them until a derived view calls
  // UpdateScrollBars.
  barsFromCreate_ = true;
  viewport()->update();
}

void TRPScroller::UpdateScrollBars(int Width, int Steps) {
  syncClient();
  model_.UpdateScrollBars(Width, Steps);
  syncBars();
  barsFromCreate_ = false;
}

void TRPScroller::SetVPos(int P) {
  syncClient();
  std::int32_t old = model_.VPos;
  // The bar is reset even when the position did not change, so a bar that moved on its own returns
  // to the model's value; an unchanged position neither repaints nor raises OnVScrolled.
  std::int64_t d = model_.SetVPos(P);
  verticalScrollBar()->setValue(model_.VPos);
  if (model_.VPos == old) return;
  moveContent(0, d);
  if (OnVScrolled) OnVScrolled(this);
}

void TRPScroller::SetHPos(int P) {
  syncClient();
  std::int32_t old = model_.HPos;
  std::int64_t d = model_.SetHPos(P);
  horizontalScrollBar()->setValue(model_.HPos);
  if (model_.HPos == old) return;
  moveContent(d, 0);
}

void TRPScroller::moveContent(std::int64_t dx, std::int64_t dy) {
  QWidget* client = viewport();
  if (!repaintOnScroll_) {
    // A move of at least a full client dimension, such as dy 600 in a 500-high client, leaves
    // nothing to reuse, so the whole area is repainted. Smaller moves stay below the client size,
    // so the int casts cannot overflow.
    if (std::abs(dx) >= client->width() || std::abs(dy) >= client->height())
      client->update();  // nothing of the old picture stays in view
    else
      client->scroll(int(dx), int(dy), client->rect());  // pixels only, not the children
  }
  ScrollChildren(clampInt(dx), clampInt(dy));
  // With RepaintOnScroll every move repaints everything after the children move.
  if (repaintOnScroll_) client->update();
}

void TRPScroller::ScrollTo(int Y) {
  if (auto p = model_.ScrollToTarget(Y)) SetVPos(clampInt(*p));
}

int TRPScroller::AutoScroll(int) {
  WMVScroll(SB_LINEDOWN);
  // At the bottom the line-down leaves VPos unchanged, so the caller sees the same number again.
  return model_.VPos;
}

void TRPScroller::ScrollChildren(int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  for (QObject* o : viewport()->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w) continue;
    if (dy != 0) {
      // The Tag sum is done in 64 bits before clamping, so scrolling back restores the child
      // exactly: Tag 9000 plus 3000 gives Tag 12000 (top 10000), and minus 3000 gives 9000 again.
      SetTag(w, clampInt(std::int64_t(Tag(w)) + dy));
      Tag2Y(w);
    }
    if (dx != 0) w->move(clampInt(std::int64_t(w->x()) + dx), w->y());
  }
}

void TRPScroller::UpdateChildren() {
  for (QObject* o : viewport()->children())
    if (auto* w = qobject_cast<QWidget*>(o)) Tag2Y(w);
}

void TRPScroller::WMVScroll(int Code, int Pos) {
  syncClient();
  // No target means the code moves nothing, so no position is set.
  if (auto p = model_.VScrollTarget(Code, Pos)) SetVPos(clampInt(*p));
}

std::int32_t TRPScroller::TopY() const {
  // Example: VPos 7 with step 10 gives 70.
  return clampInt(std::int64_t(model_.VPos) * model_.VSmallStep);
}

void TRPScroller::WMHScroll(int Code, int Pos) {
  syncClient();
  if (auto p = model_.HScrollTarget(Code, Pos)) SetHPos(clampInt(*p));
}

void TRPScroller::barAction(bool vertical, int action) {
  QScrollBar* bar = vertical ? verticalScrollBar() : horizontalScrollBar();
  int code;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
      code = SB_LINEUP;
      break;
    case QAbstractSlider::SliderSingleStepAdd:
      code = SB_LINEDOWN;
      break;
    case QAbstractSlider::SliderPageStepSub:
      code = SB_PAGEUP;
      break;
    case QAbstractSlider::SliderPageStepAdd:
      code = SB_PAGEDOWN;
      break;
    case QAbstractSlider::SliderToMinimum:
      code = SB_TOP;
      break;
    case QAbstractSlider::SliderToMaximum:
      code = SB_BOTTOM;
      break;
    case QAbstractSlider::SliderMove:
      // Dragging the thumb gives track codes; a move not made by dragging gives a final position
      // code.
      code = bar->isSliderDown() ? SB_THUMBTRACK : SB_THUMBPOSITION;
      break;
    default:
      return;
  }
  // The position Qt proposes after the action; the model decides the real one.
  int pos = bar->sliderPosition();
  if (vertical)
    WMVScroll(code, pos);
  else
    WMHScroll(code, pos);
  // The bar applies this position when the action ends, not its own guess.
  bar->setSliderPosition(vertical ? model_.VPos : model_.HPos);
}

bool TRPScroller::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::Polish:
    case QEvent::Resize:
    case QEvent::Show:
      // Whichever of these arrives first creates the window once, before the base class handles
      // the event; a parent change clears the flag, so the next polish, show or resize runs
      // CreateWnd again.
      if (!windowCreated_) {
        windowCreated_ = true;
        CreateWnd();
      }
      break;
    case QEvent::ParentChange:
      windowCreated_ = false;
      break;
    default:
      break;
  }
  return QAbstractScrollArea::event(e);
}

bool TRPScroller::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::Wheel && (watched == verticalScrollBar() || watched == horizontalScrollBar())) {
    wheelEvent(static_cast<QWheelEvent*>(e));
    // Consumed, so the bar does not also scroll by itself.
    return true;
  }
  return QAbstractScrollArea::eventFilter(watched, e);
}

void TRPScroller::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  // CreateWnd may have run before the client area had its size.
  if (barsFromCreate_ && model_.VSmallStep > 0) {
    syncClient();
    // Height is given in whole steps: a 455-pixel client with step 10 yields 45 steps.
    model_.UpdateScrollBars(ClientWidth(), ClientHeight() / model_.VSmallStep);
    syncBars();
  }
}

void TRPScroller::paintEvent(QPaintEvent* e) {
  QPainter p(viewport());
  Paint(p, e->rect());
}

void TRPScroller::Paint(QPainter& Canvas, const QRect& ClipRect) {
  Canvas.fillRect(ClipRect, ColorToQColor(clBtnFace, palette()));
  std::int32_t step = model_.VSmallStep;
  if (step <= 0) return;
  Canvas.setFont(MakeFont("", 2, 0));
  Canvas.setPen(ColorToQColor(clRed));
  int ascent = Canvas.fontMetrics().ascent();
  int bottom = ClipRect.y() + ClipRect.height();
  // One row beyond each edge is included, so partly visible rows still get their label; clip y 25,
  // height 30, step 10 draws rows 1 to 6, labelled VPos+1 to VPos+6.
  for (int r = ClipRect.y() / step - 1; r <= bottom / step + 1; ++r)
    Canvas.drawText(-model_.HPos, r * step + ascent, QString::number(std::int64_t(model_.VPos) + r));
}

void TRPScroller::keyPressEvent(QKeyEvent* e) {
  // The view moves first, so that the owner's key handling sees it moved.
  if (auto r = TScrollModel::KeyScroll(vkOf(e->key()))) {
    if (r->Vertical)
      WMVScroll(r->Code);
    else
      WMHScroll(r->Code);
    e->accept();
  } else {
    e->ignore();
  }
  // KeyDown runs for every key, scroll key or not.
  KeyDown(e);
}

void TRPScroller::KeyDown(QKeyEvent* Key) {
  if (OnKeyDown) OnKeyDown(this, Key);
}

bool TRPScroller::DoMouseWheelDown() {
  SetVPos(clampInt(std::int64_t(model_.VPos) + model_.WheelStep));
  // A WheelStep of 0 moves nothing and reports the notch unhandled, so the event is ignored.
  return model_.WheelStep != 0;
}

bool TRPScroller::DoMouseWheelUp() {
  SetVPos(clampInt(std::int64_t(model_.VPos) - model_.WheelStep));
  return model_.WheelStep != 0;
}

void TRPScroller::wheelEvent(QWheelEvent* e) {
  int delta = e->angleDelta().y();
  if (delta == 0) {
    e->ignore();
    return;
  }
  // Positive notches scroll up and negative ones down, each through a separate virtual call that a
  // derived view can override; the result is the last notch's.
  int notches = std::clamp(model_.WheelNotches(delta), -kMaxNotches, kMaxNotches);
  bool handled = true;
  for (; notches > 0; --notches) handled = DoMouseWheelUp();
  for (; notches < 0; ++notches) handled = DoMouseWheelDown();
  if (handled)
    e->accept();
  else
    e->ignore();
}

}  // namespace kv
