#include "mainform.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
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

#include "appdirs.h"
#include "finddialog.h"
#include "formsetup.h"
#include "langid.h"
#include "paths.h"
#include "quitsignals.h"
#include "richpane.h"
#include "screencenter.h"
#include "showmessage.h"
#include "transferui.h"
#include "uitexts.h"
#include "zdversion.h"

namespace kv {

namespace {

QString ui(int index) {
  return gbk::toQString(GetUiText(index));
}

}  // namespace

TForm1::TForm1(const TForm1Start& start, QWidget* Owner)
    : QMainWindow(Owner),
      NrMemo(new TRichPane),
      Settings(start.RegistryRoot.empty() ? TRegistry::DefaultRoot() : start.RegistryRoot),
      Instance(start.BlockName),
      Entry(*NrMemo, &QzTable) {
  buildForm();
  // The window's handle: the message window that other processes reach.
  messageWindow_ = std::make_unique<MessageWindow>(this);
  Instance.Bind(*messageWindow_);
  Instance.OnSetLookUpText = [this](const AnsiString& word) { Edit1->setEditText(gbk::toQString(word)); };
  Instance.OnSearching = [this] { return Searching; };
  Instance.OnLookUp = [this] {
    // A word that was on its way while the window closed is not looked up.
    if (SearchThread && !closed_) BitBtn1Click();
  };
  messageWindow_->OnBringToTop = [this] {
    // A window still being built is shown once it is whole, by the start.
    if (Instance.Starting()) return;
    showNormal();
    raise();
    activateWindow();
  };
  // A quit signal ends a later start's wait for the running window at once.
  Instance.OnQuitRequested = QuitRequested;
  Instance.SetSender(std::make_shared<SocketMessageSender>(kSendTimeout, QuitSignalFd()));
  if (!Instance.Start(start.Word)) {
    firstInstance_ = false;
    return;
  }

  LastFoundLine = -1;
  qApp->installEventFilter(this);  // the F3 + M shortcut sees every key first
  HistoryPos = 1;
  Searching = false;
  std::int32_t versionNumber = 0;
  VersionText = GetVersionText(versionNumber);
  ProgramDir = start.ProgramDir.empty() ? AnsiString(appdirs::programDir()) : start.ProgramDir;
  if (ProgramDir.empty() || ProgramDir.back() != '/') ProgramDir += '/';
  LoadLanguageFile(ProgramDir, GetUserDefaultLangID());
  QzTable.Dir = ProgramDir + "qz/";
  QMetaObject::invokeMethod(
      this, [this] { LoadQzTable(); }, Qt::QueuedConnection);
  Settings.VersionNumber = versionNumber;
  Settings.LoadSettings(path::fromFs(QCoreApplication::applicationFilePath().toStdString()));
  ApplyCaptions();
  ApplyFonts();
  MENU_GB->setChecked(Settings.Language == 0);
  MENU_BIG5->setChecked(Settings.Language != 0);
  History = ZdHistory(ZdHistory::DefaultFile(ProgramDir));
  LoadHistory();
  LoadDictionaries();
  // Help is offered only where its file is there.
  const bool help = path::fileExists(HelpFile());
  BitBtn4->setEnabled(help);
  MENU_Content->setEnabled(help);
  UpdateSearchModeMenu();
  SearchThread = std::make_unique<FSearchTrd>(this);
  CenterOnScreen(this);
  // The own word, or the newest one handed over while a notice of the
  // start-up was open.
  Instance.Ready();
}

TForm1::~TForm1() {
  if (firstInstance_) {
    qApp->removeEventFilter(this);
    FormClose();
  }
  qDeleteAll(pendingRows_);
}

void TForm1::ApplyCaptions() {
  setWindowTitle(gbk::toQString("Zanpel " + VersionText));
  const std::pair<QAction*, int> items[] = {{N33, 101},
                                            {N8, 43},
                                            {N9, 103},
                                            {MENU_SaveAs, 2},
                                            {MENU_Print, 3},
                                            {MENU_Exit, 5},
                                            {MENU_AlwaysOnTop, 6},
                                            {MENU_SearchAll, 7},
                                            {MENU_Normal, 8},
                                            {MENU_Exact, 9},
                                            {MENU_Include, 10},
                                            {MENU_Content, 12},
                                            {MENU_About, 13},
                                            {PopMenu_Copy, 108},
                                            {PopMenu_SelectAll, 109},
                                            {N_LvBkColor, 104},
                                            {N_LvFont, 114},
                                            {N_BkColor, 103},
                                            {N_Font, 43}};
  for (auto [a, i] : items) a->setText(ui(i));
  MENU_File->setTitle(ui(1));
  MENU_Option->setTitle(ui(14));
  MENU_Help->setTitle(ui(11));
  N_View->setTitle(ui(115));
  ListView1->setHeaderLabels({ui(40), ui(41)});
  const std::pair<QAbstractButton*, int> buttons[] = {{BitBtn1, Searching ? 19 : 21},
                                                      {BitBtn2, 42},
                                                      {BitBtn3, 43},
                                                      {SpeedButton5, 44},
                                                      {BitBtn5, 45},
                                                      {BitBtn6, 46},
                                                      {BitBtn4, 47}};
  for (auto [b, i] : buttons) b->setText(ui(i));
  Action_Smooth->setText(ui(116));
  SetHint(Action_Smooth, ui(117));
  const std::pair<QWidget*, int> hints[] = {{SpeedButton6, 48}, {SpeedButton1, 49}, {SpeedButton2, 50},
                                            {SpeedButton4, 51}, {SpeedButton3, 52}, {SpeedButton10, 118}};
  for (auto [w, i] : hints) SetHint(w, ui(i));
  SetHint(PrevItem, ui(112));
  SetHint(NextItem, ui(113));
  SetHint(DictMng, ui(51));
}

void TForm1::LoadQzTable() {
  QzTable.LoadArchive();
}

void TForm1::ShowDictMng() {
  DictMng->trigger();
}

void TForm1::MENU_GBClick() {
  chooseLanguage(0);
}

void TForm1::MENU_BIG5Click() {
  chooseLanguage(1);
}

void TForm1::chooseLanguage(std::uint8_t language) {
  MENU_GB->setChecked(language == 0);
  MENU_BIG5->setChecked(language == 1);
  Settings.Language = language;
  Settings.SaveLanguage();
  ApplyCaptions();
  ShowDictionaryCount();
}

void TForm1::FormShow() {
  Edit1->setFocus();
}

void TForm1::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  FormShow();
}

void TForm1::closeEvent(QCloseEvent* e) {
  // An import works on a dictionary of the list that closing frees.
  if (RefuseWhileTransferRuns(this)) {
    e->ignore();
    return;
  }
  FormClose();
  e->accept();
}

void TForm1::FormClose() {
  if (closed_ || !firstInstance_) return;
  closed_ = true;
  Timer1->stop();
  Instance.CloseInstance();  // from here on a new start is a first instance
  Settings.SaveSettings();
  // The dictionaries go only once the look-up thread has parked.
  StopLookUp();
  NrMemo->Clear();
  FreeEntryPictures();
  EntryDict = nullptr;
  ProgressBar->hide();
  for (int i = 0; i < Dictionaries.Count(); ++i) Dictionaries.At(i)->Menu = nullptr;
  menuItems_.clear();
  Dictionaries.Clear();
}

bool TForm1::eventFilter(QObject* watched, QEvent* e) {
  const auto type = e->type();
  // A key released while another program had the keys never reaches us: the
  // held state ends when the program or its window loses them.
  if ((type == QEvent::ApplicationStateChange &&
       static_cast<QApplicationStateChangeEvent*>(e)->applicationState() != Qt::ApplicationActive) ||
      (type == QEvent::WindowDeactivate && watched == this))
    held_[0].down = held_[1].down = false;
  if (type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride) {
    auto* k = static_cast<QKeyEvent*>(e);
    // A shortcut's key press arrives as its override only: that one counts
    // as the press.
    const bool down = type != QEvent::KeyRelease;
    HeldKey* key = k->key() == Qt::Key_F3 ? &held_[0] : k->key() == Qt::Key_M ? &held_[1] : nullptr;
    // A held key repeats as a release and a press with one time. The window
    // system marks them so when it sees both at once; under load it may hand
    // on the release alone first, as if the key were let go.
    bool repeat = k->isAutoRepeat();
    if (key && down && !repeat && key->releasedAt != 0 && key->releasedAt == k->timestamp()) repeat = true;
    if (key) {
      if (!down) {
        if (!repeat) {
          key->down = false;
          key->releasedAt = k->timestamp();
        }
      } else {
        // A key that repeats is held, whatever came between (a window of
        // ours that took the keyboard for a while).
        key->down = true;
        if (!repeat) key->taken = false;
      }
    }
    // Any key pressed while F3 and M are both held, whichever came first:
    // dictionary management, and the key goes no further (an F3 that opens
    // it finds no next hit). F3 alone finds the next hit. The repeats of a
    // held key are handled too but open it only once, and so are the
    // repeats of F3 or M once the two opened it, held on alone.
    if (down && held_[0].down && held_[1].down) {
      held_[0].taken = held_[1].taken = true;
      if (type == QEvent::KeyPress && !repeat)
        QMetaObject::invokeMethod(
            this, [this] { ShowDictMng(); }, Qt::QueuedConnection);
      e->accept();
      return true;
    }
    if (down && repeat && key && key->taken) {
      e->accept();
      return true;
    }
    // The combo box holds the focus and hands keys to its line edit
    // directly, so Enter arrives at the combo box.
    if ((watched == Edit1 || watched == Edit1->lineEdit()) && type == QEvent::KeyPress &&
        (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
      Edit1KeyDown(13);
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, e);
}

}  // namespace kv
