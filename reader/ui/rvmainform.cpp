#include "rvmainform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QLayout>
#include <QMdiArea>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include "appdirs.h"
#include "dockpanels.h"
#include "mainstart.h"
#include "myconfig.h"
#include "pageviewsurface.h"
#include "paths.h"
#include "pathtext.h"
#include "qzclass.h"
#include "qzini.h"
#include "readertexts.h"
#include "searchfrm.h"
#include "toctree.h"

namespace kv {

TMainForm::TMainForm(const TMainFormStart& start, QWidget* Owner)
    : QMainWindow(Owner), Dict(start.RegistryRoot.empty() ? TRegistry::DefaultRoot() : start.RegistryRoot) {
  // The documents' pages come into this window once it is on the screen.
  PrepareForPageViews(this);
  BuildForm();
  // The panes take their sizes from the client area: lay it out before they
  // come.
  layout()->activate();
  centralWidget()->layout()->activate();
  // 1. The bookmark keys, before the focused control sees them.
  qApp->installEventFilter(this);
  DocTextStyle = -1;
  // 2, 3.
  ProgramDir = start.ProgramDir.empty() ? appdirs::programDir() : withTrailingSep(start.ProgramDir);
  ExeName = start.ExeName;
  VersionText = GetVersionText();
  // 4.
  EdSearch->setEditText(QString());
  DockPanels->CollapseDockPanels();
  // 5, 6.
  AnsiString configDir = start.ConfigDir.empty() ? AnsiString(appdirs::configDir()) : start.ConfigDir;
  AnsiString iniPath = GetUserIniPath(configDir, ExeIni(), UserDir);
  Config = std::make_unique<FMyConfig>();
  Config->Type = 1;
  Config->IniFileName = iniPath;
  Config->Load();
  factory_ = std::make_unique<TDocFormFactory>(MdiArea, PageControl1, Config.get());
  // 7.
  setWindowTitle(gbk::toQString(GetText(25) + " " + VersionText));
  // 8.
  AnsiString current = start.CurrentDir.empty() ? gbk::fromQString(QDir::currentPath()) : start.CurrentDir;
  TocDir = ChooseTocDir(ProgramDir, start.Param1, *Config, current);
  // 9, 10.
  History = FSearchHistory(UserDir);
  LoadHistory();
  Dict.ProbeDictionary();
  // 11 - 14.
  InitQzTable();
  CreateTocPane();
  CreateSearchPane();
  ApplyFonts();
  // 15 - 17.
  TocPane->Directory = TocDir;
  ApplyCaptions();
  RestorePlacement();
  // 18: the rare characters at once; 19: the contents once the loop runs.
  Dispatch(WM_LOADQZ);
  PostMessage(WM_LOADTOC);
  FormCreate();
}

TMainForm::~TMainForm() {
  qApp->removeEventFilter(this);
  // An application that ends without closing its window (a quit from the
  // session) keeps the user's state all the same.
  if (isVisible()) FormClose();
  // The search stops before the tree it walks goes; the pane frees its
  // document windows while the work area holding them still stands.
  delete SearchFrm.data();
  delete TocPane.data();
}

AnsiString TMainForm::GetVersionText() const {
  return ReaderVersionText();
}

AnsiString TMainForm::ExeIni() const {
  return ProgramDir + ExeName + ".ini";
}

// ---------------------------------------------------------------- messages

void TMainForm::Dispatch(int message) {
  switch (message) {
    case WM_LOADQZ:
      LoadQzTable();
      break;
    case WM_LOADTOC:
      ReloadToc();
      break;
    case WM_RESTOREPLACEMENT:
      RestorePlacement();
      break;
    case WM_REOPENDOCUMENTS:
      ReopenDocuments();
      break;
    default:
      break;
  }
}

void TMainForm::PostMessage(int message) {
  QMetaObject::invokeMethod(
      this, [this, message] { Dispatch(message); }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------- start-up steps

void TMainForm::InitQzTable() {
  if (!QzTable) QzTable = std::make_unique<FQzClass>();
  QzTable->Dir = ProgramDir + "qz" + PathSep;
}

void TMainForm::LoadQzTable() {
  if (!QzTable) return;
  LoadIni(*QzTable, [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
}

void TMainForm::CreateTocPane() {
  if (TocPane) return;
  TocPane = new FTocTree(this);
  TocPane->setObjectName("TocPane");
  TocPane->MainWnd = DockPanels;
  TocPane->OnClose = [this](TDockableForm* sender, TCloseAction& action) { PaneClose(sender, action); };
  TocPane->OnQryDict = [this](QObject* sender, const AnsiString& word) { QryDict(sender, word); };
  TocPane->Style = &RPStyle1;
  TocPane->SetConfig(Config.get());
  TocPane->TreeView->SetImages(ImageListToc);
  TocPane->TreeView->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(TocPane->TreeView, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    if (!TocPane) return;
    // A right click selects the node under the mouse first.
    if (QTreeWidgetItem* item = TocPane->TreeView->itemAt(p)) TocPane->TreeView->setCurrentItem(item);
    PopupMenuToc->popup(TocPane->TreeView->viewport()->mapToGlobal(p));
  });
  TocPane->Zanpel = Dict.DictPresent;
  TocPane->SetCaption(GetText(26));
  TocPane->resize(width() / 4, height() / 4 * 3);
  TocPane->show();
  TocPane->Qz = QzTable.get();
  TocPane->OnGetTabSheet = [](QObject*, QWidget*) {
    // The sheet joins PageControl1 when its window binds to it.
  };
  TocPane->OnUnSelect = [this](QObject*, FDocWindow*) { Tb_AutoScroll->setChecked(false); };
  TocPane->OnSelect = [](QObject*, FDocWindow*) {};
  TocPane->OnFreeNodes = [this](QObject*) {
    if (SearchFrm) SearchFrm->NodesFreeing();
  };
  TocPane->Pc = PageControl1;
  TocPane->Factory = factory_.get();
  TocPane->ManualDock(DockPanels->LeftDockPanel);
}

void TMainForm::CreateSearchPane() {
  if (SearchFrm) return;
  SearchFrm = new TSearchFrm(this);
  SearchFrm->MainWnd = DockPanels;
  SearchFrm->OnClose = [this](TDockableForm* sender, TCloseAction& action) { PaneClose(sender, action); };
  SearchFrm->StatusBar1 = StatusBar1;
  SearchFrm->resize(width() / 3, height() / 4 * 3);
  SearchFrm->hide();
  SearchFrm->ManualDock(DockPanels->BottomDockPanel);
  // Closing it raises its tool button and leaves the bottom panel collapsed.
  SearchFrm->close();
}

void TMainForm::AddDocTextStyle() {
  DocTextStyle = RPStyle1.AddTextStyle();
  RPStyle1.Tag = DocTextStyle;
}

void TMainForm::ApplyFonts() {
  if (DocTextStyle == -1) AddDocTextStyle();
  const FFontSettings& f = Config->Font;
  auto styles = [](const FFontSettings& s) {
    return TFontStyles((s.FontBold ? fsBold : 0) | (s.FontItalic ? fsItalic : 0) |
                       (s.FontUnderline ? fsUnderline : 0) | (s.FontStrikeOut ? fsStrikeOut : 0));
  };
  // The cell of a rare character: the widest character and the height
  // without external leading. The widest character of the CJK fonts the texts
  // are shown in is a full-width one; Qt's maximum width comes from the
  // font's tables and can be far wider than any character of a text.
  QFontMetrics metrics(MakeFont(f.FontName, f.FontSize, 0));
  RPStyle1.Width = QzWidth = std::max(1, metrics.horizontalAdvance(QChar(0x4E2D)));
  RPStyle1.Height = QzHeight = metrics.height();

  TFontInfo& doc = RPStyle1.GetTextStyle(DocTextStyle);
  doc.FontName = f.FontName;
  doc.Size = f.FontSize;
  doc.Color = f.FontColor;
  doc.CharSet = f.FontCharset;
  doc.Style = styles(f);
  if (f.BkType == 0) RPStyle1.Color = f.BkColor;
  for (int i : {3, 4}) {
    TFontInfo& s = RPStyle1.GetTextStyle(i);
    s.FontName = f.FontName;
    s.Size = f.FontSize;
    s.CharSet = f.FontCharset;
  }
  if (!TocPane) return;
  TocPane->Style = &RPStyle1;
  TocPane->SetConfig(Config.get());
  TocPane->ApplyDocBackground();
  const FFontSettings& t = Config->TocFont;
  TxTreeView* tree = TocPane->TreeView;
  tree->setFont(MakeFont(t.FontName, t.FontSize, styles(t)));
  QPalette p = tree->palette();
  p.setColor(QPalette::Text, ColorToQColor(t.FontColor));
  p.setColor(QPalette::Base, ColorToQColor(t.BkColor));
  tree->setPalette(p);
  if (t.BkType != 0) {
    tree->BkBmpMode = t.BkBmpMode;
    tree->SetBkImage(t.BkFileName);
  } else {
    tree->SetBkImage(AnsiString());
  }
  TocPane->QzWidth = QzWidth;
  TocPane->QzHeight = QzHeight;
}

void TMainForm::ReloadToc() {
  if (!TocPane) return;
  TocPane->Reload();
  setWindowTitle(gbk::toQString(GetText(25) + " " + VersionText + " - " + TocPane->Title()));
}

void TMainForm::FormCreate() {
  // The switch as it was left at the last close.
  ApplySmoothing(SetFontSmoothing(Config->FontSmoothing ? 2 : 1));
}

// ---------------------------------------------------------------- closing

void TMainForm::closeEvent(QCloseEvent* event) {
  FormClose();
  QMainWindow::closeEvent(event);
}

void TMainForm::FormClose() {
  if (closed_) return;
  closed_ = true;
  SaveWindowPlacement();
  SaveOpenDocuments();
  Config->Save();
}

}  // namespace kv
