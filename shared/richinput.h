#pragma once
// How a rich-text view answers the mouse and the keyboard, free of widgets:
// the jump under the mouse (cursor, hover colour, OnRPMouseMove), a press and
// release on one jump (OnJump), the clicked word (OnRPDblClick,
// OnRPRightClick), selecting by dragging with auto-scroll above and below
// the view, and copying with Ctrl+C or Ctrl+Insert. The view forwards its
// events here and supplies what only a window has through TRPInputHost.
//
// Coordinates given to the handlers are client coordinates.
#include <cstdint>
#include <utility>

#include "cursors.h"
#include "gbk.h"
#include "richdoc.h"
#include "richselect.h"

namespace kv {

class TRPStyle;

// What the input handling needs from its window.
class TRPInputHost {
 public:
  virtual ~TRPInputHost() = default;

  // Scroll position: HPos in pixels, VY = VPos * VSmallStep.
  virtual std::int32_t HPos() const = 0;
  virtual std::int32_t VY() const = 0;
  virtual std::int32_t ClientHeight() const = 0;
  // The measurer of the view's layout.
  virtual TRPMeasurer& Measurer() = 0;
  // Null when the view has no style.
  virtual const TRPStyle* Style() const = 0;

  virtual void Invalidate() = 0;
  // Repaints the jump's rectangles at once (the whole view with
  // FullRedraw or without a style).
  virtual void InvalidateJumpRect(std::int32_t JumpId) = 0;
  virtual void SetCursor(TCursor Cursor) = 0;
  // The 100 ms selection scroll timer: started when not running; stopped.
  virtual void StartScrollTimer() = 0;
  virtual void StopScrollTimer() = 0;
  // Moves the vertical position by Delta steps.
  virtual void ScrollSteps(std::int32_t Delta) = 0;
  virtual void SetClipboardText(const AnsiString& Text) = 0;
  virtual std::pair<int, int> ClientToScreen(int X, int Y) const = 0;

  // The view's events. Ids include FirstJumpNo.
  virtual void Jump(std::int32_t Id) = 0;
  virtual void RPMouseMove(std::int32_t Id) = 0;
  virtual void RPDblClick(const AnsiString& ClickedWord, std::int32_t Style) = 0;
  virtual void RPRightClick(const AnsiString& ClickedWord, std::int32_t Style, int ScreenX, int ScreenY) = 0;
  virtual void Select() = 0;
};

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

// The view's fields that the input handling reads and writes: the view
// keeps them (its Deselect and layout touch them too); the handling refers
// to them.
struct TRPInputFields {
  bool& AllowSelection;
  // OnRPDblClick on a single left click instead of a double click.
  bool& SingleClick;
  AnsiString& Delimiters;
  std::int32_t& ClickX;  // client point of the last mouse-down or mouse-up
  std::int32_t& ClickY;
  std::int32_t& DragX;  // last point of a selection drag
  std::int32_t& DragY;
  std::int32_t& ScrollDelta;  // steps per scroll-timer tick
  bool& Selecting;
  std::int32_t& PressedJumpId;
  std::int32_t& HoverJumpId;
  // The hovered jump is painted in the hover colour.
  bool& HoverDrawn;
};

// The same fields held by value, for code that has no view of its own.
struct TRPInputState {
  bool AllowSelection = true;
  bool SingleClick = false;
  AnsiString Delimiters = kDefaultDelimiters;
  std::int32_t ClickX = 0, ClickY = 0, DragX = 0, DragY = 0, ScrollDelta = 0;
  bool Selecting = false;
  std::int32_t PressedJumpId = -1, HoverJumpId = -1;
  bool HoverDrawn = false;

  TRPInputFields Fields() {
    return {AllowSelection, SingleClick, Delimiters, ClickX,        ClickY,      DragX,
            DragY,          ScrollDelta, Selecting,  PressedJumpId, HoverJumpId, HoverDrawn};
  }
};

class TRPInput {
 public:
  TRPInput(TRPDocument& Doc, TRPInputHost& Host, TRPInputFields Fields) : f(Fields), doc_(Doc), host_(Host) {}

  TRPInputFields f;

  void MouseDown(TMouseButton Button, std::int32_t X, std::int32_t Y);
  void MouseMove(std::int32_t X, std::int32_t Y);
  void MouseUp(TMouseButton Button, std::int32_t X, std::int32_t Y);
  void DblClick();
  // The mouse left the view.
  void MouseLeave();
  // True when the key was taken (a copy with Ctrl held).
  bool KeyDown(int Key, bool Ctrl);
  void OnScrollTimer();
  // The layout was dropped (a new layout or a clear): the drag ends and
  // nothing refers to the old jumps.
  void ClearTemporal();

  // --- selection operations of the view
  void SetSelText(std::int32_t StartNo, std::int32_t EndNo, std::int32_t StartOffs, std::int32_t EndOffs);
  void SelectAll();
  bool SelectionExists() const;
  AnsiString GetSelText() const;
  // Puts the selected text on the clipboard; nothing without a selection.
  void CopyText();
  // The word at the last click point.
  bool FindClickedWord(AnsiString& ClickedWord, std::int32_t& StyleNo);

  // Keys of KeyDown (virtual-key numbers).
  static constexpr int VK_INSERT = 45;
  static constexpr int VK_C = 67;

 private:
  void setSelEnd(std::int32_t X, std::int32_t Y);
  void unhover();

  TRPDocument& doc_;
  TRPInputHost& host_;
};

}  // namespace kv
