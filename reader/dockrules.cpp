/*
 * Pure decision functions for the docking code, working only on sizes, counts and flags and
 * holding no state. A pane is split into fifths for drop zones, and main-window panels open to a
 * quarter of the client size. Splitter drags are clamped, and two facing panels are shrunk in
 * proportion when the window gets too small. The rest map a drop, a host close or an undock to an
 * enum or flag pair that the caller acts on.
 */
#include "dockrules.h"

#include <algorithm>
#include <cstdint>

namespace kv {

// The zones form a 5×5 grid of fifths. The outer columns are left and right over the full height,
// the top and bottom bands lie between them, and the middle 3×3 is the client zone, so the zones
// never overlap. For example, w=100 and h=50 give w5=20, and x=10 falls in the left zone with
// preview {0,0,50,50}. Points outside [0,w)×[0,h) match no zone.
TAlign ComputeDockingRect(TRect& rect, int x, int y, int w, int h) {
  const int w5 = w / 5, h5 = h / 5;
  struct Zone {
    TRect area;
    TAlign align;
    TRect preview;
  };
  const Zone zones[] = {
      {{0, 0, w5, h}, TAlign::alLeft, {0, 0, w / 2, h}},
      {{w5, 0, w5 * 4, h5}, TAlign::alTop, {0, 0, w, h / 2}},
      {{w5 * 4, 0, w, h}, TAlign::alRight, {w / 2, 0, w, h}},
      {{w5, h5 * 4, w5 * 4, h}, TAlign::alBottom, {0, h / 2, w, h}},
      {{w5, h5, w5 * 4, h5 * 4}, TAlign::alClient, {w5, h5, w5 * 4, h5 * 4}},
  };
  for (const Zone& z : zones) {
    if (z.area.Contains(x, y)) {
      rect = z.preview;
      return z.align;
    }
  }
  return TAlign::alNone;
}

int DockPanelOpenSize(TDockEdge edge, int clientW, int clientH) {
  return edge == TDockEdge::Left || edge == TDockEdge::Right ? clientW / 4 : clientH / 4;
}

// The right and bottom bands lie before the panel's origin, so they use negative coordinates. For
// example, clientW=800 previews {-200,0,0,panelH} on the right.
TRect DockPanelPreview(TDockEdge edge, int panelW, int panelH, int clientW, int clientH) {
  switch (edge) {
    case TDockEdge::Left:
      return {0, 0, clientW / 4, panelH};
    case TDockEdge::Right:
      return {-(clientW / 4), 0, 0, panelH};
    case TDockEdge::Top:
      return {0, 0, panelW, clientH / 4};
    case TDockEdge::Bottom:
      return {0, -(clientH / 4), panelW, 0};
  }
  return {};
}

// Order matters: a non-dockable source or no zone gives nothing, a panel target takes the pane
// whatever the zone, and otherwise the client zone tabs while an edge zone joins side by side.
TDropResult DropOnPane(bool sourceIsDockable, bool targetInPanel, TAlign align) {
  if (!sourceIsDockable || align == TAlign::alNone) return TDropResult::None;
  if (targetInPanel) return TDropResult::IntoPanel;
  return align == TAlign::alClient ? TDropResult::TabHost : TDropResult::ConjoinHost;
}

THostClose HostClose(int dockClientCount) {
  // An empty host (its panes were dropped elsewhere) has nothing left to
  // show again: it goes too.
  return dockClientCount <= 1 ? THostClose::FloatAndFree : THostClose::Hide;
}

// Always allowed. The host closes only when the leaving client leaves exactly one behind and is
// not being docked onto the host itself.
TUndock ConjoinUndock(int dockClientCount, bool targetIsHost) {
  return {true, dockClientCount == 2 && !targetIsHost};
}

// Any count but 2, or a host target, gives the defaults (allowed, host kept). Moving onto its own
// page control is refused.
TUndock TabUndock(int dockClientCount, bool targetIsHost, bool targetIsOwnSite) {
  if (dockClientCount != 2 || targetIsHost) return {};
  if (targetIsOwnSite) return {false, false};
  return {true, true};
}

TToggleStep TogglePaneStep(TPaneHolder holder, bool holderVisible, bool panelCollapsed) {
  switch (holder) {
    case TPaneHolder::TabHost:
      return TToggleStep::ShowTabHostThenPane;
    case TPaneHolder::ConjoinHost:
      return holderVisible ? TToggleStep::ShowPane : TToggleStep::ShowConjoinHostThenPane;
    case TPaneHolder::Panel:
      return panelCollapsed ? TToggleStep::OpenPanelWithPane : TToggleStep::ShowPane;
    case TPaneHolder::None:
      break;
  }
  return TToggleStep::ShowPane;
}

int ClampDockExtent(int want, int room, int clientMin) {
  // A window too small for both minimums gives the client what there is.
  const int most = std::max(1, room - std::max(clientMin, kMinDockExtent));
  return std::clamp(want, std::min(kMinDockExtent, most), most);
}

TDockExtents FitDockExtents(int a, bool aOpen, int b, bool bOpen, int room, int clientMin) {
  // Sums are taken in 64 bits so large extents cannot overflow.
  const std::int64_t over = std::int64_t(a) + b + std::max(clientMin, kMinDockExtent) - room;
  const int spareA = aOpen ? std::max(0, a - kMinDockExtent) : 0;
  const int spareB = bOpen ? std::max(0, b - kMinDockExtent) : 0;
  const std::int64_t spare = std::int64_t(spareA) + spareB;
  // When the panels have no spare above the minimum, they keep their sizes even if the client gets
  // less than clientMin.
  if (over <= 0 || spare == 0) return {a, b};
  const std::int64_t take = std::min(over, spare);
  // Worked example: a=200 and b=100, both open, room=300. That gives over=24, spareA=176,
  // spareB=76, takeA=24*176/252=16 and takeB=8, so the result is {184,92]. The rounding remainder
  // always falls to b.
  const int takeA = static_cast<int>(take * spareA / spare);
  const int takeB = static_cast<int>(take - takeA);
  return {a - takeA, b - takeB};
}

}  // namespace kv
