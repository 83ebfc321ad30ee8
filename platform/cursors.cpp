#include "cursors.h"

#include <QBitmap>
#include <QImage>
#include <map>
#include <optional>

namespace kv {

namespace {

// A pointing hand: X black outline, o white inside, . transparent. The tip
// of the index finger is the hot spot (6, 0).
constexpr const char* kHand[] = {
    "......XX..........", ".....XooX.........", ".....XooX.........", ".....XooX.........",
    ".....XooX.........", ".....XooXXX.......", ".....XooXooXXX....", ".....XooXooXooXX..",
    ".....XooXooXooXoX.", ".XX..XooXooXooXooX", "XooX.XoooooooooooX", "XoooXXoooooooooooX",
    ".XoooXoooooooooooX", "..XooXoooooooooooX", "..XoooooooooooooX.", "...XooooooooooooX.",
    "...XoooooooooooX..", "....XooooooooooX..", ".....XooooooooX...", ".....XooooooooX...",
    ".....XXXXXXXXXX...",
};

// Installed cursors; std::nullopt under crJump means "the built-in hand, not
// made yet". Never freed: cursors must not outlive the GUI application in
// static destruction.
std::map<TCursor, std::optional<QCursor>>& table() {
  static auto* t = new std::map<TCursor, std::optional<QCursor>>;
  return *t;
}

bool builtIn(TCursor n, Qt::CursorShape& shape) {
  switch (n) {
    case crDefault: shape = Qt::ArrowCursor; return true;
    case crNone: shape = Qt::BlankCursor; return true;
    case crArrow: shape = Qt::ArrowCursor; return true;
    case crCross: shape = Qt::CrossCursor; return true;
    case crIBeam: shape = Qt::IBeamCursor; return true;
    case crSizeNESW: shape = Qt::SizeBDiagCursor; return true;
    case crSizeNS: shape = Qt::SizeVerCursor; return true;
    case crSizeNWSE: shape = Qt::SizeFDiagCursor; return true;
    case crSizeWE: shape = Qt::SizeHorCursor; return true;
    case crUpArrow: shape = Qt::UpArrowCursor; return true;
    case crHourGlass: shape = Qt::WaitCursor; return true;
    case crDrag: shape = Qt::DragMoveCursor; return true;
    case crNoDrop: shape = Qt::ForbiddenCursor; return true;
    case crHSplit: shape = Qt::SplitHCursor; return true;
    case crVSplit: shape = Qt::SplitVCursor; return true;
    case crMultiDrag: shape = Qt::DragCopyCursor; return true;
    case crSQLWait: shape = Qt::WaitCursor; return true;
    case crNo: shape = Qt::ForbiddenCursor; return true;
    case crAppStart: shape = Qt::BusyCursor; return true;
    case crHelp: shape = Qt::WhatsThisCursor; return true;
    case crHandPoint: shape = Qt::PointingHandCursor; return true;
    case crSizeAll: shape = Qt::SizeAllCursor; return true;
    default: return false;
  }
}

}  // namespace

QCursor MakeJumpCursor() {
  QImage bits(32, 32, QImage::Format_MonoLSB), mask(32, 32, QImage::Format_MonoLSB);
  bits.fill(0);
  mask.fill(0);
  int y = 0;
  for (const char* row : kHand) {
    for (int x = 0; row[x]; ++x) {
      if (row[x] == '.') continue;
      mask.setPixel(x, y, 1);
      if (row[x] == 'X') bits.setPixel(x, y, 1);
    }
    ++y;
  }
  return QCursor(QBitmap::fromImage(bits), QBitmap::fromImage(mask), 6, 0);
}

QCursor ScreenCursor(TCursor number) {
  auto& t = table();
  auto it = t.find(number);
  if (it != t.end()) {
    if (!it->second) it->second = MakeJumpCursor();
    return *it->second;
  }
  Qt::CursorShape shape;
  if (builtIn(number, shape)) return QCursor(shape);
  return QCursor(Qt::ArrowCursor);
}

void SetScreenCursor(TCursor number, const QCursor& cursor) { table()[number] = cursor; }

bool HasScreenCursor(TCursor number) {
  Qt::CursorShape shape;
  return table().count(number) > 0 || builtIn(number, shape);
}

void InstallJumpCursor() { table()[crJump] = std::nullopt; }

}  // namespace kv
