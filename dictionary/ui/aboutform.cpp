/*
 * Builds the about dialog at fixed pixel positions with no layout, painting its banner and icon
 * once in the constructor. Its texts are filled in only when the program itself shows it: the
 * version text given at construction, lines from the UI text table, and the computer name, user
 * name and system version from sysinfo. A left-button release on the contact line opens the
 * address that ContactAddress derives from that line's table text.
 */
#include "aboutform.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>

#include "screencenter.h"
#include "shellopen.h"
#include "sysinfo.h"
#include "uitexts.h"
#include "zdabout.h"

namespace kv {

namespace {

// Sizes are in pixels, to match the dialog's fixed pixel geometry.
QFont labelFont(const char* face, int pixels, bool bold = false) {
  QFont f(QString::fromUtf8(face));
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

// The banner is 240×47, the same size as Image1's rectangle, so the scaled contents are drawn at
// their own size.
QPixmap banner() {
  QPixmap pm(240, 47);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 240, 0);
  g.setColorAt(0, QColor(0x7A, 0x1F, 0x12));
  g.setColorAt(1, QColor(0xC8, 0x8A, 0x2C));
  QPainterPath frame;
  // Offsetting by half a pixel and using 239×46 keeps the antialiased rounded edge inside the
  // 240×47 pixmap.
  frame.addRoundedRect(QRectF(0.5, 0.5, 239, 46), 6, 6);
  p.fillPath(frame, g);
  p.setPen(QColor(0xFF, 0xF4, 0xD8));
  QFont f = labelFont("Serif", 26, true);
  f.setItalic(true);
  p.setFont(f);
  p.drawText(QRect(0, 0, 240, 47), Qt::AlignCenter, QStringLiteral("Miranthe"));
  return pm;
}

// The icon is 32×32, the same size as Image2's rectangle.
QPixmap icon() {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // An open book.
  p.setPen(QPen(QColor(0x5A, 0x17, 0x0E), 1.5));
  p.setBrush(QColor(0xFF, 0xF4, 0xD8));
  p.drawPolygon(QPolygonF({QPointF(3, 8), QPointF(16, 11), QPointF(16, 28), QPointF(3, 25)}));
  p.drawPolygon(QPolygonF({QPointF(29, 8), QPointF(16, 11), QPointF(16, 28), QPointF(29, 25)}));
  p.setPen(QPen(QColor(0xC8, 0x8A, 0x2C), 1));
  // Left-page lines slope down toward the spine and right-page lines mirror them: for y = 14 they
  // run from (6,11) to (13,13) and from (19,13) to (26,11).
  for (int y : {14, 18, 22}) {
    p.drawLine(QPointF(6, y - 3), QPointF(13, y - 1));
    p.drawLine(QPointF(19, y - 1), QPointF(26, y - 3));
  }
  return pm;
}

}  // namespace

// Every child is created with this dialog as its parent, so Qt deletes them together with the
// dialog.
TAboutForm::TAboutForm(QWidget* Owner, AnsiString versionText)
    : QDialog(Owner), versionText_(std::move(versionText)) {
  setObjectName("AboutForm");
  Image1 = new QLabel(this);
  Image2 = new QLabel(this);
  Label1 = new QLabel(this);
  Label3 = new QLabel(this);
  Label2 = new QLabel(this);
  Bevel2 = new QFrame(this);
  Label4 = new QLabel(this);
  Label5 = new QLabel(this);
  Label6 = new QLabel(this);
  Button1 = new QPushButton(this);
  Image1->setObjectName("Image1");
  Image2->setObjectName("Image2");
  Label1->setObjectName("Label1");
  Label3->setObjectName("Label3");
  Label2->setObjectName("Label2");
  Bevel2->setObjectName("Bevel2");
  Label4->setObjectName("Label4");
  Label5->setObjectName("Label5");
  Label6->setObjectName("Label6");
  Button1->setObjectName("Button1");

  setFont(labelFont("MS Sans Serif", 11));
  setFixedSize(312, 227);
  Image2->setGeometry(12, 10, 32, 32);
  Image2->setPixmap(icon());
  Image2->setScaledContents(true);
  Image1->setGeometry(56, 8, 240, 47);
  Image1->setPixmap(banner());
  Image1->setScaledContents(true);

  // This one face is shared by Label1, Label3 and the three system lines.
  const char* face = "新細明體";
  Label1->setGeometry(16, 64, 284, 22);
  Label1->setFont(labelFont(face, 19));
  Label3->setGeometry(16, 88, 284, 20);
  Label3->setFont(labelFont(face, 16));
  Label2->setGeometry(16, 110, 284, 18);
  Label2->setFont(labelFont("MS Sans Serif", 13, true));
  // The pointing cursor and the event filter make Label2 behave as a link; eventFilter handles the
  // click.
  Label2->setCursor(Qt::PointingHandCursor);
  Label2->installEventFilter(this);
  for (QLabel* l : {Label1, Label3}) {
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    l->setPalette(pal);
  }
  QPalette link = Label2->palette();
  link.setColor(QPalette::WindowText, Qt::blue);
  Label2->setPalette(link);
  // Texts from the table are shown as they are, never as markup.
  for (QLabel* l : {Label1, Label2, Label3, Label4, Label5, Label6}) l->setTextFormat(Qt::PlainText);

  Bevel2->setFrameShape(QFrame::HLine);
  Bevel2->setFrameShadow(QFrame::Sunken);
  Bevel2->setGeometry(8, 134, 296, 2);
  // The system lines sit at y = 142, 160 and 178, each 16 pixels high with 2 pixels between them,
  // above Button1 at 196.
  int y = 142;
  for (QLabel* l : {Label4, Label5, Label6}) {
    l->setGeometry(16, y, 284, 16);
    l->setFont(labelFont(face, 12));
    y += 18;
  }
  Button1->setGeometry(232, 196, 72, 24);
  Button1->setDefault(true);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
}

// The texts are read again at each show, so a language chosen since the last opening is shown.
void TAboutForm::FormShow() {
  setWindowTitle(gbk::toQString(GetUiText(59)));
  Button1->setText(gbk::toQString(GetUiText(58)));
  Label1->setText(gbk::toQString(GetUiText(53) + versionText_));
  Label2->setText(gbk::toQString(GetUiText(111)));
  Label3->setText(gbk::toQString(GetUiText(57)));
  Label4->setText(gbk::toQString(GetUiText(54) + GetComputerNameText()));
  Label5->setText(gbk::toQString(GetUiText(55) + GetUserNameText()));
  Label6->setText(gbk::toQString(GetWindowsVersionText()));
}

// Called from eventFilter when the left button is released over Label2.
void TAboutForm::Label2Click() {
  // Read again, so that what opens is what the line shows.
  ShellOpen(ContactAddress(GetUiText(111)));
}

AnsiString TAboutForm::GetComputerNameText() const {
  return NameOrUnknown(sysinfo::computerName());
}

AnsiString TAboutForm::GetUserNameText() const {
  return NameOrUnknown(sysinfo::userName());
}

AnsiString TAboutForm::GetWindowsVersionText() const {
  return sysinfo::systemVersion();
}

// Spontaneous shows come from the window system, for example a restore after minimising. Only
// shows the program asks for refill the texts and recentre, so a restore does not move the dialog.
void TAboutForm::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) {
    FormShow();
    CenterOnScreen(this);
  }
  QDialog::showEvent(event);
}

// Acting on the release, as a button does, and returning true keeps Label2 from handling it as
// well; every other event goes on to QDialog.
bool TAboutForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Label2 && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    Label2Click();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace kv
