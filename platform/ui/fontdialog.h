#pragma once
// The font dialog of both programs: face, size, style, underline,
// strike-out and colour of a font description. What the user leaves alone
// comes back exactly as it was given (a face this machine lacks, a style
// its face has no variant for, a system colour, the character set), since
// only the fields the user changed are taken from the controls.
#include <QDialog>

#include "fonts.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kv {

class TFontDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TFontDialog(QWidget* parent = nullptr);

  // Set before Execute; holds the chosen font after it returned true.
  TFontData Font;
  // Runs the dialog modally; false when it was cancelled.
  bool Execute();

  QLineEdit* EdFace;
  QListWidget* LbFace;
  QListWidget* LbStyle;
  QComboBox* CbSize;
  QCheckBox* CbStrikeOut;
  QCheckBox* CbUnderline;
  QComboBox* CbColor;
  QLabel* Sample;
  QPushButton* BtnOk;
  QPushButton* BtnCancel;

  void accept() override;

 private:
  void LoadControls();
  // The font the controls show now, starting from what was given.
  bool Chosen(TFontData& out, bool& sizeOk) const;
  void UpdateSample();
  int StyleRow(TFontStyles style) const;

  // What the controls showed when the dialog opened.
  QString shownFace_, shownSize_;
  int shownStyleRow_ = 0;
  // The face list is following the box: the box keeps what was typed.
  bool movingFaceList_ = false;
};

}  // namespace kv
