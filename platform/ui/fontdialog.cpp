/*
 * Builds and runs a modal font dialog over a TFontData. Execute loads the controls from Font and
 * records what three of them showed: the face text, the size text and the style row. Every later
 * change to a control rebuilds a font through Chosen and redraws the sample with it. Chosen starts
 * from the given Font and overwrites the face, size or bold and italic bits only where the control
 * now differs from what was shown; underline, strike-out and colour are always read from their
 * controls. accept checks the face and the size, and only then copies the result into Font.
 */
#include "fontdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdlib>

#include "formsetup.h"
#include "gbk.h"
#include "showmessage.h"

namespace kv {

namespace {

// A row's index is its style bits, bit 1 for bold and bit 0 for italic, as StyleRow and Chosen
// read it; row 3, for example, is bold italic.
const char* const kStyleNames[] = {"常规", "斜体", "粗体", "粗斜体"};
// These are only the offered sizes: the box is editable, and a typed size is checked in Chosen
// against 1..kMaxFontSize.
const int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

struct NamedColor {
  TColor color;
  const char* name;
};
// Each colour item carries its TColor as item data; LoadControls finds it with findData and Chosen
// reads it back.
const NamedColor kColors[] = {
    {clBlack, "黑色"},  {clMaroon, "栗色"},    {clGreen, "绿色"},  {clOlive, "橄榄色"},
    {clNavy, "深蓝色"}, {clPurple, "紫色"},    {clTeal, "蓝绿色"}, {clGray, "灰色"},
    {clSilver, "银色"}, {clRed, "红色"},       {clLime, "亮绿色"}, {clYellow, "黄色"},
    {clBlue, "蓝色"},   {clFuchsia, "品红色"}, {clAqua, "青色"},   {clWhite, "白色"},
};

QString u(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// A 24 by 12 pixmap filled with the colour serves as the item's icon in the colour box.
QIcon swatch(TColor c) {
  QPixmap p(24, 12);
  p.fill(ColorToQColor(c));
  return QIcon(p);
}

}  // namespace

// The colour list is not filled here: LoadControls fills it, because a custom item depends on
// Font's colour.
TFontDialog::TFontDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(u("字体"));
  EdFace = NewNamed<QLineEdit>(this, "EdFace");
  LbFace = NewNamed<QListWidget>(this, "LbFace");
  LbStyle = NewNamed<QListWidget>(this, "LbStyle");
  CbSize = NewNamed<QComboBox>(this, "CbSize");
  CbStrikeOut = NewNamed<QCheckBox>(this, "CbStrikeOut");
  CbUnderline = NewNamed<QCheckBox>(this, "CbUnderline");
  CbColor = NewNamed<QComboBox>(this, "CbColor");
  Sample = NewNamed<QLabel>(this, "Sample");
  BtnOk = NewNamed<QPushButton>(this, "BtnOk");
  BtnCancel = NewNamed<QPushButton>(this, "BtnCancel");

  // Only the families this machine has are listed; a face Font names that is not among them lives
  // only in the edit box.
  LbFace->addItems(QFontDatabase::families());
  for (const char* n : kStyleNames) LbStyle->addItem(u(n));
  CbSize->setEditable(true);
  // With NoInsert, a typed size stays in the edit text and is never added to the list.
  CbSize->setInsertPolicy(QComboBox::NoInsert);
  for (int s : kSizes) CbSize->addItem(QString::number(s));
  CbStrikeOut->setText(u("删除线(&K)"));
  CbUnderline->setText(u("下划线(&U)"));
  Sample->setText(u("AaBbYyZz 中文字体"));
  Sample->setAlignment(Qt::AlignCenter);
  Sample->setMinimumSize(220, 60);
  Sample->setFrameShape(QFrame::StyledPanel);
  BtnOk->setText(u("确定"));
  BtnOk->setDefault(true);
  BtnCancel->setText(u("取消"));

  auto* grid = new QGridLayout;
  auto label = [this](const char* text, QWidget* buddy) {
    auto* l = new QLabel(u(text), this);
    l->setBuddy(buddy);
    return l;
  };
  grid->addWidget(label("字体(&F):", EdFace), 0, 0);
  grid->addWidget(label("字形(&Y):", LbStyle), 0, 1);
  grid->addWidget(label("大小(&S):", CbSize), 0, 2);
  grid->addWidget(EdFace, 1, 0);
  grid->addWidget(LbFace, 2, 0, 2, 1);
  grid->addWidget(LbStyle, 1, 1, 2, 1);
  grid->addWidget(CbSize, 1, 2);
  grid->setColumnStretch(0, 3);
  grid->setColumnStretch(1, 2);
  grid->setColumnStretch(2, 1);

  auto* effects = new QGroupBox(u("效果"), this);
  auto* ev = new QVBoxLayout(effects);
  ev->addWidget(CbStrikeOut);
  ev->addWidget(CbUnderline);
  ev->addWidget(label("颜色(&C):", CbColor));
  ev->addWidget(CbColor);
  auto* sampleBox = new QGroupBox(u("示例"), this);
  auto* sv = new QVBoxLayout(sampleBox);
  sv->addWidget(Sample);
  auto* lower = new QHBoxLayout;
  lower->addWidget(effects);
  lower->addWidget(sampleBox, 1);

  auto* all = new QVBoxLayout(this);
  all->addLayout(grid);
  all->addLayout(lower);
  all->addLayout(ButtonRow({BtnOk, BtnCancel}));

  connect(BtnOk, &QPushButton::clicked, this, &TFontDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // A face the user moves to in the list (a click, a key, letters typed
  // into the list) goes into the box; a face typed in the box moves the
  // list to the first that begins with it, leaving the box as typed. The
  // list taking the focus marks a row without choosing it.
  auto pickFace = [this](QListWidgetItem* item) {
    // isSelected screens out the focus case, where a row becomes current without being selected;
    // movingFaceList_ screens out the list following typed text, so a partial name in the box is
    // not overwritten.
    if (!item || !item->isSelected() || movingFaceList_) return;
    EdFace->setText(item->text());
    UpdateSample();
  };
  connect(LbFace, &QListWidget::currentItemChanged, this, pickFace);
  // A click on the row that is already current sends no currentItemChanged, yet it must still put
  // that face back in the box after typing.
  connect(LbFace, &QListWidget::itemClicked, this, pickFace);
  connect(EdFace, &QLineEdit::textEdited, this, [this](const QString& text) {
    // This is a linear scan for the first family that starts with the typed text, ignoring case.
    // With no match, the list stays where it was.
    for (int i = 0; i < LbFace->count(); ++i)
      if (LbFace->item(i)->text().startsWith(text, Qt::CaseInsensitive)) {
        movingFaceList_ = true;
        LbFace->setCurrentRow(i);
        movingFaceList_ = false;
        break;
      }
    UpdateSample();
  });
  connect(LbStyle, &QListWidget::currentRowChanged, this, [this] { UpdateSample(); });
  connect(CbSize, &QComboBox::currentTextChanged, this, [this] { UpdateSample(); });
  connect(CbStrikeOut, &QCheckBox::toggled, this, [this] { UpdateSample(); });
  connect(CbUnderline, &QCheckBox::toggled, this, [this] { UpdateSample(); });
  connect(CbColor, &QComboBox::currentIndexChanged, this, [this] { UpdateSample(); });
}

// For example, fsBold alone gives 2, fsItalic alone gives 1, both give 3 and neither gives 0.
int TFontDialog::StyleRow(TFontStyles style) const {
  return ((style & fsBold) ? 2 : 0) + ((style & fsItalic) ? 1 : 0);
}

void TFontDialog::LoadControls() {
  // Signals stay blocked until the function returns. Setting values therefore runs neither
  // pickFace nor the typed-text handler, and it does not redraw the sample at every step.
  const QSignalBlocker blocks[] = {QSignalBlocker(EdFace),      QSignalBlocker(LbFace),
                                   QSignalBlocker(LbStyle),     QSignalBlocker(CbSize),
                                   QSignalBlocker(CbStrikeOut), QSignalBlocker(CbUnderline),
                                   QSignalBlocker(CbColor)};
  shownFace_ = gbk::toQString(Font.Name);
  EdFace->setText(shownFace_);
  // MatchFixedString is an exact match that ignores case. When the face is absent, no row is
  // current.
  const QList<QListWidgetItem*> same = LbFace->findItems(shownFace_, Qt::MatchFixedString);
  LbFace->setCurrentItem(same.isEmpty() ? nullptr : same.front());
  if (!same.isEmpty()) LbFace->scrollToItem(same.front());
  shownStyleRow_ = StyleRow(Font.Style);
  LbStyle->setCurrentRow(shownStyleRow_);
  // Sizes are shown as the points they stand for; a cell height (negative)
  // shows as its character height.
  shownSize_ = QString::number(Font.Size == 0 ? 10 : std::abs(static_cast<long long>(Font.Size)));
  // findText gives -1 for an unlisted size; setEditText then shows the text anyway.
  CbSize->setCurrentIndex(CbSize->findText(shownSize_));
  CbSize->setEditText(shownSize_);
  CbStrikeOut->setChecked(Font.Style & fsStrikeOut);
  CbUnderline->setChecked(Font.Style & fsUnderline);
  // The list is cleared on every load, so a custom item from an earlier Execute does not linger.
  CbColor->clear();
  for (const NamedColor& c : kColors) CbColor->addItem(swatch(c.color), u(c.name), c.color);
  int at = CbColor->findData(Font.Color);
  if (at < 0) {
    // A colour of its own (or a system colour) stays selectable as it is.
    CbColor->insertItem(0, swatch(Font.Color), u("自定义"), Font.Color);
    at = 0;
  }
  CbColor->setCurrentIndex(at);
  UpdateSample();
}

// Returns false for an empty face. sizeOk becomes false when a changed size text is not an integer
// in 1..kMaxFontSize, and Size then stays as Font had it; typing "0" is one example.
bool TFontDialog::Chosen(TFontData& out, bool& sizeOk) const {
  out = Font;
  sizeOk = true;
  // The face is compared untrimmed with what was shown but stored trimmed.
  if (EdFace->text() != shownFace_) out.Name = gbk::fromQString(EdFace->text().trimmed());
  const QString size = CbSize->currentText().trimmed();
  if (size != shownSize_) {
    bool ok = false;
    const int n = size.toInt(&ok);
    if (!ok || n < 1 || n > kMaxFontSize)
      sizeOk = false;
    else
      out.Size = n;
  }
  // A row of -1 (none current) or the unchanged row keeps Font's bold and italic bits.
  const int row = LbStyle->currentRow();
  if (row >= 0 && row != shownStyleRow_)
    out.Style = TFontStyles((out.Style & ~(fsBold | fsItalic)) | ((row & 2) ? fsBold : 0) |
                            ((row & 1) ? fsItalic : 0));
  out.Style =
      TFontStyles((out.Style & ~(fsUnderline | fsStrikeOut)) | (CbUnderline->isChecked() ? fsUnderline : 0) |
                  (CbStrikeOut->isChecked() ? fsStrikeOut : 0));
  // The item data holds the TColor, read back as an int.
  if (CbColor->currentIndex() >= 0) out.Color = CbColor->currentData().toInt();
  return !out.Name.empty();
}

// The result and sizeOk are ignored here: an invalid typed size leaves Font's size in f, so the
// sample keeps showing the given size.
void TFontDialog::UpdateSample() {
  TFontData f;
  bool sizeOk = true;
  Chosen(f, sizeOk);
  Sample->setFont(MakeFont(f));
  QPalette p = Sample->palette();
  p.setColor(QPalette::WindowText, ColorToQColor(f.Color, palette()));
  Sample->setPalette(p);
}

// The face is checked before the size. Each failure shows a message, focuses the offending control
// and keeps the dialog open. Font changes only here, so a cancel leaves it as given.
void TFontDialog::accept() {
  TFontData f;
  bool sizeOk = true;
  if (!Chosen(f, sizeOk)) {
    ShowMessage(gbk::lit("请输入字体名称。"), this);
    EdFace->setFocus();
    return;
  }
  if (!sizeOk) {
    ShowMessage(gbk::lit("大小必须介于 1 和 " + std::to_string(kMaxFontSize) + " 之间。"), this);
    CbSize->setFocus();
    return;
  }
  Font = f;
  QDialog::accept();
}

bool TFontDialog::Execute() {
  // Controls are loaded before adjustSize, so the dialog is sized to its filled lists.
  LoadControls();
  adjustSize();
  CenterOnScreen(this);
  return exec() == QDialog::Accepted;
}

}  // namespace kv
