#pragma once
// The dictionary's about box: banner, version, sponsor, a contact line that
// opens when clicked, and the computer, user and system it runs on.
#include <QDialog>

#include "gbk.h"

class QFrame;
class QLabel;
class QPushButton;

namespace kv {

class TAboutForm : public QDialog {
  Q_OBJECT
 public:
  // versionText: the main window's (a blank, "V", the version and build).
  TAboutForm(QWidget* Owner, AnsiString versionText);

  QLabel* Image1;  // banner
  QLabel* Image2;  // icon
  QLabel* Label1;  // version
  QLabel* Label3;  // sponsor
  QLabel* Label2;  // contact line, a link
  QFrame* Bevel2;
  QLabel* Label4;  // computer
  QLabel* Label5;  // user
  QLabel* Label6;  // system
  QPushButton* Button1;

  void FormShow();
  void Label2Click();

  AnsiString GetComputerNameText() const;
  AnsiString GetUserNameText() const;
  AnsiString GetWindowsVersionText() const;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  AnsiString versionText_;
};

}  // namespace kv
