#pragma once
// The layout's measurer over real fonts: the fonts of a TRPStyle at a
// target resolution, measured with QFontMetrics. Widths of characters do not
// add up exactly in Qt (kerning, shaping, rounding), so the fitting prefix
// is found by measuring whole prefixes. Needs a QGuiApplication.
#include <QFont>
#include <QFontMetrics>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "richdoc.h"

namespace kv {

class TRPStyle;

class TFontMeasurer : public TRPMeasurer {
 public:
  // Text style i is Fonts[i], already sized for the target.
  explicit TFontMeasurer(std::vector<QFont> Fonts, std::int32_t PpiX = 96, std::int32_t PpiY = 96);
  // The text styles of Style at a target of PpiX by PpiY pixels per inch.
  explicit TFontMeasurer(const TRPStyle& Style, std::int32_t PpiX = 96, std::int32_t PpiY = 96);

  std::int32_t DevicePpiX() const override { return ppiX_; }
  std::int32_t DevicePpiY() const override { return ppiY_; }
  bool SelectStyle(std::int32_t StyleNo) override;
  TRPFontMetrics Metrics() override;
  std::int32_t Fit(std::string_view Text, std::int32_t MaxExtent) override;
  TRPSize Extent(std::string_view Text) override;

  // The font of a text style (the one painting must use), or null.
  const QFont* Font(std::int32_t StyleNo) const;

 private:
  const QFontMetrics& metrics();
  // A character's own advance in the current style, cached.
  int charAdvance(QChar c);

  std::vector<QFont> fonts_;
  std::vector<std::optional<QFontMetrics>> metrics_;
  std::vector<std::unordered_map<char16_t, int>> advances_;
  std::int32_t ppiX_;
  std::int32_t ppiY_;
  std::int32_t current_ = -1;
  // The last fitting prefix that Fit measured, for the Extent that follows.
  std::int32_t lastStyle_ = -1;
  std::string lastPiece_;
  int lastWidth_ = 0;
};

}  // namespace kv
