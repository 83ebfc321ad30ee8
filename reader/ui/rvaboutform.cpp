/*
 * Builds and fills an about box. The constructor lays out a fixed-size dialog of labels, a rule
 * and one button. Each showing refills every text from the reader's text table, together with the
 * computer name, user name and system version, so they are read again each time it appears. A
 * left-button release on the contact label opens an address made from that label's text, and the
 * button closes the dialog as accepted.
 */
#include "rvaboutform.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "contactlink.h"
#include "readertexts.h"
#include "shellopen.h"
#include "sysinfo.h"

namespace kv {

namespace {
// Pixel size, weight and text colour go onto the label's own font and palette, so only the
// asked-for properties differ from the parent's.
QLabel* label(QWidget* parent, const char* name, int pixelSize, const QColor& color, bool bold = false) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  QFont f = l->font();
  f.setPixelSize(pixelSize);
  f.setBold(bold);
  l->setFont(f);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, color);
  l->setPalette(p);
  return l;
}
}  // namespace

TAboutForm::TAboutForm(QWidget* Owner) : QDialog(Owner) {
  setObjectName("AboutForm");
  // Drops the title bar's help button; the fixed size below keeps the box from being resized.
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setFixedSize(312, 261);

  Image2 = new QLabel(this);
  // The style's standard information icon at 32 by 32 pixels, so no image file is needed.
  Image2->setPixmap(QApplication::style()->standardIcon(QStyle::SP_FileDialogInfoView).pixmap(32, 32));
  Label7 = label(this, "Label7", 32, Qt::red, true);
  Label7->setFixedSize(189, 37);
  Label1 = label(this, "Label1", 19, Qt::black);
  Label3 = label(this, "Label3", 16, Qt::black);
  Label2 = label(this, "Label2", 13, Qt::blue, true);
  Label2->setCursor(Qt::PointingHandCursor);
  // A label has no click signal, so its mouse events reach Label2Click through eventFilter.
  Label2->installEventFilter(this);
  Bevel2 = new QFrame(this);
  Bevel2->setFrameShape(QFrame::HLine);
  Bevel2->setFrameShadow(QFrame::Sunken);
  Label4 = label(this, "Label4", 12, Qt::black);
  Label5 = label(this, "Label5", 12, Qt::black);
  Label6 = label(this, "Label6", 12, Qt::black);
  Label8 = label(this, "Label8", 12, Qt::black);
  Label9 = label(this, "Label9", 12, Qt::black);
  Button1 = new QPushButton(this);
  Button1->setDefault(true);
  // Closes the dialog with Accepted as its result.
  connect(Button1, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });

  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(Image2);
  top->addWidget(Label7);
  top->addStretch(1);
  layout->addLayout(top);
  layout->addWidget(Label1);
  layout->addWidget(Label3);
  layout->addWidget(Label2);
  layout->addWidget(Bevel2);
  layout->addWidget(Label4);
  layout->addWidget(Label5);
  layout->addWidget(Label6);
  layout->addWidget(Label8);
  layout->addWidget(Label9);
  layout->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button1);
  buttons->addStretch(1);
  layout->addLayout(buttons);
}

void TAboutForm::showEvent(QShowEvent* event) {
  // Texts are filled before the base show, so the first paint already has them.
  FormShow();
  QDialog::showEvent(event);
}

void TAboutForm::FormShow() {
  auto q = [](const AnsiString& s) { return gbk::toQString(s); };
  // "关于" without its access key: the first two characters of text 9.
  setWindowTitle(q(GetText(9).substr(0, 4)));
  Label7->setText(q(GetText(25)));
  Button1->setText(q(GetText(36)));
  Label2->setText(q(GetText(38)));
  Label3->setText(q(GetText(39)));
  // Text 25 followed by a space and VersionText.
  Label1->setText(q(GetText(25) + " " + VersionText));
  Label4->setText(q(GetText(40) + GetComputerNameText()));
  Label5->setText(q(GetText(41) + GetUserNameText()));
  Label6->setText(q(GetWindowsVersionText()));
  // These two are cleared on each showing and keep no text.
  Label8->clear();
  Label9->clear();
}

bool TAboutForm::eventFilter(QObject* watched, QEvent* event) {
  // Reacts on release of the left button only; the event still goes on to the base filter and is
  // not consumed.
  if (watched == Label2 && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    Label2Click();
  return QDialog::eventFilter(watched, event);
}

void TAboutForm::Label2Click() {
  // The result is not looked at: nothing shows when it cannot be opened.
  ShellOpen(ContactAddress(GetText(38)));
}

AnsiString TAboutForm::GetComputerNameText() const {
  AnsiString name = sysinfo::computerName();
  // An empty name from the system is shown as text 42 instead of a blank.
  return name.empty() ? GetText(42) : name;
}

AnsiString TAboutForm::GetUserNameText() const {
  AnsiString name = sysinfo::userName();
  return name.empty() ? GetText(42) : name;
}

AnsiString TAboutForm::GetWindowsVersionText() const {
  return sysinfo::systemVersion();
}

}  // namespace kv
