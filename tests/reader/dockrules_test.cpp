#include "dockrules.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

struct ZoneCase {
  int w, h, x, y;
  TAlign align;
  TRect preview;
};

}  // namespace

TEST(DockZones, EdgesAndCentreOfAPane) {
  const TRect untouched{-7, -7, -7, -7};
  const ZoneCase cases[] = {
      // 100 x 50: fifths of 20 and 10.
      {100, 50, 0, 0, TAlign::alLeft, {0, 0, 50, 50}},
      {100, 50, 19, 49, TAlign::alLeft, {0, 0, 50, 50}},
      {100, 50, 20, 0, TAlign::alTop, {0, 0, 100, 25}},
      {100, 50, 79, 9, TAlign::alTop, {0, 0, 100, 25}},
      {100, 50, 80, 0, TAlign::alRight, {50, 0, 100, 50}},
      {100, 50, 99, 49, TAlign::alRight, {50, 0, 100, 50}},
      {100, 50, 20, 40, TAlign::alBottom, {0, 25, 100, 50}},
      {100, 50, 79, 49, TAlign::alBottom, {0, 25, 100, 50}},
      {100, 50, 20, 10, TAlign::alClient, {20, 10, 80, 40}},
      {100, 50, 79, 39, TAlign::alClient, {20, 10, 80, 40}},
      // Right and bottom edges belong to no zone.
      {100, 50, 100, 10, TAlign::alNone, untouched},
      {100, 50, 50, 50, TAlign::alNone, untouched},
      {100, 50, -1, 10, TAlign::alNone, untouched},
      // Sizes that do not divide: the right fifth takes the remainder.
      {103, 52, 102, 5, TAlign::alRight, {51, 0, 103, 52}},
      {103, 52, 81, 26, TAlign::alRight, {51, 0, 103, 52}},
      {103, 52, 79, 50, TAlign::alBottom, {0, 26, 103, 52}},
      {103, 52, 50, 26, TAlign::alClient, {20, 10, 80, 40}},
      // A pane too small for fifths has only its right edge zone.
      {4, 4, 0, 0, TAlign::alRight, {2, 0, 4, 4}},
  };
  for (const ZoneCase& c : cases) {
    TRect r = untouched;
    EXPECT_EQ(ComputeDockingRect(r, c.x, c.y, c.w, c.h), c.align)
        << c.w << "x" << c.h << " at " << c.x << "," << c.y;
    EXPECT_EQ(r, c.preview) << c.x << "," << c.y << " -> " << r.Left << "," << r.Top << "," << r.Right << ","
                            << r.Bottom;
  }
}

TEST(DockPanels, PreviewIsTheQuarterBandTheOpenedPanelTakes) {
  // Client 803 x 601: quarters 200 and 150; a collapsed panel is 1 pixel.
  EXPECT_EQ(DockPanelPreview(TDockEdge::Left, 1, 500, 803, 601), (TRect{0, 0, 200, 500}));
  EXPECT_EQ(DockPanelPreview(TDockEdge::Right, 1, 500, 803, 601), (TRect{-200, 0, 0, 500}));
  EXPECT_EQ(DockPanelPreview(TDockEdge::Top, 600, 1, 803, 601), (TRect{0, 0, 600, 150}));
  EXPECT_EQ(DockPanelPreview(TDockEdge::Bottom, 600, 1, 803, 601), (TRect{0, -150, 600, 0}));
  EXPECT_EQ(DockPanelOpenSize(TDockEdge::Left, 803, 601), 200);
  EXPECT_EQ(DockPanelOpenSize(TDockEdge::Right, 803, 601), 200);
  EXPECT_EQ(DockPanelOpenSize(TDockEdge::Top, 803, 601), 150);
  EXPECT_EQ(DockPanelOpenSize(TDockEdge::Bottom, 803, 601), 150);
}

TEST(DockDrops, WhatADropOnAPaneMakes) {
  struct Case {
    bool dockable, inPanel;
    TAlign align;
    TDropResult result;
  } cases[] = {
      {true, false, TAlign::alClient, TDropResult::TabHost},
      {true, false, TAlign::alLeft, TDropResult::ConjoinHost},
      {true, false, TAlign::alTop, TDropResult::ConjoinHost},
      {true, false, TAlign::alRight, TDropResult::ConjoinHost},
      {true, false, TAlign::alBottom, TDropResult::ConjoinHost},
      {true, true, TAlign::alClient, TDropResult::IntoPanel},
      {true, true, TAlign::alLeft, TDropResult::IntoPanel},
      {true, false, TAlign::alNone, TDropResult::None},
      {false, false, TAlign::alClient, TDropResult::None},
      {false, true, TAlign::alLeft, TDropResult::None},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DropOnPane(c.dockable, c.inPanel, c.align), c.result)
        << int(c.align) << c.dockable << c.inPanel;
}

TEST(DockHosts, CloseAndUndock) {
  EXPECT_EQ(HostClose(1), THostClose::FloatAndFree);
  EXPECT_EQ(HostClose(2), THostClose::Hide);
  EXPECT_EQ(HostClose(0), THostClose::FloatAndFree);

  // Side by side: the second-last client leaving for elsewhere closes the host.
  EXPECT_TRUE(ConjoinUndock(2, false).CloseHost);
  EXPECT_TRUE(ConjoinUndock(2, false).Allow);
  EXPECT_FALSE(ConjoinUndock(2, true).CloseHost);
  EXPECT_FALSE(ConjoinUndock(3, false).CloseHost);

  // Tabbed: a tab cannot go back into its own host.
  TUndock own = TabUndock(2, false, true);
  EXPECT_FALSE(own.Allow);
  EXPECT_FALSE(own.CloseHost);
  TUndock away = TabUndock(2, false, false);
  EXPECT_TRUE(away.Allow);
  EXPECT_TRUE(away.CloseHost);
  EXPECT_TRUE(TabUndock(3, false, true).Allow);
  EXPECT_FALSE(TabUndock(3, false, false).CloseHost);
  EXPECT_FALSE(TabUndock(2, true, false).CloseHost);

  EXPECT_TRUE(ConjoinHideOnPaneClose(1));
  EXPECT_FALSE(ConjoinHideOnPaneClose(2));
}

TEST(DockPanels, OpenCollapseAndToggle) {
  EXPECT_TRUE(PanelOpensOnDrop(true, 1));
  EXPECT_TRUE(PanelOpensOnDrop(true, 2));
  EXPECT_FALSE(PanelOpensOnDrop(true, 0));   // an invisible pane docked by program
  EXPECT_FALSE(PanelOpensOnDrop(false, 2));  // an open panel keeps its size
  // Counted without the pane that closes or leaves: one still shown beside
  // it keeps the panel open.
  EXPECT_TRUE(PanelMayCollapse(0));
  EXPECT_FALSE(PanelMayCollapse(1));
  EXPECT_FALSE(PanelMayCollapse(2));

  EXPECT_EQ(TogglePaneStep(TPaneHolder::TabHost, true, false), TToggleStep::ShowTabHostThenPane);
  EXPECT_EQ(TogglePaneStep(TPaneHolder::ConjoinHost, false, false), TToggleStep::ShowConjoinHostThenPane);
  EXPECT_EQ(TogglePaneStep(TPaneHolder::ConjoinHost, true, false), TToggleStep::ShowPane);
  EXPECT_EQ(TogglePaneStep(TPaneHolder::Panel, true, true), TToggleStep::OpenPanelWithPane);
  EXPECT_EQ(TogglePaneStep(TPaneHolder::Panel, true, false), TToggleStep::ShowPane);
  EXPECT_EQ(TogglePaneStep(TPaneHolder::None, false, false), TToggleStep::ShowPane);
}

// Facing panels in a window too small for their chosen extents: the open
// ones give way in proportion down to their minimum, the client keeps its
// least size while they can, a collapsed strip never moves.
TEST(DockPanels, FacingPanelsGiveWayToTheClient) {
  struct Case {
    int a;
    bool aOpen;
    int b;
    bool bOpen;
    int room, clientMin;
    TDockExtents want;
  } cases[] = {
      {200, true, 1, false, 1000, 100, {200, 1}},                        // room enough
      {700, true, 1, false, 500, 100, {399, 1}},                         // one panel
      {300, true, 100, true, 300, 100, {144, 56}},                       // in proportion to what is spare
      {300, true, 300, true, 50, 24, {kMinDockExtent, kMinDockExtent}},  // down to the minimum
      {1, false, 1, false, 10, 100, {1, 1}},                             // nothing open
      {500, true, 1, false, 200, 10, {175, 1}},  // the client's least is kMinDockExtent
  };
  for (const Case& c : cases) {
    const TDockExtents got = FitDockExtents(c.a, c.aOpen, c.b, c.bOpen, c.room, c.clientMin);
    EXPECT_EQ(got.A, c.want.A) << c.a << " " << c.b << " in " << c.room;
    EXPECT_EQ(got.B, c.want.B) << c.a << " " << c.b << " in " << c.room;
  }
}
