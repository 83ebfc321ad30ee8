// The rich-text view as a control: layout with real fonts, the scroll
// position across layouts, embedded controls and the events of building.
#include "richpane.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <random>
#include <string>

#include "controltag.h"
#include "fontmeasurer.h"
#include "layout_checks.h"
#include "rpstyle.h"
#include "test_support.h"

using namespace kv;
using kvtest::hex;

namespace {

// Runs pending events, then delivers deferred deletes, so layouts started by show or resize have
// run and any widget passed to deleteLater is gone before the next check.
void settle() {
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct Pane : ::testing::Test {
  TRPStyle style;
  TRichPane pane;
  // Showing and settling in the constructor gives the pane its window; an unshown pane has a
  // scroll step of 0 and lays nothing out.
  Pane() {
    style.Width = 15;
    style.Height = 17;
    pane.SetStyle(&style);
    pane.resize(300, 200);
    pane.show();
    settle();
  }
  // Enough lines to scroll.
  void fill(int lines) {
    for (int i = 0; i < lines; ++i) pane.AddFromNewLine("line " + std::to_string(i), 0);
  }
};

}  // namespace

// For each limit, Fit must return a byte offset that starts a whole character, with that prefix no
// wider than the limit and one more character wider. The 200 trailing 'W's keep large limits from
// simply reaching the end.
TEST(FontMeasurer, FitIsTheLongestFittingPrefixOfWholeCharacters) {
  QFont font = MakeFont(gbk::lit("WenQuanYi Micro Hei"), 12, fsItalic);
  TFontMeasurer m({font});
  ASSERT_TRUE(m.SelectStyle(0));
  // Only one font was given, so style 1 does not exist.
  EXPECT_FALSE(m.SelectStyle(1));
  QFontMetrics fm(font);
  const std::string text = gbk::lit("Typewriter\t如是我闻，一时佛在舍卫国 AVAWAY.") + std::string(200, 'W');
  for (int max : {0, 1, 7, 20, 55, 120, 333, 1000, 100000}) {
    std::int32_t fit = m.Fit(text, max);
    // A GBK double-byte character is never split by the fit.
    ASSERT_TRUE(gbk::isCharStart(text, static_cast<std::size_t>(fit))) << max;
    EXPECT_LE(fm.horizontalAdvance(gbk::toQString(text.substr(0, fit))), max);
    if (static_cast<std::size_t>(fit) < text.size()) {
      std::size_t next = gbk::nextChar(text, static_cast<std::size_t>(fit));
      EXPECT_GT(fm.horizontalAdvance(gbk::toQString(text.substr(0, next))), max) << max;
    }
  }
  // The extent's height is the font's line height, even for CJK text.
  EXPECT_EQ(m.Extent(gbk::lit("中文")).cy, fm.height());
  EXPECT_EQ(m.Fit("", 100), 0);
}

TEST(FontMeasurer, RealFontLayoutKeepsTheProperties) {
  // Fonts of several faces, sizes and slants; the widths of their
  // characters do not add up to the widths of their texts.
  TRPStyle style;
  style.TextStyles().Clear();
  style.TextStyles().AddFont(gbk::lit("WenQuanYi Micro Hei"), 10, clBlack, 0);
  style.TextStyles().AddFont("DejaVu Sans", 13, clBlack, fsItalic);
  style.TextStyles().AddFont("DejaVu Serif", 21, clBlack, fsBold);
  style.TextStyles().AddFont("Arial", 8, clBlack, 0);
  // Atoms mix kerning pairs, a ligature pair, runs of spaces, a tab, CJK text and raw byte pairs
  // given in hex, so the width of a joined text differs from the sum of its parts.
  const std::vector<std::string> atoms = {"a",
                                          "Wo",
                                          "AV",
                                          "fi",
                                          " ",
                                          "  ",
                                          "\t",
                                          "typewriter",
                                          gbk::lit("如"),
                                          gbk::lit("是我闻"),
                                          gbk::lit("，"),
                                          hex("81 7B"),
                                          hex("81 7D"),
                                          hex("B0 41")};
  // A fixed seed makes a failing text repeat; the trace prints it in hex with the width and
  // resolution.
  std::mt19937 rng(1105);
  for (int ppi : {96, 300}) {
    TFontMeasurer m(style, ppi, ppi);
    for (int round = 0; round < 120; ++round) {
      std::string text;
      int n = 1 + static_cast<int>(rng() % 60);
      for (int i = 0; i < n; ++i) text += atoms[rng() % atoms.size()];
      TRPDocument d;
      d.Add(gbk::lit("开头"), 0);
      d.Add(text, static_cast<int>(rng() % 4));
      // Widths run from 10 to 10 + 3*ppi - 1 pixels, e.g. 10..297 at 96 ppi.
      int width = 10 + static_cast<int>(rng() % (ppi * 3));
      d.FormatItems(m, width, 10, 10, false, false);
      SCOPED_TRACE(kvtest::toHex(text) + " width " + std::to_string(width) + " ppi " + std::to_string(ppi));
      kvtest::CheckTextPieces(d, 1);
      // Stops at the first fatal failure instead of reporting the same fault for every later
      // round.
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(Pane, FormatLaysOutAndSetsTheScrollRange) {
  // A step is 10 pixels, so the content height in steps is TextHeight / 10.
  ASSERT_EQ(pane.VSmallStep(), 10);
  pane.AddText(gbk::lit("如是我闻。一时佛在舍卫国祇树给孤独园，与大比丘众千二百五十人俱。\r\n第二行"), 0);
  pane.AddQz("[x]", QImage());
  pane.Add("jump", 4);
  // Adding items only builds the document; nothing is laid out until Format.
  EXPECT_TRUE(pane.DrawLines.empty());  // building lays nothing out
  pane.Format();
  ASSERT_GT(pane.DrawLines.size(), 3u);
  // TextWidth leaves 10 pixels of the client width; the control test places content from a left
  // edge of 5.
  EXPECT_EQ(pane.TextWidth, pane.ClientWidth() - 10);
  EXPECT_EQ(pane.ContentSteps(), pane.TextHeight / 10);
  EXPECT_EQ(pane.ContentWidth(), pane.ClientWidth());
  EXPECT_EQ(pane.LastFormattedItem, 3);
  EXPECT_FALSE(pane.Formatting());
  EXPECT_EQ(pane.GetJumpString(0), "jump");
  kvtest::CheckTextPieces(pane, 0);
  // The cell is (Width + 1) x (Height + 1).
  for (const auto& d : pane.DrawLines)
    if (pane.ItemOf(d)->Kind == rpkQz) {
      // A picture cell is one pixel larger than the style's cell each way: 15 + 1 = 16 and 17 + 1
      // = 18.
      EXPECT_EQ(d.Width, 16);
      EXPECT_EQ(d.Height, 18);
    }
}

TEST_F(Pane, PositionAfterFormatResizeAndTail) {
  fill(100);
  pane.Format();
  ASSERT_GT(pane.GetVScrollMax(), 20);
  pane.SetVPos(20);
  pane.Format();
  EXPECT_EQ(pane.VPos(), 0);  // Format goes back to the top

  pane.SetVPos(20);
  // A new width lays the text out again but keeps position 20.
  pane.resize(280, 150);  // a new width: laid out again, same pixel position
  settle();
  EXPECT_EQ(pane.TextWidth, pane.ClientWidth() - 10);
  EXPECT_EQ(pane.VPos(), 20);

  pane.AddFromNewLine("tail", 1);
  // FormatTail lays out only the added item and scrolls so the end shows; fill gave items 0..99,
  // so "tail" is item 100.
  pane.FormatTail();
  EXPECT_EQ(pane.VPos(), pane.GetVScrollMax());  // the end is in view
  EXPECT_EQ(pane.DrawLines.back().Text, "tail");
  EXPECT_EQ(pane.LastFormattedItem, 100);
}

TEST_F(Pane, ResizeKeepsTheSelectionAndRaisesOnResized) {
  pane.AddFromNewLine("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda", 0);
  pane.Format();
  int resized = 0;
  pane.OnResized = [&](QObject* s) {
    EXPECT_EQ(s, &pane);
    ++resized;
  };
  // The selection runs from offset 3 of the first draw line to offset 2 of the last. After the
  // narrower resize rewraps the line into more draw lines, the stored bounds must come back
  // unchanged.
  std::int32_t last = static_cast<std::int32_t>(pane.DrawLines.size()) - 1;
  pane.SelStartNo = 0;
  pane.SelStartOffs = 3;
  pane.SelEndNo = last;
  pane.SelEndOffs = 2;
  std::int32_t s, e, so, eo;
  pane.StoreSelBounds(s, e, so, eo);
  pane.resize(120, 150);
  settle();
  EXPECT_GE(resized, 1);
  std::int32_t s2, e2, so2, eo2;
  pane.StoreSelBounds(s2, e2, so2, eo2);
  EXPECT_EQ(std::vector<int>({s, e, so, eo}), std::vector<int>({s2, e2, so2, eo2}));
}

TEST_F(Pane, NothingIsLaidOutWithoutAStyleOrWindow) {
  pane.Add("x", 0);
  // Without a style Format lays nothing out, yet Add still accepts items.
  pane.SetStyle(nullptr);
  pane.Format();
  EXPECT_TRUE(pane.DrawLines.empty());
  EXPECT_TRUE(pane.Add("still builds", 0));

  TRichPane hidden;  // never shown: no window yet
  hidden.SetStyle(&style);
  hidden.Add("x", 0);
  hidden.Format();
  EXPECT_EQ(hidden.VSmallStep(), 0);
  EXPECT_TRUE(hidden.DrawLines.empty());
}

TEST_F(Pane, StyleNumbersAreCheckedAgainstTheStyles) {
  // Style 6 is not among the styles yet, so Add refuses it; AddTextStyle returns the new style's
  // number.
  EXPECT_FALSE(pane.Add("x", 6));
  int added = style.AddTextStyle();
  EXPECT_TRUE(pane.Add("x", added));
  // A style removed after the item was added is left out of the layout, and
  // the view does not stay "formatting".
  style.DeleteTextStyle(added);
  pane.AddFromNewLine("y", 0);
  pane.Format();
  ASSERT_EQ(pane.DrawLines.size(), 1u);
  EXPECT_EQ(pane.DrawLines[0].Text, "y");
  EXPECT_FALSE(pane.Formatting());
}

TEST_F(Pane, ControlsFollowTheirDrawLines) {
  // The button is created without a parent; AddControl reparents it to the viewport.
  auto* button = new QPushButton("B");
  button->resize(60, 30);
  pane.Add("text", 0);
  pane.AddControl(button, true);
  EXPECT_EQ(button->parentWidget(), pane.viewport());
  pane.Format();
  const TDrawLineInfo& d = pane.DrawLines.back();
  // The 60-pixel button is centred in the text width, e.g. TextWidth 280 gives 5 + 110 = 115; its
  // tag holds the draw line's top.
  EXPECT_EQ(d.Left, 5 + (pane.TextWidth - 60) / 2);
  EXPECT_EQ(button->x(), d.Left);
  EXPECT_EQ(button->y(), d.Top);
  EXPECT_EQ(Tag(button), d.Top);

  // QPointer becomes null once the button is destroyed; settle delivers the deferred delete that
  // follows DeleteLines.
  QPointer<QPushButton> alive(button);
  pane.DeleteLines(1, 1);
  settle();
  EXPECT_TRUE(alive.isNull());
}

TEST_F(Pane, ClearRaisesOnSelectTheDestructorDoesNot) {
  int selects = 0;
  pane.OnSelect = [&](QObject*) { ++selects; };
  pane.Add("a", 0);
  pane.Format();
  // Clear raises OnSelect even when nothing was selected; destroying a pane does not.
  pane.Clear();  // nothing was selected: raised all the same
  EXPECT_EQ(selects, 1);
  EXPECT_EQ(pane.GetLineCount(), 0);

  int destroyedSelects = 0;
  {
    TRichPane other;
    other.OnSelect = [&](QObject*) { ++destroyedSelects; };
    other.Add("x", 0);
  }
  EXPECT_EQ(destroyedSelects, 0);
}
