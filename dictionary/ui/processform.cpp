/*
 * Borderless top-level window with a caption label and a bar, used for import and export progress.
 * SetProgress scales 64-bit counts into the bar's int range, and each show that is not spontaneous
 * resizes the window to its contents and centres it.
 */
#include "processform.h"

#include <QLabel>
#include <QProgressBar>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "formsetup.h"
#include "screencenter.h"

namespace kv {

TProcessForm::TProcessForm(QWidget* Owner) : QWidget(Owner, Qt::Window | Qt::FramelessWindowHint) {
  setObjectName("ProcessForm");
  Label1 = NewTextLabel(this, "Label1");
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setTextVisible(false);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(ProgressBar1);
  setMinimumWidth(320);
}

void TProcessForm::SetTitle(const AnsiString& text) {
  setWindowTitle(gbk::toQString(text));
  Label1->setText(gbk::toQString(text));
}

void TProcessForm::SetProgress(std::int64_t pos, std::int64_t max) {
  max = std::max<std::int64_t>(max, 0);
  pos = std::clamp<std::int64_t>(pos, 0, max);
  int shift = 0;
  while ((max >> shift) > INT_MAX) ++shift;
  ProgressBar1->setRange(0, static_cast<int>(max >> shift));
  ProgressBar1->setValue(static_cast<int>(pos >> shift));
}

void TProcessForm::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) {
    adjustSize();
    CenterOnScreen(this);
  }
  QWidget::showEvent(event);
}

}  // namespace kv
