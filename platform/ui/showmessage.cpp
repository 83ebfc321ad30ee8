#include "showmessage.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace kv {

namespace {
MessageHandler& handler() {
  static MessageHandler h;
  return h;
}

// Sees a top-level window's close event before the window does; the close
// has run its course once the event loop comes round again.
class CloseWatch : public QObject {
 public:
  using QObject::QObject;
  bool closing() const { return closing_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Close && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow() &&
        !closing_) {
      closing_ = true;
      QTimer::singleShot(0, this, [this] { closing_ = false; });
    }
    return false;
  }

 private:
  bool closing_ = false;
};

QPointer<CloseWatch>& closeWatch() {
  static QPointer<CloseWatch> w;
  return w;
}

QMessageBox* messageBox(const AnsiString& text, QWidget* parent) {
  auto* box = new QMessageBox(QMessageBox::NoIcon, QApplication::applicationName(), gbk::toQString(text),
                              QMessageBox::Ok, parent);
  box->setTextFormat(Qt::PlainText);  // names from files are not markup
  return box;
}

}  // namespace

void ShowMessage(const AnsiString& text, QWidget* parent) {
  if (handler()) {
    handler()(text);
    return;
  }
  std::unique_ptr<QMessageBox> box(messageBox(text, parent));
  box->exec();
}

void ShowNotice(const AnsiString& text) {
  if (handler() || !closeWatch() || !closeWatch()->closing()) {
    ShowMessage(text);
    return;
  }
  // A window of its own: the closing one takes its children with it, and
  // the program ends only once the box is closed too.
  QMessageBox* box = messageBox(text, nullptr);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->show();
  box->raise();
  box->activateWindow();
}

void WatchWindowCloses() {
  if (closeWatch() || !qApp) return;
  closeWatch() = new CloseWatch(qApp);
  qApp->installEventFilter(closeWatch());
}

MessageHandler SetMessageHandler(MessageHandler h) {
  MessageHandler old = std::move(handler());
  handler() = std::move(h);
  return old;
}

}  // namespace kv
