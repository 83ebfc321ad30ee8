#pragma once
// Hands an address (a web or mail link, a document) to the desktop's opener,
// as the shell's default action does. Tests put a handler in its place so
// that nothing leaves the process.
#include <functional>
#include <string>

namespace kv {

// url: UTF-8. False when there is nothing to open or the opener refused.
bool ShellOpen(const std::string& url);

using ShellOpenHandler = std::function<bool(const std::string& url)>;
// Replaces the opener (an empty handler restores it); returns the one before.
ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler);

}  // namespace kv
