// Hit tests, selection positions, the clicked word and the selected text of
// a laid-out document, measured exactly with the fake measurer: 8 pixels a
// single byte, 16 a double-byte character; ascent 12, descent 4, leading 2.
// The left margin is 5, so a line's first piece starts at x 5 and top 2.
#include "richselect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_measurer.h"
#include "gbk.h"
#include "richdoc.h"
#include "test_support.h"

using namespace kv;
using kvtest::hex;

namespace {

struct Doc : TRPDocument {
  kvtest::FakeMeasurer m;
  void layout(int textWidth) { FormatItems(m, textWidth + LeftMargin + RightMargin, 10, 12, false, false); }
  // A new layout that keeps the selection on its items, as the view's does.
  void relayout(int textWidth) {
    std::int32_t a, b, c, e;
    StoreSelBounds(a, b, c, e);
    layout(textWidth);
    RestoreSelBounds(a, b, c, e);
  }
};

QImage image(int w, int h) {
  QImage i(w, h, QImage::Format_RGB32);
  i.fill(Qt::red);
  return i;
}

std::string zh(const char* utf8) {
  return gbk::lit(utf8);
}

}  // namespace

TEST(DrawLineLookUp, EndsForAnyNumberOfLinesAndStartsTwoLinesEarly) {
  for (int lines : {1, 2, 3, 4, 7, 50}) {
    Doc d;
    for (int i = 0; i < lines; ++i) d.AddFromNewLine("line", 0);
    d.layout(200);
    SCOPED_TRACE(lines);
    const int last = lines - 1;
    // Lines are 18 pixels apart, the first at top 2.
    EXPECT_EQ(GetDrawLineNo(d, 0, 1), 0);
    EXPECT_EQ(GetDrawLineNo(d, 1000000, 3), last);
    for (int k = 0; k < lines; ++k) {
      int y = 2 + 18 * k;  // exactly the top of line k
      EXPECT_EQ(GetDrawLineNo(d, y, 1), std::max(k - 2, 0)) << k;
      EXPECT_EQ(GetDrawLineNo(d, y, 3), k) << k;
    }
  }
  Doc empty;
  EXPECT_EQ(GetDrawLineNo(empty, 50, 1), 0);
  EXPECT_EQ(GetFirstLineVisible(empty, 0), -1);
  EXPECT_EQ(GetLastLineVisible(empty, 0, 100), -1);
}

TEST(DrawLineLookUp, StepsBackToLineStartsOverPiecesOfOneLine) {
  Doc d;
  for (int i = 0; i < 5; ++i) {
    d.AddFromNewLine("ab", 0);
    d.Add("cd", 1);  // a second piece on each line
  }
  d.layout(200);
  ASSERT_EQ(d.DrawLines.size(), 10u);
  // Line 3 (draw lines 6 and 7) at top 56: back to its start, one more,
  // back to the start of line 2, one more: the end of line 1.
  EXPECT_EQ(GetFirstVisible(d, 56), 3);
  EXPECT_EQ(GetFirstLineVisible(d, 56), 3);  // the item of draw line 3
  // A client area 40 high: the first draw line whose top reaches 40.
  EXPECT_EQ(GetLastLineVisible(d, 0, 40), 6);
}

TEST(FindItemAtPos, PiecesContainTheirLeftAndTopEdgesOnly) {
  Doc d;
  d.AddFromNewLine("abc", 0);  // 5..29, 2..18
  d.AddFromNewLine("de", 0);   // 5..21, 20..36
  d.layout(200);
  struct Case {
    int x, y, want;
  } cases[] = {{5, 2, 0},   {28, 17, 0},  {29, 10, -1}, {10, 18, -1},  {5, 20, 1},
               {20, 35, 1}, {21, 30, -1}, {4, 25, -1},  {10, 100, -1}, {10, -5, -1}};
  for (const Case& c : cases) EXPECT_EQ(FindItemAtPos(d, c.x, c.y), c.want) << c.x << "," << c.y;
  Doc empty;
  EXPECT_EQ(FindItemAtPos(empty, 0, 0), -1);
}

TEST(FindItemForSel, PositionsOfPointsAroundAndInLines) {
  Doc d;
  d.AddFromNewLine("hello", 0);  // 5..45, top 2
  d.AddQz("[x]", image(3, 3));   // cell 46..57
  d.AddFromNewLine("world", 0);  // line 2, top 20
  d.layout(200);
  ASSERT_EQ(d.DrawLines.size(), 3u);
  struct Case {
    int x, y, no, offs;
  } cases[] = {
      {5, 5, 0, 1},     // on the first byte
      {20, 5, 0, 2},    // 15 pixels in: one byte fits
      {45, 5, 0, 5},    // the right edge: before the last character
      {50, 5, 1, 1},    // on the cell
      {0, 5, 0, 1},     // left of the line
      {300, 5, 2, 1},   // right of the line: the start of the next
      {10, -40, 0, 1},  // above everything
      {300, 25, 2, 6},  // right of the last line: after its last byte
      {10, 500, 2, 6},  // below everything
  };
  for (const Case& c : cases) {
    std::int32_t no = -7, offs = -7;
    FindItemForSel(d, d.m, c.x, c.y, no, offs);
    EXPECT_EQ(no, c.no) << c.x << "," << c.y;
    EXPECT_EQ(offs, c.offs) << c.x << "," << c.y;
  }
  Doc empty;
  std::int32_t no = 0, offs = 0;
  FindItemForSel(empty, empty.m, 1, 1, no, offs);
  EXPECT_EQ(no, -1);
}

TEST(FindItemForSel, OffsetsFallOnCharacterStarts) {
  Doc d;
  d.AddFromNewLine(zh("中文字") + "ab", 0);  // 16 pixels a character, then 8
  d.layout(400);
  const std::string& t = d.DrawLines[0].Text;
  for (int x = 5; x <= 5 + 48 + 16; ++x) {
    std::int32_t no = -1, offs = -1;
    FindItemForSel(d, d.m, x, 5, no, offs);
    ASSERT_EQ(no, 0);
    ASSERT_GE(offs, 1);
    ASSERT_LE(offs, static_cast<int>(t.size()) + 1);
    EXPECT_TRUE(gbk::isCharStart(t, static_cast<std::size_t>(offs - 1))) << "x " << x << " offs " << offs;
  }
  // A double-byte character last: its right edge is before it, never on
  // its second byte.
  Doc e;
  e.AddFromNewLine(zh("中文"), 0);
  e.layout(400);
  std::int32_t no = -1, offs = -1;
  FindItemForSel(e, e.m, 5 + 32, 5, no, offs);
  EXPECT_EQ(offs, 3);
}

TEST(FindItemForSel, PointInAGapTakesTheNearerPiece) {
  Doc d;
  d.AddFromNewLine("ab", 0);
  d.Add("cd", 0);
  d.layout(200);
  ASSERT_EQ(d.DrawLines.size(), 2u);
  // Open a gap between the two pieces: 21 .. 40.
  d.DrawLines[1].Left = 40;
  struct Case {
    int x, no, offs;
  } cases[] = {{25, 0, 3}, {30, 0, 3}, {31, 1, 1}, {39, 1, 1}};
  for (const Case& c : cases) {
    std::int32_t no = -7, offs = -7;
    FindItemForSel(d, d.m, c.x, 5, no, offs);
    EXPECT_EQ(no, c.no) << c.x;
    EXPECT_EQ(offs, c.offs) << c.x;
  }
}

TEST(FindClickedWord, WordsBetweenDelimitersWalkedByCharacters) {
  const std::string lbrace = hex("81 7B");  // second byte "{"
  struct Case {
    std::string text;
    int byte;  // the byte clicked (0-based)
    std::string word;
  } cases[] = {
      {"hello world", 2, "hello"},
      {"hello world", 5, ""},  // the blank between the words
      {"hello world", 8, "world"},
      {"f(x).y", 2, "x"},
      {zh("大方广佛华严经"), 4, zh("大方广佛华严经")},  // GBK without delimiters: all of it
      {"ab" + lbrace + "cd", 0, "ab" + lbrace + "cd"},
      {"ab" + lbrace + "cd", 2, "ab" + lbrace + "cd"},  // on the character itself
      {"ab" + lbrace + "c d", 4, "ab" + lbrace + "c"},
      {"ab{cd", 4, "cd"},  // a real brace is a delimiter
  };
  for (const Case& c : cases) {
    Doc d;
    d.AddFromNewLine(c.text, 0);
    d.layout(400);
    // The clicked byte's left edge plus 2 pixels.
    int x = 5 + d.m.Extent(std::string_view(c.text).substr(0, static_cast<std::size_t>(c.byte))).cx + 2;
    AnsiString word = "stale";
    std::int32_t style = -9;
    ASSERT_TRUE(FindClickedWord(d, d.m, kDefaultDelimiters, x, 5, word, style)) << kvtest::toHex(c.text);
    EXPECT_EQ(word, c.word) << kvtest::toHex(c.text) << " at " << c.byte;
    EXPECT_EQ(style, 0);
  }
}

TEST(FindClickedWord, OtherPiecesAndMisses) {
  Doc d;
  d.AddFromNewLine("ab", 3);
  d.AddQz("[x]", image(5, 5));
  d.layout(200);
  AnsiString word;
  std::int32_t style = 0;
  ASSERT_TRUE(FindClickedWord(d, d.m, kDefaultDelimiters, d.DrawLines[1].Left + 1, d.DrawLines[1].Top + 1,
                              word, style));
  EXPECT_EQ(word, "");
  EXPECT_EQ(style, rpkQz);
  ASSERT_TRUE(FindClickedWord(d, d.m, kDefaultDelimiters, 6, 5, word, style));
  EXPECT_EQ(word, "ab");
  EXPECT_EQ(style, 3);
  EXPECT_FALSE(FindClickedWord(d, d.m, kDefaultDelimiters, 300, 300, word, style));
}

TEST(Jumps, HitTestAndRepaintRectanglesInClientCoordinates) {
  Doc d;
  d.AddFromNewLine("go", 4);  // jump 0 at 5..21, 2..18
  d.Add("to", 5);             // jump 1 at 21..37
  d.layout(200);
  ASSERT_EQ(d.Jumps.size(), 2u);
  // Edges are included on every side; the shared edge belongs to the first.
  EXPECT_EQ(FindJumpAt(d, 5, 2, 0, 0)->JumpId, 0);
  EXPECT_EQ(FindJumpAt(d, 21, 18, 0, 0)->JumpId, 0);
  EXPECT_EQ(FindJumpAt(d, 22, 10, 0, 0)->JumpId, 1);
  EXPECT_FALSE(FindJumpAt(d, 38, 10, 0, 0));
  EXPECT_FALSE(FindJumpAt(d, 10, 19, 0, 0));
  // Scrolled by 3 pixels right and 10 down.
  EXPECT_EQ(FindJumpAt(d, 2, -8, 3, 10)->JumpId, 0);
  EXPECT_FALSE(FindJumpAt(d, 20, 10, 3, 10));

  std::vector<QRect> r = JumpRepaintRects(d, 1, 3, 10);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0], QRect(QPoint(21 - 3 - 5, 2 - 10 - 5), QPoint(37 - 3 + 5 - 1, 18 - 10 + 5 - 1)));
  EXPECT_TRUE(JumpRepaintRects(d, 7, 0, 0).empty());
}

TEST(Selection, ExistsSelectAllAndSetSelText) {
  Doc d;
  EXPECT_FALSE(SelectAll(d));
  EXPECT_FALSE(SelectionExists(d));
  d.AddFromNewLine("abc", 0);
  d.AddPicture(image(4, 4));
  d.layout(200);
  ASSERT_TRUE(SelectAll(d));
  EXPECT_EQ(d.SelStartNo, 0);
  EXPECT_EQ(d.SelEndNo, 1);
  EXPECT_EQ(d.SelStartOffs, 0);
  EXPECT_EQ(d.SelEndOffs, 0);  // the last piece is a picture
  EXPECT_TRUE(SelectionExists(d));

  d.AddFromNewLine("xy", 0);
  d.layout(200);
  ASSERT_TRUE(SelectAll(d));
  EXPECT_EQ(d.SelEndOffs, 3);

  SetSelText(d, 0, 0, 2, 2);
  EXPECT_FALSE(SelectionExists(d));
  SetSelText(d, 0, 0, 3, 2);
  EXPECT_TRUE(SelectionExists(d));
  SetSelText(d, -1, 0, 1, 2);
  EXPECT_FALSE(SelectionExists(d));
}

TEST(GetSelText, Table) {
  const QImage cell = image(6, 6);
  struct Case {
    const char* name;
    void (*build)(Doc&, const QImage&);
    int width;
    int sNo, sOffs, eNo, eOffs;
    std::string want;
  } cases[] = {
      {"one line", [](Doc& d, const QImage&) { d.AddFromNewLine("hello world", 0); }, 400, 0, 1, 0, 6,
       "hello"},
      {"whole line", [](Doc& d, const QImage&) { d.AddFromNewLine("hello", 0); }, 400, 0, 0, 0, 6, "hello"},
      {"backwards", [](Doc& d, const QImage&) { d.AddFromNewLine("hello", 0); }, 400, 0, 4, 0, 2, "el"},
      {"two lines",
       [](Doc& d, const QImage&) {
         d.AddFromNewLine("abc", 0);
         d.AddFromNewLine("def", 0);
       },
       400, 0, 1, 1, 4, "abc\r\ndef"},
      {"text, cell, text",
       [](Doc& d, const QImage& c) {
         d.AddFromNewLine("ab", 0);
         d.AddQz("[x1]", c);
         d.Add("cd", 0);
       },
       400, 0, 2, 2, 2, "b[x1]c"},
      {"a cell alone",
       [](Doc& d, const QImage& c) {
         d.AddFromNewLine("ab", 0);
         d.AddQz("[x1]", c);
       },
       400, 1, 0, 1, 1, "[x1]"},
      {"ending on a cell",
       [](Doc& d, const QImage& c) {
         d.AddFromNewLine("ab", 0);
         d.AddQz("[x1]", c);
       },
       400, 0, 2, 1, 0, "b[x1]"},
      {"a check point and a rule inside",
       [](Doc& d, const QImage&) {
         d.Add("one", 0);
         d.AddCheckPoint();
         d.Add("two", 0);
         d.AddBreak();
         d.Add("three", 0);
       },
       400, 0, 1, 3, 6, "onetwo\r\n\r\nthree"},
      {"a wrapped item", [](Doc& d, const QImage&) { d.AddFromNewLine("aaaa bbbb cccc", 0); }, 40, 0, 3, 2, 3,
       "aa bbbb cc"},
      {"a picture starting a line",
       [](Doc& d, const QImage& c) {
         d.AddFromNewLine("ab", 0);
         d.AddPicture(c);
         d.AddFromNewLine("cd", 0);
       },
       400, 0, 1, 2, 3, "ab\r\n\r\ncd"},
      {"offsets inside a double-byte character",
       [](Doc& d, const QImage&) { d.AddFromNewLine(gbk::lit("大方广"), 0); }, 400, 0, 2, 0, 6,
       gbk::lit("大方")},
      {"offsets beyond the text", [](Doc& d, const QImage&) { d.AddFromNewLine("abc", 0); }, 400, 0, -5, 0,
       99, "abc"},
  };
  for (const Case& c : cases) {
    Doc d;
    c.build(d, cell);
    d.layout(c.width);
    SetSelText(d, c.sNo, c.eNo, c.sOffs, c.eOffs);
    EXPECT_EQ(GetSelText(d), c.want) << c.name;
  }
  Doc none;
  none.AddFromNewLine("abc", 0);
  none.layout(400);
  EXPECT_EQ(GetSelText(none), "");
}

TEST(GetSelText, SelectionSurvivesALayoutAtAnotherWidth) {
  Doc d;
  d.AddFromNewLine("aaaa bbbb cccc", 0);
  d.AddQz("[q]", image(4, 4));
  d.Add("dd", 0);
  d.layout(400);
  ASSERT_EQ(d.DrawLines.size(), 3u);
  SetSelText(d, 0, 2, 3, 2);
  const std::string want = "aa bbbb cccc[q]d";
  ASSERT_EQ(GetSelText(d), want);
  d.relayout(40);
  ASSERT_GT(d.DrawLines.size(), 3u);
  EXPECT_EQ(GetSelText(d), want);
  d.relayout(400);
  EXPECT_EQ(GetSelText(d), want);
}
