#include "quitsignals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <atomic>

namespace kv {

namespace {

std::atomic<int> requested{0};
static_assert(std::atomic<int>::is_always_lock_free, "read and written by a signal handler");
int wakeFds[2] = {-1, -1};

void onQuitSignal(int sig) {
  // The first request is served by the event loop; one that comes while
  // it is served (or while the loop is stuck) ends the program now.
  if (requested.exchange(1) != 0) ::_exit(128 + sig);
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(wakeFds[1], &byte, 1);
  errno = saved;
}

class QuitCloser : public QObject {
 public:
  QuitCloser() : QObject(qApp) {
    auto* notifier = new QSocketNotifier(wakeFds[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
      char buf[16];
      while (::read(wakeFds[0], buf, sizeof buf) > 0) {
      }
      step();
    });
  }

  // The start-up is over: the signal now closes this window.
  void setMainWindow(QWidget* mainWindow, StopWork stopWork) {
    if (started_) return;
    main_ = mainWindow;
    stopWork_ = std::move(stopWork);
    started_ = true;
  }

 private:
  // Each step clears one thing that holds the close up and comes back once
  // the event loop has gone round: a dialog's loop returns only then.
  void step() {
    if (done_) return;
    if (QWidget* popup = QApplication::activePopupWidget()) {
      popup->close();
      return again();
    }
    if (stopWork_ && stopWork_()) {
      // A box the work opened (a question, a "please wait") holds the work
      // up; the dialogs below it host the work and stay until it returns.
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->reject();
      return again();
    }
    // The top one first: the dialog below it waits for it to return.
    if (QWidget* modal = QApplication::activeModalWidget()) {
      if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
      else
        modal->close();
      return again();
    }
    // During the start-up there is no window to close yet: its boxes are
    // answered as they come (each runs a loop that comes here), and the
    // start-up, once at its end, sees the request and ends the program.
    if (!started_) return again();
    // The window closes from the main loop, with no handler below it that
    // would go on with what the close frees.
    if (QThread::currentThread()->loopLevel() > 1) return again();
    done_ = true;
    // A window never shown (the start-up went straight to its end) or
    // closed already has nothing to close.
    if (main_ && main_->isVisible()) main_->close();
    // What is still open (a notice, a floating pane) does not keep the
    // program alive.
    QCoreApplication::quit();
  }
  void again() {
    QTimer::singleShot(20, this, [this] { step(); });
  }

  QPointer<QWidget> main_;
  StopWork stopWork_;
  bool started_ = false;
  bool done_ = false;
};

QPointer<QuitCloser>& closer() {
  static QPointer<QuitCloser> c;
  return c;
}

}  // namespace

void CatchQuitSignals() {
  static bool caught = false;
  if (caught) return;
  if (wakeFds[0] < 0 && ::pipe2(wakeFds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  caught = true;
  struct sigaction action {};
  action.sa_handler = onQuitSignal;
  ::sigemptyset(&action.sa_mask);
  // One handler at a time: a second signal waits for the first to return.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaddset(&action.sa_mask, sig);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &action, nullptr);
  }
}

void ServeQuitSignals() {
  if (closer() || !qApp || wakeFds[0] < 0) return;
  // A request made before is still in the pipe: the first loop serves it.
  closer() = new QuitCloser;
}

void QuitOnSignals(QWidget* mainWindow, StopWork stopWork) {
  if (!qApp) return;
  CatchQuitSignals();
  ServeQuitSignals();
  if (closer()) closer()->setMainWindow(mainWindow, std::move(stopWork));
}

bool QuitRequested() {
  return requested.load() != 0;
}

int QuitSignalFd() {
  return wakeFds[0];
}

}  // namespace kv
