#pragma once
// A window that will hold page views (the browser control) must be made
// with the kind of surface their drawing needs from the start: a page view
// arriving in a window made for plain widgets has the window system's
// window destroyed and made anew, which drops what the window manager keeps
// of it (the window comes back normal, not maximized) and flickers.
#include <QWidget>

namespace kv {

// Gives window what a page view needs of its top-level window. Call it
// before the window is first shown (before its native window exists).
void PrepareForPageViews(QWidget* window);

}  // namespace kv
