// The form's design: its controls, menus, actions and their wiring.
#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "finddialog.h"
#include "formsetup.h"
#include "mainform.h"
#include "richpane.h"
#include "showmessage.h"

namespace kv {

namespace {

// Makes a flat 26 by 26 tool button showing one of the style's standard icons.
QToolButton* toolButton(QWidget* parent, QStyle::StandardPixmap icon, bool checkable) {
  auto* b = new QToolButton(parent);
  b->setIcon(parent->style()->standardIcon(icon));
  b->setCheckable(checkable);
  b->setAutoRaise(true);
  b->setFixedSize(26, 26);
  return b;
}

// The look-up box asks for its 333 pixels and takes less where the bar
// cannot hold them beside its buttons.
class LookUpBox : public QComboBox {
 public:
  using QComboBox::QComboBox;
  QSize sizeHint() const override { return {kWidth, QComboBox::sizeHint().height()}; }
  static constexpr int kWidth = 333;
};

// Makes a flat single-selection list. Uniform row heights let a list of tens of thousands of rows
// be laid out without measuring each row, and the 16 pixel icons match `rowIcon`.
QTreeWidget* listView(QWidget* parent) {
  auto* v = new QTreeWidget(parent);
  v->setRootIsDecorated(false);
  v->setSelectionMode(QAbstractItemView::SingleSelection);
  v->setUniformRowHeights(true);
  v->setIconSize(QSize(16, 16));
  return v;
}

}  // namespace

// `NrMemo` and `FStyle1` must exist before this runs, since the entry view is reparented into the
// layout and given the style.
void TForm1::buildForm() {
  resize(739, 455);
  setMinimumSize(500, 300);
  auto* central = new QWidget(this);
  setCentralWidget(central);
  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  // Panel4: the look-up bar.
  auto* panel4 = new QWidget(central);
  panel4->setFixedHeight(33);
  auto* top = new QHBoxLayout(panel4);
  top->setContentsMargins(4, 3, 4, 3);
  top->setSpacing(2);
  Edit1 = new LookUpBox(panel4);
  Edit1->setEditable(true);
  Edit1->setInsertPolicy(QComboBox::NoInsert);
  // The box shrinks to 80 pixels at least and never grows past the 333 of its size hint.
  Edit1->setMinimumWidth(80);
  Edit1->setMaximumWidth(LookUpBox::kWidth);
  BitBtn1 = new QPushButton(panel4);
  SpeedButton7 = toolButton(panel4, QStyle::SP_ArrowBack, false);
  SpeedButton8 = toolButton(panel4, QStyle::SP_ArrowForward, false);
  SpeedButton6 = toolButton(panel4, QStyle::SP_FileDialogContentsView, true);
  SpeedButton1 = toolButton(panel4, QStyle::SP_TitleBarShadeButton, true);
  SpeedButton2 = toolButton(panel4, QStyle::SP_FileDialogDetailedView, false);
  SpeedButton10 = toolButton(panel4, QStyle::SP_FileDialogListView, true);
  SpeedButton4 = toolButton(panel4, QStyle::SP_DirIcon, false);
  SpeedButton3 = toolButton(panel4, QStyle::SP_DialogYesButton, false);
  // Hidden, yet its click is still wired below.
  SpeedButton3->hide();
  top->addWidget(Edit1);
  top->addWidget(BitBtn1);
  for (QToolButton* b : {SpeedButton7, SpeedButton8, SpeedButton6, SpeedButton1, SpeedButton2, SpeedButton10,
                         SpeedButton4, SpeedButton3})
    top->addWidget(b);
  top->addStretch(1);
  outer->addWidget(panel4);

  Splitter1 = new QSplitter(Qt::Horizontal, central);
  Splitter1->setHandleWidth(2);
  // Neither pane can be dragged shut.
  Splitter1->setChildrenCollapsible(false);
  outer->addWidget(Splitter1, 1);

  // Panel1: result list and browse list.
  Panel1 = new QWidget(Splitter1);
  auto* left = new QVBoxLayout(Panel1);
  left->setContentsMargins(2, 2, 2, 2);
  PageControl1 = new QTabWidget(Panel1);
  PageControl1->setTabPosition(QTabWidget::South);
  left->addWidget(PageControl1);
  TabSheet1 = new QWidget;
  auto* t1 = new QVBoxLayout(TabSheet1);
  t1->setContentsMargins(0, 0, 0, 0);
  ListView1 = listView(TabSheet1);
  ListView1->setColumnCount(2);
  ListView1->header()->resizeSection(0, 100);
  ListView1->header()->resizeSection(1, 100);
  ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
  t1->addWidget(ListView1);
  PageControl1->addTab(TabSheet1, gbk::toQString(gbk::lit("查找結果")));
  TabSheet2 = new QWidget;
  auto* t2 = new QVBoxLayout(TabSheet2);
  t2->setContentsMargins(0, 0, 0, 0);
  t2->setSpacing(0);
  ComboBox1 = new QComboBox(TabSheet2);
  ComboBox1->setFixedHeight(25);
  ComboBox1->setMaxVisibleItems(10);
  ListView2 = listView(TabSheet2);
  ListView2->setColumnCount(1);
  // The header is replaced by a record count once `fillBrowseList` completes.
  ListView2->setHeaderLabels({gbk::toQString(gbk::lit("辭典"))});
  ListView2->header()->resizeSection(0, 170);
  t2->addWidget(ComboBox1);
  t2->addWidget(ListView2);
  PageControl1->addTab(TabSheet2, gbk::toQString(gbk::lit("瀏覽辭典")));

  // Panel2: the button bar over the entry view.
  auto* panel2 = new QWidget(Splitter1);
  auto* right = new QVBoxLayout(panel2);
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(0);
  auto* panel3 = new QWidget(panel2);
  panel3->setFixedHeight(29);
  auto* bar = new QHBoxLayout(panel3);
  bar->setContentsMargins(2, 1, 2, 1);
  bar->setSpacing(2);
  BitBtn2 = new QPushButton(panel3);
  BitBtn2->setEnabled(false);
  BitBtn3 = new QPushButton(panel3);
  SpeedButton5 = new QToolButton(panel3);
  SpeedButton5->setCheckable(true);
  SpeedButton9 = toolButton(panel3, QStyle::SP_DesktopIcon, true);
  BitBtn5 = new QPushButton(panel3);
  BitBtn6 = new QPushButton(panel3);
  BitBtn4 = new QPushButton(panel3);
  bar->addWidget(BitBtn2);
  bar->addWidget(BitBtn3);
  bar->addWidget(SpeedButton5);
  bar->addWidget(SpeedButton9);
  bar->addWidget(BitBtn5);
  bar->addWidget(BitBtn6);
  bar->addWidget(BitBtn4);
  bar->addStretch(1);
  right->addWidget(panel3);
  NrMemo->setParent(panel2);
  NrMemo->SetStyle(&FStyle1);
  NrMemo->setContextMenuPolicy(Qt::CustomContextMenu);
  right->addWidget(NrMemo, 1);
  Splitter1->addWidget(Panel1);
  Splitter1->addWidget(panel2);
  // The two sizes add up to the 739 pixel starting width, and stretch factor 1 gives any extra
  // width to the entry side.
  Splitter1->setSizes({185, 554});
  Splitter1->setStretchFactor(1, 1);

  // StatusBar1: five panels; panel 4 holds the progress bar while a look-up runs.
  const int widths[5] = {170, 40, 70, 100, 50};
  for (int i = 0; i < 5; ++i) {
    // Status panels are made in index order; the progress bar is added after all five.
    StatusPanels[i] = NewTextLabel(this, nullptr);
    StatusPanels[i]->setFixedWidth(widths[i]);
    statusBar()->addWidget(StatusPanels[i]);
  }
  ProgressBar = new QProgressBar(this);
  ProgressBar->setMinimum(0);
  ProgressBar->setTextVisible(false);
  ProgressBar->setFixedWidth(100);
  ProgressBar->hide();
  statusBar()->addWidget(ProgressBar);

  Timer1 = new QTimer(this);
  // Ticks every 500 ms from the moment the form is built.
  Timer1->setInterval(500);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer1->start();

  FindDialog1 = new TFindDialog(this);
  FindDialog1->OnFind = [this] { FindDialog1Find(); };
  RPPrint1.SetLM(20);
  RPPrint1.SetRM(20);
  RPPrint1.SetTM(20);
  RPPrint1.SetBM(20);

  // Must come before the `setDefaultAction` and `setIcon` calls below, which use actions that
  // `buildMenus` creates.
  buildMenus();

  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  // Key presses in the look-up box's text field go to the form's `eventFilter`.
  Edit1->lineEdit()->installEventFilter(this);
  connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
  connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
  connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
  connect(BitBtn5, &QPushButton::clicked, this, [this] { BitBtn5Click(); });
  connect(BitBtn6, &QPushButton::clicked, this, [this] { BitBtn6Click(); });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
  connect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });
  connect(SpeedButton5, &QToolButton::clicked, this, [this] { SpeedButton5Click(); });
  connect(SpeedButton6, &QToolButton::clicked, this, [this] { SpeedButton6Click(); });
  connect(SpeedButton10, &QToolButton::clicked, this, [this] { SpeedButton10Click(); });
  // A default action gives the button the action's icon, checked state and trigger, so the icons
  // set on the actions below are the ones these buttons show.
  SpeedButton7->setDefaultAction(PrevItem);
  SpeedButton8->setDefaultAction(NextItem);
  SpeedButton9->setDefaultAction(Action_Smooth);
  SpeedButton4->setDefaultAction(DictMng);
  // The buttons of actions show the actions' icons.
  PrevItem->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
  NextItem->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
  DictMng->setIcon(style()->standardIcon(QStyle::SP_DirIcon));

  // The row being left is handled first, resetting its icon, before the new row shows its entry.
  for (QTreeWidget* list : {ListView1, ListView2})
    connect(list, &QTreeWidget::currentItemChanged, this,
            [this, list](QTreeWidgetItem* now, QTreeWidgetItem* was) {
              if (was) ListView1SelectItem(list, was, false);
              if (now) ListView1SelectItem(list, now, true);
            });
  connect(ListView2, &QTreeWidget::itemDoubleClicked, this, [this] { ListView2DblClick(); });
  connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Click(); });
  connect(ListView1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupMenu2->popup(ListView1->viewport()->mapToGlobal(p)); });
  connect(NrMemo, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    // The menu is prepared before it is shown.
    PopupMenu1Popup();
    PopupMenu1->popup(NrMemo->mapToGlobal(p));
  });
  NrMemo->OnJump = [this](QObject*, int id) { NrMemoJump(id); };
  Entry.OnMessage = [this](const AnsiString& text) { ShowMessage(text, this); };
}

void TForm1::buildMenus() {
  // Menu items are made with empty text; in this function only the encoding items get a caption.
  // The form as connection context drops each handler when the form is destroyed.
  auto item = [this](QMenu* menu, auto handler, bool checkable = false) {
    QAction* a = menu->addAction(QString());
    a->setCheckable(checkable);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  QMenuBar* MainMenu1 = menuBar();
  MENU_File = MainMenu1->addMenu(QString());
  MENU_SaveAs = item(MENU_File, [this] { BitBtn6Click(); });
  MENU_Print = item(MENU_File, [this] { BitBtn5Click(); });
  MENU_File->addSeparator();
  MENU_Exit = item(MENU_File, [this] { MENU_ExitClick(); });
  N_View = MainMenu1->addMenu(QString());
  N_LvBkColor = item(N_View, [this] { N9Click(); });
  N_LvFont = item(N_View, [this] { N8Click(); });
  N_View->addSeparator();
  N_BkColor = item(N_View, [this] { N_BkColorClick(); });
  N_Font = item(N_View, [this] { BitBtn3Click(); });
  MENU_Option = MainMenu1->addMenu(QString());
  MENU_AlwaysOnTop = item(
      MENU_Option, [this] { SpeedButton1Click(); }, true);
  MENU_SearchAll = item(
      MENU_Option, [this] { SpeedButton6Click(); }, true);
  MENU_Option->addSeparator();
  MENU_Normal = item(
      MENU_Option, [this] { MENU_NormalClick(); }, true);
  MENU_Exact = item(
      MENU_Option, [this] { MENU_ExactClick(); }, true);
  MENU_Include = item(
      MENU_Option, [this] { MENU_IncludeClick(); }, true);
  MENU_Option->addSeparator();
  MENU_Language = MainMenu1->addMenu(QStringLiteral("&Encoding"));
  // The encoding menu is hidden, but its items are still made and wired.
  MENU_Language->menuAction()->setVisible(false);
  MENU_GB = item(
      MENU_Language, [this] { MENU_GBClick(); }, true);
  MENU_GB->setText(QStringLiteral("&GB"));
  MENU_BIG5 = item(
      MENU_Language, [this] { MENU_BIG5Click(); }, true);
  MENU_BIG5->setText(QStringLiteral("&BIG5"));
  MENU_Help = MainMenu1->addMenu(QString());
  MENU_Content = item(MENU_Help, [this] { BitBtn4Click(); });
  MENU_About = item(MENU_Help, [this] { MENU_AboutClick(); });

  PopupMenu1 = new QMenu(this);
  PopMenu_Copy = item(PopupMenu1, [this] { PopMenu_CopyClick(); });
  PopupMenu1->addSeparator();
  PopMenu_SelectAll = item(PopupMenu1, [this] { PopMenu_SelectAllClick(); });
  PopupMenu2 = new QMenu(this);
  N33 = item(PopupMenu2, [this] { N33Click(); });
  PopupMenu2->addSeparator();
  N8 = item(PopupMenu2, [this] { N8Click(); });
  N9 = item(PopupMenu2, [this] { N9Click(); });

  // ActionList1: shortcuts work anywhere in the window.
  auto action = [this](const QKeySequence& key, auto handler, bool checkable = false) {
    auto* a = new QAction(this);
    a->setShortcut(key);
    a->setShortcutContext(Qt::WindowShortcut);
    a->setCheckable(checkable);
    addAction(a);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  PrintToBmp = action(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_U), [this] { PrintToBmpExecute(); });
  Action_FindTxt = action(QKeySequence(Qt::CTRL | Qt::Key_F), [this] { Action_FindTxtExecute(); });
  Action_FindNext = action(QKeySequence(Qt::Key_F3), [this] { FindNextInEntry(); });
  PrevItem = action(QKeySequence(Qt::CTRL | Qt::Key_B), [this] { PrevItemExecute(); });
  NextItem = action(QKeySequence(Qt::CTRL | Qt::Key_N), [this] { NextItemExecute(); });
  Action_Smooth = action(
      QKeySequence(Qt::Key_F6), [this] { Action_SmoothExecute(); }, true);
  ReLoadQz = action(QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { ReLoadQzExecute(); });
  // Has no key; it is reached through `SpeedButton4`.
  DictMng = action(QKeySequence(), [this] { DictMngExecute(); });
  PopMenu_Copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
  PopMenu_SelectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  // Copy and select-all are added to the entry view with a widget-and-children context, so Ctrl+C
  // and Ctrl+A act only while the entry view has focus, while still showing in its popup menu.
  for (QAction* a : {PopMenu_Copy, PopMenu_SelectAll}) {
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    NrMemo->addAction(a);
  }
}

}  // namespace kv
