#pragma once
// The application's font, and font smoothing as a switch of the program
// alone (its widgets drawn smoothed or plain; other programs keep theirs).
#include <QFont>

namespace kv {

// Makes font the application's font and has every existing window and its
// widgets take it at once. Qt's own notice does not reach a window that is
// still being built when the font changes: it keeps the font it had
// resolved, smoothed, while the application's font says plain.
void SetApplicationFont(const QFont& font);

// The application's font drawn smoothed (on) or plain.
void ApplyFontSmoothing(bool on);
// Whether the application's font is drawn smoothed.
bool AppliedFontSmoothing();

}  // namespace kv
