#pragma once
// The class library's ShowMessage: a plain modal box with the text and an
// OK button, no icon, the application's name as its title. Tests put a
// handler in its place so that nothing waits for a click.
#include <QWidget>
#include <functional>

#include "gbk.h"

namespace kv {

void ShowMessage(const AnsiString& text, QWidget* parent = nullptr);

using MessageHandler = std::function<void(const AnsiString& text)>;
// Replaces the box (an empty handler restores it); returns the one before.
MessageHandler SetMessageHandler(MessageHandler handler);

}  // namespace kv
