#pragma once
// The background dialog: a plain colour or a picture file for the document
// pages (mode 0, settings FONT) or the contents tree (mode 1, TOCFONT).
#include <QDialog>
#include <cstdint>

#include "colors.h"
#include "filedialog.h"

class QColorDialog;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace kv {

class FMyConfig;

class TBkFrm : public QDialog {
  Q_OBJECT
 public:
  explicit TBkFrm(QWidget* Owner);

  FMyConfig* Config = nullptr;
  std::int32_t Mode = 0;  // 0 document pages, 1 contents tree

  QGroupBox* GroupBox1;
  QRadioButton* RadioButton1;  // colour
  QPushButton* Panel1;         // the colour swatch
  QRadioButton* RadioButton2;  // picture
  QLineEdit* Edit1;            // the picture file
  QToolButton* SpeedButton1;
  QPushButton* BitBtn1;  // OK
  QPushButton* BitBtn2;  // Cancel
  QColorDialog* ColorDialog1;
  TFileDialog* OpenPictureDialog1;

  void LoadFromConfig();
  void Panel1Click();
  void SpeedButton1Click();
  void BitBtn1Click();

  TColor PanelColor() const { return panelColor_; }
  void SetPanelColor(TColor color);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TColor panelColor_ = clWhite;
};

}  // namespace kv
