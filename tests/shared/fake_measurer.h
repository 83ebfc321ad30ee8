#pragma once
// A measurer with exact widths, so layouts can be checked to the pixel: a
// single-byte character is 8 pixels, a double-byte one 16, both scaled with
// the target's resolution. Styles 0 to 5 have ascent 12, descent 4 and
// leading 2; style 6 is a tall font (ascent 24, descent 6, leading 2).
#include <map>

#include "gbk.h"
#include "richdoc.h"

namespace kvtest {

struct FakeMeasurer : kv::TRPMeasurer {
  int ppi = 96;
  int styleCount = 7;
  int current = -1;
  std::map<const QObject*, kv::TRPSize> controls;

  int scaled(int v) const { return v * ppi / 96; }
  std::int32_t DevicePpiX() const override { return ppi; }
  std::int32_t DevicePpiY() const override { return ppi; }
  bool SelectStyle(std::int32_t s) override {
    if (s < 0 || s >= styleCount) return false;
    current = s;
    return true;
  }
  kv::TRPFontMetrics Metrics() override {
    if (current == 6) return {scaled(24), scaled(6), scaled(2)};
    return {scaled(12), scaled(4), scaled(2)};
  }
  int charWidth(std::string_view t, std::size_t i) const {
    return scaled(kv::gbk::nextChar(t, i) - i == 2 ? 16 : 8);
  }
  std::int32_t Fit(std::string_view t, std::int32_t max) override {
    std::int64_t w = 0;
    std::size_t i = 0;
    while (i < t.size()) {
      w += charWidth(t, i);
      if (w > max) break;
      i = kv::gbk::nextChar(t, i);
    }
    return static_cast<std::int32_t>(i);
  }
  kv::TRPSize Extent(std::string_view t) override {
    int w = 0;
    for (std::size_t i = 0; i < t.size(); i = kv::gbk::nextChar(t, i)) w += charWidth(t, i);
    kv::TRPFontMetrics m = Metrics();
    return {w, m.Ascent + m.Descent};
  }
  kv::TRPSize ControlSize(const QObject* c) override {
    auto it = controls.find(c);
    return it == controls.end() ? kv::TRPSize{} : it->second;
  }
};

}  // namespace kvtest
