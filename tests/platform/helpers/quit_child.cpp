// A program that ends on signals as the real ones do, with work running
// that the close must wait for.
//   box      work that opens a message box and stops only once the box is
//            answered (as a transfer's "please wait" does); prints
//            "working" once the box shows, "closed" when the main window's
//            close runs
//   stuck    work that never stops; prints "working", then "stopping" when
//            the close first asks it to stop
//   startup  a start-up that tells the user two things in boxes before its
//            main window exists (a refused settings write, a refused
//            session folder); prints "notice" as each box shows and
//            "answered" as it returns, then "ended" when it ends without
//            showing its window
//   noted    the same start-up, with the signal come before the first box
#include <signal.h>

#include <QCloseEvent>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>

#include "application.h"
#include "quitsignals.h"

namespace {

void say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

class MainWindow : public QWidget {
 protected:
  void closeEvent(QCloseEvent* e) override {
    say("closed");
    e->accept();
  }
};

void notice() {
  QMessageBox box(QMessageBox::NoIcon, "Zanpel", "notice", QMessageBox::Ok);
  QTimer::singleShot(0, &box, [] { say("notice"); });
  box.exec();
  say("answered");
}

}  // namespace

int main(int argc, char** argv) {
  kv::CatchQuitSignals();
  kv::TApplication app(argc, argv);
  const char* mode = argc > 1 ? argv[1] : "box";
  if (std::strcmp(mode, "startup") == 0 || std::strcmp(mode, "noted") == 0) {
    if (std::strcmp(mode, "noted") == 0) ::raise(SIGTERM);
    notice();
    notice();
    MainWindow window;
    kv::QuitOnSignals(&window);
    if (kv::QuitRequested()) {
      say("ended");
      return 0;
    }
    window.show();
    return app.exec();
  }
  const bool stuck = std::strcmp(mode, "stuck") == 0;
  MainWindow window;
  window.show();
  bool running = false, stopAsked = false;
  kv::QuitOnSignals(&window, [&] {
    if (stuck && !stopAsked) say("stopping");
    stopAsked = true;
    return running;
  });
  QTimer::singleShot(0, &window, [&] {
    running = true;
    if (stuck) {
      say("working");
      return;
    }
    QMessageBox box(QMessageBox::Information, "Zanpel", "wait", QMessageBox::Ok, &window);
    QTimer::singleShot(0, &box, [] { say("working"); });
    box.exec();
    if (stopAsked) running = false;
  });
  return app.exec();
}
