/*
 * Dialog for choosing the record range to browse. FillRanges sets both spin boxes to run from 0 to
 * the record count and lists one row per block from BrowseBlockCaptions; picking a row fills the
 * spin boxes with that block's first and last record, and GetRange turns the two numbers into a
 * BrowseRange. The texts are set on show.
 */
#include "sbrow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "formsetup.h"
#include "uitexts.h"

namespace kv {

TSBrow::TSBrow(QWidget* Owner) : QDialog(Owner) {
  setObjectName("SBrow");
  ListView1 = NewNamed<QTreeWidget>(this, "ListView1");
  CSpinEdit1 = NewNamed<QSpinBox>(this, "CSpinEdit1");
  CSpinEdit2 = NewNamed<QSpinBox>(this, "CSpinEdit2");
  BitBtn1 = NewNamed<QPushButton>(this, "BitBtn1");
  BitBtn2 = NewNamed<QPushButton>(this, "BitBtn2");
  Label1 = NewTextLabel(this, "Label1");
  Label2 = NewTextLabel(this, "Label2");
  Label3 = NewTextLabel(this, "Label3");

  ListView1->setColumnCount(1);
  ListView1->setRootIsDecorated(false);
  ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
  ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView1->header()->setStretchLastSection(false);
  ListView1->setColumnWidth(0, 200);
  ListView1->setFixedSize(260, 160);
  for (QSpinBox* s : {CSpinEdit1, CSpinEdit2}) {
    // Until FillRanges runs, both spin boxes hold only 0.
    s->setRange(0, 0);
    s->setMinimumWidth(80);
  }
  Label1->setBuddy(CSpinEdit1);
  Label2->setBuddy(CSpinEdit2);
  BitBtn1->setDefault(true);
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
  connect(ListView1, &QTreeWidget::itemSelectionChanged, this, &TSBrow::ListView1SelectItem);

  auto* numbers = new QHBoxLayout;
  numbers->addWidget(Label1);
  numbers->addWidget(CSpinEdit1);
  numbers->addWidget(Label2);
  numbers->addWidget(CSpinEdit2);
  numbers->addWidget(Label3);
  numbers->addStretch();
  auto* buttons = ButtonRow({BitBtn1, BitBtn2});
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ListView1);
  layout->addLayout(numbers);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TSBrow::FillRanges(int recordCount) {
  // Both start at 0: a range left as it is lists no rows.
  for (QSpinBox* s : {CSpinEdit1, CSpinEdit2}) {
    s->setRange(0, std::max(recordCount, 0));
    s->setValue(0);
  }
  ListView1->clear();
  for (const AnsiString& caption : BrowseBlockCaptions(recordCount))
    new QTreeWidgetItem(ListView1, QStringList{gbk::toQString(caption)});
}

void TSBrow::ListView1SelectItem() {
  const QList<QTreeWidgetItem*> rows = ListView1->selectedItems();
  if (rows.isEmpty()) return;
  // The multiplication is done in long long so that row index times kBrowseBlock cannot overflow
  // an int. If kBrowseBlock is 5000 and there are 12,345 records, the third row (index 2) gives a
  // start of 10,000, then the values 10,001 and 12,345.
  const long long start = static_cast<long long>(ListView1->indexOfTopLevelItem(rows.front())) * kBrowseBlock;
  // The spin boxes keep the numbers within their range: the last row ends
  // at the record count.
  CSpinEdit1->setValue(static_cast<int>(std::min<long long>(start + 1, CSpinEdit1->maximum())));
  CSpinEdit2->setValue(static_cast<int>(std::min<long long>(start + kBrowseBlock, CSpinEdit2->maximum())));
}

BrowseRange TSBrow::GetRange() const {
  return BrowseRangeOf(CSpinEdit1->value(), CSpinEdit2->value());
}

void TSBrow::FormShow() {
  setWindowTitle(gbk::toQString(GetUiText(79)));
  ListView1->setHeaderLabels({gbk::toQString(GetUiText(83))});
  Label1->setText(gbk::toQString(GetUiText(84)));
  Label2->setText(gbk::toQString(GetUiText(86) + GetUiText(85)));
  Label3->setText(gbk::toQString(GetUiText(86)));
  BitBtn1->setText(gbk::toQString(GetUiText(58)));
  BitBtn2->setText(gbk::toQString(GetUiText(63)));
}

void TSBrow::showEvent(QShowEvent* event) {
  PrepareShow(this, event, [this] { FormShow(); });
  QDialog::showEvent(event);
}

}  // namespace kv
