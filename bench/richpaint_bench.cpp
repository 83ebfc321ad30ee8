// Paints full screens (1024 x 768) of a laid-out rich-text document of mixed
// text (GBK and Latin, several fonts, jumps), rare-character cells, pictures
// and rules, at scroll positions down the document, and prints frames per
// second: plain, with everything selected, on a tiled picture, softened.
// Also times the selection look-ups a drag makes.
#include <QGuiApplication>
#include <QPainter>
#include <cstdio>
#include <random>
#include <string>

#include "bench_util.h"
#include "richbench_util.h"
#include "fontmeasurer.h"
#include "gbk.h"
#include "richdoc.h"
#include "richpaint.h"
#include "richselect.h"
#include "rpstyle.h"

using namespace kv;

namespace {

constexpr int kW = 1024, kH = 768;

void build(TRPDocument& d, int items) {
  QImage cell(20, 20, QImage::Format_ARGB32);
  cell.fill(Qt::darkRed);
  QImage picture(120, 80, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  kvbench::buildMixedDoc(d, items, {4242, 97, 61, 200}, cell, picture);
}

}  // namespace

int main(int argc, char** argv) {
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  TRPStyle style;
  kvbench::addBenchTextStyles(style);
  style.Width = 16;
  style.Height = 18;
  style.Color = clWhite;

  TRPDocument d;
  build(d, 3000);
  TFontMeasurer m(style);
  d.FormatItems(m, kW, style.Width, style.Height, false, false);

  TRPPaintView v;
  v.ClientWidth = kW;
  v.ClientHeight = kH;
  v.ContentWidth = kW;
  const int screens = std::max(1, d.TextHeight / kH - 1);
  QImage screen(kW, kH, QImage::Format_RGB32);
  const QPalette pal;
  const int kFrames = 60;

  auto frames = [&](const char* what) {
    double s = kvbench::bestOf(3, [&] {
      QPainter p(&screen);
      for (int f = 0; f < kFrames; ++f) {
        v.VY = (f % screens) * kH;
        PaintRichPane(p, QRect(0, 0, kW, kH), d, &style, m, v, pal);
      }
    });
    std::printf("%-34s %8.1f frames/s  (%.2f ms a frame)\n", what, kFrames / s, s * 1e3 / kFrames);
  };

  std::printf("%zu draw lines, %d pixels high, %d screens\n", d.DrawLines.size(), d.TextHeight, screens);
  frames("plain background");
  SelectAll(d);
  frames("everything selected");
  d.Deselect();
  QImage tile(64, 48, QImage::Format_RGB32);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) tile.setPixel(x, y, qRgb(200 + x / 2, 220, 200 + y));
  v.BackgroundBitmap = &tile;
  v.BackgroundStyle = bsTiledAndScrolled;
  frames("tiled and scrolled picture");
  v.BackgroundStyle = bsStretched;
  frames("stretched picture");
  v.BackgroundBitmap = nullptr;
  v.BackgroundStyle = bsNoBitmap;
  v.Smooth = true;
  frames("softened");
  v.Smooth = false;

  // A drag: a selection position and the clicked word for points all over
  // the document.
  const int kPoints = 50000;
  std::mt19937 rng(7);
  double s = kvbench::bestOf(3, [&] {
    std::int32_t no, offs;
    for (int i = 0; i < kPoints; ++i)
      FindItemForSel(d, m, int(rng() % kW), int(rng() % unsigned(std::max(d.TextHeight, 1))), no, offs);
  });
  std::printf("%-34s %8.0f points/s\n", "selection positions", kPoints / s);
  SelectAll(d);
  std::size_t bytes = 0;
  s = kvbench::bestOf(3, [&] { bytes = GetSelText(d).size(); });
  std::printf("%-34s %8.1f ms  (%zu bytes)\n", "selected text of everything", s * 1e3, bytes);
  return 0;
}
