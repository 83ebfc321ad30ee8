// Building, clearing, deleting and copying the items of a rich-text view.
#include "richdoc.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fake_measurer.h"

using namespace kv;

namespace {

// A document that can borrow, knows its style count and counts deselects.
struct Doc : TRPDocument {
  int styles = -1;
  int deselects = 0;
  std::int32_t TextStyleCount() const override { return styles; }
  void Deselect() override {
    TRPDocument::Deselect();
    ++deselects;
  }
  void borrow() { BorrowItems(); }
  void addControl(QObject* c, bool center) { AddControlItem(c, center); }
};

std::shared_ptr<TImageList> images() {
  return std::make_shared<TImageList>();
}

// Item texts with their line flag: "+" continues the line, "|" starts one.
std::string shape(const TRPDocument& d) {
  std::string s;
  for (const TLineInfo& it : d.Items()) {
    s += it.ContinuesLine ? "+" : "|";
    s += it.IsText() ? it.Text : "#" + std::to_string(-it.Kind);
  }
  return s;
}

void format(TRPDocument& d, int textWidth = 200) {
  kvtest::FakeMeasurer m;
  d.FormatItems(m, textWidth + d.LeftMargin + d.RightMargin, 10, 12, false, false);
}

}  // namespace

TEST(RichDocBuild, ContinuesLineByPredecessor) {
  using Adder = std::function<void(TRPDocument&)>;
  struct Op {
    const char* name;
    Adder add;
  };
  std::vector<Op> preds = {
      {"none", [](TRPDocument&) {}},
      {"text", [](TRPDocument& d) { d.Add("a", 0); }},
      {"break", [](TRPDocument& d) { d.AddBreak(); }},
      {"checkpoint", [](TRPDocument& d) { d.AddCheckPoint(); }},
      {"picture", [](TRPDocument& d) { d.AddPicture(QImage(4, 4, QImage::Format_RGB32)); }},
      {"hotspot", [](TRPDocument& d) { d.AddHotSpot(0, images(), true); }},
      {"bullet", [](TRPDocument& d) { d.AddBullet(0, images(), true); }},
      {"qz", [](TRPDocument& d) { d.AddQz("[x]", QImage()); }},
  };
  std::vector<Op> ops = {
      {"Add", [](TRPDocument& d) { d.Add("b", 1); }},
      {"AddFromNewLine", [](TRPDocument& d) { d.AddFromNewLine("b", 1); }},
      {"AddCenterLine", [](TRPDocument& d) { d.AddCenterLine("b", 1); }},
      {"AddPicture", [](TRPDocument& d) { d.AddPicture(QImage()); }},
      {"AddPictureFromNewLine", [](TRPDocument& d) { d.AddPictureFromNewLine(QImage()); }},
      {"AddQz", [](TRPDocument& d) { d.AddQz("[y]", QImage()); }},
      {"AddHotSpot(continue)", [](TRPDocument& d) { d.AddHotSpot(1, images(), false); }},
      {"AddBullet(new line)", [](TRPDocument& d) { d.AddBullet(1, images(), true); }},
      {"AddBreak", [](TRPDocument& d) { d.AddBreak(); }},
      {"AddCheckPoint", [](TRPDocument& d) { d.AddCheckPoint(); }},
  };
  // Rows: operations; columns: predecessors in the order above.
  const char* expected[] = {
      "01010111",  // Add: new line on an empty view, after a break or a picture
      "00000000",  // AddFromNewLine
      "00000000",  // AddCenterLine
      "10001000",  // AddPicture: continues only as the first item or after a picture
      "00000000",  // AddPictureFromNewLine
      "11011111",  // AddQz: continues after anything but a break
      "11111111",  // AddHotSpot(FromNewLine false)
      "00000000",  // AddBullet(FromNewLine true)
      "00000000",  // AddBreak
      "00000000",  // AddCheckPoint
  };
  for (std::size_t o = 0; o < ops.size(); ++o)
    for (std::size_t p = 0; p < preds.size(); ++p) {
      TRPDocument d;
      preds[p].add(d);
      ops[o].add(d);
      EXPECT_EQ(d.Items().back().ContinuesLine, expected[o][p] == '1')
          << ops[o].name << " after " << preds[p].name;
    }
  TRPDocument d;
  d.AddCenterLine("c", 0);
  EXPECT_TRUE(d.Items().back().Centered);
}

TEST(RichDocBuild, AddTextLineEnds) {
  struct Case {
    const char* text;
    const char* shape;  // after an item "x"
  } cases[] = {
      {"", "|x"},
      {"one", "|x+one"},
      {"a\r\nb", "|x+a|b"},
      {"a\nb", "|x+a|b"},
      {"a\rb", "|x+a|b"},
      {"a\n\rb", "|x+a|b"},
      {"a\r\n", "|x+a"},          // one line and its break: one item
      {"a\r\nb\r\n", "|x+a|b+"},  // two lines and breaks: an empty item at the end
      {"a\r\n\r\nb", "|x+a||b"},  // an empty line between
      {"\r\nb", "|x+|b"},         // the empty first part is added too
      {"a\n\nb", "|x+a||b"},      // LF LF is two breaks
      {"a\r\r\nb", "|x+a||b"},    // CR, then CR LF
  };
  for (const Case& c : cases) {
    TRPDocument d;
    d.AddFromNewLine("x", 0);
    d.AddText(c.text, 0);
    EXPECT_EQ(shape(d), c.shape) << c.text;
  }
}

TEST(RichDocBuild, AddTextFromNewLine) {
  struct Case {
    const char* text;
    const char* shape;
  } cases[] = {
      {"", "|"},  // an empty text is one empty item
      {"one", "|one"},
      {"a\r\nb", "|a|b"},
      {"a\nb\n", "|a|b"},  // a break at the end adds nothing
      {"a\r\n\r\n", "|a|"},
  };
  for (const Case& c : cases) {
    TRPDocument d;
    d.AddTextFromNewLine(c.text, 0);
    EXPECT_EQ(shape(d), c.shape) << c.text;
  }
}

TEST(RichDocBuild, StyleNumbersOutOfRangeAreRefused) {
  Doc d;
  EXPECT_FALSE(d.Add("neg", -1));  // would read as a rule
  EXPECT_FALSE(d.AddText("neg", -7));
  EXPECT_TRUE(d.Add("big", 40000));  // no style list to check against: 32-bit numbers kept
  EXPECT_EQ(d.Items().back().Kind, 40000);
  d.styles = 7;
  EXPECT_FALSE(d.Add("x", 7));
  EXPECT_FALSE(d.AddFromNewLine("x", 7));
  EXPECT_FALSE(d.AddCenterLine("x", 8));
  EXPECT_FALSE(d.AddTextFromNewLine("x\ny", 9));
  EXPECT_TRUE(d.Add("ok", 6));
  EXPECT_EQ(d.GetLineCount(), 2);
}

TEST(RichDocBuild, ManyItemsAndLongTextsDoNotWrap) {
  TRPDocument d;
  // Every item a jump, the last one 40000 bytes long.
  for (int i = 0; i < 40000; ++i) d.Add(i == 39999 ? std::string(40000, 'w') : "ab", 4);
  EXPECT_EQ(d.GetLineCount(), 40000);
  kvtest::FakeMeasurer m;
  d.FormatItems(m, 8 * 1000 + 10, 0, 0, false, false);
  const TDrawLineInfo& last = d.DrawLines.back();
  EXPECT_EQ(last.ItemNo, 39999);
  EXPECT_EQ(last.Offset, 40000 - 999);  // 1000 bytes a line, 32-bit offsets
  EXPECT_EQ(d.JumpCount, 40000);
  EXPECT_EQ(d.Jumps.back().JumpId, 39999);
  EXPECT_EQ(d.Jumps.back().DrawLineNo, static_cast<std::int32_t>(d.DrawLines.size()) - 1);
  EXPECT_EQ(d.Items().back().ImageIndex, 39999);
  EXPECT_EQ(d.GetJumpString(39999).size(), 40000u);
}

TEST(RichDocBuild, CheckPointNumbers) {
  TRPDocument d;
  EXPECT_EQ(d.AddNamedCheckPoint("A"), 0);
  d.Add("x", 0);
  EXPECT_EQ(d.AddCheckPoint(), 1);
  EXPECT_EQ(d.AddNamedCheckPoint("C"), 2);
  EXPECT_EQ(d.GetLastCP(), 2);
  format(d);
  ASSERT_EQ(d.GetLastCP(), 2);
  EXPECT_EQ(d.CheckPoints[2].Name, "C");
  EXPECT_EQ(d.CheckPoints[2].ItemNo, 3);
  // The numbers stay right after the layout has been dropped.
  d.DeleteLines(1, 1);
  EXPECT_EQ(d.AddNamedCheckPoint("D"), 3);
  EXPECT_THROW(d.GetCheckPointY(3), std::out_of_range);
  format(d);
  EXPECT_EQ(d.CheckPoints[3].Name, "D");
  EXPECT_THROW(d.GetCheckPointY(4), std::out_of_range);
  EXPECT_THROW(d.GetCheckPointY(-1), std::out_of_range);
}

TEST(RichDocBuild, ClearAndDeleteDropTheLayoutAndDeselect) {
  Doc d;
  QImage pic(8, 8, QImage::Format_RGB32);
  pic.fill(Qt::red);
  d.Add("a", 0);
  d.AddQz("[q]", pic);
  d.AddFromNewLine("b", 4);
  d.AddFromNewLine("c", 0);
  format(d);
  ASSERT_FALSE(d.DrawLines.empty());
  ASSERT_EQ(d.LastFormattedItem, 3);
  d.SelStartNo = d.SelEndNo = 0;

  d.DeleteLines(1, 100);  // cut at the end
  EXPECT_EQ(shape(d), "|a");
  EXPECT_TRUE(d.DrawLines.empty());
  EXPECT_TRUE(d.Jumps.empty());
  EXPECT_EQ(d.LastFormattedItem, -1);
  EXPECT_EQ(d.SelStartNo, -1);
  EXPECT_EQ(d.deselects, 1);
  EXPECT_EQ(pic.pixelColor(0, 0), QColor(Qt::red));  // the caller's picture lives on

  // Out of range or empty requests change nothing.
  d.DeleteLines(1, 1);
  d.DeleteLines(-1, 1);
  d.DeleteLines(0, 0);
  EXPECT_EQ(d.GetLineCount(), 1);
  EXPECT_EQ(d.deselects, 1);

  d.Clear();
  EXPECT_EQ(d.GetLineCount(), 0);
  EXPECT_EQ(d.deselects, 2);  // also when nothing was selected
}

TEST(RichDocBuild, FormatTailAfterClearLaysOutEverything) {
  TRPDocument d;
  for (int i = 0; i < 5; ++i) d.AddFromNewLine("old", 0);
  format(d);
  d.Clear();
  d.AddFromNewLine("new", 0);
  kvtest::FakeMeasurer m;
  d.FormatItems(m, 210, 0, 0, false, true);
  ASSERT_EQ(d.DrawLines.size(), 1u);
  EXPECT_EQ(d.DrawLines[0].Text, "new");
  EXPECT_EQ(d.DrawLines[0].Top, 2);
}

TEST(RichDocBuild, DeleteSectionFindsCheckPointsInTheItems) {
  for (bool laidOut : {false, true}) {
    TRPDocument d;
    d.Add("0", 0);
    d.AddNamedCheckPoint("A");
    d.Add("a", 0);
    d.AddCheckPoint();
    d.Add("u", 0);
    d.AddNamedCheckPoint("B");
    d.Add("b", 0);
    d.AddNamedCheckPoint("A");  // only the first A counts
    d.Add("a2", 0);
    if (laidOut) format(d);
    d.DeleteSection("a");  // names are compared exactly
    EXPECT_EQ(d.GetLineCount(), 9);
    d.DeleteSection("A");
    EXPECT_EQ(shape(d), "|0|#2+b|#2+a2") << laidOut;
    d.DeleteSection("B");
    EXPECT_EQ(shape(d), "|0|#2+a2") << laidOut;  // B up to the next named one
    d.DeleteSection("A");
    EXPECT_EQ(shape(d), "|0") << laidOut;  // the last section runs to the end
  }
}

TEST(RichDocBuild, AppendFromCopiesByTheAddRules) {
  TRPDocument src;
  auto list = images();
  QImage pic(3, 3, QImage::Format_RGB32);
  src.AddCenterLine("t", 1);
  src.AddBullet(2, list, false);
  src.AddPicture(pic);
  src.Add("u", 0);
  src.AddNamedCheckPoint("name");
  src.AddBreak();
  src.AddQz("[q]", pic);
  src.AddHotSpot(3, list, true);
  src.AddFromNewLine("v", 4);

  TRPDocument d;
  d.AppendFrom(src);
  EXPECT_EQ(shape(d), "|t+#6|#3|u|#2|#1|#7|#4|v");
  const auto& it = d.Items();
  EXPECT_TRUE(it[0].Centered);
  EXPECT_EQ(it[1].ImageList, list);
  EXPECT_EQ(it[1].ImageIndex, 2);
  EXPECT_EQ(it[2].Graphic.size(), pic.size());
  EXPECT_TRUE(it[4].Text.empty());  // check points lose their names
  EXPECT_EQ(it[6].Text, "[q]");

  // Appending a view to itself doubles it once.
  d.AppendFrom(d);
  EXPECT_EQ(d.GetLineCount(), 18);
}

TEST(RichDocBuild, BorrowedItems) {
  Doc src;
  src.Add("a", 0);
  src.AddBreak();
  Doc plain;
  plain.ShareLinesFrom(src);  // only a borrowing view shares
  EXPECT_EQ(plain.GetLineCount(), 0);

  Doc view;
  view.borrow();
  view.ShareLinesFrom(src);
  EXPECT_TRUE(view.ItemsBorrowed());
  EXPECT_EQ(view.GetLineCount(), 2);
  format(view);
  EXPECT_EQ(view.DrawLines.size(), 2u);
  view.DeleteLines(0, 1);
  view.DeleteSection("");
  view.Clear();  // drops only its own layout
  EXPECT_EQ(src.GetLineCount(), 2);
  EXPECT_EQ(view.GetLineCount(), 2);
  EXPECT_TRUE(view.DrawLines.empty());
}

TEST(RichDocBuild, ControlsAreFreedWithTheirItems) {
  int destroyed = 0;
  auto control = [&] {
    auto* c = new QObject;
    QObject::connect(c, &QObject::destroyed, [&] { ++destroyed; });
    return c;
  };
  Doc d;
  d.addControl(control(), true);
  d.addControl(control(), false);
  d.Add("x", 0);
  EXPECT_TRUE(d.Items()[0].Centered);
  EXPECT_FALSE(d.Items()[0].ContinuesLine);
  d.DeleteLines(0, 1);
  EXPECT_EQ(destroyed, 1);

  Doc borrower;
  borrower.borrow();
  borrower.ShareLinesFrom(d);
  borrower.Clear();
  EXPECT_EQ(destroyed, 1);

  // A control that is gone already is not freed again.
  QObject* c = d.Items()[0].Control.data();
  delete c;
  EXPECT_EQ(destroyed, 2);
  d.Clear();
  EXPECT_EQ(destroyed, 2);

  d.addControl(control(), false);
  d.Clear();
  EXPECT_EQ(destroyed, 3);
}

TEST(RichDocBuild, JumpLookups) {
  TRPDocument d;
  d.FirstJumpNo = 100;
  d.Add("plain", 0);
  d.Add("first jump text that wraps", 4);
  d.AddHotSpot(0, images(), false);
  d.AddFromNewLine("second", 5);
  format(d, 100);
  ASSERT_EQ(d.JumpCount, 3);
  EXPECT_EQ(d.GetJumpString(100), "first jump text that wraps");
  EXPECT_EQ(d.GetJumpString(101), "");  // the hot spot carries no text
  EXPECT_EQ(d.GetJumpString(102), "second");
  EXPECT_EQ(d.GetJumpString(103), "");
  EXPECT_EQ(d.GetJumpString(0), "");
  EXPECT_EQ(d.GetJumpPointY(100), d.DrawLines[1].Top);
  EXPECT_EQ(d.GetJumpPointY(102), d.DrawLines.back().Top);
  EXPECT_EQ(d.GetJumpPointY(99), 0);
  // Every piece of the wrapped jump has a rectangle with the same id.
  int pieces = 0;
  for (const TJumpInfo& j : d.Jumps) pieces += j.JumpId == 0;
  EXPECT_GT(pieces, 1);
  EXPECT_EQ(d.Items()[1].ImageIndex, 0);
  EXPECT_EQ(d.Items()[3].ImageIndex, 2);
}
