#pragma once
// The application object of both programs: Qt's own dialogs speak Chinese,
// a refused session folder is told in a message box, and an exception that escapes an event handler is shown
// in a message box and the program goes on, as the class library's default handler does.
#include <QApplication>
#include <exception>

#include "qttranslation.h"
#include "sessionfolder.h"
#include "showmessage.h"
#include "windowpopups.h"

namespace kv {

class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    InstallQtTranslation();
    CloseCompletionListsWithTheirWindow();
    SetSessionNoticeHandler([](const AnsiString& text) { ShowMessage(text); });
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
