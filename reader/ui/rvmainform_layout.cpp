// The main window's controls, menus and actions, and their captions.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "dockpanels.h"
#include "formsetup.h"
#include "paths.h"
#include "readertexts.h"
#include "rvmainform.h"
#include "searchfrm.h"
#include "tabstops.h"
#include "toc.h"
#include "toctree.h"

namespace kv {

namespace {
QString text(int index) {
  // Takes caption number index from the reader's text table and turns it from GBK into a QString.
  return gbk::toQString(GetText(index));
}
QIcon stdIcon(QStyle::StandardPixmap p) {
  // The icons come from the application's style, so they follow the platform's look.
  return QApplication::style()->standardIcon(p);
}
}  // namespace

// The actions exist before the menus and bars add them. BuildMenus runs before BuildToolBars,
// whose visibility hooks write to N_ToolBar and N_SearchBar.
void TMainForm::BuildForm() {
  setObjectName("MainForm");
  setWindowIcon(stdIcon(QStyle::SP_FileDialogInfoView));
  // This is only a starting size; RestorePlacement later sets the kept one.
  resize(800, 600);
  BuildTocImages();
  BuildActions();

  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  PageControl1 = new TDocPageControl(central);
  // Changing tabs brings that tab's document window forward through PageControl1Change.
  PageControl1->OnChange = [this] { PageControl1Change(); };
  PageControl1->OnMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers m) { PageControl1MouseUp(b, m); };
  DockPanels = new TDockPanels(central);
  DockPanels->setObjectName("DockPanels");
  // The hook keeps the tool buttons' check marks in step when a pane closes itself. The pointers
  // are compared as their shared TDockableForm base.
  DockPanels->OnPaneClosing = [this](TDockableForm* pane) {
    if (pane == static_cast<TDockableForm*>(TocPane.data())) Tb_ShowToc->setChecked(false);
    if (pane == static_cast<TDockableForm*>(SearchFrm.data())) Tb_ShowSearch->setChecked(false);
  };
  // Made without a parent; SetClient hands it to the dock panels.
  MdiArea = new QMdiArea;
  MdiArea->setObjectName("MdiArea");
  MdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  MdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  DockPanels->SetClient(MdiArea);
  column->addWidget(PageControl1);
  // The tab row keeps its own height, and stretch 1 gives the dock panels all the height left
  // over.
  column->addWidget(DockPanels, 1);
  setCentralWidget(central);

  BuildMenus();
  BuildToolBars();
  // statusBar() makes the bar on its first call.
  StatusBar1 = statusBar();
  StatusBar1->setObjectName("StatusBar1");
}

bool TMainForm::focusNextPrevChild(bool next) {
  // Qt's own order goes through every document of the work area, and the
  // focus going into one behind brings it forward.
  QWidget* from = focusWidget();
  // The search starts from the focused control, or from the window when nothing has focus. When
  // NextTabStop finds nothing, false is returned and the focus stays put.
  if (QWidget* w = NextTabStop(from ? from : this, next, false)) {
    w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }
  return false;
}

void TMainForm::BuildTocImages() {
  // Folder, document, open document, selected document.
  ImageListToc = std::make_shared<TImageList>();
  // The tree takes four 16×16 images, in the order given above. Their index order matters, because
  // the list is used by position.
  ImageListToc->Width = ImageListToc->Height = 16;
  auto pic = [](QStyle::StandardPixmap p) { return stdIcon(p).pixmap(16, 16).toImage(); };
  // The copy is converted to ARGB32 so the painter can draw on an image with alpha.
  QImage open = pic(QStyle::SP_FileIcon).convertToFormat(QImage::Format_ARGB32);
  {
    QPainter painter(&open);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 120, 215));
    // A blue dot in the lower-right corner, pixels 9 to 14, tells the open document's image apart
    // from the plain document's.
    painter.drawEllipse(QRect(9, 9, 6, 6));
  }
  ImageListToc->Images = {pic(QStyle::SP_DirIcon), pic(QStyle::SP_FileIcon), open,
                          pic(QStyle::SP_FileDialogContentsView)};
}

void TMainForm::BuildActions() {
  // Each action gets a name and, when a key is given, a shortcut. It is added to the window so its
  // key works even when it sits on no menu or bar. triggered calls the given member function.
  auto action = [this](QAction*& a, const char* name, void (TMainForm::*run)(), QKeySequence key = {}) {
    a = new QAction(this);
    a->setObjectName(name);
    if (!key.isEmpty()) {
      a->setShortcut(key);
      // With WindowShortcut the key works anywhere in the main window, including inside its
      // document windows.
      a->setShortcutContext(Qt::WindowShortcut);
    }
    addAction(a);
    connect(a, &QAction::triggered, this, [this, run] { (this->*run)(); });
  };
  action(Action_OpenToc, "Action_OpenToc", &TMainForm::Action_OpenTocExecute,
         QKeySequence(Qt::CTRL | Qt::Key_O));
  action(Action_FindText, "Action_FindText", &TMainForm::Action_FindTextExecute,
         QKeySequence(Qt::CTRL | Qt::Key_F));
  action(Action_FindNext, "Action_FindNext", &TMainForm::Action_FindNextExecute, QKeySequence(Qt::Key_F3));
  action(Action_Print, "Action_Print", &TMainForm::Action_PrintExecute, QKeySequence(Qt::CTRL | Qt::Key_P));
  action(Action_Close, "Action_Close", &TMainForm::Action_CloseExecute);
  action(Action_TocBk, "Action_TocBk", &TMainForm::Action_TocBkExecute);
  action(Action_TocFont, "Action_TocFont", &TMainForm::Action_TocFontExecute);
  action(Action_Bk, "Action_Bk", &TMainForm::Action_BkExecute);
  action(Action_ChangeFont, "Action_ChangeFont", &TMainForm::Action_ChangeFontExecute);
  action(Action_ToolBar, "Action_ToolBar", &TMainForm::Action_ToolBarExecute);
  action(Action_SearchBar, "Action_SearchBar", &TMainForm::Action_SearchBarExecute);
  action(Action_WindowCascade, "Action_WindowCascade", &TMainForm::Action_WindowCascadeExecute);
  action(Action_WindowHorizon, "Action_WindowHorizon", &TMainForm::Action_WindowHorizonExecute);
  action(Action_WindowVertically, "Action_WindowVertically", &TMainForm::Action_WindowVerticallyExecute);
  action(Action_HelpContent, "Action_HelpContent", &TMainForm::Action_HelpContentExecute);
  action(Action_About, "Action_About", &TMainForm::Action_AboutExecute);
  action(Action_Search, "Action_Search", &TMainForm::Action_SearchExecute);
  action(Action_ShowToc, "Action_ShowToc", &TMainForm::Action_ShowTocExecute);
  action(Action_ShowSearchFrm, "Action_ShowSearchFrm", &TMainForm::Action_ShowSearchFrmExecute);
  action(Action_AutoScroll, "Action_AutoScroll", &TMainForm::Action_AutoScrollExecute,
         QKeySequence(Qt::Key_F5));
  action(Action_Smooth, "Action_Smooth", &TMainForm::Action_SmoothExecute, QKeySequence(Qt::Key_F6));
  // The contents command starts checked, because the pane is shown at start. The search command
  // starts unchecked, because CreateSearchPane closes its pane.
  Action_ShowToc->setCheckable(true);
  Action_ShowToc->setChecked(true);
  Action_ShowSearchFrm->setCheckable(true);
  Action_Smooth->setCheckable(true);

  Action_OpenToc->setIcon(stdIcon(QStyle::SP_DialogOpenButton));
  Action_Bk->setIcon(stdIcon(QStyle::SP_DesktopIcon));
  Action_ChangeFont->setIcon(stdIcon(QStyle::SP_FileDialogDetailedView));
  Action_TocBk->setIcon(stdIcon(QStyle::SP_DirHomeIcon));
  Action_TocFont->setIcon(stdIcon(QStyle::SP_FileDialogListView));
  Action_ShowToc->setIcon(stdIcon(QStyle::SP_DirOpenIcon));
  Action_ShowSearchFrm->setIcon(stdIcon(QStyle::SP_FileDialogContentsView));
  Action_Smooth->setIcon(stdIcon(QStyle::SP_DialogApplyButton));
  Action_Search->setIcon(stdIcon(QStyle::SP_ArrowRight));
  Action_Close->setIcon(stdIcon(QStyle::SP_DialogCloseButton));
  Action_About->setIcon(stdIcon(QStyle::SP_MessageBoxInformation));
  Action_HelpContent->setIcon(stdIcon(QStyle::SP_DialogHelpButton));
}

void TMainForm::BuildMenus() {
  QMenuBar* bar = menuBar();
  Menu_File = bar->addMenu(QString());
  Menu_File->setObjectName("Menu_File");
  Menu_File->addAction(Action_OpenToc);
  Menu_File->addSeparator();
  Menu_File->addAction(Action_FindText);
  Menu_File->addAction(Action_FindNext);
  Menu_File->addSeparator();
  Menu_File->addAction(Action_Print);
  Menu_File->addAction(Action_Close);

  Menu_View = bar->addMenu(QString());
  Menu_View->setObjectName("Menu_View");
  Menu_View->addAction(Action_TocBk);
  Menu_View->addAction(Action_TocFont);
  Menu_View->addSeparator();
  Menu_View->addAction(Action_Bk);
  Menu_View->addAction(Action_ChangeFont);
  Menu_View->addSeparator();
  Menu_ToolBar = Menu_View->addMenu(QString());
  Menu_ToolBar->setObjectName("Menu_ToolBar");
  N_ToolBar = Menu_ToolBar->addAction(QString());
  N_ToolBar->setCheckable(true);
  // Both bars start visible, so both items start checked. Each item runs the bar command, which
  // then sets the check from what is on screen.
  N_ToolBar->setChecked(true);
  connect(N_ToolBar, &QAction::triggered, this, [this] { Action_ToolBar->trigger(); });
  N_SearchBar = Menu_ToolBar->addAction(QString());
  N_SearchBar->setCheckable(true);
  N_SearchBar->setChecked(true);
  connect(N_SearchBar, &QAction::triggered, this, [this] { Action_SearchBar->trigger(); });

  N1 = bar->addMenu(QString());
  N1->setObjectName("N1");
  N3 = N1->addMenu(QString());
  N3->setObjectName("N3");
  // N3 holds ten "store" items and N1 ten "go to" items. n is captured by value, so each item
  // keeps its own slot, 0 to 9.
  for (int n = 0; n < 10; ++n) {
    N01_BookMark[n] = N3->addAction(QString());
    N01_BookMark[n]->setObjectName(QString("N01_BookMark%1").arg(n));
    connect(N01_BookMark[n], &QAction::triggered, this, [this, n] { SetBookmark(n); });
  }
  N1->addSeparator();
  for (int n = 0; n < 10; ++n) {
    N_BookMark[n] = N1->addAction(QString());
    N_BookMark[n]->setObjectName(QString("N_BookMark%1").arg(n));
    connect(N_BookMark[n], &QAction::triggered, this, [this, n] { GotoBookmark(n); });
  }

  Menu_Window = bar->addMenu(QString());
  Menu_Window->setObjectName("Menu_Window");
  Menu_Window->addAction(Action_WindowCascade);
  Menu_Window->addAction(Action_WindowHorizon);
  Menu_Window->addAction(Action_WindowVertically);

  Menu_Help = bar->addMenu(QString());
  Menu_Help->setObjectName("Menu_Help");
  // N11 is a separate item that fires Action_HelpContent. ApplyCaptions enables or disables the
  // two together.
  N11 = Menu_Help->addAction(QString());
  N11->setIcon(Action_HelpContent->icon());
  connect(N11, &QAction::triggered, this, [this] { Action_HelpContent->trigger(); });
  Menu_Help->addAction(Action_About);

  // The tree's context-menu hook in CreateTocPane opens this menu.
  PopupMenuToc = new QMenu(this);
  PopupMenuToc->setObjectName("PopupMenuToc");
  PopupMenuToc->addAction(Action_TocBk);
  PopupMenuToc->addAction(Action_TocFont);
}

void TMainForm::BuildToolBars() {
  ToolBar1 = addToolBar(QString());
  ToolBar1->setObjectName("ToolBar1");
  ToolBar1->setIconSize(QSize(32, 32));
  ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  ToolBar1->setMovable(false);
  for (QAction* a : {Action_Bk, Action_ChangeFont, Action_TocBk, Action_TocFont}) ToolBar1->addAction(a);
  ToolBar1->addSeparator();
  ToolBar1->addAction(Action_ShowToc);
  ToolBar1->addAction(Action_ShowSearchFrm);
  ToolBar1->addAction(Action_Smooth);
  // These are the buttons the bar made for the actions. The show commands and OnPaneClosing set
  // their check marks.
  Tb_ShowToc = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(Action_ShowToc));
  Tb_ShowSearch = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(Action_ShowSearchFrm));
  Tb_Smooth = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(Action_Smooth));

  SearchBar = addToolBar(QString());
  SearchBar->setObjectName("SearchBar");
  SearchBar->setMovable(false);
  EdSearch = new QComboBox(SearchBar);
  EdSearch->setObjectName("EdSearch");
  EdSearch->setEditable(true);
  // With NoInsert, pressing Enter adds nothing to the list; entries come only through the history.
  EdSearch->setInsertPolicy(QComboBox::NoInsert);
  // The history tells letter cases apart: leaving the box must not turn a
  // typed word into an entry that differs from it only in case.
  EdSearch->completer()->setCaseSensitivity(Qt::CaseSensitive);
  EdSearch->setMinimumWidth(220);
  EdSearch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(EdSearch->lineEdit(), &QLineEdit::returnPressed, this, [this] { EdSearchKeyPress(13); });
  SearchBar->addWidget(EdSearch);
  SbSearch = new QToolButton(SearchBar);
  SbSearch->setObjectName("SbSearch");
  // With its default action the button runs Action_Search when clicked and shows that action's
  // icon.
  SbSearch->setDefaultAction(Action_Search);
  SearchBar->addWidget(SbSearch);
  SbFullText = new QToolButton(SearchBar);
  SbFullText->setObjectName("SbFullText");
  SbFullText->setCheckable(true);
  SbFullText->setIcon(stdIcon(QStyle::SP_FileDialogDetailedView));
  SearchBar->addWidget(SbFullText);

  // The scroll speed band stays hidden.
  ToolBar2 = addToolBar(QString());
  ToolBar2->setObjectName("ToolBar2");
  Tb_AutoScrollStep = new QSlider(Qt::Horizontal, ToolBar2);
  Tb_AutoScrollStep->setObjectName("Tb_AutoScrollStep");
  // The range is 1 to 50, so the step sent to AutoScroll, 51 minus the value, runs from 50 down to
  // 1.
  Tb_AutoScrollStep->setRange(1, 50);
  Tb_AutoScrollStep->setValue(45);
  connect(Tb_AutoScrollStep, &QSlider::valueChanged, this, [this](int v) { Tb_AutoScrollStepChange(v); });
  ToolBar2->addWidget(Tb_AutoScrollStep);
  Tb_AutoScroll = new QToolButton(ToolBar2);
  Tb_AutoScroll->setObjectName("Tb_AutoScroll");
  // A check button of its own: the command answers whether the page scrolls.
  Tb_AutoScroll->setCheckable(true);
  // The click flips the check mark itself, and the command then sets it again from the document's
  // answer.
  connect(Tb_AutoScroll, &QToolButton::clicked, this, [this] { Action_AutoScroll->trigger(); });
  ToolBar2->addWidget(Tb_AutoScroll);
  ToolBar2->hide();
  // Hiding the toggle action keeps the bar out of the bars' context menu, so it cannot be shown
  // from there.
  ToolBar2->toggleViewAction()->setVisible(false);
  // A bar hidden or shown from the bars' own menu keeps its check mark in step
  // (ToolBar1Exit).
  connect(ToolBar1, &QToolBar::visibilityChanged, this,
          [this](bool) { N_ToolBar->setChecked(!ToolBar1->isHidden()); });
  connect(SearchBar, &QToolBar::visibilityChanged, this,
          [this](bool) { N_SearchBar->setChecked(!SearchBar->isHidden()); });
}

void TMainForm::ApplyCaptions() {
  // Every caption is read from the reader's text table by its number, so the same numbers name a
  // command everywhere.
  Menu_File->setTitle(text(0));
  Menu_View->setTitle(text(1));
  // This title joins text 53 to a fixed "(&Bookmark)", which gives the menu Alt+B.
  N1->setTitle(gbk::toQString(GetText(53) + "(&Bookmark)"));
  Tb_AutoScroll->setText(text(18));
  Menu_Window->setTitle(text(2));
  Menu_Help->setTitle(text(3));
  Menu_ToolBar->setTitle(text(14));
  N_ToolBar->setText(text(14));
  N_SearchBar->setText(text(15));
  SetHint(SbFullText, text(48));
  struct Caption {
    QAction* action;
    int caption;  // -1: none
    int hint;     // -1: none
  };
  // An entry of -1 is skipped. Action_Search gets only a hint, so its text stays empty and
  // SbSearch shows just its icon.
  const Caption captions[] = {
      {Action_OpenToc, 19, -1},       {Action_FindText, 22, -1},
      {Action_FindNext, 23, -1},      {Action_Print, 20, -1},
      {Action_Close, 8, -1},          {Action_TocBk, 7, 7},
      {Action_TocFont, 6, 6},         {Action_Bk, 5, 5},
      {Action_ChangeFont, 4, 4},      {Action_ToolBar, 14, -1},
      {Action_SearchBar, 15, -1},     {Action_WindowCascade, 10, -1},
      {Action_WindowHorizon, 11, -1}, {Action_WindowVertically, 12, -1},
      {Action_About, 9, -1},          {Action_Search, -1, 13},
      {Action_ShowToc, 16, 16},       {Action_ShowSearchFrm, 17, 17},
      {Action_AutoScroll, 18, 18},    {Action_Smooth, 21, -1},
  };
  for (const Caption& c : captions) {
    if (c.caption >= 0) c.action->setText(text(c.caption));
    if (c.hint >= 0) SetHint(c.action, text(c.hint));
  }
  SearchBar->setWindowTitle(text(15));
  ToolBar1->setWindowTitle(text(14));
  ToolBar2->setWindowTitle(text(24));
  N3->setTitle(text(54));
  N11->setText(text(55));
  // Help is offered only where its file is there.
  const bool help = path::fileExists(HelpFile());
  N11->setEnabled(help);
  Action_HelpContent->setEnabled(help);
  // The bookmark items are filled last, once their menus have titles.
  UpdateBookmarkMenus();
}

}  // namespace kv
