/*
 * Turns the view's forwarded mouse, keyboard and timer events into selection changes, hover
 * painting and host events on the document. Client points are shifted into document coordinates by
 * adding the host's HPos and VY with saturating addition before any hit test. A left press records
 * the click point and the jump under it, and, when selection is allowed, collapses the selection
 * to the hit point and starts the scroll timer. Moves extend the selection end and set
 * ScrollDelta, which OnScrollTimer uses to scroll and to replay the last drag point. A release
 * ends the drag and fires Jump only if the pressed jump is still under the mouse.
 */
#include "richinput.h"

#include <algorithm>

#include "colors.h"
#include "rpstyle.h"

namespace kv {

namespace {

// Adds in 64 bits and clamps to the int32 range, so a large point plus a scroll offset pins at the
// limit instead of wrapping: INT32_MAX + 10 gives INT32_MAX.
std::int32_t addSat(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t(a) + b, INT32_MIN, INT32_MAX));
}

}  // namespace

void TRPInput::setSelEnd(std::int32_t X, std::int32_t Y) {
  // Starts at -1 and 0, which are the values stored if the lookup leaves them untouched.
  std::int32_t no = -1, offs = 0;
  FindItemForSel(doc_, host_.Measurer(), addSat(X, host_.HPos()), addSat(Y, host_.VY()), no, offs);
  doc_.SelEndNo = no;
  doc_.SelEndOffs = offs;
}

void TRPInput::MouseDown(TMouseButton Button, std::int32_t X, std::int32_t Y) {
  if (Button != TMouseButton::mbLeft) return;
  f.ClickX = X;
  f.ClickY = Y;
  // Cleared before the lookup, so a press away from every jump does not keep an earlier press's
  // id.
  f.PressedJumpId = -1;
  if (auto j = FindJumpAt(doc_, X, Y, host_.HPos(), host_.VY())) f.PressedJumpId = j->JumpId;
  if (f.AllowSelection) {
    std::int32_t no = -1, offs = 0;
    FindItemForSel(doc_, host_.Measurer(), addSat(X, host_.HPos()), addSat(Y, host_.VY()), no, offs);
    doc_.SelStartNo = doc_.SelEndNo = no;
    doc_.SelStartOffs = doc_.SelEndOffs = offs;
    // Only a press that hit an item starts a drag; otherwise later moves leave the selection
    // alone.
    f.Selecting = no != -1;
    host_.Invalidate();
    host_.StartScrollTimer();
  }
  // With SingleClick the word event fires on the press, and DblClick returns early so it never
  // fires twice.
  if (f.SingleClick) {
    AnsiString word;
    std::int32_t kind = 0;
    if (FindClickedWord(word, kind)) host_.RPDblClick(word, kind);
  }
}

void TRPInput::MouseMove(std::int32_t X, std::int32_t Y) {
  const std::int32_t ch = host_.ClientHeight();
  // Later tests override earlier ones: Y = -5 gives -1 and Y = -25 gives -10; with a height of
  // 300, Y = 310 gives 1 and Y = 330 gives 10. The last comparison is done in 64 bits so that ch +
  // 20 cannot overflow.
  f.ScrollDelta = 0;
  if (Y < 0) f.ScrollDelta = -1;
  if (Y < -20) f.ScrollDelta = -10;
  if (Y > ch) f.ScrollDelta = 1;
  if (std::int64_t(Y) > std::int64_t(ch) + 20) f.ScrollDelta = 10;

  if (f.Selecting) {
    f.DragX = X;
    f.DragY = Y;
    // A point below the view maps to its bottom edge; a negative Y is passed on as it is.
    setSelEnd(X, std::min(Y, ch));
    host_.Invalidate();
  }
  // Clamped only for the jump lookup, after the selection has used the raw point.
  if (Y < 0) Y = 0;

  if (auto j = FindJumpAt(doc_, X, Y, host_.HPos(), host_.VY())) {
    const TRPStyle* style = host_.Style();
    host_.SetCursor(style ? style->JumpCursor : crJump);
    const std::int32_t id = j->JumpId;
    // The event fires only when the hovered id changes, and with FirstJumpNo added.
    if (id != f.HoverJumpId) host_.RPMouseMove(addSat(id, doc_.FirstJumpNo));
    // Moving straight from one jump to another drops the old one's hover painting first.
    if (f.HoverDrawn && f.HoverJumpId != -1 && id != f.HoverJumpId) {
      f.HoverDrawn = false;
      host_.InvalidateJumpRect(f.HoverJumpId);
    }
    f.HoverJumpId = id;
    style = host_.Style();  // the handler may have changed it
    if (style && style->HoverColor != clNone && !f.HoverDrawn) {
      f.HoverDrawn = true;
      host_.InvalidateJumpRect(f.HoverJumpId);
    }
    return;
  }
  host_.SetCursor(crIBeam);
  unhover();
  if (f.Selecting) host_.Invalidate();
}

// Hover painting is dropped before the id is reset; a second call finds HoverJumpId at -1 and
// fires no further RPMouseMove(-1).
void TRPInput::unhover() {
  if (f.HoverDrawn && f.HoverJumpId != -1) {
    f.HoverDrawn = false;
    host_.InvalidateJumpRect(f.HoverJumpId);
  }
  if (f.HoverJumpId != -1) {
    f.HoverJumpId = -1;
    host_.RPMouseMove(-1);
  }
}

void TRPInput::MouseLeave() {
  unhover();
}

void TRPInput::MouseUp(TMouseButton Button, std::int32_t X, std::int32_t Y) {
  // Stopped on the release of any button, not only the left one.
  host_.StopScrollTimer();
  f.ClickX = X;
  f.ClickY = Y;
  if (f.Selecting && Button == TMouseButton::mbLeft) {
    setSelEnd(X, std::min(Y, host_.ClientHeight()));
    f.Selecting = false;
    host_.Invalidate();
    host_.Select();
  }
  // The word is looked up at ClickX/ClickY, which were just set to the release point.
  if (Button == TMouseButton::mbRight) {
    AnsiString word;
    std::int32_t kind = 0;
    if (FindClickedWord(word, kind)) {
      auto [sx, sy] = host_.ClientToScreen(X, Y);
      host_.RPRightClick(word, kind, sx, sy);
    }
  }
  if (Button == TMouseButton::mbLeft && f.PressedJumpId != -1) {
    const std::int32_t id = f.PressedJumpId;
    f.PressedJumpId = -1;
    // Only the jump it was pressed on counts, and only under the mouse now.
    // The handler may rebuild the view: nothing of the old jumps is used
    // after it.
    bool hit = false;
    // The bounds are inclusive at both ends: a jump with Left 10 and Width 5 is hit for x from 10
    // to 15.
    const std::int64_t x = std::int64_t(X) + host_.HPos(), y = std::int64_t(Y) + host_.VY();
    for (const TJumpInfo& j : doc_.Jumps) {
      if (j.JumpId == id && j.Left <= x && x <= std::int64_t(j.Left) + j.Width && j.Top <= y &&
          y <= std::int64_t(j.Top) + j.Height) {
        hit = true;
        break;
      }
    }
    if (hit) host_.Jump(addSat(id, doc_.FirstJumpNo));
  }
}

void TRPInput::DblClick() {
  if (f.SingleClick) return;
  AnsiString word;
  std::int32_t kind = 0;
  if (FindClickedWord(word, kind)) host_.RPDblClick(word, kind);
}

bool TRPInput::KeyDown(int Key, bool Ctrl) {
  // Without a selection the key is not taken and false is returned to the view.
  if (Ctrl && (Key == VK_C || Key == VK_INSERT) && SelectionExists()) {
    CopyText();
    return true;
  }
  return false;
}

void TRPInput::OnScrollTimer() {
  // A timer outliving its drag (the release went elsewhere) stops itself.
  if (!f.Selecting) {
    host_.StopScrollTimer();
    return;
  }
  if (f.ScrollDelta == 0) return;
  host_.ScrollSteps(f.ScrollDelta);
  // Replays the last drag point, so the selection end follows the scrolled content even though the
  // mouse did not move.
  MouseMove(f.DragX, f.DragY);
}

void TRPInput::ClearTemporal() {
  // Only the timer is stopped; the selection fields are left as they are.
  host_.StopScrollTimer();
}

void TRPInput::SetSelText(std::int32_t StartNo, std::int32_t EndNo, std::int32_t StartOffs,
                          std::int32_t EndOffs) {
  kv::SetSelText(doc_, StartNo, EndNo, StartOffs, EndOffs);
  host_.Invalidate();
}

void TRPInput::SelectAll() {
  // When there is nothing to select, there is no repaint and no Select event.
  if (!kv::SelectAll(doc_)) return;
  host_.Invalidate();
  host_.Select();
}

bool TRPInput::SelectionExists() const {
  return kv::SelectionExists(doc_);
}

AnsiString TRPInput::GetSelText() const {
  return kv::GetSelText(doc_);
}

void TRPInput::CopyText() {
  if (!SelectionExists()) return;
  host_.SetClipboardText(GetSelText());
}

bool TRPInput::FindClickedWord(AnsiString& ClickedWord, std::int32_t& StyleNo) {
  // Uses the last click point, not the mouse's current position.
  return kv::FindClickedWord(doc_, host_.Measurer(), f.Delimiters, addSat(f.ClickX, host_.HPos()),
                             addSat(f.ClickY, host_.VY()), ClickedWord, StyleNo);
}

}  // namespace kv
