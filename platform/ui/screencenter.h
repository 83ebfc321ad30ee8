#pragma once
// Forms placed on the screen: in the middle of the screen they are on (the
// class library's screen-centre position), once their size is known, and
// bounds restored from settings kept on the screen. Bounds stored on another
// screen or at another scale factor may be larger than this screen: a form
// never grows past the available area (work area without panels).
#include <QRect>
#include <QWidget>
#include <functional>

namespace kv {

void CenterOnScreen(QWidget* form);

// bounds made to fit area: no wider or taller than it, moved inside it.
QRect FitInto(const QRect& bounds, const QRect& area);
// bounds fitted to the available area of the screen they mostly fall on
// (the primary screen when none); unchanged without a screen.
QRect FitToScreen(const QRect& bounds);

// A window's outer rectangle, frame and title bar included: what is stored
// of a window and given back to it. Until the window manager has framed the
// window (on X11: once it is mapped) the frame is not known and this is the
// client rectangle.
QRect FrameBounds(const QWidget* form);
// Places the window so that its outer rectangle is bounds fitted to the
// screen, the frame counted as far as it is known.
void SetFrameBounds(QWidget* form, const QRect& bounds);
// Calls then once, when the window is first on the screen with its frame
// known: the place to fit again what was placed before the frame was known.
void WhenFramed(QWidget* form, std::function<void()> then);
// Calls then once, when the window is first on the screen in its normal
// state (not maximized, full-screen or minimized) with its frame known. A
// window shown maximized gets there when it is first restored: the window
// manager gives back the bounds it was shown with, frame left out when it
// was not known then.
void WhenFramedNormal(QWidget* form, std::function<void()> then);

}  // namespace kv
