#pragma once
// The reader's about box: title and version, sponsor, a contact line that
// opens when clicked, and the computer, user and system it runs on. Every
// caption comes from the reader's text table when it is shown.
#include <QDialog>

#include "gbk.h"

class QFrame;
class QLabel;
class QPushButton;

namespace kv {

class TAboutForm : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutForm(QWidget* Owner);

  AnsiString VersionText;  // the main window's: a blank, "V", version and build

  QLabel* Image2;
  QLabel* Label7;  // title in large type
  QLabel* Label1;  // title and version
  QLabel* Label3;  // sponsor
  QLabel* Label2;  // contact line, a link
  QFrame* Bevel2;
  QLabel* Label4;  // computer
  QLabel* Label5;  // user
  QLabel* Label6;  // system
  QLabel* Label8;
  QLabel* Label9;
  QPushButton* Button1;

  void FormShow();
  void Label2Click();

  AnsiString GetComputerNameText() const;
  AnsiString GetUserNameText() const;
  AnsiString GetWindowsVersionText() const;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace kv
