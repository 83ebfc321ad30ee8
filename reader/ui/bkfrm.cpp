/*
 * A dialog that sets the background of one font section, either a colour or a picture file. Mode
 * picks the section: 1 for TocFont, any other value for Font. LoadFromConfig fills the controls
 * from it, and OK writes them back, saves the config and then closes the dialog. Config and Mode
 * must be set before LoadFromConfig and before OK; with no Config, both do nothing. The chosen
 * colour lives in panelColor_, and Panel1's button colour only shows it.
 */
#include "bkfrm.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "filedialog.h"
#include "formsetup.h"
#include "markup.h"
#include "myconfig.h"
#include "readertexts.h"
#include "screencenter.h"

namespace kv {
namespace {

QString text(int index) {
  return gbk::toQString(GetText(index));
}

FFontSettings* section(FMyConfig* config, std::int32_t mode) {
  if (!config) return nullptr;
  return mode == 1 ? &config->TocFont : &config->Font;
}

}  // namespace

TBkFrm::TBkFrm(QWidget* Owner) : QDialog(Owner) {
  setObjectName("BkFrm");
  GroupBox1 = new QGroupBox(this);
  RadioButton1 = new QRadioButton(GroupBox1);
  Panel1 = new QPushButton(GroupBox1);
  RadioButton2 = new QRadioButton(GroupBox1);
  Edit1 = new QLineEdit(GroupBox1);
  SpeedButton1 = new QToolButton(GroupBox1);
  BitBtn1 = new QPushButton(this);
  BitBtn2 = new QPushButton(this);
  ColorDialog1 = new QColorDialog(this);
  OpenPictureDialog1 = new TFileDialog(this, QFileDialog::AcceptOpen);
  GroupBox1->setObjectName("GroupBox1");
  RadioButton1->setObjectName("RadioButton1");
  Panel1->setObjectName("Panel1");
  RadioButton2->setObjectName("RadioButton2");
  Edit1->setObjectName("Edit1");
  SpeedButton1->setObjectName("SpeedButton1");
  BitBtn1->setObjectName("BitBtn1");
  BitBtn2->setObjectName("BitBtn2");
  ColorDialog1->setObjectName("ColorDialog1");
  OpenPictureDialog1->setObjectName("OpenPictureDialog1");
  ColorDialog1->setOption(QColorDialog::DontUseNativeDialog);
  OpenPictureDialog1->setNameFilters(
      {QString::fromUtf8("图片文件 (*.bmp *.gif *.ico *.jpg *.jpeg *.BMP *.GIF *.ICO *.JPG *.JPEG)"),
       QString::fromUtf8("所有文件 (*)")});

  setWindowTitle(text(32));
  GroupBox1->setTitle(text(33));
  RadioButton1->setText(text(34));
  RadioButton2->setText(text(35));
  SpeedButton1->setText("...");
  BitBtn1->setText(text(36));
  BitBtn2->setText(text(37));
  Panel1->setFlat(true);
  Panel1->setAutoFillBackground(true);
  Panel1->setFixedSize(48, 22);
  Edit1->setMinimumWidth(220);
  BitBtn1->setDefault(true);

  auto* grid = new QGridLayout(GroupBox1);
  grid->addWidget(RadioButton1, 0, 0);
  grid->addWidget(Panel1, 0, 1, Qt::AlignLeft);
  grid->addWidget(RadioButton2, 1, 0);
  auto* file = new QHBoxLayout;
  file->addWidget(Edit1);
  file->addWidget(SpeedButton1);
  grid->addLayout(file, 1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(GroupBox1);
  layout->addLayout(ButtonRow({BitBtn1, BitBtn2}));
  // A fixed size constraint makes the dialog take its layout's size and keeps the user from
  // resizing it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(Panel1, &QPushButton::clicked, this, [this] { Panel1Click(); });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] {
    // The settings are written and saved before the dialog closes as accepted.
    BitBtn1Click();
    accept();
  });
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
  // The panel shows white until LoadFromConfig sets the stored colour.
  SetPanelColor(clWhite);
}

void TBkFrm::SetPanelColor(TColor color) {
  panelColor_ = color;
  QPalette p = Panel1->palette();
  p.setColor(QPalette::Button, ColorToQColor(color));
  Panel1->setPalette(p);
}

void TBkFrm::LoadFromConfig() {
  FFontSettings* s = section(Config, Mode);
  if (!s) return;
  (s->BkType != 0 ? RadioButton2 : RadioButton1)->setChecked(true);
  SetPanelColor(s->BkColor);
  Edit1->setText(gbk::toQString(s->BkFileName));
}

void TBkFrm::Panel1Click() {
  ColorDialog1->setCurrentColor(ColorToQColor(panelColor_));
  // Cancelling the colour dialog leaves the colour unchanged.
  if (ColorDialog1->exec() == QDialog::Accepted) SetPanelColor(QColorToColor(ColorDialog1->currentColor()));
}

void TBkFrm::SpeedButton1Click() {
  // The picture dialog starts at the path currently in the edit box.
  OpenPictureDialog1->SelectPath(gbk::fromQString(Edit1->text()));
  if (OpenPictureDialog1->exec() == QDialog::Accepted)
    Edit1->setText(gbk::toQString(OpenPictureDialog1->FileName()));
}

void TBkFrm::BitBtn1Click() {
  FFontSettings* s = section(Config, Mode);
  if (!s) return;
  s->BkType = RadioButton1->isChecked() ? 0 : 1;
  s->BkColor = panelColor_;
  // The file name is stored even when the colour choice is checked, so it stays kept for later.
  s->BkFileName = TrimCtl(gbk::fromQString(Edit1->text()));
  Config->Save();
}

void TBkFrm::showEvent(QShowEvent* event) {
  // Only show events raised by the application, not those from the window system, resize and
  // centre the dialog.
  if (!event->spontaneous()) {
    adjustSize();
    CenterOnScreen(this);
  }
  QDialog::showEvent(event);
}

}  // namespace kv
