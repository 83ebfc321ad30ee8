#pragma once
// The reader's main window: menus, tool bars, the row of document tabs, the
// work area of the document windows, the four dock panels with the contents
// pane and the search pane, and the status bar. Its parts live in files by
// command group:
//   rvmainform.cpp           start-up, fonts, messages, closing
//   rvmainform_layout.cpp    the controls, menus, actions and captions
//   rvmainform_commands.cpp  the menu and tool bar commands
//   rvmainform_state.cpp     bookmarks, history, placement, open documents
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dicthandoff.h"
#include "docpages.h"
#include "docstate.h"
#include "gbk.h"
#include "imagelist.h"
#include "rpstyle.h"
#include "searchhistory.h"

class QAction;
class QComboBox;
class QFont;
class QMdiArea;
class QMenu;
class QSlider;
class QStatusBar;
class QToolBar;
class QToolButton;

namespace kv {

class FMyConfig;
class FQzClass;
class FTocTree;
class TDockPanels;
class TDockPanel;
class TDockableForm;
class TSearchFrm;
enum class TCloseAction;

// What a start needs to know; the program fills it from its command line,
// tests from their own folders.
struct TMainFormStart {
  AnsiString ProgramDir;  // ending in "/"; empty: the executable's folder
  AnsiString ExeName = "Kirvan";
  AnsiString Param1;         // the first command-line argument, "" when none
  AnsiString ConfigDir;      // the application-data folder; empty: the user's
  AnsiString CurrentDir;     // empty: the process's
  std::string RegistryRoot;  // empty: the user's registry
};

// The main window's own messages.
enum : int {
  WM_LOADQZ = 1025,
  WM_HIDEDOCKPANEL = 1026,
  WM_LOADTOC = 1027,
  WM_RESTOREPLACEMENT = 1028,
  WM_REOPENDOCUMENTS = 1029,
};

class TMainForm : public QMainWindow, public FDocumentHost {
  Q_OBJECT

 public:
  explicit TMainForm(const TMainFormStart& start = {}, QWidget* Owner = nullptr);
  ~TMainForm() override;

  // --- components
  QToolBar* ToolBar1 = nullptr;
  QToolBar* SearchBar = nullptr;
  QToolBar* ToolBar2 = nullptr;
  QComboBox* EdSearch = nullptr;
  QToolButton* SbSearch = nullptr;
  QToolButton* SbFullText = nullptr;
  QSlider* Tb_AutoScrollStep = nullptr;
  QToolButton* Tb_AutoScroll = nullptr;
  QToolButton* Tb_ShowToc = nullptr;
  QToolButton* Tb_ShowSearch = nullptr;
  QToolButton* Tb_Smooth = nullptr;
  TDocPageControl* PageControl1 = nullptr;
  TDockPanels* DockPanels = nullptr;
  QMdiArea* MdiArea = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  TRPStyle RPStyle1;
  std::shared_ptr<TImageList> ImageListToc;

  QMenu* Menu_File = nullptr;
  QMenu* Menu_View = nullptr;
  QMenu* N1 = nullptr;  // bookmarks
  QMenu* N3 = nullptr;  // store a bookmark
  QMenu* Menu_Window = nullptr;
  QMenu* Menu_Help = nullptr;
  QMenu* Menu_ToolBar = nullptr;
  QMenu* PopupMenuToc = nullptr;
  QAction* N_ToolBar = nullptr;
  QAction* N_SearchBar = nullptr;
  QAction* N11 = nullptr;
  std::array<QAction*, 10> N01_BookMark{};
  std::array<QAction*, 10> N_BookMark{};

  // ActionList1
  QAction* Action_OpenToc = nullptr;
  QAction* Action_FindText = nullptr;
  QAction* Action_FindNext = nullptr;
  QAction* Action_Print = nullptr;
  QAction* Action_Close = nullptr;
  QAction* Action_TocBk = nullptr;
  QAction* Action_TocFont = nullptr;
  QAction* Action_Bk = nullptr;
  QAction* Action_ChangeFont = nullptr;
  QAction* Action_ToolBar = nullptr;
  QAction* Action_SearchBar = nullptr;
  QAction* Action_WindowCascade = nullptr;
  QAction* Action_WindowHorizon = nullptr;
  QAction* Action_WindowVertically = nullptr;
  QAction* Action_HelpContent = nullptr;
  QAction* Action_About = nullptr;
  QAction* Action_Search = nullptr;
  QAction* Action_ShowToc = nullptr;
  QAction* Action_ShowSearchFrm = nullptr;
  QAction* Action_AutoScroll = nullptr;
  QAction* Action_Smooth = nullptr;

  // --- fields
  QPointer<FTocTree> TocPane;
  QPointer<TSearchFrm> SearchFrm;
  AnsiString ProgramDir;
  AnsiString ExeName;
  AnsiString TocDir;
  AnsiString UserDir;
  std::int32_t DocTextStyle = -1;
  std::unique_ptr<FQzClass> QzTable;
  AnsiString SearchWord;
  std::int32_t QzWidth = 0;
  std::int32_t QzHeight = 0;
  DictHandOff Dict;
  AnsiString VersionText;
  std::unique_ptr<FMyConfig> Config;
  FSearchHistory History;

  // Dialogs that tests answer in place of a person: the open dialog gives
  // the chosen file or "" when cancelled.
  std::function<AnsiString(const AnsiString& fileName, const QString& filter)> ExecOpenDialog;
  // The background dialog: true when it ended with OK (it saves the settings).
  std::function<bool(int mode)> ExecBkDialog;

  // --- start-up and messages (rvmainform.cpp)
  void Dispatch(int message);
  AnsiString GetVersionText() const;
  void PostMessage(int message);
  void InitQzTable();
  void LoadQzTable();
  void CreateTocPane();
  void CreateSearchPane();
  void AddDocTextStyle();
  void ApplyFonts();
  void ReloadToc();
  void FormCreate();
  void FormClose();
  AnsiString ExeIni() const;

  // --- layout and captions (rvmainform_layout.cpp)
  void ApplyCaptions();

  // --- commands (rvmainform_commands.cpp)
  void Action_OpenTocExecute();
  void Action_FindTextExecute();
  void Action_FindNextExecute();
  void Action_PrintExecute();
  void Action_CloseExecute();
  void Action_TocBkExecute();
  void Action_TocFontExecute();
  void Action_BkExecute();
  void Action_ChangeFontExecute();
  void Action_ToolBarExecute();
  void Action_SearchBarExecute();
  void Action_WindowCascadeExecute();
  void Action_WindowHorizonExecute();
  void Action_WindowVerticallyExecute();
  void Action_HelpContentExecute();
  void Action_AboutExecute();
  void Action_SearchExecute();
  void Action_ShowTocExecute();
  void Action_ShowSearchFrmExecute();
  void Action_AutoScrollExecute();
  void Action_SmoothExecute();
  void ApplySmoothing(bool on);
  void EdSearchKeyPress(char key);
  void PageControl1Change();
  void PageControl1MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift);
  void Tb_AutoScrollStepChange(int position);
  void CloseAllDocuments();
  void PaneClose(TDockableForm* Sender, TCloseAction& Action);
  void QryDict(QObject* Sender, const AnsiString& word);
  // The document window of the active tab, or null.
  TDocForm* ActiveForm() const;
  AnsiString HelpFile() const;

  // --- kept state (rvmainform_state.cpp)
  void UpdateBookmarkMenus();
  void GotoBookmark(int n);
  void SetBookmark(int n);
  // The application's key hook: Alt+digit and Ctrl+digit.
  bool BookmarkShortCut(int key, Qt::KeyboardModifiers modifiers);
  void LoadHistory();
  void AddHistory();
  void SaveHistory();
  void RestorePlacement();
  void SaveWindowPlacement();
  void SaveOpenDocuments();
  void ReopenDocuments();

  // FDocumentHost
  FDocumentView* OpenPath(const AnsiString& path) override;
  std::vector<FDocumentView*> Documents() override;
  FDocumentView* ActiveDocument() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Tab and Shift+Tab among the window's controls reach only the document
  // in front, never bringing another one forward.
  bool focusNextPrevChild(bool next) override;

 private:
  void BuildForm();
  void BuildActions();
  void BuildMenus();
  void BuildToolBars();
  void BuildTocImages();
  void TileWindows(Qt::Orientation orientation);
  void RunFontCommand(bool toc);
  void RunBkCommand(int mode);

  std::unique_ptr<TDocFormFactory> factory_;
  bool closed_ = false;
  // The placement waits for the window's frame.
  bool placing_ = false;
  FPlacement pendingPlacement_;
  QSize placedSize_;
};

}  // namespace kv
