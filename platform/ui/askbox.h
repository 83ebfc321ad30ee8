#pragma once
// The class library's message box with OK and Cancel: the text, a caption
// of the caller's, no icon. Tests put a handler in its place that answers
// without a click.
#include <QWidget>
#include <functional>

#include "gbk.h"

namespace kv {

// True when the user chose OK.
bool AskOkCancel(const AnsiString& text, const AnsiString& caption, QWidget* parent = nullptr);

using AskHandler = std::function<bool(const AnsiString& text, const AnsiString& caption)>;
// Replaces the box (an empty handler restores it); returns the one before.
AskHandler SetAskHandler(AskHandler handler);

}  // namespace kv
