/*
 * Settings dialog with three tabs: the search mode with the dictionaries taking part, the history
 * length and entries, and the favourites. FormShow sets the texts and loads each page from the
 * shared context c_. The apply buttons write back through ApplySearchOptions and
 * ApplyHistoryOptions and then call the context's callbacks so the main window can follow. Taking
 * a favourite hands it to FavouriteChosen and closes the dialog.
 */
#include "setupform.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "dictrows.h"
#include "formsetup.h"
#include "fzd.h"
#include "showmessage.h"
#include "uitexts.h"
#include "zdhistory.h"
#include "zdlist.h"
#include "zdsettings.h"
#include "zdsetup.h"

namespace kv {

namespace {

// Gives both tree lists the same shape: one column with no header, flat rows, and a single
// selected row.
QTreeWidget* makeList(QWidget* parent, const char* name) {
  auto* list = new QTreeWidget(parent);
  list->setObjectName(name);
  list->setColumnCount(1);
  list->setHeaderHidden(true);
  list->setRootIsDecorated(false);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->header()->setStretchLastSection(true);
  return list;
}

// Gives the buttons a common minimum width; the stretch at the end keeps them at the top of the
// column.
QVBoxLayout* buttonColumn(std::initializer_list<QPushButton*> buttons) {
  auto* column = new QVBoxLayout;
  for (QPushButton* b : buttons) {
    b->setMinimumWidth(90);
    column->addWidget(b);
  }
  column->addStretch();
  return column;
}

}  // namespace

TSetupForm::TSetupForm(QWidget* Owner, ZdMainContext context) : QDialog(Owner), c_(std::move(context)) {
  setObjectName("SetupForm");
  PageControl1 = NewNamed<QTabWidget>(this, "PageControl1");
  // Created without a parent; addTab below makes each sheet a child of PageControl1, which then
  // owns it.
  TabSheet1 = new QWidget;
  TabSheet2 = new QWidget;
  BitBtn1 = NewNamed<QPushButton>(this, "BitBtn1");
  SelCdLv = makeList(TabSheet1, "SelCdLv");
  GroupBox1 = NewNamed<QGroupBox>(TabSheet1, "GroupBox1");
  Rb_Normal = NewNamed<QRadioButton>(GroupBox1, "Rb_Normal");
  Rb_Exact = NewNamed<QRadioButton>(GroupBox1, "Rb_Exact");
  Rb_Include = NewNamed<QRadioButton>(GroupBox1, "Rb_Include");
  BitBtn2 = NewNamed<QPushButton>(TabSheet1, "BitBtn2");
  BitBtn3 = NewNamed<QPushButton>(TabSheet1, "BitBtn3");
  Label1 = NewTextLabel(TabSheet2, "Label1");
  HisSe = NewNamed<QSpinBox>(TabSheet2, "HisSe");
  Label2 = NewTextLabel(TabSheet2, "Label2");
  TabSheet3 = new QWidget;
  HistoryLv = makeList(TabSheet2, "HistoryLv");
  BitBtn4 = NewNamed<QPushButton>(TabSheet2, "BitBtn4");
  BitBtn5 = NewNamed<QPushButton>(TabSheet2, "BitBtn5");
  BitBtn6 = NewNamed<QPushButton>(TabSheet3, "BitBtn6");
  BitBtn8 = NewNamed<QPushButton>(TabSheet2, "BitBtn8");
  BitBtn9 = NewNamed<QPushButton>(TabSheet2, "BitBtn9");
  UseLb = NewNamed<QListWidget>(TabSheet3, "UseLb");
  TabSheet1->setObjectName("TabSheet1");
  TabSheet2->setObjectName("TabSheet2");
  TabSheet3->setObjectName("TabSheet3");

  PageControl1->addTab(TabSheet1, QString());
  PageControl1->addTab(TabSheet2, QString());
  PageControl1->addTab(TabSheet3, QString());
  PageControl1->setUsesScrollButtons(false);
  SelCdLv->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // History entries can be edited in place, by clicking a row that is already selected or by the
  // edit key; the dictionary list stays read-only.
  HistoryLv->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  // The spin box keeps the history length between kMinHisNum and kMaxHisNum, and so does any value
  // set into it.
  HisSe->setRange(kMinHisNum, kMaxHisNum);
  Label1->setBuddy(HisSe);

  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
  connect(BitBtn2, &QPushButton::clicked, this, &TSetupForm::BitBtn2Click);
  connect(BitBtn3, &QPushButton::clicked, this, &TSetupForm::BitBtn3Click);
  connect(BitBtn4, &QPushButton::clicked, this, &TSetupForm::BitBtn4Click);
  connect(BitBtn5, &QPushButton::clicked, this, &TSetupForm::BitBtn5Click);
  connect(BitBtn6, &QPushButton::clicked, this, &TSetupForm::BitBtn6Click);
  connect(BitBtn8, &QPushButton::clicked, this, &TSetupForm::BitBtn8Click);
  connect(BitBtn9, &QPushButton::clicked, this, &TSetupForm::BitBtn9Click);
  connect(UseLb, &QListWidget::itemDoubleClicked, this, &TSetupForm::UseLbDblClick);
  // Enter in the dialog does not press a button behind the user's back.
  for (QPushButton* b : {BitBtn1, BitBtn2, BitBtn3, BitBtn4, BitBtn5, BitBtn6, BitBtn8, BitBtn9})
    b->setAutoDefault(false);

  // Page 1: the dictionaries beside the mode buttons.
  auto* modes = new QVBoxLayout(GroupBox1);
  modes->addWidget(Rb_Normal);
  modes->addWidget(Rb_Exact);
  modes->addWidget(Rb_Include);
  auto* right1 = new QVBoxLayout;
  right1->addWidget(GroupBox1);
  right1->addStretch();
  right1->addWidget(BitBtn2);
  right1->addWidget(BitBtn3);
  auto* page1 = new QHBoxLayout(TabSheet1);
  page1->addWidget(SelCdLv, 1);
  page1->addLayout(right1);

  // Page 2: the length above the entries, the buttons beside them.
  auto* length = new QHBoxLayout;
  length->addWidget(Label1);
  length->addWidget(HisSe);
  length->addWidget(Label2);
  length->addStretch();
  auto* entries = new QHBoxLayout;
  entries->addWidget(HistoryLv, 1);
  entries->addLayout(buttonColumn({BitBtn8, BitBtn4, BitBtn9, BitBtn5}));
  auto* page2 = new QVBoxLayout(TabSheet2);
  page2->addLayout(length);
  page2->addLayout(entries);

  // Page 3: the favourites and the button that takes one.
  auto* page3 = new QHBoxLayout(TabSheet3);
  page3->addWidget(UseLb, 1);
  page3->addLayout(buttonColumn({BitBtn6}));

  auto* bottom = ButtonRow({BitBtn1});
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl1);
  layout->addLayout(bottom);
  PageControl1->setFixedSize(400, 260);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TSetupForm::FormShow() {
  // Sets the text of a button or label from a UI text number; the generic parameter lets it serve
  // both widget types.
  auto set = [](auto* control, int text) { control->setText(gbk::toQString(GetUiText(text))); };
  setWindowTitle(gbk::toQString(GetUiText(87)));
  PageControl1->setTabText(0, gbk::toQString(GetUiText(88)));
  PageControl1->setTabText(1, gbk::toQString(GetUiText(89)));
  PageControl1->setTabText(2, gbk::toQString(GetUiText(90)));
  set(BitBtn1, 80);
  GroupBox1->setTitle(gbk::toQString(GetUiText(105)));
  set(Rb_Normal, 91);
  set(Rb_Exact, 92);
  set(Rb_Include, 93);
  set(BitBtn2, 58);
  set(BitBtn3, 94);
  set(Label1, 95);
  set(Label2, 96);
  set(BitBtn8, 97);
  set(BitBtn4, 98);
  set(BitBtn9, 99);
  set(BitBtn5, 94);
  set(BitBtn6, 100);
  // The pages are filled from the context at this point, so they show its state as it is when the
  // dialog appears.
  LoadSearchPage();
  LoadHistoryPage();
  LoadFavourites();
}

void TSetupForm::LoadSearchPage() {
  QRadioButton* modes[] = {Rb_Normal, Rb_Exact, Rb_Include};
  // A mode of no button leaves all three unchecked, which exclusive
  // buttons would not allow.
  for (QRadioButton* b : modes) {
    b->setAutoExclusive(false);
    b->setChecked(false);
  }
  // With no settings the mode is -1, and no button is checked.
  const int mode = c_.Settings ? c_.Settings->SearchType : -1;
  if (mode >= 0 && mode <= 2) modes[mode]->setChecked(true);
  // Turned back on so that the user's clicks work as a radio group again.
  for (QRadioButton* b : modes) b->setAutoExclusive(true);
  LoadDictionaryChecks();
}

void TSetupForm::LoadDictionaryChecks() {
  SelCdLv->clear();
  if (!c_.Dictionaries) return;
  for (Fzd* d : c_.Dictionaries->Dictionaries()) {
    QTreeWidgetItem* row = AddDictionaryRow(SelCdLv, d);
    // These flags replace the row's own: rows get a check box and are not editable.
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    row->setCheckState(0, d->Selected ? Qt::Checked : Qt::Unchecked);
  }
}

void TSetupForm::LoadHistoryPage() {
  // With no settings, 0 is given, and QSpinBox raises it to kMinHisNum.
  HisSe->setValue(c_.Settings ? c_.Settings->HisNum : 0);
  HistoryLv->clear();
  if (!c_.History) return;
  for (const AnsiString& item : c_.History->Items) {
    auto* row = new QTreeWidgetItem(HistoryLv, QStringList{gbk::toQString(item)});
    row->setFlags(row->flags() | Qt::ItemIsEditable);
  }
}

void TSetupForm::LoadFavourites() {
  UseLb->clear();
  // The kv:: qualifier reaches the free function, which the member of the same name would
  // otherwise hide.
  for (const AnsiString& line : kv::LoadFavourites(FavouritesFile(c_.ProgramDir).ReadName()))
    UseLb->addItem(gbk::toQString(line));
}

void TSetupForm::BitBtn3Click() {
  // If no button is checked, -1 is passed on, and ApplySearchOptions decides what that means.
  int mode = -1;
  if (Rb_Normal->isChecked()) mode = 0;
  if (Rb_Exact->isChecked()) mode = 1;
  if (Rb_Include->isChecked()) mode = 2;
  std::vector<DictionaryCheck> checks;
  for (int i = 0; i < SelCdLv->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = SelCdLv->topLevelItem(i);
    // Each check is paired with the dictionary of its own row, so the order of the rows does not
    // matter.
    checks.push_back({RowDictionary(row), row->checkState(0) == Qt::Checked});
  }
  if (c_.Settings && c_.Dictionaries) {
    const SearchOptionsResult r = ApplySearchOptions(*c_.Settings, *c_.Dictionaries, mode, checks);
    // Files whose choice could not be saved are reported in one message; the other settings still
    // take effect.
    if (!r.FailedFiles.empty()) ShowMessage(SaveFailureMessage(r.FailedFiles), this);
  }
  // The callback runs even when the context lacks settings or dictionaries.
  if (c_.SearchOptionsApplied) c_.SearchOptionsApplied();
}

void TSetupForm::BitBtn2Click() {
  // OK applies the search page first, then closes the dialog.
  BitBtn3Click();
  accept();
}

void TSetupForm::BitBtn4Click() {
  // No row is added when CanAddHistoryItem rejects the current row count for the length chosen in
  // the spin box.
  if (!CanAddHistoryItem(HistoryLv->topLevelItemCount(), HisSe->value())) return;
  // The new row holds the kNewHistoryItem text and can be edited like the loaded ones.
  auto* row = new QTreeWidgetItem(HistoryLv, QStringList{QString::fromLatin1(kNewHistoryItem)});
  row->setFlags(row->flags() | Qt::ItemIsEditable);
}

void TSetupForm::BitBtn8Click() {
  const QList<QTreeWidgetItem*> rows = HistoryLv->selectedItems();
  if (rows.isEmpty()) return;
  // The list takes focus first, so the editor that opens gets the keyboard.
  HistoryLv->setFocus();
  HistoryLv->editItem(rows.front(), 0);
}

void TSetupForm::BitBtn9Click() {
  const QList<QTreeWidgetItem*> rows = HistoryLv->selectedItems();
  if (rows.isEmpty()) return;
  // Deleting a QTreeWidgetItem also removes it from its tree.
  delete rows.front();
}

void TSetupForm::BitBtn5Click() {
  std::vector<AnsiString> items;
  for (int i = 0; i < HistoryLv->topLevelItemCount(); ++i)
    items.push_back(gbk::fromQString(HistoryLv->topLevelItem(i)->text(0)));
  if (c_.Settings && c_.History) {
    ApplyHistoryOptions(*c_.Settings, *c_.History, HisSe->value(), std::move(items));
    const AnsiString notice = c_.History->TakeFailureNotice();
    if (!notice.empty()) ShowMessage(notice, this);
  }
  // The callback runs even when the context lacks settings or history.
  if (c_.HistoryApplied) c_.HistoryApplied();
}

void TSetupForm::BitBtn6Click() {
  const QList<QListWidgetItem*> lines = UseLb->selectedItems();
  if (lines.isEmpty()) return;
  // Only the first selected line is used; the dialog closes whether or not a callback is set.
  if (c_.FavouriteChosen) c_.FavouriteChosen(gbk::fromQString(lines.front()->text()));
  accept();
}

void TSetupForm::UseLbDblClick() {
  // A double-click works like the button: with no selected line, nothing happens.
  BitBtn6Click();
}

void TSetupForm::showEvent(QShowEvent* event) {
  PrepareShow(this, event, [this] { FormShow(); });
  QDialog::showEvent(event);
}

}  // namespace kv
