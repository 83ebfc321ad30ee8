/*
 * Computes scroll bar ranges, positions and moves for a scrolling control without touching any
 * widget. TScrollModel keeps the vertical position in steps of VSmallStep pixels and the
 * horizontal one in pixels, and mirrors both into TScrollBarState bars. Scroll codes, keys and
 * wheel deltas become target positions, which SetVPos and SetHPos then limit to the bar. CreateWnd
 * must run before the step-based calls give nonzero results, since VSmallStep starts at 0.
 */
#include "scrollmodel.h"

#include <algorithm>

namespace kv {

namespace {
// Saturates 64-bit results into 32 bits instead of letting them wrap.
std::int32_t clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}
}  // namespace

void TScrollBarState::SetInfo(std::int32_t min, std::int32_t max, std::int32_t page, std::int32_t pos) {
  // With min INT32_MIN and max 0 the difference is 2^31, too wide, so the bar becomes 0..0.
  if (min > max || std::int64_t(max) - min >= 0x80000000LL) min = max = 0;
  Min = min;
  Max = max;
  std::int64_t size = std::int64_t(Max) - Min + 1;
  // For 0..100 with page 30, the size is 101 and the page stays 30. MaxPos is then 71, so pos 90
  // becomes 71.
  Page = static_cast<std::int32_t>(std::clamp<std::int64_t>(page, 0, size));
  Pos = Limit(pos);
}

std::int32_t TScrollBarState::MaxPos() const {
  // A page of 0 counts as 1, so MaxPos equals Max. The result is never below Min.
  std::int64_t m = std::int64_t(Max) - std::max<std::int64_t>(std::int64_t(Page) - 1, 0);
  return clamp32(std::max<std::int64_t>(m, Min));
}

std::int32_t TScrollBarState::Limit(std::int64_t pos) const {
  return clamp32(std::clamp<std::int64_t>(pos, Min, MaxPos()));
}

void TScrollModel::SetClientSize(std::int32_t width, std::int32_t height) {
  ClientWidth = std::max(width, 0);
  ClientHeight = std::max(height, 0);
}

void TScrollModel::CreateWnd() {
  VSmallStep = 10;
  VPos = 0;
  HPos = 0;
  // VSmallStep is set first because the division needs it. A 250-pixel client gives 25 steps.
  UpdateScrollBars(ClientWidth, ClientHeight / VSmallStep);
}

std::int32_t TScrollModel::PageSteps() const {
  return VSmallStep > 0 ? ClientHeight / VSmallStep : 0;
}

std::int32_t TScrollModel::PageScroll() const {
  return std::max(PageSteps() - 1, 1);
}

void TScrollModel::UpdateScrollBars(std::int32_t width, std::int32_t steps) {
  ContentSteps = steps;
  // The vertical range is 0..ContentSteps inclusive, with a page of PageSteps.
  VBar.SetInfo(0, ContentSteps, PageSteps(), VPos);
  if (width == -1) return;
  ContentWidth = width;
  // The horizontal range is 0..width-1 pixels with a page of the client width. The bar's Pos is
  // limited to the new range, but HPos keeps its value here.
  HBar.SetInfo(0, clamp32(std::int64_t(ContentWidth) - 1), ClientWidth, HPos);
}

std::int64_t TScrollModel::SetVPos(std::int64_t steps) {
  std::int32_t old = VPos;
  VBar.SetPos(steps);
  // With step 10, old 5 and new 8, this returns -30: the content moves up 30 pixels.
  VPos = VBar.Pos;
  // Both factors stay within 33 and 32 bits, so the product fits.
  return (std::int64_t(old) - VPos) * VSmallStep;
}

std::int64_t TScrollModel::SetHPos(std::int64_t pixels) {
  std::int32_t old = HPos;
  HBar.SetPos(pixels);
  HPos = HBar.Pos;
  return std::int64_t(old) - HPos;
}

std::optional<std::int64_t> TScrollModel::ScrollToTarget(std::int64_t y) const {
  if (VSmallStep <= 0) return std::nullopt;
  // Division truncates toward zero: y 25 gives 2, and y -5 gives 0.
  return y / VSmallStep;
}

std::optional<std::int64_t> TScrollModel::VScrollTarget(int code, std::int32_t pos) const {
  switch (code) {
    case SB_LINEUP:
      return std::int64_t(VPos) - 1;
    case SB_LINEDOWN:
      return std::int64_t(VPos) + 1;
    case SB_PAGEUP:
      // Targets may leave the range; SetVPos limits them. With ClientHeight 250 and step 10, a
      // page moves 24 steps.
      return std::int64_t(VPos) - PageScroll();
    case SB_PAGEDOWN:
      return std::int64_t(VPos) + PageScroll();
    case SB_THUMBPOSITION:
      return pos;
    case SB_THUMBTRACK:
      if (Tracking) return pos;
      return std::nullopt;
    case SB_TOP:
      return 0;
    case SB_BOTTOM:
      return ContentSteps;
    default:
      return std::nullopt;
  }
}

std::optional<std::int64_t> TScrollModel::HScrollTarget(int code, std::int32_t pos) const {
  switch (code) {
    case SB_LINELEFT:
      // Line and page moves use the vertical step in pixels: 10 and 100 pixels after CreateWnd.
      return std::int64_t(HPos) - VSmallStep;
    case SB_LINERIGHT:
      return std::int64_t(HPos) + VSmallStep;
    case SB_PAGELEFT:
      return std::int64_t(HPos) - 10 * std::int64_t(VSmallStep);
    case SB_PAGERIGHT:
      return std::int64_t(HPos) + 10 * std::int64_t(VSmallStep);
    case SB_THUMBPOSITION:
      return pos;
    case SB_THUMBTRACK:
      if (Tracking) return pos;
      return std::nullopt;
    case SB_LEFT:
      return 0;
    case SB_RIGHT:
      // ContentWidth lies past MaxPos; SetHPos limits it.
      return ContentWidth;
    default:
      return std::nullopt;
  }
}

std::optional<TScrollRequest> TScrollModel::KeyScroll(int vk) {
  switch (vk) {
    case VK_PRIOR:
      return TScrollRequest{true, SB_PAGEUP};
    case VK_NEXT:
      return TScrollRequest{true, SB_PAGEDOWN};
    case VK_END:
      return TScrollRequest{true, SB_BOTTOM};
    case VK_HOME:
      return TScrollRequest{true, SB_TOP};
    // Only the left and right arrows scroll horizontally.
    case VK_LEFT:
      return TScrollRequest{false, SB_LINELEFT};
    case VK_UP:
      return TScrollRequest{true, SB_LINEUP};
    case VK_RIGHT:
      return TScrollRequest{false, SB_LINERIGHT};
    case VK_DOWN:
      return TScrollRequest{true, SB_LINEDOWN};
    default:
      return std::nullopt;
  }
}

int TScrollModel::WheelNotches(int delta) {
  // A turn the other way drops what was left of the last direction.
  if ((delta < 0 && wheelRest_ > 0) || (delta > 0 && wheelRest_ < 0)) wheelRest_ = 0;
  std::int64_t total = std::int64_t(wheelRest_) + delta;
  // From rest 0, a delta of -250 gives two notches down and a rest of -10. Two deltas of 60 give 0
  // and then 1.
  std::int64_t notches = total / 120;  // toward zero: a part notch waits
  wheelRest_ = static_cast<int>(total - notches * 120);
  return static_cast<int>(notches);
}

}  // namespace kv
