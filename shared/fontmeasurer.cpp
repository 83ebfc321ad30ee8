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
    : fonts_(std::move(Fonts)),
      metrics_(fonts_.size()),
      advances_(std::max<std::size_t>(fonts_.size(), 1)),
      ppiX_(PpiX),
      ppiY_(PpiY) {}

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

int TFontMeasurer::charAdvance(QChar c) {
  std::size_t i = current_ < 0 ? 0 : static_cast<std::size_t>(current_);
  auto& cache = advances_[i];
  auto [it, added] = cache.try_emplace(c.unicode(), 0);
  if (added) it->second = metrics().horizontalAdvance(c);
  return it->second;
}

TRPSize TFontMeasurer::Extent(std::string_view Text) {
  const QFontMetrics& fm = metrics();
  // Most pieces are the prefix the last Fit measured.
  if (current_ == lastStyle_ && Text == lastPiece_) return {lastWidth_, fm.height()};
  return {fm.horizontalAdvance(gbk::toQString(Text)), fm.height()};
}

std::int32_t TFontMeasurer::Fit(std::string_view Text, std::int32_t MaxExtent) {
  if (Text.empty() || MaxExtent < 0) return 0;
  const QFontMetrics& fm = metrics();
  std::size_t count = kFirstWindow;
  while (true) {
    Window w = window(Text, count);
    const std::size_t n = w.ends.size();
    const bool aligned = static_cast<std::size_t>(w.units.size()) == n;
    const bool whole = w.ends.back() >= Text.size();
    // Widths of the first k characters, measured on their own as the piece
    // will be (inside a longer text the last one would be kerned against
    // the one after it); each measured once.
    std::vector<int> real(n + 1, -1);
    real[0] = 0;
    auto width = [&](std::size_t k) {
      if (real[k] < 0)
        real[k] = aligned ? fm.horizontalAdvance(w.units.left(static_cast<qsizetype>(k)))
                          : fm.horizontalAdvance(gbk::toQString(Text.substr(0, w.ends[k - 1])));
      return real[k];
    };
    // A guess from the characters' own advances, which do not add up
    // exactly; whole prefixes are then measured around it.
    std::size_t guess = 0;
    if (aligned) {
      std::int64_t sum = 0;
      while (guess < n) {
        sum += charAdvance(w.units.at(static_cast<qsizetype>(guess)));
        if (sum > MaxExtent) break;
        ++guess;
      }
      if (guess == n && !whole) {
        count *= 2;  // the guess lies beyond the window
        continue;
      }
    } else {
      guess = n / 2;
    }
    // lo fits, hi does not (or is past the window).
    std::size_t lo, hi;
    if (width(guess) <= MaxExtent) {
      lo = guess;
      std::size_t step = 1;
      while (true) {
        std::size_t k = std::min(lo + step, n);
        if (k == lo) {
          hi = n + 1;
          break;
        }
        if (width(k) > MaxExtent) {
          hi = k;
          break;
        }
        lo = k;
        step *= 2;
      }
      if (hi > n && !whole) {
        count *= 2;  // all of the window fits after all
        continue;
      }
      if (hi > n) return static_cast<std::int32_t>(Text.size());
    } else {
      lo = 0;
      hi = guess;
      std::size_t step = 1;
      // Down from the guess the same way: most guesses are off by one.
      while (step < hi - lo) {
        std::size_t k = hi - step;
        if (width(k) <= MaxExtent) {
          lo = k;
          break;
        }
        hi = k;
        step *= 2;
      }
    }
    while (hi - lo > 1) {
      std::size_t mid = lo + (hi - lo) / 2;
      if (width(mid) <= MaxExtent)
        lo = mid;
      else
        hi = mid;
    }
    if (lo == 0) return 0;
    std::size_t bytes = w.ends[lo - 1];
    lastStyle_ = current_;
    lastPiece_.assign(Text.substr(0, bytes));
    lastWidth_ = width(lo);
    return static_cast<std::int32_t>(bytes);
  }
}

}  // namespace kv
