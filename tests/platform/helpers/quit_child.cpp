// A program that ends on signals as the real ones do, with work running
// that the close must wait for.
//   box    work that opens a message box and stops only once the box is
//          answered (as a transfer's "please wait" does); prints "working"
//          once the box shows, "closed" when the main window's close runs
//   stuck  work that never stops; prints "working", then "stopping" when
//          the close first asks it to stop
#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>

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

}  // namespace

int main(int argc, char** argv) {
  kv::CatchQuitSignals();
  QApplication app(argc, argv);
  const bool stuck = argc > 1 && std::strcmp(argv[1], "stuck") == 0;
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
