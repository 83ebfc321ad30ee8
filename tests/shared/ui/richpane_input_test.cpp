// The rich-text view as a control under the mouse and the keyboard, with
// real fonts: jumps, hover, the clicked word, drags with auto-scroll and
// the scroll timer, copying, and painting through the control.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <string>
#include <vector>

#include "clipboard.h"
#include "colors.h"
#include "gbk.h"
#include "richpane.h"
#include "rpstyle.h"
#include "test_support.h"

using namespace kv;

namespace {

// Runs pending events and then deferred deletions, so that objects scheduled with deleteLater,
// such as a stopped scroll timer, are gone before scrollTimers counts them; tests call it after
// showing, resizing and releasing.
void settle() {
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Stands in for the clipboard through SetClipboard; text starts as "before" so a test can tell
// whether anything was written, and sets counts each write.
struct FakeClipboard : TClipboard {
  AnsiString text = "before";
  int sets = 0;
  void SetAsText(const AnsiString& t) override {
    text = t;
    ++sets;
  }
  AnsiString AsText() const override { return text; }
};

// Each test gets a shown 300 x 200 pane whose style has a red hover colour, with the fake
// clipboard installed in place of the usual one.
struct PaneInput : ::testing::Test {
  TRPStyle style;
  TRichPane pane;
  FakeClipboard clip;
  TClipboard* saved = nullptr;

  PaneInput() {
    style.Width = 15;
    style.Height = 17;
    style.HoverColor = clRed;
    pane.SetStyle(&style);
    pane.resize(300, 200);
    pane.show();
    settle();
    // What SetClipboard returns is kept so the destructor can put it back once the test ends.
    saved = SetClipboard(&clip);
  }
  ~PaneInput() override { SetClipboard(saved); }

  // Builds a mouse event at client point p and sends it straight to the viewport. On release no
  // button is held; on a move the left button counts as held only while the pane is selecting, so
  // the same move is a drag during a selection and hover otherwise.
  void mouse(QEvent::Type type, QPoint p, Qt::MouseButton b = Qt::LeftButton) {
    Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(b);
    if (type == QEvent::MouseMove) held = pane.Selecting ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent e(type, QPointF(p), QPointF(pane.viewport()->mapToGlobal(p)),
                  type == QEvent::MouseMove ? Qt::NoButton : b, held, Qt::NoModifier);
    QCoreApplication::sendEvent(pane.viewport(), &e);
  }
  void click(QPoint p, Qt::MouseButton b = Qt::LeftButton) {
    mouse(QEvent::MouseButtonPress, p, b);
    mouse(QEvent::MouseButtonRelease, p, b);
  }
  // Sends a key press to the pane itself, not its viewport, and returns whether the pane accepted
  // it.
  bool key(int k, Qt::KeyboardModifiers mods) {
    QKeyEvent e(QEvent::KeyPress, k, mods);
    QCoreApplication::sendEvent(&pane, &e);
    return e.isAccepted();
  }
  // The middle of a draw line, in client coordinates.
  QPoint at(int dl) const {
    const TDrawLineInfo& d = pane.DrawLines[static_cast<std::size_t>(dl)];
    // VPos counts in scroll steps, so it is multiplied by VSmallStep to get pixels; with VPos 3
    // and a step of 10 the line is drawn 30 pixels higher.
    return QPoint(d.Left + d.Width / 2 - pane.HPos(), d.Top + d.Height / 2 - pane.VPos() * pane.VSmallStep());
  }
  void fill(int lines) {
    for (int i = 0; i < lines; ++i) pane.AddFromNewLine("line " + std::to_string(i), 0);
  }
  // Counts the pane's child timers with a 100 ms interval; tests compare against a count taken
  // before the drag rather than against zero.
  int scrollTimers() const {
    int n = 0;
    for (QTimer* t : pane.findChildren<QTimer*>())
      if (t->interval() == 100) ++n;
    return n;
  }
};

}  // namespace

TEST_F(PaneInput, JumpsAreFollowedOnlyWhenPressedAndReleasedOnOne) {
  pane.AddFromNewLine("first", 4);
  pane.AddFromNewLine("second", 5);
  pane.Format();
  ASSERT_EQ(pane.Jumps.size(), 2u);
  // Reported ids are the jump's index plus FirstJumpNo, so the second jump is reported as 11.
  pane.FirstJumpNo = 10;
  std::vector<int> jumps;
  pane.OnJump = [&](QObject* sender, int id) {
    EXPECT_EQ(sender, &pane);
    jumps.push_back(id);
  };
  click(at(1));
  EXPECT_EQ(jumps, std::vector<int>{11});
  // Pressed on the first jump and released on the second: neither is followed.
  mouse(QEvent::MouseButtonPress, at(0));
  mouse(QEvent::MouseButtonRelease, at(1));
  EXPECT_EQ(jumps, std::vector<int>{11});

  // Following a jump rebuilds the entry, as the dictionary does.
  pane.OnJump = [&](QObject*, int id) {
    jumps.push_back(id);
    pane.Clear();
    pane.AddFromNewLine("another entry", 4);
    pane.Format();
    pane.viewport()->update();
  };
  click(at(0));
  EXPECT_EQ(jumps, (std::vector<int>{11, 10}));
  EXPECT_EQ(pane.Jumps.size(), 1u);
  settle();
}

TEST_F(PaneInput, HoveredJumpIsReportedAndPaintedInTheHoverColour) {
  // A larger size for the jump style gives its underline and glyphs enough pixels to count.
  style.TextStyles().Items(4).Size = 16;
  pane.AddFromNewLine("plain ", 0);
  pane.Add("jump", 4);
  pane.Format();
  std::vector<int> moves;
  pane.OnRPMouseMove = [&](QObject*, int id) { moves.push_back(id); };
  // Nothing is scrolled, so the jump's document rectangle is also its place on the viewport.
  const QRect r(pane.Jumps[0].Left, pane.Jumps[0].Top, pane.Jumps[0].Width, pane.Jumps[0].Height);
  auto red = [&](const QImage& img) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) {
        QRgb p = img.pixel(x, y);
        if (qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60) ++n;
      }
    return n;
  };
  EXPECT_EQ(red(pane.RenderToImage()), 0);
  mouse(QEvent::MouseMove, r.center());
  EXPECT_EQ(moves, std::vector<int>{0});
  EXPECT_TRUE(pane.HoverDrawn);
  EXPECT_GT(red(pane.RenderToImage()), 0);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&pane, &leave);
  // Leaving the pane reports -1 and takes the hover colour away again.
  EXPECT_EQ(moves, (std::vector<int>{0, -1}));
  EXPECT_EQ(red(pane.RenderToImage()), 0);
}

TEST_F(PaneInput, DoubleClickReportsTheWord) {
  const std::string brace = kvtest::hex("81 7B");  // a character whose second byte is "{"
  pane.AddFromNewLine("alpha beta", 0);
  // The second line is written in style 2 and has no blanks, so it is a single word with the brace
  // character inside it.
  pane.AddFromNewLine(gbk::lit("如是我闻") + brace + gbk::lit("一时"), 2);
  pane.Format();
  std::vector<std::pair<AnsiString, int>> words;
  pane.OnRPDblClick = [&](TRichPane*, const AnsiString& w, int s) { words.emplace_back(w, s); };
  // Follows the order Qt delivers: press, release, double click, release.
  auto dbl = [&](QPoint p) {
    click(p);
    mouse(QEvent::MouseButtonDblClick, p);
    mouse(QEvent::MouseButtonRelease, p);
  };
  const TDrawLineInfo& first = pane.DrawLines[0];
  QFontMetrics fm(style.TextStyles().Items(0).ToFont());
  // The middle of the blank after "alpha", measured with the style's own font so it matches the
  // pane's layout.
  int blank = first.Left + fm.horizontalAdvance("alpha") + fm.horizontalAdvance(" ") / 2;
  dbl(QPoint(blank, at(0).y()));
  dbl(QPoint(first.Left + 2, at(0).y()));
  dbl(at(1));
  ASSERT_EQ(words.size(), 3u);
  // A blank yields an empty word; the number reported with each word is the style its text was
  // added in.
  EXPECT_EQ(words[0], (std::pair<AnsiString, int>{"", 0}));
  EXPECT_EQ(words[1], (std::pair<AnsiString, int>{"alpha", 0}));
  EXPECT_EQ(words[2], (std::pair<AnsiString, int>{pane.DrawLines[1].Text, 2}));
}

TEST_F(PaneInput, CtrlCCopiesTheSelectionOtherwiseTheKeyGoesOn) {
  pane.AddFromNewLine("copy me", 0);
  pane.AddQz("[q1]", QImage(4, 4, QImage::Format_RGB32));
  pane.Format();
  int keyDowns = 0;
  pane.OnKeyDown = [&](QObject*, QKeyEvent*) { ++keyDowns; };
  // With nothing selected, Ctrl+C copies nothing and is passed on to OnKeyDown.
  key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clip.sets, 0);
  EXPECT_EQ(keyDowns, 1);
  int selects = 0;
  pane.OnSelect = [&](QObject*) { ++selects; };
  pane.SelectAll();
  EXPECT_EQ(selects, 1);
  key(Qt::Key_C, Qt::ControlModifier);
  // The copied text holds the cell's code, "[q1]", in place of its picture.
  EXPECT_EQ(clip.text, "copy me[q1]");
  key(Qt::Key_Insert, Qt::ControlModifier);
  EXPECT_EQ(clip.sets, 2);
  // Ctrl+C and Ctrl+Insert both copy when there is a selection and neither reaches OnKeyDown; a
  // plain C does.
  EXPECT_EQ(keyDowns, 1);
  key(Qt::Key_C, Qt::NoModifier);
  EXPECT_EQ(keyDowns, 2);
}

TEST_F(PaneInput, DragScrollsBelowTheViewAndLeavesNoTimer) {
  fill(80);
  pane.Format();
  const int before = scrollTimers();
  // Pressing starts a selection and creates one scroll timer.
  mouse(QEvent::MouseButtonPress, QPoint(pane.DrawLines[0].Left, at(0).y()));
  EXPECT_TRUE(pane.Selecting);
  EXPECT_EQ(scrollTimers(), before + 1);
  mouse(QEvent::MouseMove, QPoint(20, pane.ClientHeight() + 25));
  // 25 pixels below the client area gives a delta of 10; each timer tick then scrolls by it, as
  // the calls to OnScrollTimer show.
  EXPECT_EQ(pane.ScrollDelta, 10);
  pane.OnScrollTimer();
  EXPECT_EQ(pane.VPos(), 10);
  pane.OnScrollTimer();
  EXPECT_EQ(pane.VPos(), 20);
  // Only 10 pixels below, the next tick moves one step, from 20 to 21.
  mouse(QEvent::MouseMove, QPoint(20, pane.ClientHeight() + 10));
  pane.OnScrollTimer();
  EXPECT_EQ(pane.VPos(), 21);
  mouse(QEvent::MouseButtonRelease, QPoint(20, pane.ClientHeight() + 10));
  settle();
  EXPECT_FALSE(pane.Selecting);
  EXPECT_EQ(scrollTimers(), before);
  const AnsiString text = pane.GetSelText();
  // Draw lines in the selection are joined with CRLF.
  EXPECT_EQ(text.substr(0, 14), "line 0\r\nline 1");
  EXPECT_GT(text.size(), 100u);

  // A resize in the middle of a drag: no timer is left behind, and the drag
  // goes on over the new layout.
  mouse(QEvent::MouseButtonPress, QPoint(20, 5));
  EXPECT_EQ(scrollTimers(), before + 1);
  // The resize drops the timer while the button is still held.
  pane.resize(200, 150);
  settle();
  EXPECT_EQ(scrollTimers(), before);
  mouse(QEvent::MouseMove, QPoint(20, 60));
  mouse(QEvent::MouseButtonRelease, QPoint(20, 60));
  settle();
  EXPECT_EQ(scrollTimers(), before);
  EXPECT_TRUE(pane.SelectionExists());
}

TEST_F(PaneInput, SelectionSurvivesALayoutAtAnotherWidth) {
  pane.AddFromNewLine("the quick brown fox jumps over the lazy dog, again and again and again", 0);
  pane.AddQz("[z9]", QImage(4, 4, QImage::Format_RGB32));
  pane.Add(gbk::lit("大方广佛华严经"), 0);
  pane.Format();
  pane.SelectAll();
  const AnsiString all = pane.GetSelText();
  EXPECT_EQ(all, "the quick brown fox jumps over the lazy dog, again and again and again[z9]" +
                     gbk::lit("大方广佛华严经"));
  const std::size_t lines = pane.DrawLines.size();
  pane.resize(120, 200);
  settle();
  // The narrower width breaks the text into more draw lines, yet the selected text reads back the
  // same, picture code and double-byte text included.
  EXPECT_GT(pane.DrawLines.size(), lines);
  EXPECT_EQ(pane.GetSelText(), all);
}

TEST_F(PaneInput, BackgroundScrollUnitAndVisibleLines) {
  // With no content there is no visible line, reported as -1.
  EXPECT_EQ(pane.GetFirstLineVisible(), -1);
  EXPECT_EQ(pane.GetLastLineVisible(), -1);
  QImage tile(8, 8, QImage::Format_RGB32);
  tile.fill(Qt::green);
  pane.SetBackBitmap(tile);
  // A bitmap alone does not repaint on scroll; that depends on the background style too, and with
  // no bitmap it is false for any style.
  EXPECT_FALSE(pane.RepaintOnScroll());  // still bsNoBitmap
  pane.SetBackgroundStyle(bsTiled);
  EXPECT_TRUE(pane.RepaintOnScroll());
  pane.SetBackgroundStyle(bsTiledAndScrolled);
  EXPECT_FALSE(pane.RepaintOnScroll());
  pane.SetBackgroundStyle(bsStretched);
  EXPECT_TRUE(pane.RepaintOnScroll());
  pane.SetBackBitmap(QImage());
  EXPECT_FALSE(pane.RepaintOnScroll());
  pane.SetBackBitmap(tile);
  // The style is still bsStretched, so the green tile covers the whole pane.
  EXPECT_EQ(pane.RenderToImage().pixel(150, 100), qRgb(0, 255, 0));

  fill(80);
  pane.Format();
  EXPECT_EQ(pane.GetFirstLineVisible(), 0);
  pane.SetVScrollPos(30);
  const int pixels = pane.VPos() * pane.VSmallStep();
  EXPECT_GT(pane.GetFirstLineVisible(), 0);
  EXPECT_GT(pane.GetLastLineVisible(), pane.GetFirstLineVisible());
  // A step of 0 is replaced by 10; changing the step keeps the scroll position in pixels.
  pane.SetVSmallStep(0);
  EXPECT_EQ(pane.VSmallStep(), 10);
  pane.SetVSmallStep(4);
  EXPECT_EQ(pane.VSmallStep(), 4);
  EXPECT_EQ(pane.VPos() * pane.VSmallStep(), pixels);
  EXPECT_EQ(pane.ContentSteps(), pane.TextHeight / 4);
}

TEST_F(PaneInput, WithoutStyleThePlaceholderIsPainted) {
  TRichPane bare;
  bare.resize(200, 60);
  QImage img = bare.RenderToImage();
  ASSERT_FALSE(img.isNull());
  const QRgb text = bare.palette().color(QPalette::Text).rgb();
  // A pane with no style paints the placeholder, framed in the palette's text colour.
  EXPECT_EQ(img.pixel(0, 0), text);  // the frame
}
