// TRichPane: painting, the background, the selection operations and the
// mouse and keyboard, over the widget-free painter and input handling.
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <algorithm>

#include "richpaint.h"
#include "richpane.h"
#include "richselect.h"
#include "rppaneinput.h"
#include "rpstyle.h"

namespace kv {

namespace {

// Built fresh on each call, so the painter sees the current scroll position, size, hover state and
// background.
TRPPaintView paintView(const TRichPane& p) {
  TRPPaintView v;
  v.HPos = p.HPos();
  v.VY = p.TopY();
  v.ClientWidth = p.ClientWidth();
  v.ClientHeight = p.ClientHeight();
  v.ContentWidth = p.ContentWidth();
  v.HoverDrawn = p.HoverDrawn;
  v.HoverJumpId = p.HoverJumpId;
  v.BackgroundBitmap = &p.BackgroundBitmap;
  v.BackgroundStyle = p.BackgroundStyle;
  v.Smooth = p.Smooth;
  return v;
}

TMouseButton buttonOf(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton:
      return TMouseButton::mbLeft;
    case Qt::RightButton:
      return TMouseButton::mbRight;
    // Any button but left or right, including extra buttons, counts as middle.
    default:
      return TMouseButton::mbMiddle;
  }
}

}  // namespace

TRPPaneInput& TRichPane::input() {
  // The adapter is created on first use. Refresh drops its cached measurer on every call, so each
  // event measures with the styles as they are now.
  if (!input_) input_ = std::make_unique<TRPPaneInput>(*this);
  input_->Refresh();
  return *input_;
}

// --- painting and background

void TRichPane::SetBackBitmap(const QImage& Value) {
  BackgroundBitmap = Value;
  // Whether scrolling can shift pixels or must repaint depends on both the bitmap and the style,
  // so each setter recomputes it from both.
  SetRepaintOnScroll(RepaintsOnScroll(BackgroundBitmap, BackgroundStyle));
}

void TRichPane::SetBackgroundStyle(TBackgroundStyle Value) {
  BackgroundStyle = Value;
  SetRepaintOnScroll(RepaintsOnScroll(BackgroundBitmap, BackgroundStyle));
}

void TRichPane::DrawBack(QPainter& DC, const QRect& R, int Width, int Height) {
  kv::DrawBack(DC, R, Width, Height, Style(), paintView(*this), palette());
}

void TRichPane::Paint(QPainter& Canvas, const QRect& ClipRect) {
  TPaneMeasurer m = ScreenMeasurer();
  PaintRichPane(Canvas, ClipRect, *this, Style(), m, paintView(*this), palette());
}

QImage TRichPane::RenderToImage() {
  return RenderToImage(QRect(0, 0, ClientWidth(), ClientHeight()));
}

QImage TRichPane::RenderToImage(const QRect& Clip) {
  TPaneMeasurer m = ScreenMeasurer();
  return RenderRichPane(Clip, *this, Style(), m, paintView(*this), palette());
}

std::int32_t TRichPane::GetFirstVisible(std::int32_t Y) const {
  return kv::GetFirstVisible(*this, Y);
}

std::int32_t TRichPane::GetFirstLineVisible() const {
  return kv::GetFirstLineVisible(*this, TopY());
}

std::int32_t TRichPane::GetLastLineVisible() const {
  return kv::GetLastLineVisible(*this, TopY(), ClientHeight());
}

void TRichPane::InvalidateJumpRect(std::int32_t id) {
  // Without a style, or with FullRedraw, the whole viewport repaints. Otherwise only the union of
  // the jump's rectangles is repainted, and nothing is repainted when that union is empty. repaint
  // paints at once rather than queueing an update.
  if (!Style() || Style()->FullRedraw) {
    viewport()->repaint();
    return;
  }
  QRegion r;
  for (const QRect& rect : JumpRepaintRects(*this, id, HPos(), TopY())) r += rect;
  if (!r.isEmpty()) viewport()->repaint(r);
}

void TRichPane::SetVSmallStep(std::int32_t Value) {
  if (Value <= 0) return;
  // The pixel position is kept across the change, computed in 64 bits. For example, with step 10
  // and VPos 30 it is 300. With a new step of 4 the range becomes TextHeight/4, and ScrollTo(300)
  // restores the same pixel.
  const std::int64_t p = std::int64_t(VSmallStep()) * VPos();
  Scroll().VSmallStep = Value;
  UpdateScrollBars(-1, TextHeight / Value);
  ScrollTo(static_cast<int>(std::clamp<std::int64_t>(p, INT32_MIN, INT32_MAX)));
}

// --- selection

void TRichPane::SetSelText(std::int32_t StartNo, std::int32_t EndNo, std::int32_t StartOffs,
                           std::int32_t EndOffs) {
  input().Input.SetSelText(StartNo, EndNo, StartOffs, EndOffs);
}

void TRichPane::SelectAll() {
  input().Input.SelectAll();
}

bool TRichPane::SelectionExists() const {
  return kv::SelectionExists(*this);
}

AnsiString TRichPane::GetSelText() const {
  return kv::GetSelText(*this);
}

void TRichPane::CopyText() {
  input().Input.CopyText();
}

std::int32_t TRichPane::FindItemAtPos(std::int32_t X, std::int32_t Y) const {
  return kv::FindItemAtPos(*this, X, Y);
}

void TRichPane::FindItemForSel(std::int32_t X, std::int32_t Y, std::int32_t& No, std::int32_t& Offs) {
  kv::FindItemForSel(*this, input().Measurer(), X, Y, No, Offs);
}

bool TRichPane::FindClickedWord(AnsiString& ClickedWord, std::int32_t& StyleNo) {
  return input().Input.FindClickedWord(ClickedWord, StyleNo);
}

// --- mouse and keyboard

void TRichPane::OnScrollTimer() {
  input().Input.OnScrollTimer();
}

void TRichPane::mousePressEvent(QMouseEvent* e) {
  QPoint p = e->position().toPoint();
  input().Input.MouseDown(buttonOf(e->button()), p.x(), p.y());
  e->accept();
}

void TRichPane::mouseMoveEvent(QMouseEvent* e) {
  QPoint p = e->position().toPoint();
  input().Input.MouseMove(p.x(), p.y());
  e->accept();
}

void TRichPane::mouseReleaseEvent(QMouseEvent* e) {
  QPoint p = e->position().toPoint();
  input().Input.MouseUp(buttonOf(e->button()), p.x(), p.y());
  e->accept();
}

void TRichPane::mouseDoubleClickEvent(QMouseEvent* e) {
  // As the second press of a double click: the word first, then the press.
  QPoint p = e->position().toPoint();
  TMouseButton b = buttonOf(e->button());
  TRPInput& in = input().Input;
  // Only the left button looks up the clicked word. Every button still gets the press that Qt
  // replaced with this event.
  if (b == TMouseButton::mbLeft) in.DblClick();
  in.MouseDown(b, p.x(), p.y());
  e->accept();
}

void TRichPane::leaveEvent(QEvent* e) {
  input().Input.MouseLeave();
  // The input clears its hover state before the base handler runs.
  TRPScroller::leaveEvent(e);
}

void TRichPane::KeyDown(QKeyEvent* Key) {
  // Only C and Insert are passed to the input, with Ctrl. Any other key, or one the input does not
  // handle, goes to the scroller.
  int vk = Key->key() == Qt::Key_C ? TRPInput::VK_C : Key->key() == Qt::Key_Insert ? TRPInput::VK_INSERT : 0;
  if (vk && input().Input.KeyDown(vk, Key->modifiers().testFlag(Qt::ControlModifier))) {
    Key->accept();
    return;
  }
  TRPScroller::KeyDown(Key);
}

}  // namespace kv
