#pragma once
// The dictionary's main window: the look-up box and its result list, the
// browse list of a dictionary's entries, the entry view and the commands
// around it. Its handlers live in files by command group:
//   mainform.cpp         start-up, captions, messages, closing
//   mainform_layout.cpp  the controls, menus and actions
//   mainform_lookup.cpp  look-up, result rows, history steps, timer
//   mainform_entry.cpp   showing an entry, jumps, looking up the selection
//   mainform_view.cpp    fonts, colours, print, save, find, copy, smoothing
//   mainform_dicts.cpp   the dictionaries, browse list, favourites, the
//                        Sanskrit font and the other windows
#include <QElapsedTimer>
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gbk.h"
#include "instanceblock.h"
#include "qzclass.h"
#include "rpprint.h"
#include "rpstyle.h"
#include "searchtrd.h"
#include "singleinstance.h"
#include "zdbrowse.h"
#include "zddialogs.h"
#include "zdentry.h"
#include "zdhistory.h"
#include "zdimport.h"
#include "zdlist.h"
#include "zdsettings.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace kv {

class TRichPane;
class TFindDialog;
class TForm1;

// What a start needs to know; the program fills it from its command line,
// tests from their own folders.
struct TForm1Start {
  AnsiString ProgramDir;  // ending in "/"; empty: the executable's folder
  std::optional<AnsiString> Word;
  AnsiString BlockName = AnsiString(kInstanceBlockName);
  std::string RegistryRoot;  // empty: the user's registry
};

// The window is the look-up's report target and the result list that
// browsing fills: both add rows through AddResult.
class TForm1 : public QMainWindow, public FSearchReports, public FResultList {
  Q_OBJECT

 public:
  explicit TForm1(const TForm1Start& start = {}, QWidget* Owner = nullptr);
  ~TForm1() override;

  // False: another instance runs and has the word; this one quits at once.
  bool FirstInstance() const { return firstInstance_; }

  // --- components (names as the form has them)
  QComboBox* Edit1 = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QPushButton* BitBtn2 = nullptr;
  QPushButton* BitBtn3 = nullptr;
  QPushButton* BitBtn4 = nullptr;
  QPushButton* BitBtn5 = nullptr;
  QPushButton* BitBtn6 = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QToolButton* SpeedButton2 = nullptr;
  QToolButton* SpeedButton3 = nullptr;
  QToolButton* SpeedButton4 = nullptr;
  QToolButton* SpeedButton5 = nullptr;
  QToolButton* SpeedButton6 = nullptr;
  QToolButton* SpeedButton7 = nullptr;
  QToolButton* SpeedButton8 = nullptr;
  QToolButton* SpeedButton9 = nullptr;
  QToolButton* SpeedButton10 = nullptr;
  QWidget* Panel1 = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QWidget* TabSheet1 = nullptr;
  QWidget* TabSheet2 = nullptr;
  QTreeWidget* ListView1 = nullptr;
  QTreeWidget* ListView2 = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QSplitter* Splitter1 = nullptr;
  TRichPane* NrMemo = nullptr;
  TRPStyle FStyle1;
  TRPPrint RPPrint1;
  QTimer* Timer1 = nullptr;
  QLabel* StatusPanels[5] = {};
  QProgressBar* ProgressBar = nullptr;
  TFindDialog* FindDialog1 = nullptr;

  QMenu* MENU_File = nullptr;
  QMenu* N_View = nullptr;
  QMenu* MENU_Option = nullptr;
  QMenu* MENU_Language = nullptr;
  QMenu* MENU_Help = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QMenu* PopupMenu2 = nullptr;
  QAction* MENU_SaveAs = nullptr;
  QAction* MENU_Print = nullptr;
  QAction* MENU_Exit = nullptr;
  QAction* N_LvBkColor = nullptr;
  QAction* N_LvFont = nullptr;
  QAction* N_BkColor = nullptr;
  QAction* N_Font = nullptr;
  QAction* MENU_AlwaysOnTop = nullptr;
  QAction* MENU_SearchAll = nullptr;
  QAction* MENU_Normal = nullptr;
  QAction* MENU_Exact = nullptr;
  QAction* MENU_Include = nullptr;
  QAction* MENU_GB = nullptr;
  QAction* MENU_BIG5 = nullptr;
  QAction* MENU_Content = nullptr;
  QAction* MENU_About = nullptr;
  QAction* PopMenu_Copy = nullptr;
  QAction* PopMenu_SelectAll = nullptr;
  QAction* N33 = nullptr;
  QAction* N8 = nullptr;
  QAction* N9 = nullptr;
  // ActionList1
  QAction* PrintToBmp = nullptr;
  QAction* Action_FindTxt = nullptr;
  QAction* Action_FindNext = nullptr;
  QAction* PrevItem = nullptr;
  QAction* NextItem = nullptr;
  QAction* Action_Smooth = nullptr;
  QAction* ReLoadQz = nullptr;
  QAction* DictMng = nullptr;

  // --- state
  AnsiString ProgramDir;
  AnsiString VersionText;
  FQzClass QzTable;
  ZdSettings Settings;
  ZdHistory History;
  FDictionaryList Dictionaries;
  FSearchProgress Progress;
  std::unique_ptr<FSearchTrd> SearchThread;
  SingleInstance Instance;
  bool Searching = false;
  AnsiString EntryTitle, EntryText, EntryDictName;
  Fzd* EntryDict = nullptr;
  int DocTextStyle = 6;
  bool BrowseListsDictionaries = true;
  bool ConcatOutput = false;
  int HistoryPos = 1;
  int LastFoundLine = -1;
  int ListView1Tag = 0;
  int ListView2Tag = 0;
  AnsiString LastKey() const { return Entry.LastKey; }
  TEntryBuilder Entry;

  // --- start-up and messages (mainform.cpp)
  void ApplyCaptions();
  void LoadQzTable();
  void ShowDictMng();
  void FormShow();
  void FormClose();
  void MENU_GBClick();
  void MENU_BIG5Click();
  void MENU_ExitClick() { close(); }

  // --- look-up (mainform_lookup.cpp)
  void BitBtn1Click();
  void Edit1KeyDown(int key);
  void StartSearch();
  void ClearResults() override;
  void AddResult(Fzd* dict, int record) override;
  void BeginUpdate() override;
  void EndUpdate() override;
  void SetResultCaption(const AnsiString& caption) override;
  void SearchDone() override;
  void ReportsWaiting() override;
  void AddHistory();
  void LoadHistory();
  void SaveHistory();
  // The look-up box's list from History.Items; its text stays.
  void RefillHistoryBox();
  void PrevItemExecute();
  void NextItemExecute();
  void Timer1Timer();
  // The look-up's progress in the status bar: empty while max is 0.
  void ShowProgress(int pos, int max);
  void ShowDictionaryCount();
  void SetStatusText(int panel, const AnsiString& text);
  AnsiString StatusText(int panel) const;

  // --- entry (mainform_entry.cpp)
  void ListView1SelectItem(QTreeWidget* list, QTreeWidgetItem* item, bool selected);
  void ShowEntry();
  void FreeEntryPictures();
  Fzd* FindDictionary(int index) const;
  void AddDocTextStyle();
  void ApplyTextStyles();
  void NrMemoJump(int id);
  void BitBtn2Click();

  // --- view commands (mainform_view.cpp)
  void ApplyFonts();
  void UpdateSearchModeMenu();
  void BitBtn3Click();
  void N_BkColorClick();
  void N8Click();
  void N9Click();
  void SpeedButton1Click();
  void SpeedButton6Click();
  void MENU_NormalClick();
  void MENU_ExactClick();
  void MENU_IncludeClick();
  void SpeedButton10Click();
  void BitBtn5Click();
  void PrintToBmpExecute();
  void BitBtn6Click();
  void Action_FindTxtExecute();
  void FindDialog1Find();
  void FindNextInEntry();
  void Action_SmoothExecute();
  void PopMenu_CopyClick();
  void PopMenu_SelectAllClick();
  void PopupMenu1Popup();
  AnsiString HelpFile() const;
  void BitBtn4Click();
  void ReLoadQzExecute();
  // Pages as bitmap files are written into this folder (the current one
  // when empty).
  AnsiString PageBitmapDir;
  // Replaceable for tests: the save dialog (the chosen file, or nothing)
  // and the print dialog (the number of copies, or nothing).
  std::function<std::optional<AnsiString>(const AnsiString& proposed)> AskSaveFile;
  std::function<std::optional<int>()> AskPrint;

  // --- dictionaries and other windows (mainform_dicts.cpp)
  void LoadDictionaries();
  // What the management, browse and options windows work on, and how the
  // window follows what they change.
  ZdMainContext DialogContext();
  // For the management window: a new dictionary (reported when it fails),
  // and an import into one.
  Fzd* CreateDictionary(const AnsiString& name);
  ImportResult ImportFile(Fzd& dict, const AnsiString& sourceName);
  // Stops a running look-up and waits until its thread has parked.
  void StopLookUp();
  // A dictionary registered in Dictionaries by someone else: its menu
  // item, combo box item and browse row; renumbered and counted.
  void AddDictionaryControls(Fzd* dict);
  void RenumberDictionaries();
  void ToggleDictionary(Fzd* dict);
  void SaveSearchType();
  void ComboBox1Click();
  void ListView2DblClick();
  void BrowseDictionary(Fzd* dict);
  void DictMngExecute();
  void SpeedButton2Click();
  void SpeedButton3Click();
  void MENU_AboutClick();
  void N33Click();
  ZdUserFile FavouritesFile() const;
  void SpeedButton5Click();
  bool FontInstalled(const AnsiString& faceName) const;
  void InstallDiaFont();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void buildForm();
  void buildMenus();
  void chooseLanguage(std::uint8_t language);  // 0 GB, 1 BIG5
  void fillBrowseList(Fzd* dict);
  const QIcon& rowIcon(int icon);  // plain 0, chosen 1, dictionary 2
  void setRowIcon(QTreeWidgetItem* item, int icon);
  void flushResults();
  QIcon rowIcons_[3];  // plain, chosen, dictionary
  // Result rows made inside BeginUpdate/EndUpdate, added to the list at once.
  QList<QTreeWidgetItem*> pendingRows_;
  int updateDepth_ = 0;
  // While a look-up runs the rows go in at most every so often: each
  // insertion costs the list a pass over all its rows.
  QElapsedTimer lastFlush_;
  QTimer* flushTimer_ = nullptr;
  const Fzd* rowNameOf_ = nullptr;  // the dictionary whose name rowName_ holds
  QString rowName_;
  bool firstInstance_ = true;
  bool closed_ = false;
  bool browseFilling_ = false;
  bool favouritesFailureTold_ = false;
  // A notice shown once the command that met it is on its way.
  void tellLater(const AnsiString& text);
  std::unique_ptr<MessageWindow> messageWindow_;
  std::vector<std::unique_ptr<FzdMenuItem>> menuItems_;
  // F3 and M (0 and 1): held, by the presses and releases the program saw;
  // taken by the shortcut, so that their repeats go no further either; the
  // time of the last release, which a repeat's press shares.
  struct HeldKey {
    bool down = false;
    bool taken = false;
    unsigned long long releasedAt = 0;
  };
  HeldKey held_[2];
};

}  // namespace kv
