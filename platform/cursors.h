#pragma once
// The screen's cursor table: cursors by number, as the class library keeps
// them. The negative numbers are its built-in cursors, mapped to Qt's shapes;
// positive numbers are installed by the program. Number 101 is the jump
// cursor of the rich-text view (a pointing hand, hot spot at the tip of the
// index finger). Used on the GUI thread only.
#include <QCursor>
#include <cstdint>

namespace kv {

using TCursor = std::int16_t;

inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crNone = -1;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crCross = -3;
inline constexpr TCursor crIBeam = -4;
inline constexpr TCursor crSizeNESW = -6;
inline constexpr TCursor crSizeNS = -7;
inline constexpr TCursor crSizeNWSE = -8;
inline constexpr TCursor crSizeWE = -9;
inline constexpr TCursor crUpArrow = -10;
inline constexpr TCursor crHourGlass = -11;
inline constexpr TCursor crDrag = -12;
inline constexpr TCursor crNoDrop = -13;
inline constexpr TCursor crHSplit = -14;
inline constexpr TCursor crVSplit = -15;
inline constexpr TCursor crMultiDrag = -16;
inline constexpr TCursor crSQLWait = -17;
inline constexpr TCursor crNo = -18;
inline constexpr TCursor crAppStart = -19;
inline constexpr TCursor crHelp = -20;
inline constexpr TCursor crHandPoint = -21;
inline constexpr TCursor crSizeAll = -22;
inline constexpr TCursor crSize = crSizeAll;
inline constexpr TCursor crJump = 101;

// The cursor of a number. A number with no cursor gives the default arrow,
// as the class library does. Needs a GUI application for bitmap cursors.
QCursor ScreenCursor(TCursor number);
// Installs (or replaces) a cursor under a number.
void SetScreenCursor(TCursor number, const QCursor& cursor);
// Whether the number has a cursor of its own (built-in or installed).
bool HasScreenCursor(TCursor number);
// Installs the jump cursor at crJump. Cheap and needs no GUI: the cursor's
// bitmap is made when it is first asked for.
void InstallJumpCursor();

}  // namespace kv
