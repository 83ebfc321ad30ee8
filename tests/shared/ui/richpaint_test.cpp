// Painting of the rich-text view, pixel by pixel, with the fake measurer
// (8 pixels a byte, ascent 12, descent 4, leading 2, so a first line's text
// sits at x 5, top 2, 16 pixels high): cells, pictures, selection and hover
// colours, rules, the background modes and the softening filter.
#include "richpaint.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <functional>
#include <memory>

#include "../fake_measurer.h"
#include "colors.h"
#include "imagelist.h"
#include "richdoc.h"
#include "rpstyle.h"

using namespace kv;

namespace {

QImage solid(int w, int h, QColor c) {
  QImage i(w, h, QImage::Format_RGB32);
  i.fill(c);
  return i;
}

QRgb rgb(TColor c) {
  return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// The pixels of rect r of img for which pred holds.
int count(const QImage& img, const QRect& r, const std::function<bool(QRgb)>& pred) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (pred(img.pixel(x, y))) ++n;
  return n;
}

struct Scene {
  TRPDocument doc;
  kvtest::FakeMeasurer m;
  TRPStyle style;
  TRPPaintView view;
  Scene() {
    style.Color = clYellow;
    style.SelColor = clNavy;
    style.SelTextColor = clRed;
    style.Width = 10;
    style.Height = 12;
    view.ClientWidth = 200;
    view.ClientHeight = 100;
  }
  void layout() {
    doc.FormatItems(m, view.ClientWidth, style.Width, style.Height, false, false);
    view.ContentWidth = view.ClientWidth;
  }
  QImage render(QRect clip = QRect()) {
    if (clip.isNull()) clip = QRect(0, 0, view.ClientWidth, view.ClientHeight);
    return RenderRichPane(clip, doc, &style, m, view, QPalette());
  }
  QRect rect(int i) const {
    const TDrawLineInfo& d = doc.DrawLines[static_cast<std::size_t>(i)];
    return QRect(d.Left - view.HPos, d.Top - view.VY, d.Width, d.Height);
  }
};

}  // namespace

TEST(RichPaint, CellOfAnySourceSizeFillsItsCellExactly) {
  for (QSize src : {QSize(1, 1), QSize(3, 7), QSize(11, 13), QSize(40, 40), QSize(200, 9)}) {
    Scene s;
    s.doc.AddFromNewLine("ab", 0);
    s.doc.AddQz("[x]", solid(src.width(), src.height(), Qt::blue));
    s.layout();
    QImage img = s.render();
    QRect cell = s.rect(1);
    ASSERT_EQ(cell.size(), QSize(11, 13));  // Width + 1 by Height + 1
    auto blue = [](QRgb p) { return p == qRgb(0, 0, 255); };
    EXPECT_EQ(count(img, cell, blue), 11 * 13) << src.width() << "x" << src.height();
    EXPECT_EQ(count(img, img.rect(), blue), 11 * 13) << src.width() << "x" << src.height();
  }
  // A picture keeps its own size.
  Scene s;
  s.doc.AddPicture(solid(7, 5, Qt::blue));
  s.layout();
  QImage img = s.render();
  QRect r = s.rect(0);
  EXPECT_EQ(count(img, QRect(r.topLeft(), QSize(7, 5)), [](QRgb p) { return p == qRgb(0, 0, 255); }), 35);
  EXPECT_EQ(count(img, img.rect(), [](QRgb p) { return p == qRgb(0, 0, 255); }), 35);
}

TEST(RichPaint, SelectionOverACellLeavesItsPixels) {
  Scene s;
  s.doc.AddFromNewLine("ab", 0);
  s.doc.AddQz("[x]", solid(5, 5, Qt::green));
  s.doc.Add("cd", 0);
  s.layout();
  const QImage plain = s.render();
  s.doc.SelStartNo = 0;
  s.doc.SelStartOffs = 1;
  s.doc.SelEndNo = 2;
  s.doc.SelEndOffs = 3;
  const QImage selected = s.render();
  QRect cell = s.rect(1);
  EXPECT_EQ(selected.copy(cell), plain.copy(cell));
  EXPECT_EQ(count(selected, cell, [](QRgb p) { return p == qRgb(0, 255, 0); }), cell.width() * cell.height());
  // The text around it is on the selection colour, none of it on the
  // background any more.
  for (int i : {0, 2}) {
    QRect t = s.rect(i);
    EXPECT_EQ(count(selected, t, [&](QRgb p) { return p == rgb(clYellow); }), 0) << i;
    EXPECT_GT(count(selected, t, [&](QRgb p) { return p == rgb(clNavy); }), t.width() * t.height() / 2) << i;
    EXPECT_EQ(count(plain, t, [&](QRgb p) { return p == rgb(clNavy); }), 0) << i;
  }
}

TEST(RichPaint, PartlySelectedPieceIsSplitAtMeasuredPrefixes) {
  Scene s;
  s.doc.AddFromNewLine("abcdef", 0);
  s.layout();
  s.doc.SelStartNo = s.doc.SelEndNo = 0;
  s.doc.SelStartOffs = 3;  // "cd"
  s.doc.SelEndOffs = 5;
  QImage img = s.render();
  // The bottom row of the piece is free of glyphs: there the selection
  // colour runs exactly under "cd".
  const int y = 2 + 16 - 1;
  for (int x = 5; x < 5 + 48; ++x) {
    bool sel = x >= 5 + 16 && x < 5 + 32;
    EXPECT_EQ(img.pixel(x, y) == rgb(clNavy), sel) << x;
  }
  // Offsets inside a double-byte character select the whole character.
  Scene z;
  z.doc.AddFromNewLine(gbk::lit("大方广"), 0);
  z.layout();
  z.doc.SelStartNo = z.doc.SelEndNo = 0;
  z.doc.SelStartOffs = 4;
  z.doc.SelEndOffs = 6;
  img = z.render();
  for (int x = 5; x < 5 + 48; ++x) EXPECT_EQ(img.pixel(x, y) == rgb(clNavy), x >= 21 && x < 37) << x;
}

TEST(RichPaint, HoveredJumpKeepsItsHoverColourInASelection) {
  auto redPixels = [](const QImage& img, QRect r) {
    return count(img, r, [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; });
  };
  auto whitePixels = [](const QImage& img, QRect r) {
    return count(img, r, [](QRgb p) { return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200; });
  };
  Scene s;
  s.style.SelTextColor = clWhite;
  s.style.HoverColor = clRed;
  s.style.TextStyles().Items(4).Size = 14;
  s.doc.AddFromNewLine("go there", 4);
  s.layout();
  s.doc.SelStartNo = s.doc.SelEndNo = 0;
  s.doc.SelStartOffs = 1;
  s.doc.SelEndOffs = 9;
  // The underline of a jump runs its whole width, so each colour shows.
  QRect r = s.rect(0);
  QImage notHovered = s.render();
  EXPECT_GT(whitePixels(notHovered, r), 0);
  EXPECT_EQ(redPixels(notHovered, r), 0);
  s.view.HoverDrawn = true;
  s.view.HoverJumpId = 0;
  QImage hovered = s.render();
  EXPECT_GT(redPixels(hovered, r), 0);
  EXPECT_EQ(whitePixels(hovered, r), 0);
  EXPECT_GT(count(hovered, r, [](QRgb p) { return p == rgb(clNavy); }), 0);  // still on the selection colour
  // Another jump id is not hovered.
  s.view.HoverJumpId = 1;
  EXPECT_EQ(s.render(), notHovered);
}

TEST(RichPaint, BulletsComeFromTheirImageListAndBlendWhenSelected) {
  auto list = std::make_shared<TImageList>();
  list->Width = 6;
  list->Height = 4;
  list->Images = {solid(6, 4, Qt::white), solid(6, 4, Qt::green)};
  Scene s;
  s.doc.AddBullet(1, list, true);
  s.doc.AddHotSpot(0, list, false);
  s.layout();
  auto is = [](QRgb want) { return [want](QRgb p) { return p == want; }; };
  QImage img = s.render();
  EXPECT_EQ(count(img, QRect(s.rect(0).topLeft(), QSize(6, 4)), is(qRgb(0, 255, 0))), 24);
  EXPECT_EQ(count(img, QRect(s.rect(1).topLeft(), QSize(6, 4)), is(qRgb(255, 255, 255))), 24);
  // Selected: half the selection colour over the image.
  s.doc.SelStartNo = 0;
  s.doc.SelEndNo = 1;
  s.doc.SelStartOffs = 0;
  s.doc.SelEndOffs = 1;
  img = s.render();
  const QRgb bullet = img.pixel(s.rect(0).topLeft()), spot = img.pixel(s.rect(1).topLeft());
  EXPECT_NEAR(qRed(spot), 255 / 2, 2);
  EXPECT_NEAR(qBlue(spot), (255 + 128) / 2, 2);
  EXPECT_NEAR(qGreen(bullet), 255 / 2, 2);
  EXPECT_NEAR(qBlue(bullet), 128 / 2, 2);
  // Not as the last line with offset 0, nor as the first with offset 2.
  s.doc.SelEndOffs = 0;
  s.doc.SelStartOffs = 2;
  img = s.render();
  EXPECT_EQ(img.pixel(s.rect(0).topLeft()), qRgb(0, 255, 0));
  EXPECT_EQ(img.pixel(s.rect(1).topLeft()), qRgb(255, 255, 255));
}

TEST(RichPaint, RuleRunsFromItsLineToBeforeTheRightMargin) {
  Scene s;
  s.style.TextStyles().Items(0).Color = clBlue;
  s.doc.AddBreak();
  s.layout();
  QImage img = s.render();
  const int y = s.rect(0).top() + 5;
  // From left + 5 up to, not including, ContentWidth - RightMargin - 5.
  const int from = 5 + 5, to = 200 - 5 - 5;
  for (int x = 0; x < 200; ++x) EXPECT_EQ(img.pixel(x, y) == rgb(clBlue), x >= from && x < to) << x;
  EXPECT_EQ(count(img, img.rect(), [](QRgb p) { return p == rgb(clBlue); }), to - from);
}

TEST(RichPaint, BackgroundTilesStayOrMoveWithTheText) {
  // A 4 x 3 tile whose every pixel tells its own position.
  QImage tile(4, 3, QImage::Format_RGB32);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) tile.setPixel(x, y, qRgb(40 * x, 60 * y, 7));
  auto tileAt = [&](long x, long y) { return tile.pixel(int(((x % 4) + 4) % 4), int(((y % 3) + 3) % 3)); };

  for (TBackgroundStyle bs : {bsTiled, bsTiledAndScrolled}) {
    for (auto [hpos, vy] : {std::pair{0, 0}, std::pair{3, 50}}) {
      for (QRect clip : {QRect(0, 0, 200, 100), QRect(7, 11, 30, 20)}) {
        Scene s;
        s.view.BackgroundBitmap = &tile;
        s.view.BackgroundStyle = bs;
        s.view.HPos = hpos;
        s.view.VY = vy;
        QImage img = s.render(clip);
        ASSERT_EQ(img.size(), clip.size());
        bool moves = bs == bsTiledAndScrolled;
        int mismatches = 0;
        for (int y = 0; y < clip.height(); ++y)
          for (int x = 0; x < clip.width(); ++x) {
            long cx = clip.left() + x, cy = clip.top() + y;
            QRgb want = moves ? tileAt(cx + hpos, cy + vy) : tileAt(cx, cy);
            if (img.pixel(x, y) != want) ++mismatches;
          }
        EXPECT_EQ(mismatches, 0) << int(bs) << " at " << hpos << "," << vy << " clip " << clip.x();
      }
    }
  }
  // A stretched picture covers the client area, whatever the clip.
  QImage quad(2, 2, QImage::Format_RGB32);
  quad.setPixel(0, 0, qRgb(255, 0, 0));
  quad.setPixel(1, 0, qRgb(0, 255, 0));
  quad.setPixel(0, 1, qRgb(0, 0, 255));
  quad.setPixel(1, 1, qRgb(9, 9, 9));
  Scene s;
  s.view.BackgroundBitmap = &quad;
  s.view.BackgroundStyle = bsStretched;
  QImage part = s.render(QRect(90, 40, 20, 20));
  EXPECT_EQ(part.pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(part.pixel(19, 0), qRgb(0, 255, 0));
  EXPECT_EQ(part.pixel(0, 19), qRgb(0, 0, 255));
  EXPECT_EQ(part.pixel(19, 19), qRgb(9, 9, 9));
  // No picture: the style's colour.
  s.view.BackgroundStyle = bsNoBitmap;
  EXPECT_EQ(s.render().pixel(50, 50), rgb(clYellow));
  EXPECT_TRUE(RepaintsOnScroll(quad, bsStretched));
  EXPECT_TRUE(RepaintsOnScroll(quad, bsTiled));
  EXPECT_FALSE(RepaintsOnScroll(quad, bsTiledAndScrolled));
  EXPECT_FALSE(RepaintsOnScroll(QImage(), bsTiled));
}

TEST(SmoothCanvas, OneLitPixelInsideABandAndAtItsSeams) {
  const int v = 200;
  auto lit = [&](int w, int h, int x, int y) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::black);
    img.setPixel(x, y, qRgb(v, v / 2, 8));
    SmoothCanvas(img);
    return img;
  };
  auto is = [](QRgb p, int r, int g, int b) { return p == qRgb(r, g, b); };
  // Inside a band: 4/8 in the centre, 1/8 in each of the four neighbours.
  QImage a = lit(10, 40, 5, 10);
  EXPECT_TRUE(is(a.pixel(5, 10), 100, 50, 4));
  for (QPoint n : {QPoint(4, 10), QPoint(6, 10), QPoint(5, 9), QPoint(5, 11)})
    EXPECT_TRUE(is(a.pixel(n), 25, 12, 1)) << n.x() << "," << n.y();
  EXPECT_EQ(count(a, a.rect(), [](QRgb p) { return p != qRgb(0, 0, 0); }), 5);
  // The last row of the first band is its own neighbour below; the row
  // beyond the seam does not see it.
  QImage b = lit(10, 40, 5, 29);
  EXPECT_TRUE(is(b.pixel(5, 29), (v + 4 * v) >> 3, (v / 2 + 4 * (v / 2)) >> 3, (8 + 32) >> 3));
  EXPECT_TRUE(is(b.pixel(5, 28), 25, 12, 1));
  EXPECT_TRUE(is(b.pixel(5, 30), 0, 0, 0));
  // The first row of the next band likewise above.
  QImage c = lit(10, 40, 5, 30);
  EXPECT_TRUE(is(c.pixel(5, 30), 125, 62, 5));
  EXPECT_TRUE(is(c.pixel(5, 29), 0, 0, 0));
  EXPECT_TRUE(is(c.pixel(5, 31), 25, 12, 1));
  // At the end of a row the pixel is its own neighbour.
  QImage d = lit(10, 5, 0, 2);
  EXPECT_TRUE(is(d.pixel(0, 2), 125, 62, 5));
  EXPECT_TRUE(is(d.pixel(1, 2), 25, 12, 1));
  // Narrow but tall is softened; small both ways is not.
  EXPECT_TRUE(is(lit(3, 100, 1, 50).pixel(1, 50), 100, 50, 4));
  EXPECT_TRUE(is(lit(3, 3, 1, 1).pixel(1, 1), v, v / 2, 8));
}

TEST(RichPaint, SmoothingRunsOverThePaintedArea) {
  Scene s;
  s.style.Color = clBlack;
  s.doc.AddFromNewLine("x", 0);
  s.doc.AddQz("[x]", solid(3, 3, Qt::white));
  s.layout();
  QImage sharp = s.render();
  s.view.Smooth = true;
  QImage soft = s.render();
  QRect cell = s.rect(1);
  // The cell's corner has two black and two white neighbours; the pixel
  // beside the cell gets an eighth of white; the plain background far away
  // stays black.
  EXPECT_EQ(sharp.pixel(cell.topLeft()), qRgb(255, 255, 255));
  EXPECT_EQ(soft.pixel(cell.topLeft()), qRgb(191, 191, 191));
  EXPECT_EQ(soft.pixel(cell.right() + 1, cell.top() + 5), qRgb(31, 31, 31));
  EXPECT_EQ(soft.pixel(150, 80), qRgb(0, 0, 0));
}

TEST(RichPaint, ViewWithoutStyleShowsThePlaceholder) {
  TRPDocument doc;
  kvtest::FakeMeasurer m;
  TRPPaintView v;
  v.ClientWidth = 200;
  v.ClientHeight = 40;
  QPalette pal;
  QImage img = RenderRichPane(QRect(0, 0, 200, 40), doc, nullptr, m, v, pal);
  ASSERT_EQ(img.size(), QSize(200, 40));
  // Framed in the window-text colour, on the window colour.
  EXPECT_EQ(img.pixel(0, 0), img.pixel(199, 39));
  EXPECT_EQ(QColor(img.pixel(0, 20)), QColor(pal.color(QPalette::Text).rgb()));
  EXPECT_EQ(QColor(img.pixel(150, 30)), QColor(pal.color(QPalette::Base).rgb()));
}
