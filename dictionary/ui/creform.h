#pragma once
// The new-dictionary dialog: asks for the name of an empty dictionary.
#include <QDialog>

#include "gbk.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kv {

class TCreForm : public QDialog {
  Q_OBJECT
 public:
  explicit TCreForm(QWidget* Owner);

  // The text of Edit1, unchanged (the creation trims and checks it).
  AnsiString GetDictionaryName() const;

  QLabel* Label1;
  QLineEdit* Edit1;
  QPushButton* BitBtn1;  // OK
  QPushButton* BitBtn2;  // Cancel

  void FormShow();

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace kv
