/*
 * Converts between the class library's font descriptions (GBK face name, point size, style flags)
 * and QFont. Sizes go to pixels at a given resolution and back through MulDiv, a rounded 64-bit
 * a*b/c. Faces get a CJK fallback family, looked up once in Qt's font database.
 */
#include "fonts.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <cstdlib>

#include "gbk.h"

namespace kv {

std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c) {
  if (c == 0) return -1;
  std::int64_t n = std::int64_t(a) * b;
  bool neg = (n < 0) != (c < 0);
  std::int64_t an = std::llabs(n), ac = std::llabs(std::int64_t(c));
  // Rounds on magnitudes by adding half the divisor, then restores the sign. MulDiv(10, 96, 72)
  // gives (960+36)/72 = 13, and MulDiv(-3, 1, 2) gives -((3+1)/2) = -2, half away from zero.
  std::int64_t q = (an + ac / 2) / ac;
  std::int64_t r = neg ? -q : q;
  if (r > INT32_MAX || r < INT32_MIN) return -1;
  return static_cast<std::int32_t>(r);
}

int FontPixelSize(int size, int ppi) {
  if (ppi <= 0) ppi = 96;
  // The upper bound: 1638 points at 96 ppi gives 2184 px.
  int maxPx = MulDiv(kMaxFontSize, ppi, 72);
  if (maxPx < 1) maxPx = 1;
  std::int64_t points = size == 0 ? 10 : std::llabs(std::int64_t(size));
  // Sizes above kMaxFontSize skip MulDiv and take maxPx directly. Size 10 at 96 ppi gives 13 px,
  // and size -12 gives 16 px.
  std::int64_t px = points > kMaxFontSize ? maxPx : MulDiv(std::int32_t(points), ppi, 72);
  if (px < 1) px = 1;
  if (px > maxPx) px = maxPx;
  return static_cast<int>(px);
}

QString CjkFallbackFamily() {
  static const QString preferred = QStringLiteral("WenQuanYi Micro Hei");
  // Without a GUI application there is no font database to ask.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return preferred;
  // The lambda runs only once, on the first call made while a GUI application exists. Every later
  // call returns that result.
  static const QString found = [] {
    if (QFontDatabase::hasFamily(preferred)) return preferred;
    const QStringList cjk = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    return cjk.isEmpty() ? preferred : cjk.front();
  }();
  return found;
}

QFont MakeFont(std::string_view gbkName, int size, TFontStyles style, int ppi) {
  QFont f;
  const QString name = gbk::toQString(gbkName);
  const QString cjk = CjkFallbackFamily();
  // When the name is the fallback itself it is not listed twice. An empty name leaves QFont's
  // default family with no fallback list.
  if (name == cjk)
    f.setFamily(cjk);
  else if (!name.isEmpty())
    f.setFamilies({name, cjk});
  f.setPixelSize(FontPixelSize(size, ppi));
  f.setBold(style & fsBold);
  f.setItalic(style & fsItalic);
  f.setUnderline(style & fsUnderline);
  f.setStrikeOut(style & fsStrikeOut);
  return f;
}

QFont MakeFont(const TFontData& font, int ppi) {
  return MakeFont(font.Name, font.Size, font.Style, ppi);
}

TFontStyles FontStyles(const QFont& font) {
  TFontStyles s = 0;
  if (font.bold()) s |= fsBold;
  if (font.italic()) s |= fsItalic;
  if (font.underline()) s |= fsUnderline;
  if (font.strikeOut()) s |= fsStrikeOut;
  return s;
}

int FontSize(const QFont& font, int ppi) {
  if (ppi <= 0) ppi = 96;
  // The inverse of FontPixelSize: 13 px at 96 ppi gives 13*72/96 = 9.75, rounded to 10. A font
  // with neither a pixel size nor a point size reports 10.
  if (font.pixelSize() > 0) return MulDiv(font.pixelSize(), 72, ppi);
  return font.pointSize() > 0 ? font.pointSize() : 10;
}

}  // namespace kv
