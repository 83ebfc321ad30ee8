#pragma once
// The import dialog: the format's help text and the source file's name,
// typed or picked.
#include <QDialog>

#include "filedialog.h"
#include "gbk.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kv {


class TImForm : public QDialog {
  Q_OBJECT
 public:
  // programDir: where the file picker starts (a GBK folder text).
  TImForm(QWidget* Owner, AnsiString programDir);

  AnsiString GetSourceName() const;

  QPlainTextEdit* Memo1;
  QPushButton* BitBtn2;  // Cancel
  QPushButton* BitBtn3;  // pick the source
  TFileDialog* OpenDialog1;
  QLineEdit* Edit1;
  QLabel* Label1;
  QPushButton* BitBtn1;  // OK: import

  void FormShow();
  void BitBtn3Click();

 public slots:
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  AnsiString programDir_;
};

}  // namespace kv
