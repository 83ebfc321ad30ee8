#include "colors.h"

#include <QGuiApplication>

namespace kv {

namespace {

constexpr std::uint32_t bgr(int r, int g, int b) { return std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16; }

constexpr int kSysColors = 31;

// The classic scheme, so that code without a GUI gets fixed answers.
constexpr std::uint32_t kClassic[kSysColors] = {
    bgr(200, 200, 200), bgr(58, 110, 165),  bgr(10, 36, 106),   bgr(128, 128, 128), bgr(212, 208, 200),
    bgr(255, 255, 255), bgr(0, 0, 0),       bgr(0, 0, 0),       bgr(0, 0, 0),       bgr(255, 255, 255),
    bgr(212, 208, 200), bgr(212, 208, 200), bgr(128, 128, 128), bgr(10, 36, 106),   bgr(255, 255, 255),
    bgr(212, 208, 200), bgr(128, 128, 128), bgr(128, 128, 128), bgr(0, 0, 0),       bgr(212, 208, 200),
    bgr(255, 255, 255), bgr(64, 64, 64),    bgr(212, 208, 200), bgr(0, 0, 0),       bgr(255, 255, 225),
    bgr(0, 0, 0),       bgr(0, 0, 128),     bgr(166, 202, 240), bgr(192, 192, 192), bgr(10, 36, 106),
    bgr(212, 208, 200),
};

// The palette role that stands for a system colour, or -1 where the palette
// has none (the classic value is used then).
struct RoleOf {
  int role;
  QPalette::ColorGroup group;
};

RoleOf roleOf(int index) {
  using P = QPalette;
  switch (index) {
    case 0: return {P::Button, P::Active};
    case 2: return {P::Highlight, P::Active};
    case 4: return {P::Window, P::Active};
    case 5: return {P::Base, P::Active};
    case 6: return {P::Shadow, P::Active};
    case 7: return {P::WindowText, P::Active};
    case 8: return {P::Text, P::Active};
    case 9: return {P::HighlightedText, P::Active};
    case 10:
    case 11: return {P::Button, P::Active};
    case 12: return {P::Dark, P::Active};
    case 13: return {P::Highlight, P::Active};
    case 14: return {P::HighlightedText, P::Active};
    case 15: return {P::Button, P::Active};
    case 16: return {P::Dark, P::Active};
    case 17: return {P::Text, P::Disabled};
    case 18: return {P::ButtonText, P::Active};
    case 20: return {P::Light, P::Active};
    case 21: return {P::Shadow, P::Active};
    case 22: return {P::Midlight, P::Active};
    case 23: return {P::ToolTipText, P::Active};
    case 24: return {P::ToolTipBase, P::Active};
    case 26: return {P::Link, P::Active};
    case 29: return {P::Highlight, P::Active};
    case 30: return {P::Window, P::Active};
    default: return {-1, P::Active};
  }
}

bool haveGuiPalette() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

}  // namespace

std::uint32_t ClassicSysColorRGB(int index) {
  if (index < 0 || index >= kSysColors) return 0;
  return kClassic[index];
}

std::uint32_t SysColorRGB(int index, const QPalette& palette) {
  if (index < 0 || index >= kSysColors) return 0;
  RoleOf r = roleOf(index);
  if (r.role < 0) return kClassic[index];
  return static_cast<std::uint32_t>(
      QColorToColor(palette.color(r.group, static_cast<QPalette::ColorRole>(r.role))));
}

std::uint32_t ColorToRGB(TColor c, const QPalette& palette) {
  if (IsSystemColor(c)) return SysColorRGB(c & 0xFF, palette);
  return static_cast<std::uint32_t>(c);
}

std::uint32_t ColorToRGB(TColor c) {
  if (!IsSystemColor(c)) return static_cast<std::uint32_t>(c);
  if (haveGuiPalette()) return SysColorRGB(c & 0xFF, QGuiApplication::palette());
  return ClassicSysColorRGB(c & 0xFF);
}

namespace {
QColor fromBgr(std::uint32_t v) { return QColor(int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF)); }
}  // namespace

QColor ColorToQColor(TColor c, const QPalette& palette) {
  if (c == clNone || c == clDefault) return QColor(Qt::transparent);
  return fromBgr(ColorToRGB(c, palette));
}

QColor ColorToQColor(TColor c) {
  if (c == clNone || c == clDefault) return QColor(Qt::transparent);
  return fromBgr(ColorToRGB(c));
}

TColor QColorToColor(const QColor& c) {
  QColor rgb = c.toRgb();
  return static_cast<TColor>(bgr(rgb.red(), rgb.green(), rgb.blue()));
}

}  // namespace kv
