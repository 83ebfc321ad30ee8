#pragma once
// The application object of both programs: Qt's own dialogs speak Chinese,
// and an exception that escapes an event handler is shown in a message box
// and the program goes on, as the class library's default handler does.
#include <QApplication>
#include <exception>

#include "qttranslation.h"
#include "showmessage.h"

namespace kv {

class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv) : QApplication(argc, argv) { InstallQtTranslation(); }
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
