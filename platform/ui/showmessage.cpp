#include "showmessage.h"

#include <QApplication>
#include <QMessageBox>

namespace kv {

namespace {
MessageHandler& handler() {
  static MessageHandler h;
  return h;
}
}  // namespace

void ShowMessage(const AnsiString& text, QWidget* parent) {
  if (handler()) {
    handler()(text);
    return;
  }
  QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), gbk::toQString(text), QMessageBox::Ok,
                  parent);
  box.setTextFormat(Qt::PlainText);  // names from files are not markup
  box.exec();
}

MessageHandler SetMessageHandler(MessageHandler h) {
  MessageHandler old = std::move(handler());
  handler() = std::move(h);
  return old;
}

}  // namespace kv
