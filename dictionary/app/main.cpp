// Zanpel: one instance runs; a second start hands its word to it and ends.
#include <QApplication>
#include <exception>

#include "application.h"
#include "mainform.h"
#include "quitsignals.h"
#include "showmessage.h"
#include "singleinstance.h"
#include "transferui.h"

int main(int argc, char** argv) {
  // A logout during start-up ends the program cleanly too.
  kv::CatchQuitSignals();
  // The word is taken from the raw command line before Qt sees (and strips)
  // its own options; Qt gets only the program name.
  std::optional<kv::AnsiString> word = kv::CommandLineWord(argc, argv);
  int qtArgc = 1;
  kv::TApplication app(qtArgc, argv);
  QApplication::setStyle(QStringLiteral("Fusion"));
  // Without a private session folder the program runs alone: the user is told once.
  // A failed start-up is shown and the program ends.
  try {
    kv::TForm1Start start;
    start.Word = word;
    kv::TForm1 Form1(start);
    if (!Form1.FirstInstance()) return 0;
    // A logout closes the window as the user would, once a running
    // transfer has stopped and been undone.
    kv::QuitOnSignals(&Form1, kv::StopTransfer);
    // Asked to end before the window showed: the user changed nothing to
    // store.
    if (kv::QuitRequested()) return 0;
    // What the last run could not tell its user, it being ended by a signal.
    kv::ShowNoticesOfLastRun();
    Form1.show();
    return app.exec();
  } catch (const std::exception& e) {
    kv::ShowMessage(e.what());
    return 0;
  }
}
