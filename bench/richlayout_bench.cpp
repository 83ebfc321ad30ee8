// Lays out 10,000 entry-sized rich-text items (GBK text with blanks and
// punctuation, jumps, rare-character cells, pictures) and prints items per
// second: with real fonts on the screen and at printer resolution, and with
// fixed widths to show what the engine itself costs.
#include <QGuiApplication>
#include <cstdio>
#include <string>

#include "bench_util.h"
#include "richbench_util.h"
#include "fontmeasurer.h"
#include "gbk.h"
#include "richdoc.h"
#include "rpstyle.h"

using namespace kv;

namespace {

// Widths that add up: 7 pixels a byte.
struct FixedMeasurer : TRPMeasurer {
  bool SelectStyle(std::int32_t s) override { return s >= 0 && s < 7; }
  TRPFontMetrics Metrics() override { return {12, 4, 2}; }
  std::int32_t Fit(std::string_view t, std::int32_t max) override {
    std::size_t n = std::min<std::size_t>(t.size(), static_cast<std::size_t>(std::max(max, 0) / 7));
    return static_cast<std::int32_t>(gbk::floorCharStart(t, n));
  }
  TRPSize Extent(std::string_view t) override { return {static_cast<std::int32_t>(t.size() * 7), 16}; }
};

void build(TRPDocument& d, int items) {
  QImage cell(20, 20, QImage::Format_ARGB32);
  QImage picture(120, 80, QImage::Format_RGB32);
  kvbench::buildMixedDoc(d, items, {10000, 50, 0, 300}, cell, picture);
}

}  // namespace

int main(int argc, char** argv) {
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const int kItems = 10000;
  TRPStyle style;
  kvbench::addBenchTextStyles(style);
  TRPDocument d;
  build(d, kItems);

  auto report = [&](const char* what, double s) {
    std::printf("%-40s %8.1f ms  %10.0f items/s  (%zu draw lines)\n", what, s * 1e3, kItems / s,
                d.DrawLines.size());
  };
  {
    FixedMeasurer m;
    report("fixed widths, 600 px", kvbench::bestOf(3, [&] { d.FormatItems(m, 610, 16, 18, false, false); }));
  }
  {
    TFontMeasurer m(style);
    report("real fonts, screen, 600 px",
           kvbench::bestOf(3, [&] { d.FormatItems(m, 610, 16, 18, false, false); }));
    report("real fonts, screen, 300 px",
           kvbench::bestOf(3, [&] { d.FormatItems(m, 310, 16, 18, false, false); }));
  }
  {
    TFontMeasurer m(style, 600, 600);
    report("real fonts, 600 ppi printer, 4017 px",
           kvbench::bestOf(3, [&] { d.FormatItems(m, 4027, 16, 18, false, false); }));
  }
  return 0;
}
