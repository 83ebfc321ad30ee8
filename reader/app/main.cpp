// Kirvan: the reader. Its main window is the whole program.
#include <unistd.h>

#include <QApplication>
#include <exception>

#include "application.h"
#include "gbk.h"
#include "mainstart.h"
#include "pagescheme.h"
#include "paths.h"
#include "quitsignals.h"
#include "rvmainform.h"
#include "showmessage.h"

int main(int argc, char** argv) {
  // A logout during start-up ends the program cleanly too.
  kv::CatchQuitSignals();
  // The browser's sandbox refuses to start as root.
  if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
  // The library folder comes from the raw command line, before Qt takes its
  // own options out of it.
  kv::TMainFormStart start;
  if (argc > 1) start.Param1 = kv::path::fromFs(argv[1]);
  int qtArgc = 1;
  kv::RegisterPageScheme();
  kv::TApplication app(qtArgc, argv);
  QApplication::setStyle(QStringLiteral("Fusion"));
  // Without a private session folder the program runs alone: the user is told once.
  // The settings and help files beside the program are named after it.
  const kv::AnsiString exeName =
      kv::ExeBaseName(kv::path::fromFs(QCoreApplication::applicationFilePath().toStdString()));
  if (!exeName.empty()) start.ExeName = exeName;
  try {
    kv::TMainForm MainForm(start);
    // A logout closes the window as the user would.
    kv::QuitOnSignals(&MainForm);
    // Asked to end before the window showed: the user changed nothing to
    // store.
    if (kv::QuitRequested()) return 0;
    // What the last run could not tell its user, it being ended by a signal.
    kv::ShowNoticesOfLastRun();
    MainForm.show();
    return app.exec();
  } catch (const std::exception& e) {
    kv::ShowMessage(e.what());
    return 0;
  }
}
