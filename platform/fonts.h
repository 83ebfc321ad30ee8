#pragma once
// Fonts as the class library describes them: a face name (GBK), a size in
// points, a set of style flags and a character set. Qt has no character
// sets; the number is kept as data by whoever holds the description.
#include <QFont>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

#include "colors.h"

namespace kv {

using TFontStyles = std::uint8_t;
inline constexpr TFontStyles fsBold = 1;
inline constexpr TFontStyles fsItalic = 2;
inline constexpr TFontStyles fsUnderline = 4;
inline constexpr TFontStyles fsStrikeOut = 8;

using TFontCharset = std::uint8_t;
inline constexpr TFontCharset ANSI_CHARSET = 0;
inline constexpr TFontCharset DEFAULT_CHARSET = 1;
inline constexpr TFontCharset SYMBOL_CHARSET = 2;
inline constexpr TFontCharset GB2312_CHARSET = 134;
inline constexpr TFontCharset CHINESEBIG5_CHARSET = 136;

// A font as the class library's font object holds it: the face name (GBK),
// the size in points (negative: a cell height), colour, character set (data
// only) and style flags.
struct TFontData {
  std::string Name;
  std::int32_t Size = 10;
  TColor Color = clBlack;
  TFontCharset Charset = DEFAULT_CHARSET;
  TFontStyles Style = 0;
  bool operator==(const TFontData&) const = default;
};

// The largest point size a font may take; larger sizes from settings are
// refused, since glyphs that big cost memory for nothing.
inline constexpr int kMaxFontSize = 1638;

// Windows' MulDiv: a * b / c in 64 bits, rounded half away from zero; -1 when
// c is 0 or the result does not fit.
std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c);

// The pixel height of the characters (without internal leading) for a size
// in points at ppi pixels per inch. A negative size names the height of the
// character cell instead; Qt has no cell heights, so it is taken as the
// character height. Size 0 means the default 10 points; the result lies
// between 1 and the pixel height of kMaxFontSize.
int FontPixelSize(int size, int ppi = 96);

// The installed face with CJK coverage that stands in, when text is drawn,
// for a face this machine lacks (the Windows faces of the default settings):
// it follows the named face in the font's family list, so the stored name
// never changes.
QString CjkFallbackFamily();

// A Qt font for a description. Pixel sizes make the metrics independent of
// the screen the programs run on; ppi is the target's resolution (96 for the
// screen, the printer's for printing).
QFont MakeFont(std::string_view gbkName, int size, TFontStyles style, int ppi = 96);

QFont MakeFont(const TFontData& font, int ppi = 96);

// The style flags of a Qt font.
TFontStyles FontStyles(const QFont& font);
// The size in points of a Qt font as the class library would report it.
int FontSize(const QFont& font, int ppi = 96);

}  // namespace kv
