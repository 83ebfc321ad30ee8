#include "colors.h"

#include <QGuiApplication>

namespace kv {

namespace {

constexpr std::uint32_t bgr(int r, int g, int b) {
  return std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16;
}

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

// The palette role that stands for each system colour; kNoRole where the
// palette has no such colour (the classic value is used then).
constexpr int kNoRole = -1;
struct RoleOf {
  int role;
  QPalette::ColorGroup group = QPalette::Active;
};
// clang-format off
const RoleOf kRoles[kSysColors] = {
    {QPalette::Button},                     //  0 scroll bar
    {kNoRole},                              //  1 desktop
    {QPalette::Highlight},                  //  2 active caption
    {kNoRole},                              //  3 inactive caption
    {QPalette::Window},                     //  4 menu
    {QPalette::Base},                       //  5 window
    {QPalette::Shadow},                     //  6 window frame
    {QPalette::WindowText},                 //  7 menu text
    {QPalette::Text},                       //  8 window text
    {QPalette::HighlightedText},            //  9 caption text
    {QPalette::Button},                     // 10 active border
    {QPalette::Button},                     // 11 inactive border
    {QPalette::Dark},                       // 12 application workspace
    {QPalette::Highlight},                  // 13 highlight
    {QPalette::HighlightedText},            // 14 highlight text
    {QPalette::Button},                     // 15 button face
    {QPalette::Dark},                       // 16 button shadow
    {QPalette::Text, QPalette::Disabled},   // 17 grey text
    {QPalette::ButtonText},                 // 18 button text
    {kNoRole},                              // 19 inactive caption text
    {QPalette::Light},                      // 20 button highlight
    {QPalette::Shadow},                     // 21 3-D dark shadow
    {QPalette::Midlight},                   // 22 3-D light
    {QPalette::ToolTipText},                // 23 tooltip text
    {QPalette::ToolTipBase},                // 24 tooltip background
    {kNoRole},                              // 25 (none)
    {QPalette::Link},                       // 26 hot light
    {kNoRole},                              // 27 gradient active caption
    {kNoRole},                              // 28 gradient inactive caption
    {QPalette::Highlight},                  // 29 menu highlight
    {QPalette::Window},                     // 30 menu bar
};
// clang-format on

bool haveGuiPalette() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

}  // namespace

std::uint32_t ClassicSysColorRGB(int index) {
  if (index < 0 || index >= kSysColors) return 0;
  return kClassic[index];
}

std::uint32_t SysColorRGB(int index, const QPalette& palette) {
  if (index < 0 || index >= kSysColors) return 0;
  const RoleOf& r = kRoles[index];
  if (r.role == kNoRole) return kClassic[index];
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
QColor fromBgr(std::uint32_t v) {
  return QColor(int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF));
}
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
