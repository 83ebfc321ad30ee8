#include "scrollmodel.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

// A created window of the given client size holding a document of the given
// width and height, scrolled to (hpos, vpos).
TScrollModel window(int clientW, int clientH, int width, int steps, int vpos = 0, int hpos = 0) {
  TScrollModel m;
  m.SetClientSize(clientW, clientH);
  m.CreateWnd();
  m.UpdateScrollBars(width, steps);
  m.SetVPos(vpos);
  m.SetHPos(hpos);
  return m;
}

}  // namespace

TEST(ScrollModel, VerticalScrollCodes) {
  // Client 300 pixels high: a page of 30 steps, so a 100-step document
  // scrolls to 100 - 30 + 1 = 71.
  struct Case {
    const char* what;
    int clientH, steps, start, code, pos;
    bool tracking;
    int want;
  } cases[] = {
      {"line down", 300, 100, 0, SB_LINEDOWN, 0, true, 1},
      {"line up at the top", 300, 100, 0, SB_LINEUP, 0, true, 0},
      {"line up", 300, 100, 5, SB_LINEUP, 0, true, 4},
      {"page down keeps one step of the page", 300, 100, 0, SB_PAGEDOWN, 0, true, 29},
      {"page up", 300, 100, 50, SB_PAGEUP, 0, true, 21},
      {"page down stops at the end", 300, 100, 60, SB_PAGEDOWN, 0, true, 71},
      {"page up stops at the top", 300, 100, 10, SB_PAGEUP, 0, true, 0},
      {"top", 300, 100, 50, SB_TOP, 0, true, 0},
      {"bottom", 300, 100, 0, SB_BOTTOM, 0, true, 71},
      {"thumb position", 300, 100, 10, SB_THUMBPOSITION, 40, true, 40},
      {"thumb track while tracking", 300, 100, 10, SB_THUMBTRACK, 40, true, 40},
      {"thumb track without tracking", 300, 100, 10, SB_THUMBTRACK, 40, false, 10},
      {"thumb position without tracking", 300, 100, 10, SB_THUMBPOSITION, 40, false, 40},
      {"thumb before the start", 300, 100, 10, SB_THUMBPOSITION, -5, true, 0},
      {"thumb past the end", 300, 100, 10, SB_THUMBPOSITION, 500, true, 71},
      {"end-scroll code", 300, 100, 10, SB_ENDSCROLL, 0, true, 10},
      {"unknown code", 300, 100, 10, 99, 0, true, 10},
      {"short document: page down", 300, 20, 0, SB_PAGEDOWN, 0, true, 0},
      {"short document: bottom", 300, 20, 0, SB_BOTTOM, 0, true, 0},
      {"short document: thumb", 300, 20, 0, SB_THUMBPOSITION, 10, true, 0},
      {"empty document: line down", 300, 0, 0, SB_LINEDOWN, 0, true, 0},
      {"page under two steps still moves down", 15, 100, 3, SB_PAGEDOWN, 0, true, 4},
      {"client lower than a step: page down", 5, 100, 3, SB_PAGEDOWN, 0, true, 4},
      {"client lower than a step: page up", 5, 100, 3, SB_PAGEUP, 0, true, 2},
      {"long document: thumb beyond 16 bits", 300, 50000, 0, SB_THUMBPOSITION, 45000, true, 45000},
      {"long document: bottom", 300, 50000, 0, SB_BOTTOM, 0, true, 49971},
  };
  for (const Case& c : cases) {
    TScrollModel m = window(200, c.clientH, 200, c.steps, c.start);
    m.Tracking = c.tracking;
    ASSERT_EQ(m.VPos, c.start) << c.what;
    if (auto t = m.VScrollTarget(c.code, c.pos)) {
      std::int64_t moved = m.SetVPos(*t);
      EXPECT_EQ(moved, std::int64_t(c.start - c.want) * 10) << c.what;
    }
    EXPECT_EQ(m.VPos, c.want) << c.what;
    EXPECT_EQ(m.VBar.Pos, m.VPos) << c.what;
  }
}

TEST(ScrollModel, HorizontalScrollCodes) {
  // A document 1000 pixels wide in a client 200 wide scrolls to 800.
  struct Case {
    const char* what;
    int width, start, code, pos;
    bool tracking;
    int want;
  } cases[] = {
      {"line right", 1000, 0, SB_LINERIGHT, 0, true, 10},
      {"line left at the edge", 1000, 0, SB_LINELEFT, 0, true, 0},
      {"page right", 1000, 0, SB_PAGERIGHT, 0, true, 100},
      {"page left", 1000, 150, SB_PAGELEFT, 0, true, 50},
      {"right", 1000, 0, SB_RIGHT, 0, true, 800},
      {"left", 1000, 300, SB_LEFT, 0, true, 0},
      {"thumb", 1000, 0, SB_THUMBPOSITION, 345, true, 345},
      {"thumb track without tracking", 1000, 5, SB_THUMBTRACK, 345, false, 5},
      {"narrow document", 150, 0, SB_RIGHT, 0, true, 0},
      {"empty document", 0, 0, SB_LINERIGHT, 0, true, 0},
  };
  for (const Case& c : cases) {
    TScrollModel m = window(200, 300, c.width, 100, 0, c.start);
    m.Tracking = c.tracking;
    if (auto t = m.HScrollTarget(c.code, c.pos)) {
      EXPECT_EQ(m.SetHPos(*t), c.start - c.want) << c.what;
    }
    EXPECT_EQ(m.HPos, c.want) << c.what;
  }
}

TEST(ScrollModel, BarsKeepWindowsRules) {
  TScrollModel m = window(200, 300, 1000, 100);
  EXPECT_EQ(m.VBar.Max, 100);
  EXPECT_EQ(m.VBar.Page, 30);
  EXPECT_EQ(m.VBar.MaxPos(), 71);
  EXPECT_TRUE(m.VBar.Enabled());
  EXPECT_EQ(m.HBar.Max, 999);
  EXPECT_EQ(m.HBar.MaxPos(), 800);

  // A document shorter than the page: the page shrinks to the range, the
  // largest position is 0 (never negative) and the bar is disabled.
  m.UpdateScrollBars(100, 20);
  EXPECT_EQ(m.VBar.Page, 21);
  EXPECT_EQ(m.VBar.MaxPos(), 0);
  EXPECT_FALSE(m.VBar.Enabled());
  EXPECT_FALSE(m.HBar.Enabled());
  // Width 0 gives a maximum below the minimum: the range becomes 0 .. 0.
  m.UpdateScrollBars(0, 0);
  EXPECT_EQ(m.HBar.Max, 0);
  EXPECT_EQ(m.HBar.MaxPos(), 0);
  EXPECT_EQ(m.VBar.MaxPos(), 0);

  // -1 leaves the horizontal bar as it was; the position survives a new
  // range when it still fits, and is pulled back when it does not.
  m.UpdateScrollBars(1000, 100);
  m.SetVPos(60);
  m.SetHPos(500);
  m.UpdateScrollBars(-1, 80);
  EXPECT_EQ(m.ContentWidth, 1000);
  EXPECT_EQ(m.HBar.Pos, 500);
  EXPECT_EQ(m.VBar.MaxPos(), 51);
  EXPECT_EQ(m.VBar.Pos, 51);

  TScrollBarState b;
  b.SetInfo(0, 10, 400, 3);
  EXPECT_EQ(b.Page, 11);
  EXPECT_EQ(b.Pos, 0);
  b.SetInfo(5, 2, 1, 3);  // maximum below minimum
  EXPECT_EQ(b.Min, 0);
  EXPECT_EQ(b.Max, 0);
}

TEST(ScrollModel, SetPositionsAndScrollTo) {
  TScrollModel m = window(200, 300, 200, 100);
  EXPECT_EQ(m.SetVPos(1000), -710);  // beyond the end: the largest position
  EXPECT_EQ(m.VPos, 71);
  EXPECT_EQ(m.SetVPos(71), 0);
  m.SetVPos(-3);
  EXPECT_EQ(m.VPos, 0);
  EXPECT_EQ(m.ScrollToTarget(95).value(), 9);
  EXPECT_EQ(m.ScrollToTarget(-15).value(), -1);  // toward zero, then limited by SetVPos
  EXPECT_EQ(m.ScrollToTarget(9).value(), 0);
}

TEST(ScrollModel, NoStepBeforeTheWindowExists) {
  TScrollModel m;
  m.SetClientSize(200, 300);
  EXPECT_EQ(m.VSmallStep, 0);
  EXPECT_EQ(m.PageSteps(), 0);
  EXPECT_FALSE(m.ScrollToTarget(95).has_value());
  m.UpdateScrollBars(500, 40);  // no division by the missing step
  EXPECT_EQ(m.VBar.Page, 0);
  EXPECT_EQ(m.VScrollTarget(SB_PAGEDOWN, 0).value(), 1);

  // Creating the window sets the step and both positions back.
  m.CreateWnd();
  m.UpdateScrollBars(500, 40);
  m.SetVPos(5);
  m.SetHPos(50);
  m.CreateWnd();
  EXPECT_EQ(m.VSmallStep, 10);
  EXPECT_EQ(m.VPos, 0);
  EXPECT_EQ(m.HPos, 0);
  EXPECT_EQ(m.ContentSteps, 30);  // a document the size of the client area
  EXPECT_EQ(m.ContentWidth, 200);
}

TEST(ScrollModel, KeysAndWheel) {
  struct Key {
    int vk;
    bool vertical;
    int code;
  } keys[] = {
      {VK_PRIOR, true, SB_PAGEUP},     {VK_NEXT, true, SB_PAGEDOWN},  {VK_END, true, SB_BOTTOM},
      {VK_HOME, true, SB_TOP},         {VK_LEFT, false, SB_LINELEFT}, {VK_UP, true, SB_LINEUP},
      {VK_RIGHT, false, SB_LINERIGHT}, {VK_DOWN, true, SB_LINEDOWN},
  };
  for (const Key& k : keys) {
    auto r = TScrollModel::KeyScroll(k.vk);
    ASSERT_TRUE(r.has_value()) << k.vk;
    EXPECT_EQ(r->Vertical, k.vertical) << k.vk;
    EXPECT_EQ(r->Code, k.code) << k.vk;
  }
  EXPECT_FALSE(TScrollModel::KeyScroll(13).has_value());
  EXPECT_FALSE(TScrollModel::KeyScroll(45).has_value());

  // Notches of 120; touchpads send parts of one, which add up.
  TScrollModel m;
  EXPECT_EQ(m.WheelNotches(-120), -1);
  EXPECT_EQ(m.WheelNotches(360), 3);
  EXPECT_EQ(m.WheelNotches(40), 0);
  EXPECT_EQ(m.WheelNotches(40), 0);
  EXPECT_EQ(m.WheelNotches(50), 1);  // 130: one notch, 10 kept
  EXPECT_EQ(m.WheelNotches(100), 0);
  EXPECT_EQ(m.WheelNotches(10), 1);
  // Turning back drops the part notch of the other direction.
  EXPECT_EQ(m.WheelNotches(60), 0);
  EXPECT_EQ(m.WheelNotches(-120), -1);
}
