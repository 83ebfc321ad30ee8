// Zanpel: one instance runs; a second start hands its word to it and ends.
#include <QApplication>

#include "mainform.h"
#include "singleinstance.h"

int main(int argc, char** argv) {
  // The word is taken from the raw command line before Qt sees (and strips)
  // its own options; Qt gets only the program name.
  std::optional<kv::AnsiString> word = kv::CommandLineWord(argc, argv);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  QApplication::setStyle(QStringLiteral("Fusion"));
  kv::TForm1Start start;
  start.Word = word;
  kv::TForm1 Form1(start);
  if (!Form1.FirstInstance()) return 0;
  Form1.show();
  return app.exec();
}
