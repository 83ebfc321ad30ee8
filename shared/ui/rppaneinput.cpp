/*
 * Adapts the rich-text view to the TRPInputHost interface that the widget-free TRPInput calls back
 * into. Position and size queries are forwarded to the view, and repaint and cursor requests go to
 * its viewport. Jump, click, hover and selection callbacks raise the view's matching On... handler
 * only when one is set. Input is built on references to the view's own fields (click and drag
 * points, Selecting, the hover and pressed jump ids), so the input state lives in the view, where
 * painting reads it. The screen measurer is built on first request and kept until Refresh drops
 * it.
 */
#include "rppaneinput.h"

#include <QTimer>
#include <algorithm>

#include "clipboard.h"
#include "cursors.h"

namespace kv {

TRPPaneInput::TRPPaneInput(TRichPane& Pane)
    : Input(Pane, *this,
            {Pane.AllowSelection, Pane.SingleClick, Pane.Delimiters, Pane.ClickX, Pane.ClickY, Pane.DragX,
             Pane.DragY, Pane.ScrollDelta, Pane.Selecting, Pane.PressedJumpId, Pane.HoverJumpId,
             Pane.HoverDrawn}),
      pane_(Pane) {}

std::int32_t TRPPaneInput::HPos() const {
  return pane_.HPos();
}

std::int32_t TRPPaneInput::VY() const {
  return pane_.TopY();
}

std::int32_t TRPPaneInput::ClientHeight() const {
  return pane_.ClientHeight();
}

TRPMeasurer& TRPPaneInput::Measurer() {
  if (!measurer_) measurer_.emplace(pane_.ScreenMeasurer());
  return *measurer_;
}

const TRPStyle* TRPPaneInput::Style() const {
  return pane_.Style();
}

void TRPPaneInput::Invalidate() {
  pane_.viewport()->update();
}

void TRPPaneInput::InvalidateJumpRect(std::int32_t JumpId) {
  pane_.InvalidateJumpRect(JumpId);
}

void TRPPaneInput::SetCursor(TCursor Cursor) {
  pane_.viewport()->setCursor(ScreenCursor(Cursor));
}

// One timer at a time: a running one is kept. It is a child of the view, so it is deleted with it,
// and it ticks every 100 ms into OnScrollTimer.
void TRPPaneInput::StartScrollTimer() {
  if (pane_.ScrollTimer) return;
  auto* t = new QTimer(&pane_);
  t->setInterval(100);
  QObject::connect(t, &QTimer::timeout, &pane_, [p = &pane_] { p->OnScrollTimer(); });
  pane_.ScrollTimer = t;
  t->start();
}

void TRPPaneInput::StopScrollTimer() {
  if (QTimer* t = pane_.ScrollTimer.data()) {
    // Later, not now: this may run inside the timer's own tick.
    t->stop();
    t->deleteLater();
    // The pointer is cleared at once, so a StartScrollTimer before the old timer's deferred
    // deletion still makes a new timer.
    pane_.ScrollTimer.clear();
  }
}

void TRPPaneInput::ScrollSteps(std::int32_t Delta) {
  // The sum is taken in 64 bits and clamped to the int range, so a position near INT32_MAX plus a
  // positive Delta stays INT32_MAX instead of wrapping.
  pane_.SetVScrollPos(static_cast<int>(
      std::clamp<std::int64_t>(std::int64_t(pane_.GetVScrollPos()) + Delta, INT32_MIN, INT32_MAX)));
}

void TRPPaneInput::SetClipboardText(const AnsiString& Text) {
  Clipboard().SetAsText(Text);
}

std::pair<int, int> TRPPaneInput::ClientToScreen(int X, int Y) const {
  QPoint p = pane_.viewport()->mapToGlobal(QPoint(X, Y));
  return {p.x(), p.y()};
}

void TRPPaneInput::Jump(std::int32_t Id) {
  if (pane_.OnJump) pane_.OnJump(&pane_, Id);
}

void TRPPaneInput::RPMouseMove(std::int32_t Id) {
  if (pane_.OnRPMouseMove) pane_.OnRPMouseMove(&pane_, Id);
}

void TRPPaneInput::RPDblClick(const AnsiString& ClickedWord, std::int32_t Style) {
  if (pane_.OnRPDblClick) pane_.OnRPDblClick(&pane_, ClickedWord, Style);
}

void TRPPaneInput::RPRightClick(const AnsiString& ClickedWord, std::int32_t Style, int ScreenX, int ScreenY) {
  if (pane_.OnRPRightClick) pane_.OnRPRightClick(&pane_, ClickedWord, Style, ScreenX, ScreenY);
}

void TRPPaneInput::Select() {
  if (pane_.OnSelect) pane_.OnSelect(&pane_);
}

}  // namespace kv
