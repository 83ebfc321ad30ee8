#pragma once
// The decisions of the reader's docking, taken from numbers alone: where a
// drop lands on a pane, what a drop makes, the preview of a main-window
// panel, and what closing or undocking does to a host. The widgets of
// reader/ui ask these and carry the answers out.
#include <cstdint>

namespace kv {

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// A rectangle whose right and bottom edges are excluded.
struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

// The dock zone of point (x, y) in a pane of client size w x h; rect gets the
// preview in client coordinates. A point in no zone gives alNone and leaves
// rect alone.
TAlign ComputeDockingRect(TRect& rect, int x, int y, int w, int h);

// The four dock panels of the main window.
enum class TDockEdge { Left, Right, Top, Bottom };

// A panel's open width (left, right) or height (top, bottom): a quarter of
// the main window's client size.
int DockPanelOpenSize(TDockEdge edge, int clientW, int clientH);
// The preview of a drop on a panel, in the panel's client coordinates, so a
// collapsed panel previews the band it will take.
TRect DockPanelPreview(TDockEdge edge, int panelW, int panelH, int clientW, int clientH);

// A splitter dragged to want: the panel keeps at least kMinDockExtent and
// the client area beside it clientMin (at least kMinDockExtent); room is
// what the panel and the client share along the drag (the window less the
// other panel and the splitters).
constexpr int kMinDockExtent = 24;
int ClampDockExtent(int want, int room, int clientMin = kMinDockExtent);
// The extents two facing panels show (left and right, or top and bottom)
// with room between the window's edges, their splitters taken off. The
// client keeps clientMin (at least kMinDockExtent): open panels give way
// first, each in proportion, down to kMinDockExtent; a collapsed one keeps
// its strip. The chosen extents a and b are what a larger window shows
// again.
struct TDockExtents {
  int A, B;
};
TDockExtents FitDockExtents(int a, bool aOpen, int b, bool bOpen, int room, int clientMin = kMinDockExtent);

// What a pane dropped on another pane makes.
enum class TDropResult { None, IntoPanel, TabHost, ConjoinHost };
TDropResult DropOnPane(bool sourceIsDockable, bool targetInPanel, TAlign align);

// Closing a host: with one client left it floats that client and frees
// itself (an empty one frees itself too), otherwise it is only hidden.
enum class THostClose { Hide, FloatAndFree };
THostClose HostClose(int dockClientCount);

// A client leaving a host.
struct TUndock {
  bool Allow = true;
  bool CloseHost = false;  // the host closes, floating the client left behind
};
// targetIsHost: the new target is the host form itself; targetIsOwnSite: it
// is the host's own dock site (the page control of a tabbed host).
TUndock ConjoinUndock(int dockClientCount, bool targetIsHost);
TUndock TabUndock(int dockClientCount, bool targetIsHost, bool targetIsOwnSite);

// A pane closing inside a side-by-side host hides the host when at most one
// client stays visible (the closing one counted).
inline bool ConjoinHideOnPaneClose(int visibleClients) {
  return visibleClients <= 1;
}

// A panel stays open while a pane is shown in it: it collapses only when no
// visible pane remains (the closing or leaving one not counted), and a drop
// that brings a visible pane into a collapsed panel opens it.
inline bool PanelOpensOnDrop(bool collapsed, int visibleClients) {
  return collapsed && visibleClients > 0;
}
inline bool PanelMayCollapse(int visibleRemaining) {
  return visibleRemaining == 0;
}

// What showing a hidden pane must show first, by what holds it.
enum class TPaneHolder { None, TabHost, ConjoinHost, Panel };
enum class TToggleStep { ShowPane, ShowTabHostThenPane, ShowConjoinHostThenPane, OpenPanelWithPane };
TToggleStep TogglePaneStep(TPaneHolder holder, bool holderVisible, bool panelCollapsed);

}  // namespace kv
