#pragma once
// The modeless find dialog of the entry view: a text, a find button and a
// cancel button that closes it.
#include <QDialog>
#include <functional>

#include "gbk.h"

class QLineEdit;
class QPushButton;

namespace kv {

class TFindDialog : public QDialog {
 public:
  explicit TFindDialog(QWidget* Owner);

  AnsiString FindText() const;
  void SetFindText(const AnsiString& text);
  // Shows the dialog in front with the keyboard in its box and the box's
  // text selected, so that a word typed next replaces it; also when the
  // dialog was open already behind another window.
  void Execute();
  // The Find button.
  std::function<void()> OnFind;

  QLineEdit* Edit = nullptr;
  QPushButton* FindButton = nullptr;
  QPushButton* CancelButton = nullptr;
};

}  // namespace kv
