#pragma once
// The application object of both programs: Qt's own dialogs speak Chinese,
// a refused session folder, a settings file kept aside as damaged and
// settings that cannot be stored are told in a message box (one that does
// not hold up a closing window), the page engine keeps its start-up report off the
// terminal, a completion list closes with its window, a signal to end noted
// since the program began is served from the first event loop on (a box
// shown during the start-up does not wait for a click), and an exception
// that escapes an event handler is shown in a message box and the program
// goes on, as the class library's default handler does.
#include <QApplication>
#include <QLoggingCategory>
#include <exception>

#include "qttranslation.h"
#include "quitsignals.h"
#include "registry.h"
#include "sessionfolder.h"
#include "showmessage.h"
#include "windowpopups.h"

namespace kv {

class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The page engine reports its own set-up at every start, for its
    // developers; its warnings and errors still show, and a user's
    // QT_LOGGING_RULES comes before this rule.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    InstallQtTranslation();
    CloseCompletionListsWithTheirWindow();
    InstallNoticeHandlers();
    ServeQuitSignals();
  }
  // The platform layer's notices become message boxes. Whoever writes a
  // damaged settings file tells the user: the program that only reads it
  // moves nothing and says nothing.
  static void InstallNoticeHandlers() {
    SetSessionNoticeHandler([](const AnsiString& text) { ShowMessage(text); });
    // A settings write may be refused as the main window closes.
    WatchWindowCloses();
    SetRegistryNoticeHandler([](const AnsiString& text) { ShowNotice(text); });
  }
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      ShowMessage(e.what());
    }
    return false;
  }
};

}  // namespace kv
