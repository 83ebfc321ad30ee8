/*
 * Asks OK or Cancel in a modal box, unless a handler set through SetAskHandler answers instead;
 * that handler lives in one function-local static.
 */
#include "askbox.h"

#include <QMessageBox>

namespace kv {

namespace {
AskHandler& handler() {
  static AskHandler h;
  return h;
}
}  // namespace

bool AskOkCancel(const AnsiString& text, const AnsiString& caption, QWidget* parent) {
  // An empty std::function tests false, so only a handler that was set bypasses the box.
  if (handler()) return handler()(text, caption);
  QMessageBox box(QMessageBox::NoIcon, gbk::toQString(caption), gbk::toQString(text),
                  QMessageBox::Ok | QMessageBox::Cancel, parent);
  box.setTextFormat(Qt::PlainText);  // file names are not markup
  box.setDefaultButton(QMessageBox::Ok);
  // Escape or closing the box counts as Cancel, so false.
  return box.exec() == QMessageBox::Ok;
}

AskHandler SetAskHandler(AskHandler h) {
  AskHandler old = std::move(handler());
  handler() = std::move(h);
  return old;
}

}  // namespace kv
