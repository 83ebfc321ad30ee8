#include "cursors.h"

#include <QBitmap>
#include <QColor>
#include <QImage>
#include <map>
#include <optional>

namespace kv {

namespace {

// A pointing hand: X black outline, o white inside, . transparent. The tip
// of the index finger is the hot spot (6, 0).
// clang-format off
constexpr const char* kHand[] = {
    "......XX..........",
    ".....XooX.........",
    ".....XooX.........",
    ".....XooX.........",
    ".....XooX.........",
    ".....XooXXX.......",
    ".....XooXooXXX....",
    ".....XooXooXooXX..",
    ".....XooXooXooXoX.",
    ".XX..XooXooXooXooX",
    "XooX.XoooooooooooX",
    "XoooXXoooooooooooX",
    ".XoooXoooooooooooX",
    "..XooXoooooooooooX",
    "..XoooooooooooooX.",
    "...XooooooooooooX.",
    "...XoooooooooooX..",
    "....XooooooooooX..",
    ".....XooooooooX...",
    ".....XooooooooX...",
    ".....XXXXXXXXXX...",
};
// clang-format on

// Installed cursors; std::nullopt under crJump means "the built-in hand, not
// made yet". Never freed: cursors must not outlive the GUI application in
// static destruction.
std::map<TCursor, std::optional<QCursor>>& table() {
  static auto* t = new std::map<TCursor, std::optional<QCursor>>;
  return *t;
}

struct BuiltIn {
  TCursor number;
  Qt::CursorShape shape;
};

// The class library's own cursors and the Qt shapes that stand for them.
constexpr BuiltIn kBuiltIn[] = {
    {crDefault, Qt::ArrowCursor},
    {crNone, Qt::BlankCursor},
    {crArrow, Qt::ArrowCursor},
    {crCross, Qt::CrossCursor},
    {crIBeam, Qt::IBeamCursor},
    {crSizeNESW, Qt::SizeBDiagCursor},
    {crSizeNS, Qt::SizeVerCursor},
    {crSizeNWSE, Qt::SizeFDiagCursor},
    {crSizeWE, Qt::SizeHorCursor},
    {crUpArrow, Qt::UpArrowCursor},
    {crHourGlass, Qt::WaitCursor},
    {crDrag, Qt::DragMoveCursor},
    {crNoDrop, Qt::ForbiddenCursor},
    {crHSplit, Qt::SplitHCursor},
    {crVSplit, Qt::SplitVCursor},
    {crMultiDrag, Qt::DragCopyCursor},
    {crSQLWait, Qt::WaitCursor},
    {crNo, Qt::ForbiddenCursor},
    {crAppStart, Qt::BusyCursor},
    {crHelp, Qt::WhatsThisCursor},
    {crHandPoint, Qt::PointingHandCursor},
    {crSizeAll, Qt::SizeAllCursor},
};

bool builtIn(TCursor n, Qt::CursorShape& shape) {
  for (const BuiltIn& b : kBuiltIn)
    if (b.number == n) {
      shape = b.shape;
      return true;
    }
  return false;
}

// The jump cursor itself: 32 x 32, two colours, hot spot (6, 0).
QCursor MakeJumpCursor() {
  QImage bits(32, 32, QImage::Format_MonoLSB), mask(32, 32, QImage::Format_MonoLSB);
  // Index 1 is color1 (black in the bitmap, drawn in the mask), as
  // QCursor reads them; a fresh mono image has it the other way round, and
  // fromImage would invert the pixels to match.
  for (QImage* image : {&bits, &mask}) {
    image->setColor(0, QColor(Qt::color0).rgb());
    image->setColor(1, QColor(Qt::color1).rgb());
    image->fill(0);
  }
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

}  // namespace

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

void SetScreenCursor(TCursor number, const QCursor& cursor) {
  table()[number] = cursor;
}

bool HasScreenCursor(TCursor number) {
  Qt::CursorShape shape;
  return table().count(number) > 0 || builtIn(number, shape);
}

void InstallJumpCursor() {
  table()[crJump] = std::nullopt;
}

}  // namespace kv
