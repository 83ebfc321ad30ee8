#pragma once
// The position arithmetic of the scrolling base control, free of widgets:
// two scroll bars with the Windows rules for range, page and position, the
// vertical position in steps of VSmallStep pixels, the horizontal one in
// pixels, and the scroll codes, keys and wheel notches that move them. The
// control (TRPScroller) moves pixels and child controls by what this model
// reports.
#include <cstdint>
#include <optional>

namespace kv {

// Scroll codes of scroll-bar messages.
enum : int {
  SB_LINEUP = 0,
  SB_LINELEFT = 0,
  SB_LINEDOWN = 1,
  SB_LINERIGHT = 1,
  SB_PAGEUP = 2,
  SB_PAGELEFT = 2,
  SB_PAGEDOWN = 3,
  SB_PAGERIGHT = 3,
  SB_THUMBPOSITION = 4,
  SB_THUMBTRACK = 5,
  SB_TOP = 6,
  SB_LEFT = 6,
  SB_BOTTOM = 7,
  SB_RIGHT = 7,
  SB_ENDSCROLL = 8,
};

// Virtual key codes the control scrolls with.
enum : int {
  VK_PRIOR = 33,
  VK_NEXT = 34,
  VK_END = 35,
  VK_HOME = 36,
  VK_LEFT = 37,
  VK_UP = 38,
  VK_RIGHT = 39,
  VK_DOWN = 40,
};

// One scroll bar. Positions run from Min to MaxPos() = Max - (Page - 1);
// the page never exceeds the range, so MaxPos() is never below Min.
struct TScrollBarState {
  std::int32_t Min = 0;
  std::int32_t Max = 0;
  std::int32_t Page = 0;
  std::int32_t Pos = 0;

  // Range, page and position together. A range with Max below Min (or wider
  // than 31 bits) becomes 0 .. 0; the page is limited to 0 .. range size.
  void SetInfo(std::int32_t min, std::int32_t max, std::int32_t page, std::int32_t pos);
  // The position, limited to the range.
  void SetPos(std::int64_t pos) { Pos = Limit(pos); }
  std::int32_t Limit(std::int64_t pos) const;
  std::int32_t MaxPos() const;
  // A bar with nothing to scroll is shown disabled.
  bool Enabled() const { return MaxPos() > Min; }
};

struct TScrollRequest {
  bool Vertical;
  int Code;
};

class TScrollModel {
 public:
  // Pixels per vertical step: 0 until the window exists.
  std::int32_t VSmallStep = 0;
  std::int32_t HPos = 0;  // pixels
  std::int32_t VPos = 0;  // steps
  std::int32_t ContentWidth = 0;
  std::int32_t ContentSteps = 0;
  std::int32_t WheelStep = 2;
  bool Tracking = true;
  TScrollBarState VBar;
  TScrollBarState HBar;
  std::int32_t ClientWidth = 0;
  std::int32_t ClientHeight = 0;

  void SetClientSize(std::int32_t width, std::int32_t height);

  // The window was (re)created: step 10, both positions 0, and the bars set
  // for a document the size of the client area.
  void CreateWnd();

  // Ranges for a document width pixels wide (-1: leave the horizontal bar
  // as it is) and steps high.
  void UpdateScrollBars(std::int32_t width, std::int32_t steps);

  // Whole steps in the client height; 0 while there is no step.
  std::int32_t PageSteps() const;
  // What a page up or down moves: one step less than the page, so that a
  // step of the old page stays in view, but never less than one step.
  std::int32_t PageScroll() const;

  // Move to a position (limited to the bar's range). The result is the
  // distance in pixels that the painted content moves (old - new; positive
  // moves it down or right), 0 when the position stayed.
  std::int64_t SetVPos(std::int64_t steps);
  std::int64_t SetHPos(std::int64_t pixels);
  // The vertical position of a point y pixels down the document (toward
  // zero); nothing while there is no step.
  std::optional<std::int64_t> ScrollToTarget(std::int64_t y) const;

  // The position a scroll code asks for, or nothing when the code does not
  // move (unknown codes, a thumb track while not Tracking). pos is the
  // thumb position: the full integer, not the 16 bits of a message.
  std::optional<std::int64_t> VScrollTarget(int code, std::int32_t pos) const;
  std::optional<std::int64_t> HScrollTarget(int code, std::int32_t pos) const;

  // The scroll a key asks for, or nothing for keys that do not scroll.
  static std::optional<TScrollRequest> KeyScroll(int vk);

  // Adds a wheel delta (120 a notch, less for touchpads) and returns the
  // whole notches to act on: positive away from the user (up), negative
  // toward the user (down). The rest is kept for the next delta.
  int WheelNotches(int delta);
  void ResetWheel() { wheelRest_ = 0; }

 private:
  int wheelRest_ = 0;
};

}  // namespace kv
