#include "showmessage.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "appdirs.h"
#include "file.h"
#include "fileops.h"
#include "paths.h"
#include "quitsignals.h"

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

// Notices more than this are not kept: a few lines are told.
constexpr std::uint64_t kMaxKeptNotices = 64 * 1024;

// Where notices nobody saw wait for the next start, in the user's data
// folder of this program; empty when there is none.
std::string keptNoticesPath() {
  const std::string name = QCoreApplication::applicationName().toStdString();
  if (name.empty()) return {};
  const std::string dir = appdirs::dataDir(name);
  if (dir.empty()) return {};
  return path::toFs(dir) + "LastRunNotices.txt";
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
  // Asked to end by a signal, the program answers its boxes itself: nobody
  // would read this one. Said where a terminal or a log sees it, and kept
  // for the next start.
  if (!handler() && QuitRequested()) {
    std::fputs((gbk::toUtf8(text) + "\n").c_str(), stderr);
    const std::string kept = keptNoticesPath();
    if (kept.empty()) return;
    FileData before = readWholeFile(kept, kMaxKeptNotices);
    std::string bytes = before.ok ? before.bytes + "\r\n" : std::string();
    bytes += text;
    if (bytes.size() <= kMaxKeptNotices) writeFileAtomic(kept, bytes);
    return;
  }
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

void ShowNoticesOfLastRun() {
  const std::string kept = keptNoticesPath();
  if (kept.empty()) return;
  FileData notices = readWholeFile(kept, kMaxKeptNotices);
  if (!notices.ok) return;
  // Told once, whatever becomes of the box.
  removeFile(kept);
  ShowMessage(gbk::lit("上次退出时：\r\n") + notices.bytes);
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
