#pragma once
// The class library's ShowMessage: a plain modal box with the text and an
// OK button, no icon, the application's name as its title. Tests put a
// handler in its place so that nothing waits for a click.
#include <QWidget>
#include <functional>

#include "gbk.h"

namespace kv {

void ShowMessage(const AnsiString& text, QWidget* parent = nullptr);

// The same box for a notice that may come while a window is closing (once
// WatchWindowCloses runs): it then does not wait for its click, so that the
// window closes and the box stays until the user has read it. At any other
// time it is ShowMessage. Once a quit signal came, nobody answers a box: the
// text goes to the standard error and is kept for the next start.
void ShowNotice(const AnsiString& text);
// At a start: the notices the last run kept, shown once in one box.
void ShowNoticesOfLastRun();
// Follows the closing of every top-level window from now on.
void WatchWindowCloses();

using MessageHandler = std::function<void(const AnsiString& text)>;
// Replaces the box (an empty handler restores it); returns the one before.
MessageHandler SetMessageHandler(MessageHandler handler);

}  // namespace kv
