// The mouse and keyboard handling of the rich-text view against a recording
// host: jumps, hover, the clicked word, selecting with auto-scroll, copying.
// Measured with the fake measurer (8 pixels a byte, 16 a double-byte
// character, lines 18 pixels apart, the first piece at x 5, top 2).
#include "richinput.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "colors.h"
#include "fake_measurer.h"
#include "gbk.h"
#include "richdoc.h"
#include "rpstyle.h"
#include "test_support.h"

using namespace kv;

namespace {

struct Host : TRPInputHost {
  TRPDocument& doc;
  kvtest::FakeMeasurer m;
  TRPStyle style;
  bool hasStyle = true;
  int hpos = 0, vy = 0, clientHeight = 100;
  bool timer = false;
  int invalidates = 0, selects = 0;
  TCursor cursor = crDefault;
  std::vector<int> jumps, moves, jumpRepaints, scrolls;
  std::vector<std::pair<AnsiString, int>> dblClicks;
  std::vector<std::tuple<AnsiString, int, int, int>> rightClicks;
  std::vector<AnsiString> clipboard;
  std::function<void()> onJump, onMove;

  explicit Host(TRPDocument& d) : doc(d) {}
  std::int32_t HPos() const override { return hpos; }
  std::int32_t VY() const override { return vy; }
  std::int32_t ClientHeight() const override { return clientHeight; }
  TRPMeasurer& Measurer() override { return m; }
  const TRPStyle* Style() const override { return hasStyle ? &style : nullptr; }
  void Invalidate() override { ++invalidates; }
  void InvalidateJumpRect(std::int32_t id) override { jumpRepaints.push_back(id); }
  void SetCursor(TCursor c) override { cursor = c; }
  void StartScrollTimer() override { timer = true; }
  void StopScrollTimer() override { timer = false; }
  void ScrollSteps(std::int32_t d) override {
    scrolls.push_back(d);
    vy += d * 10;
  }
  void SetClipboardText(const AnsiString& t) override { clipboard.push_back(t); }
  std::pair<int, int> ClientToScreen(int x, int y) const override { return {x + 1000, y + 2000}; }
  void Jump(std::int32_t id) override {
    jumps.push_back(id);
    if (onJump) onJump();
  }
  void RPMouseMove(std::int32_t id) override {
    moves.push_back(id);
    if (onMove) onMove();
  }
  void RPDblClick(const AnsiString& w, std::int32_t s) override { dblClicks.emplace_back(w, s); }
  void RPRightClick(const AnsiString& w, std::int32_t s, int x, int y) override {
    rightClicks.emplace_back(w, s, x, y);
  }
  void Select() override { ++selects; }
};

struct View {
  TRPDocument doc;
  Host host{doc};
  TRPInputState st;
  TRPInput in{doc, host, st.Fields()};
  void layout(int textWidth = 400) {
    doc.FormatItems(host.m, textWidth + doc.LeftMargin + doc.RightMargin, 10, 12, false, false);
  }
};

using enum TMouseButton;

// "see " jump 0 "here" (5 + 32 .. 5 + 64) and jump 1 "there" on line 2.
void buildJumps(View& v) {
  v.doc.AddFromNewLine("see ", 0);
  v.doc.Add("here", 4);
  v.doc.AddFromNewLine("and ", 0);
  v.doc.Add("there", 5);
  v.layout();
  ASSERT_EQ(v.doc.Jumps.size(), 2u);
}

}  // namespace

TEST(RichInput, JumpRaisedOnlyWhenPressedAndReleasedOnTheSameJump) {
  View v;
  buildJumps(v);
  v.doc.FirstJumpNo = 100;
  // Same jump, even at another point of it.
  v.in.MouseDown(mbLeft, 40, 5);
  v.in.MouseUp(mbLeft, 60, 10);
  EXPECT_EQ(v.host.jumps, std::vector<int>{100});
  // Pressed on one, released on the other.
  v.in.MouseDown(mbLeft, 40, 5);
  v.in.MouseUp(mbLeft, 45, 25);
  // Pressed on a jump, released beside it.
  v.in.MouseDown(mbLeft, 40, 5);
  v.in.MouseUp(mbLeft, 20, 5);
  // Pressed beside, released on one.
  v.in.MouseDown(mbLeft, 20, 5);
  v.in.MouseUp(mbLeft, 40, 5);
  // The right button presses nothing.
  v.in.MouseDown(mbRight, 40, 5);
  v.in.MouseUp(mbRight, 40, 5);
  EXPECT_EQ(v.host.jumps, std::vector<int>{100});
  v.in.MouseDown(mbLeft, 45, 25);
  v.in.MouseUp(mbLeft, 45, 25);
  EXPECT_EQ(v.host.jumps, (std::vector<int>{100, 101}));
}

TEST(RichInput, HandlersThatRebuildTheViewLeaveNoStaleJumps) {
  View v;
  buildJumps(v);
  // The dictionary follows a jump by clearing and rebuilding the entry.
  auto rebuild = [&] {
    v.doc.Clear();
    v.doc.AddFromNewLine("new entry", 0);
    v.layout();
  };
  v.host.onJump = rebuild;
  v.in.MouseDown(mbLeft, 40, 5);
  v.in.MouseUp(mbLeft, 40, 5);
  EXPECT_EQ(v.host.jumps.size(), 1u);
  EXPECT_TRUE(v.doc.Jumps.empty());

  View w;
  buildJumps(w);
  w.host.onMove = [&] {
    w.doc.Clear();
    w.layout();
  };
  w.in.MouseMove(40, 5);
  EXPECT_EQ(w.host.moves, std::vector<int>{0});
  w.in.MouseMove(41, 5);  // no jump there any more
  EXPECT_EQ(w.host.moves, (std::vector<int>{0, -1}));
}

TEST(RichInput, HoverFollowsTheMouseOverJumps) {
  View v;
  buildJumps(v);
  v.host.style.HoverColor = clRed;
  v.in.MouseMove(40, 5);
  EXPECT_EQ(v.host.cursor, v.host.style.JumpCursor);
  EXPECT_TRUE(v.st.HoverDrawn);
  EXPECT_EQ(v.st.HoverJumpId, 0);
  EXPECT_EQ(v.host.moves, std::vector<int>{0});
  EXPECT_EQ(v.host.jumpRepaints, std::vector<int>{0});
  v.in.MouseMove(50, 6);  // still the same jump: nothing new
  EXPECT_EQ(v.host.moves.size(), 1u);
  EXPECT_EQ(v.host.jumpRepaints.size(), 1u);
  v.in.MouseMove(45, 25);  // straight onto the other one
  EXPECT_EQ(v.host.moves, (std::vector<int>{0, 1}));
  EXPECT_EQ(v.host.jumpRepaints, (std::vector<int>{0, 0, 1}));
  v.in.MouseMove(10, 60);  // off every jump
  EXPECT_EQ(v.host.cursor, crIBeam);
  EXPECT_FALSE(v.st.HoverDrawn);
  EXPECT_EQ(v.st.HoverJumpId, -1);
  EXPECT_EQ(v.host.moves, (std::vector<int>{0, 1, -1}));
  EXPECT_EQ(v.host.jumpRepaints, (std::vector<int>{0, 0, 1, 1}));
  // Leaving the view over a jump ends the hover too.
  v.in.MouseMove(40, 5);
  v.in.MouseLeave();
  EXPECT_FALSE(v.st.HoverDrawn);
  EXPECT_EQ(v.host.moves.back(), -1);

  // With hover highlighting off the jump is reported but not repainted.
  View off;
  buildJumps(off);
  off.in.MouseMove(40, 5);
  EXPECT_EQ(off.host.moves, std::vector<int>{0});
  EXPECT_TRUE(off.host.jumpRepaints.empty());
  EXPECT_FALSE(off.st.HoverDrawn);
}

TEST(RichInput, DragSelectsAndScrollsWhileOutsideTheView) {
  View v;
  for (int i = 0; i < 20; ++i) v.doc.AddFromNewLine("line " + std::to_string(i), 0);
  v.layout();
  v.in.MouseDown(mbLeft, 5 + 8, 5);  // before "ine 0"
  EXPECT_TRUE(v.st.Selecting);
  EXPECT_TRUE(v.host.timer);
  struct Case {
    int y, delta;
  } cases[] = {{50, 0}, {-5, -1}, {-21, -10}, {-20, -1}, {100, 0}, {110, 1}, {120, 1}, {121, 10}, {125, 10}};
  for (const Case& c : cases) {
    v.in.MouseMove(20, c.y);
    EXPECT_EQ(v.st.ScrollDelta, c.delta) << c.y;
  }
  // Each tick scrolls and moves the selection end with the text.
  v.in.MouseMove(20, 110);
  v.in.OnScrollTimer();
  v.in.OnScrollTimer();
  EXPECT_EQ(v.host.scrolls, (std::vector<int>{1, 1}));
  EXPECT_EQ(v.st.DragY, 110);
  // The end stays at the bottom edge of the view: 100 + 20 pixels scrolled.
  EXPECT_EQ(v.doc.SelEndNo, 6);
  EXPECT_EQ(v.host.selects, 0);
  v.in.MouseUp(mbLeft, 20, 110);
  EXPECT_FALSE(v.host.timer);
  EXPECT_FALSE(v.st.Selecting);
  EXPECT_EQ(v.host.selects, 1);
  EXPECT_EQ(v.in.GetSelText(), "ine 0\r\nline 1\r\nline 2\r\nline 3\r\nline 4\r\nline 5\r\nl");
  // After the release the timer neither scrolls nor lingers.
  v.in.OnScrollTimer();
  EXPECT_EQ(v.host.scrolls.size(), 2u);

  // A new layout in the middle of a drag stops the timer.
  v.in.MouseDown(mbLeft, 10, 5);
  EXPECT_TRUE(v.host.timer);
  v.in.ClearTemporal();
  EXPECT_FALSE(v.host.timer);

  // Selection off: a press selects nothing and starts no timer.
  View n;
  n.doc.AddFromNewLine("abc", 0);
  n.layout();
  n.st.AllowSelection = false;
  n.in.MouseDown(mbLeft, 10, 5);
  EXPECT_FALSE(n.host.timer);
  EXPECT_EQ(n.doc.SelStartNo, -1);
}

TEST(RichInput, ClickedWordOnDoubleSingleAndRightClicks) {
  View v;
  v.doc.AddFromNewLine("hello world", 0);
  v.doc.AddFromNewLine(gbk::lit("大方广佛"), 2);
  v.doc.AddFromNewLine("x" + kvtest::hex("81 7B") + "y z", 3);  // a character whose second byte is "{"
  v.layout();
  auto dbl = [&](int x, int y) {
    v.in.MouseDown(mbLeft, x, y);
    v.in.MouseUp(mbLeft, x, y);
    v.in.DblClick();
    v.in.MouseDown(mbLeft, x, y);
    v.in.MouseUp(mbLeft, x, y);
    return v.host.dblClicks.back();
  };
  EXPECT_EQ(dbl(5 + 5 * 8 + 3, 5), (std::pair<AnsiString, int>{"", 0}));  // the blank
  EXPECT_EQ(dbl(5 + 7 * 8, 5), (std::pair<AnsiString, int>{"world", 0}));
  EXPECT_EQ(dbl(5 + 40, 25), (std::pair<AnsiString, int>{gbk::lit("大方广佛"), 2}));
  EXPECT_EQ(dbl(5 + 2, 43), (std::pair<AnsiString, int>{"x" + kvtest::hex("81 7B") + "y", 3}));
  EXPECT_EQ(v.host.dblClicks.size(), 4u);
  // Nothing under the point: no event.
  dbl(300, 300);
  EXPECT_EQ(v.host.dblClicks.size(), 4u);

  // With SingleClick the press reports the word and a double click does not.
  v.st.SingleClick = true;
  v.in.MouseDown(mbLeft, 5 + 7 * 8, 5);
  EXPECT_EQ(v.host.dblClicks.size(), 5u);
  v.in.MouseUp(mbLeft, 5 + 7 * 8, 5);
  v.in.DblClick();
  EXPECT_EQ(v.host.dblClicks.size(), 5u);

  v.in.MouseUp(mbRight, 5 + 2, 5);
  ASSERT_EQ(v.host.rightClicks.size(), 1u);
  EXPECT_EQ(v.host.rightClicks[0], (std::tuple<AnsiString, int, int, int>{"hello", 0, 1007, 2005}));
}

TEST(RichInput, CopyKeysAndSelectionOperations) {
  View v;
  v.doc.AddFromNewLine("abc", 0);
  v.doc.AddPicture(QImage(4, 4, QImage::Format_RGB32));
  v.layout();
  // No selection: the keys go on like any other.
  EXPECT_FALSE(v.in.KeyDown(TRPInput::VK_C, true));
  EXPECT_TRUE(v.host.clipboard.empty());
  v.in.CopyText();
  EXPECT_TRUE(v.host.clipboard.empty());

  v.in.SetSelText(0, 0, 1, 3);
  EXPECT_EQ(v.host.selects, 0);
  EXPECT_GT(v.host.invalidates, 0);
  EXPECT_FALSE(v.in.KeyDown(TRPInput::VK_C, false));
  EXPECT_FALSE(v.in.KeyDown('X', true));
  EXPECT_TRUE(v.in.KeyDown(TRPInput::VK_C, true));
  EXPECT_TRUE(v.in.KeyDown(TRPInput::VK_INSERT, true));
  EXPECT_EQ(v.host.clipboard, (std::vector<AnsiString>{"ab", "ab"}));

  v.in.SelectAll();
  EXPECT_EQ(v.host.selects, 1);
  EXPECT_EQ(v.doc.SelEndOffs, 0);  // the last piece is a picture
  EXPECT_EQ(v.in.GetSelText(), "abc\r\n");
}
