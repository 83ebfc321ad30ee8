/*
 * Opens addresses through a handler held in one function-local static: SetShellOpenHandler swaps
 * it, and ShellOpen asks it first when it is set.
 */
#include "shellopen.h"

#include <QDesktopServices>
#include <QUrl>

namespace kv {

namespace {
ShellOpenHandler& handler() {
  static ShellOpenHandler h;
  return h;
}
}  // namespace

bool ShellOpen(const std::string& url) {
  if (url.empty()) return false;
  if (handler()) return handler()(url);
  // StrictMode rejects malformed text instead of repairing it, so such an address returns false.
  const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
  return u.isValid() && QDesktopServices::openUrl(u);
}

ShellOpenHandler SetShellOpenHandler(ShellOpenHandler h) {
  ShellOpenHandler old = std::move(handler());
  handler() = std::move(h);
  return old;
}

}  // namespace kv
