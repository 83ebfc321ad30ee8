// Line formatting of the rich-text items, measured exactly with the fake
// measurer: 8 pixels a single byte, 16 a double-byte character; ascent 12,
// descent 4, leading 2 (style 6: 24, 6, 2). The left margin is 5.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fake_measurer.h"
#include "layout_checks.h"
#include "richdoc.h"
#include "test_support.h"

using namespace kv;
using kvtest::hex;

namespace {

struct Layout {
  kvtest::FakeMeasurer m;
  int cellW = 10;
  int cellH = 12;
  TRPDocument::TFormatOutcome run(TRPDocument& d, int textWidth, bool tail = false) {
    return d.FormatItems(m, textWidth + d.LeftMargin + d.RightMargin, cellW, cellH, false, tail);
  }
};

struct Box {
  int left, top, width, height;
  bool operator==(const Box&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Box& b) {
  return o << "{" << b.left << ", " << b.top << ", " << b.width << ", " << b.height << "}";
}
Box box(const TDrawLineInfo& d) {
  return {d.Left, d.Top, d.Width, d.Height};
}
Box box(const TJumpInfo& j) {
  return {j.Left, j.Top, j.Width, j.Height};
}

std::vector<std::string> texts(const TRPDocument& d) {
  std::vector<std::string> out;
  for (const auto& dl : d.DrawLines) out.push_back(dl.Text);
  return out;
}

QImage image(int w, int h) {
  return QImage(w, h, QImage::Format_RGB32);
}

}  // namespace

TEST(MyStrRScan, Table) {
  const std::string zh = hex("D6 D0");      // an ordinary double-byte character
  const std::string lbrace = hex("81 7B");  // second byte "{"
  const std::string rbrace = hex("81 7D");  // second byte "}"
  struct Case {
    std::string piece;
    TBreakScan::Kind kind;
    int pos;
  } cases[] = {
      {"abc def", TBreakScan::Blank, 3},
      {"a b c", TBreakScan::Blank, 3},  // the last blank
      {" abc", TBreakScan::None, -1},   // the first byte is never looked at
      {"abcdef", TBreakScan::None, -1},
      {"a", TBreakScan::None, -1},
      {"ab" + zh + "cd", TBreakScan::BetweenChars, -1},
      {"ab " + zh + "cd", TBreakScan::BetweenChars, -1},  // the character is met before the blank
      {zh + "ab cd", TBreakScan::Blank, 4},
      {zh, TBreakScan::BetweenChars, -1},
      {lbrace + rbrace + lbrace, TBreakScan::BetweenChars, -1},
      {"ab\tcd", TBreakScan::BetweenChars, -1},  // a control byte allows a break
      {"ab" + hex("81") + " cd", TBreakScan::BetweenChars,
       -1},  // a blank after a lead byte is its second byte
  };
  for (const Case& c : cases) {
    TBreakScan r = MyStrRScan(c.piece);
    EXPECT_EQ(r.kind, c.kind) << kvtest::toHex(c.piece);
    if (c.kind == TBreakScan::Blank) {
      EXPECT_EQ(r.pos, c.pos) << kvtest::toHex(c.piece);
    }
  }
}

TEST(RichLayout, BreaksAtTheLastBlankThatFits) {
  TRPDocument d;
  d.Add("aaaa bbbb", 0);
  Layout l;
  l.run(d, 60);
  ASSERT_EQ(texts(d), (std::vector<std::string>{"aaaa", "bbbb"}));
  EXPECT_EQ(box(d.DrawLines[0]), (Box{5, 2, 32, 16}));
  EXPECT_EQ(box(d.DrawLines[1]), (Box{5, 20, 32, 16}));
  EXPECT_EQ(d.DrawLines[0].Offset, 1);
  EXPECT_EQ(d.DrawLines[1].Offset, 6);  // after the blank, which is in neither piece
  EXPECT_TRUE(d.DrawLines[1].StartsLine);
  EXPECT_EQ(d.TextHeight, 32 + 4 + 1);
  kvtest::CheckTextPieces(d, 0);
}

TEST(RichLayout, DoubleByteTextBreaksBetweenCharacters) {
  // Characters whose second byte is "{", "}" or "[" among ordinary ones.
  std::string text;
  for (const char* c :
       {"D6 D0", "81 7B", "CE C4", "81 7D", "B0 5B", "D6 D0", "81 7B", "81 7D", "CE C4", "D6 D0"})
    text += hex(c);
  TRPDocument d;
  d.Add(text, 0);
  Layout l;
  l.run(d, 60);  // three characters (48 pixels) a line
  ASSERT_EQ(d.DrawLines.size(), 4u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(d.DrawLines[i].Text.size(), 6u);
    EXPECT_EQ(d.DrawLines[i].Left, 5);
    EXPECT_EQ(d.DrawLines[i].Top, 2 + 18 * static_cast<int>(i));
  }
  EXPECT_EQ(d.DrawLines[3].Text.size(), 2u);
  kvtest::CheckTextPieces(d, 0);

  // A line narrower than one character still takes a whole one.
  l.run(d, 10);
  ASSERT_EQ(d.DrawLines.size(), 10u);
  for (const auto& dl : d.DrawLines) EXPECT_EQ(dl.Text.size(), 2u);
  TRPDocument narrow;
  narrow.Add("ab", 0);
  l.run(narrow, 4);
  EXPECT_EQ(texts(narrow), (std::vector<std::string>{"a", "b"}));
}

TEST(RichLayout, WordWiderThanTheLineMovesDownThenIsCut) {
  TRPDocument d;
  d.Add("xx", 0);
  d.Add("abcdefghijklmnop", 0);
  Layout l;
  l.run(d, 60);
  ASSERT_EQ(texts(d), (std::vector<std::string>{"xx", "abcdefg", "hijklmn", "op"}));
  EXPECT_EQ(box(d.DrawLines[1]), (Box{5, 20, 56, 16}));
  EXPECT_TRUE(d.DrawLines[1].StartsLine);
  EXPECT_EQ(d.DrawLines[2].Offset, 8);
  EXPECT_EQ(d.DrawLines[3].Offset, 15);

  // Double-byte text where nothing fits at the end of a line goes on at the
  // start of the next one.
  TRPDocument e;
  e.Add("aaaaaaa", 0);
  e.Add(hex("D6 D0 CE C4"), 0);
  l.run(e, 60);
  ASSERT_EQ(e.DrawLines.size(), 2u);
  EXPECT_EQ(box(e.DrawLines[1]), (Box{5, 20, 32, 16}));

  // A last single byte that does not fit stays at the end of its line; a
  // last double-byte character goes on to the next.
  TRPDocument f;
  f.Add("aaaaaaa", 0);
  f.Add(".", 0);
  f.Add("bbbbbbb", 0);
  f.Add(hex("D6 D0"), 0);
  l.run(f, 60);
  ASSERT_EQ(texts(f), (std::vector<std::string>{"aaaaaaa", ".", "bbbbbbb", hex("D6 D0")}));
  EXPECT_EQ(box(f.DrawLines[1]), (Box{61, 2, 8, 16}));
  EXPECT_FALSE(f.DrawLines[1].StartsLine);
  EXPECT_EQ(box(f.DrawLines[3]), (Box{5, 38, 16, 16}));
  EXPECT_TRUE(f.DrawLines[3].StartsLine);
}

TEST(RichLayout, ContinuingTextSharesTheLineAndBaseline) {
  TRPDocument d;
  d.AddFromNewLine("ab", 0);
  d.Add("cd", 1);
  Layout l;
  l.run(d, 200);
  EXPECT_EQ(box(d.DrawLines[1]), (Box{21, 2, 16, 16}));
  EXPECT_FALSE(d.DrawLines[1].StartsLine);
}

TEST(RichLayout, TallerItemPushesOnlyItsOwnLineDown) {
  TRPDocument d;
  d.AddFromNewLine("line1", 0);
  d.AddFromNewLine("a", 0);
  d.Add("B", 6);
  Layout l;
  l.run(d, 200);
  EXPECT_EQ(d.DrawLines[0].Top, 2);                     // the earlier line stays
  EXPECT_EQ(box(d.DrawLines[1]), (Box{5, 32, 8, 16}));  // moved down by 12
  EXPECT_EQ(box(d.DrawLines[2]), (Box{13, 20, 8, 30}));
  EXPECT_EQ(d.DrawLines[1].Top + 12, d.DrawLines[2].Top + 24);  // one baseline
  EXPECT_EQ(d.TextHeight, 44 + 6 + 1);

  // Pictures side by side: the taller second one moves the first down, so
  // their bottoms meet.
  TRPDocument p;
  p.AddPicture(image(20, 30));
  p.AddPicture(image(10, 50));
  l.run(p, 200);
  EXPECT_EQ(box(p.DrawLines[0]), (Box{6, 21, 20, 31}));
  EXPECT_EQ(box(p.DrawLines[1]), (Box{28, 1, 10, 51}));

  // An empty item is a line of its own: taller text after it does not move
  // the line above.
  TRPDocument e;
  e.AddFromNewLine("a", 0);
  e.Add("", 0);
  e.Add("T", 6);
  l.run(e, 200);
  EXPECT_EQ(box(e.DrawLines[0]), (Box{5, 2, 8, 16}));
  EXPECT_EQ(box(e.DrawLines[1]), (Box{5, 20, 8, 30}));
}

TEST(RichLayout, EmptyTextIsABlankLineOfTheCellHeight) {
  for (int cellH : {12, 0}) {
    TRPDocument d;
    d.AddFromNewLine("a", 0);
    d.AddFromNewLine("", 0);
    d.AddFromNewLine("b", 0);
    Layout l;
    l.cellH = cellH;
    l.run(d, 200);
    ASSERT_EQ(d.DrawLines.size(), 2u);
    // Y after "a" is 14 with descent 4; the empty item adds 4 + h + 1.
    EXPECT_EQ(d.DrawLines[1].Top, 14 + 4 + cellH + 1 + 1 + 2) << cellH;
  }
}

TEST(RichLayout, RareCharacterCells) {
  Layout l;
  TRPDocument d;
  d.Add("ab", 0);
  d.AddQz("[x]", image(40, 40));
  l.run(d, 200);
  // Stretched into (Width + 1) x (Height + 1), the last row on the baseline.
  EXPECT_EQ(box(d.DrawLines[1]), (Box{22, 2, 11, 13}));
  EXPECT_EQ(d.DrawLines[1].Top + d.DrawLines[1].Height - 1, 14);
  EXPECT_EQ(d.DrawLines[1].Offset, 0);

  // One that does not fit starts a line of the cell's height.
  TRPDocument e;
  e.Add("aaaaaaa", 0);
  e.AddQz("[x]", QImage());
  l.run(e, 60);
  EXPECT_EQ(box(e.DrawLines[1]), (Box{6, 19, 11, 13}));
  EXPECT_TRUE(e.DrawLines[1].StartsLine);
  EXPECT_EQ(e.TextHeight, 14 + 4 + 13 + 1 + 1);

  // As the first item it starts the first line instead of reaching above it.
  TRPDocument f;
  f.AddQz("[x]", QImage());
  f.Add("b", 0);
  l.run(f, 200);
  // (moved down by one for the taller text after it)
  EXPECT_EQ(box(f.DrawLines[0]), (Box{6, 2, 11, 13}));
  EXPECT_TRUE(f.DrawLines[0].StartsLine);
  for (const auto& dl : f.DrawLines) EXPECT_GE(dl.Top, 0);
}

TEST(RichLayout, Centring) {
  TRPDocument d;
  d.AddCenterLine("abcd", 0);
  d.AddCenterLine("aaaa bbbbbbbbbbb", 0);
  d.AddCenterLine(hex("D6 D0"), 0);
  Layout l;
  l.run(d, 100);
  EXPECT_EQ(d.DrawLines[0].Left, 5 + 34);
  EXPECT_EQ(d.DrawLines[1].Left, 5 + 34);  // "aaaa": each piece on its own line, centred
  EXPECT_EQ(d.DrawLines[2].Left, 5 + 6);   // "bbbbbbbbbbb"
  EXPECT_EQ(d.DrawLines[3].Left, 5 + 42);

  // A character wider than the line is not pushed into the margin.
  l.run(d, 10);
  for (const auto& dl : d.DrawLines) EXPECT_GE(dl.Left, 5);
}

TEST(RichLayout, JumpsAndCheckPoints) {
  auto list = std::make_shared<TImageList>();  // 16 x 16
  TRPDocument d;
  d.Add("ab", 4);
  d.Add("cd", 5);
  d.AddHotSpot(0, list, false);
  d.AddNamedCheckPoint("here");
  d.AddFromNewLine("z", 0);
  Layout l;
  l.run(d, 200);
  ASSERT_EQ(d.Jumps.size(), 3u);
  EXPECT_EQ(d.JumpCount, 3);
  // The hot spot grew the line by 3: the jumps follow their draw lines.
  EXPECT_EQ(box(d.Jumps[0]), (Box{5, 5, 16, 16}));
  EXPECT_EQ(box(d.Jumps[1]), (Box{21, 5, 16, 16}));
  EXPECT_EQ(box(d.Jumps[2]), (Box{38, 1, 16, 16}));
  EXPECT_EQ(box(d.DrawLines[2]), (Box{38, 1, 17, 17}));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(d.Jumps[i].JumpId, i);
    EXPECT_EQ(d.Jumps[i].DrawLineNo, i);
    EXPECT_EQ(d.Jumps[i].ItemNo, i);
  }
  EXPECT_EQ(d.Jumps[1].Text, "cd");
  ASSERT_EQ(d.CheckPoints.size(), 1u);
  EXPECT_EQ(d.CheckPoints[0].Name, "here");
  EXPECT_EQ(d.CheckPoints[0].Y, 17 + 4);  // the bottom of the current line
  EXPECT_EQ(d.CheckPoints[0].ItemNo, 3);
  EXPECT_EQ(d.GetCheckPointY(0), 21);
  EXPECT_EQ(d.DrawLines[3].Top, 17 + 4 + 2);
}

TEST(RichLayout, RulesControlsAndBullets) {
  QObject ctl;
  Layout l;
  l.m.controls[&ctl] = {30, 20};
  struct Doc : TRPDocument {
    void addControl(QObject* c, bool center) { AddControlItem(c, center); }
  } d;
  d.Add("ab", 0);
  d.AddBreak();
  d.addControl(&ctl, true);
  d.AddBullet(0, std::make_shared<TImageList>(), true);
  l.run(d, 100);
  ASSERT_EQ(d.DrawLines.size(), 4u);
  EXPECT_EQ(box(d.DrawLines[1]), (Box{5, 18, 100, 11}));  // a rule: 2 x 5 + 1 high
  EXPECT_EQ(box(d.DrawLines[2]), (Box{5 + 35, 35, 30, 21}));
  EXPECT_EQ(box(d.DrawLines[3]), (Box{6, 57, 17, 17}));
  EXPECT_TRUE(d.DrawLines[3].StartsLine);
  // The widest control bounds the text width.
  l.m.controls[&ctl] = {300, 20};
  auto out = l.run(d, 100);
  EXPECT_EQ(d.TextWidth, 300);
  EXPECT_EQ(out.ContentWidth, 300);
  d.ClearTemporal();
}

TEST(RichLayout, DoubleResolutionDoublesSizes) {
  auto build = [](TRPDocument& d) {
    d.AddPicture(image(20, 30));
    d.AddBreak();
    d.AddQz("[x]", QImage());
    d.Add("abcd", 0);
  };
  TRPDocument a, b;
  build(a);
  build(b);
  Layout screen, printer;
  printer.m.ppi = 192;
  screen.run(a, 200);
  printer.run(b, 400);
  EXPECT_EQ(box(a.DrawLines[0]), (Box{6, 1, 20, 31}));
  EXPECT_EQ(box(b.DrawLines[0]), (Box{11, 1, 40, 61}));  // left margin 10, picture doubled
  EXPECT_EQ(a.DrawLines[1].Height, 11);
  EXPECT_EQ(b.DrawLines[1].Height, 21);  // the rule's half-height is 10
  EXPECT_EQ(b.DrawLines[1].Left, 10);
  EXPECT_EQ(a.DrawLines[2].Width, 11);
  EXPECT_EQ(b.DrawLines[2].Width, 21);  // the cell doubled
  EXPECT_EQ(b.DrawLines[2].Height, 25);
  EXPECT_EQ(a.DrawLines[3].Width * 2, b.DrawLines[3].Width);
}

TEST(RichLayout, TextWidthBounds) {
  TRPDocument d;
  d.MaxTextWidth = 50;
  d.MinTextWidth = 100;
  kvtest::FakeMeasurer m;
  auto out = d.FormatItems(m, 300, 0, 0, false, false);
  EXPECT_EQ(d.TextWidth, 50);  // the maximum wins over the minimum
  EXPECT_EQ(out.ContentWidth, 290);
  out = d.FormatItems(m, 50, 0, 0, false, false);
  EXPECT_EQ(d.TextWidth, 50);
  EXPECT_EQ(out.ContentWidth, 100);
  d.MaxTextWidth = 0;
  d.AddPicture(image(500, 1));
  d.FormatItems(m, 300, 0, 0, false, false);
  EXPECT_EQ(d.TextWidth, 500);

  // A resize that keeps the text width lays nothing out.
  d.DrawLines.clear();
  out = d.FormatItems(m, 300, 0, 0, true, false);
  EXPECT_FALSE(out.LaidOut);
  EXPECT_TRUE(d.DrawLines.empty());
}

TEST(RichLayout, TailPassGoesOnBelow) {
  TRPDocument d;
  d.AddFromNewLine("a", 4);
  Layout l;
  l.run(d, 200);
  ASSERT_EQ(d.TextHeight, 19);
  d.AddNamedCheckPoint("c");
  d.Add("b", 5);
  l.run(d, 200, true);
  ASSERT_EQ(d.DrawLines.size(), 2u);
  EXPECT_EQ(d.DrawLines[0].Top, 2);
  EXPECT_EQ(box(d.DrawLines[1]), (Box{5, 21, 8, 16}));
  EXPECT_TRUE(d.DrawLines[1].StartsLine);
  ASSERT_EQ(d.CheckPoints.size(), 1u);  // the build-time entry was replaced
  EXPECT_EQ(d.CheckPoints[0].Y, 19);
  EXPECT_EQ(d.Jumps.back().JumpId, 1);  // jump ids go on counting
  EXPECT_EQ(d.LastFormattedItem, 2);
  EXPECT_EQ(d.TextHeight, 19 + 2 + 12 + 4 + 1);
  // With nothing new, a tail pass changes nothing.
  l.run(d, 200, true);
  EXPECT_EQ(d.TextHeight, 38);
  EXPECT_EQ(d.DrawLines.size(), 2u);
}

TEST(RichLayout, ItemsLeftOutOfTheLayout) {
  auto list = std::make_shared<TImageList>();
  TRPDocument d;
  d.Add("x", 9);  // a style the measurer does not have
  d.AddFromNewLine("ab", 4);
  d.AddPicture(image(5, 5));
  d.AddHotSpot(0, list, true);
  d.AddBullet(0, list, true);
  d.AddQz("[q]", QImage());
  d.AddFromNewLine("cd", 5);
  d.DisplayOptions = 0;
  Layout l;
  l.run(d, 200);
  std::vector<std::int32_t> items;
  for (const auto& dl : d.DrawLines) items.push_back(dl.ItemNo);
  EXPECT_EQ(items, (std::vector<std::int32_t>{1, 5, 6}));  // cells are laid out always
  EXPECT_EQ(d.Jumps.back().JumpId, 1);
  EXPECT_EQ(d.DrawLines[0].Top, 2);

  d.DisplayOptions = rpdoImages | rpdoBullets;
  l.run(d, 200);
  EXPECT_EQ(d.DrawLines.size(), 6u);
  EXPECT_EQ(d.Jumps.back().JumpId, 2);
}

TEST(RichLayout, SelectionKeptAcrossLayouts) {
  TRPDocument d;
  d.AddFromNewLine("hello world again", 0);
  d.AddPicture(image(4, 4));
  Layout l;
  l.run(d, 60);
  ASSERT_EQ(texts(d), (std::vector<std::string>{"hello", "world", "again", ""}));
  // From the "o" of "world" to before the "a" of "again" ... given reversed.
  d.SelStartNo = 2;
  d.SelStartOffs = 3;
  d.SelEndNo = 1;
  d.SelEndOffs = 2;
  std::int32_t s, e, so, eo;
  d.StoreSelBounds(s, e, so, eo);
  EXPECT_EQ(std::vector<int>({s, e, so, eo}), std::vector<int>({0, 0, 8, 15}));

  l.run(d, 200);
  d.RestoreSelBounds(s, e, so, eo);
  EXPECT_EQ(std::vector<int>({d.SelStartNo, d.SelEndNo, d.SelStartOffs, d.SelEndOffs}),
            std::vector<int>({0, 0, 8, 15}));
  l.run(d, 60);
  d.RestoreSelBounds(s, e, so, eo);
  EXPECT_EQ(std::vector<int>({d.SelStartNo, d.SelEndNo, d.SelStartOffs, d.SelEndOffs}),
            std::vector<int>({1, 2, 2, 3}));

  // An offset on a blank the layout dropped ends the piece before it.
  d.RestoreSelBounds(0, 0, 6, 18);
  EXPECT_EQ(std::vector<int>({d.SelStartNo, d.SelEndNo, d.SelStartOffs, d.SelEndOffs}),
            std::vector<int>({0, 2, 6, 6}));

  // A selection on a picture that is no longer shown is dropped.
  d.SelStartNo = 0;
  d.SelEndNo = 3;
  d.SelEndOffs = 1;
  d.StoreSelBounds(s, e, so, eo);
  EXPECT_EQ(e, 1);
  d.DisplayOptions = 0;
  l.run(d, 60);
  d.RestoreSelBounds(s, e, so, eo);
  EXPECT_EQ(d.SelStartNo, -1);
  EXPECT_EQ(d.SelEndNo, -1);

  // Draw-line numbers that do not exist keep nothing.
  d.SelStartNo = 0;
  d.SelEndNo = 99;
  d.StoreSelBounds(s, e, so, eo);
  EXPECT_EQ(s, -1);
}

TEST(RichLayout, RandomTextsKeepTheLayoutProperties) {
  // Random mixes of words, blanks, double-byte characters (some with a
  // second byte of "{", "}" or a letter) and control bytes, at many widths.
  std::mt19937 rng(6);
  const std::vector<std::string> atoms = {"a",          "bc",         " ",          "  ", hex("D6 D0"),
                                          hex("81 7B"), hex("81 7D"), hex("B0 41"), "\t", "xyzzyxyzzy"};
  Layout l;
  for (int round = 0; round < 300; ++round) {
    std::string text;
    int n = 1 + static_cast<int>(rng() % 40);
    for (int i = 0; i < n; ++i) text += atoms[rng() % atoms.size()];
    TRPDocument d;
    d.Add("lead", 0);
    d.Add(text, static_cast<int>(rng() % 2));
    int width = 4 + static_cast<int>(rng() % 120);
    l.run(d, width);
    SCOPED_TRACE(kvtest::toHex(text) + " width " + std::to_string(width));
    kvtest::CheckTextPieces(d, 1);
    if (HasFatalFailure()) return;
  }
}
