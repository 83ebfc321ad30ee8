#pragma once
// Forms placed on the screen: in the middle of the screen they are on (the
// class library's screen-centre position), once their size is known, and
// bounds restored from settings kept on the screen. Bounds stored on another
// screen or at another scale factor may be larger than this screen: a form
// never grows past the available area (work area without panels).
#include <QRect>
#include <QWidget>

namespace kv {

void CenterOnScreen(QWidget* form);

// bounds made to fit area: no wider or taller than it, moved inside it.
QRect FitInto(const QRect& bounds, const QRect& area);
// bounds fitted to the available area of the screen they mostly fall on
// (the primary screen when none); unchanged without a screen.
QRect FitToScreen(const QRect& bounds);

}  // namespace kv
