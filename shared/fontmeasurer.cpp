#include "fontmeasurer.h"

#include <QString>
#include <algorithm>

#include "rpstyle.h"

namespace kv {

namespace {

// Characters converted and measured at first; the window doubles while the
// whole of it still fits, so a piece costs O(fit log fit), never the rest of
// a long item.
constexpr std::size_t kFirstWindow = 64;

// The first count characters of text: their UTF-16 form (one unit a
// character, as the codec gives) and the byte offset of each character's
// end.
struct Window {
  QString units;
  std::vector<std::size_t> ends;
};

Window window(std::string_view text, std::size_t count) {
  Window w;
  std::size_t i = 0;
  while (i < text.size() && w.ends.size() < count) {
    i = gbk::nextChar(text, i);
    w.ends.push_back(i);
  }
  w.units = gbk::toQString(text.substr(0, i));
  return w;
}

}  // namespace

TFontMeasurer::TFontMeasurer(std::vector<QFont> Fonts, std::int32_t PpiX, std::int32_t PpiY)
    : fonts_(std::move(Fonts)), metrics_(fonts_.size()), ppiX_(PpiX), ppiY_(PpiY) {}

static std::vector<QFont> styleFonts(const TRPStyle& Style, std::int32_t ppi) {
  std::vector<QFont> fonts;
  const TFontInfos& list = Style.TextStyles();
  fonts.reserve(static_cast<std::size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) fonts.push_back(list.Items(i).ToFont(ppi));
  return fonts;
}

TFontMeasurer::TFontMeasurer(const TRPStyle& Style, std::int32_t PpiX, std::int32_t PpiY)
    : TFontMeasurer(styleFonts(Style, PpiY), PpiX, PpiY) {}

const QFont* TFontMeasurer::Font(std::int32_t StyleNo) const {
  if (StyleNo < 0 || static_cast<std::size_t>(StyleNo) >= fonts_.size()) return nullptr;
  return &fonts_[static_cast<std::size_t>(StyleNo)];
}

bool TFontMeasurer::SelectStyle(std::int32_t StyleNo) {
  if (!Font(StyleNo)) return false;
  current_ = StyleNo;
  return true;
}

const QFontMetrics& TFontMeasurer::metrics() {
  // Callers select a style first; style 0 stands in otherwise.
  std::size_t i = current_ < 0 ? 0 : static_cast<std::size_t>(current_);
  if (fonts_.empty()) {
    static const QFontMetrics none{QFont()};
    return none;
  }
  if (!metrics_[i]) metrics_[i].emplace(fonts_[i]);
  return *metrics_[i];
}

TRPFontMetrics TFontMeasurer::Metrics() {
  const QFontMetrics& fm = metrics();
  return {fm.ascent(), fm.descent(), std::max(fm.leading(), 0)};
}

TRPSize TFontMeasurer::Extent(std::string_view Text) {
  const QFontMetrics& fm = metrics();
  return {fm.horizontalAdvance(gbk::toQString(Text)), fm.height()};
}

std::int32_t TFontMeasurer::Fit(std::string_view Text, std::int32_t MaxExtent) {
  if (Text.empty() || MaxExtent < 0) return 0;
  const QFontMetrics& fm = metrics();
  std::size_t count = kFirstWindow;
  Window w;
  // Width of the first k characters of the window, measured on their own
  // as the piece will be: measured inside a longer text, the last one would
  // be kerned against the one after it.
  auto width = [&](std::size_t k) {
    if (static_cast<std::size_t>(w.units.size()) == w.ends.size())
      return fm.horizontalAdvance(w.units.left(static_cast<qsizetype>(k)));
    return fm.horizontalAdvance(gbk::toQString(Text.substr(0, k ? w.ends[k - 1] : 0)));
  };
  // Grow the window while all of it fits and text is left.
  while (true) {
    w = window(Text, count);
    if (width(w.ends.size()) <= MaxExtent) {
      if (w.ends.back() >= Text.size()) return static_cast<std::int32_t>(Text.size());
      count *= 2;
      continue;
    }
    break;
  }
  // The longest measured prefix that fits: lo fits (0 trivially), hi does not.
  std::size_t lo = 0, hi = w.ends.size();
  while (hi - lo > 1) {
    std::size_t mid = lo + (hi - lo) / 2;
    if (width(mid) <= MaxExtent)
      lo = mid;
    else
      hi = mid;
  }
  return lo == 0 ? 0 : static_cast<std::int32_t>(w.ends[lo - 1]);
}

}  // namespace kv
