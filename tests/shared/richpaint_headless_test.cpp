// Tiled backgrounds drawn without a GUI application (printing a page picture
// from a program without a window, or a widget-free test).
#include <gtest/gtest.h>

#include <QPainter>

#include "richpaint.h"
#include "rpstyle.h"

using namespace kv;

TEST(DrawBackHeadless, TilesWithoutAGuiApplication) {
  QImage tile(2, 2, QImage::Format_RGB32);
  tile.setPixel(0, 0, 0xFF0000);
  tile.setPixel(1, 0, 0x00FF00);
  tile.setPixel(0, 1, 0x0000FF);
  tile.setPixel(1, 1, 0xFFFFFF);
  TRPStyle style;
  for (TBackgroundStyle mode : {bsTiled, bsTiledAndScrolled}) {
    TRPPaintView view;
    view.BackgroundBitmap = &tile;
    view.BackgroundStyle = mode;
    view.VY = 3;  // the scrolled pattern moves with the text
    QImage out(5, 5, QImage::Format_RGB32);
    out.fill(0);
    {
      QPainter p(&out);
      DrawBack(p, QRect(1, 0, 5, 5), 10, 10, &style, view, QPalette());
    }
    const int dy = mode == bsTiled ? 0 : 3;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x)
        EXPECT_EQ(out.pixel(x, y) & 0xFFFFFF, tile.pixel((x + 1) % 2, (y + dy) % 2) & 0xFFFFFF)
            << mode << " " << x << "," << y;
  }
}
