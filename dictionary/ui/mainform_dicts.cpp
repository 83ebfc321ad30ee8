// The dictionaries of the window (menu items, browse list), the other
// windows it opens, the favourites and the Sanskrit font.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <cerrno>

#include "mainform.h"
#include "paths.h"
#include "richpane.h"
#include "showmessage.h"
#include "transferui.h"
#include "uitexts.h"
#include "zdsetup.h"

namespace kv {

namespace {

class TDictMenuItem : public FzdMenuItem {
 public:
  explicit TDictMenuItem(QAction* action) : action_(action) {}
  ~TDictMenuItem() override { delete action_; }
  void SetChecked(bool checked) override { action_->setChecked(checked); }
  void SetEnabled(bool enabled) override { action_->setEnabled(enabled); }
  QAction* action() const { return action_; }

 private:
  QAction* action_;
};

const AnsiString kDiaFace = "Diacritic";

}  // namespace

void TForm1::LoadDictionaries() {
  Dictionaries.LoadDictionaries(DictionarySearchDirs(ProgramDir));  // those past a full list are left out
  // Controls are added in the order `Dictionaries()` yields, so the menu items, the combo box
  // entries and the browse rows line up by position; `ListView2DblClick` relies on this when it
  // maps a row index back through `Dictionaries.At`.
  for (Fzd* dict : Dictionaries.Dictionaries()) AddDictionaryControls(dict);
  ShowDictionaryCount();
  // Told once the window is up; start-up goes on.
  for (const AnsiString& told : {UnsafeDictionariesMessage(Dictionaries.UnsafeDictionaries()),
                                 SetAsideJournalsMessage(Dictionaries.JournalNotes())})
    if (!told.empty())
      QMetaObject::invokeMethod(
          this, [this, told] { ShowMessage(told, this); }, Qt::QueuedConnection);
}

// Bundles pointers to the form's own members and callbacks into the form, so the dialog functions
// can act on this window; it is rebuilt on every call, and its pointers stay valid only while the
// form lives.
ZdMainContext TForm1::DialogContext() {
  ZdMainContext c;
  c.MainWindow = this;
  c.ProgramDir = ProgramDir;
  c.Dictionaries = &Dictionaries;
  c.Settings = &Settings;
  c.History = &History;
  c.Results = this;
  c.StopLookUp = [this] { StopLookUp(); };
  c.DictionaryRegistered = [this](Fzd* dict) { AddDictionaryControls(dict); };
  // A reopened dictionary already has its controls, so only its menu state and the count are
  // refreshed, unlike `DictionaryRegistered` which adds new controls.
  c.DictionaryReopened = [this](Fzd* dict) {
    // Opened or not after the import: its item is enabled to match.
    dict->UpdateMenuItem();
    ShowDictionaryCount();
  };
  c.SearchOptionsApplied = [this] {
    UpdateSearchModeMenu();
    ShowDictionaryCount();
  };
  c.HistoryApplied = [this] { RefillHistoryBox(); };
  c.FavouriteChosen = [this](const AnsiString& word) { Edit1->setEditText(gbk::toQString(word)); };
  return c;
}

Fzd* TForm1::CreateDictionary(const AnsiString& name) {
  return kv::CreateDictionary(DialogContext(), name);
}

ImportResult TForm1::ImportFile(Fzd& dict, const AnsiString& sourceName) {
  return kv::ImportFile(DialogContext(), dict, sourceName);
}

// Does nothing without a search thread. `StopAndDiscard` drops the thread's pending reports,
// including its completion, so `SearchDone` is run here while `Searching` is still set, or the
// form would stay in the searching state.
void TForm1::StopLookUp() {
  if (!SearchThread) return;
  SearchThread->StopAndDiscard();
  if (Searching) SearchDone();  // its end was dropped with the other reports
}

void TForm1::AddDictionaryControls(Fzd* dict) {
  dict->OnSearchProgress = [this](Fzd*, int zd, int pos, int max) { Progress.Store(zd, pos, max); };
  // The action is a child of `MENU_Option`, but `TDictMenuItem` deletes it; deleting a `QObject`
  // detaches it from its parent first.
  auto* action = new QAction(MENU_Option);
  action->setCheckable(true);
  MENU_Option->addAction(action);
  // The lambda keeps the raw `dict` pointer, so the dictionary must outlive this menu action.
  connect(action, &QAction::triggered, this, [this, dict] { ToggleDictionary(dict); });
  menuItems_.push_back(std::make_unique<TDictMenuItem>(action));
  // `Menu` points at the object owned by `menuItems_`; the `unique_ptr` target does not move when
  // the vector grows, so the pointer stays valid.
  dict->Menu = menuItems_.back().get();
  ComboBox1->addItem(rowIcon(2), gbk::toQString(dict->ZdName));
  // Rows are appended only while the browse list still lists dictionaries; after `fillBrowseList`
  // has replaced it with records, a new dictionary gets only a menu item and a combo entry.
  if (BrowseListsDictionaries) {
    auto* row = new QTreeWidgetItem(ListView2);
    row->setText(0, gbk::toQString(dict->ZdName));
    setRowIcon(row, 2);
  }
  RenumberDictionaries();
}

// Every caption is rebuilt because renumbering can change any dictionary's number. The
// `dynamic_cast` skips a `Menu` that is null or not a `TDictMenuItem`, while `UpdateMenuItem`
// still runs for each dictionary.
void TForm1::RenumberDictionaries() {
  Dictionaries.RenumberDictionaries();
  for (int i = 0; i < Dictionaries.Count(); ++i) {
    Fzd* d = Dictionaries.At(i);
    if (auto* item = dynamic_cast<TDictMenuItem*>(d->Menu))
      item->action()->setText(gbk::toQString(DictionaryMenuCaption(*d)));
    d->UpdateMenuItem();
  }
  ShowDictionaryCount();
}

// The selection is saved at once, to the settings and to each dictionary's ini file, so a toggle
// survives without a separate save.
void TForm1::ToggleDictionary(Fzd* dict) {
  dict->Selected = !dict->Selected;
  dict->UpdateMenuItem();
  SaveSearchType();
  ShowDictionaryCount();
}

void TForm1::SaveSearchType() {
  Settings.SaveSearchType();
  SaveDictionaryInisAndReport(this, Dictionaries);
}

void TForm1::ListView2DblClick() {
  if (!BrowseListsDictionaries) return;
  QTreeWidgetItem* row = ListView2->currentItem();
  if (!row) return;
  // The row position is used as the dictionary position; a null result (no such index) ends the
  // handler.
  Fzd* dict = Dictionaries.At(ListView2->indexOfTopLevelItem(row));
  if (!dict) return;
  ComboBox1->setCurrentText(gbk::toQString(dict->ZdName));
  fillBrowseList(dict);
}

// Finds the first dictionary whose name equals the combo text without regard to case; if none
// matches, the browse list is left as it was.
void TForm1::ComboBox1Click() {
  const AnsiString name = gbk::fromQString(ComboBox1->currentText());
  // Without case as names are compared when made: a second byte is no letter.
  for (Fzd* d : Dictionaries.Dictionaries())
    if (gbk::equalsNoCase(d->ZdName, name)) {
      fillBrowseList(d);
      return;
    }
}

void TForm1::fillBrowseList(Fzd* dict) {
  // From here on `ListView2` holds records, so `ListView1SelectItem` treats its rows as entries.
  // Nothing in this function sets the flag back.
  BrowseListsDictionaries = false;
  ListView2->setCurrentItem(nullptr);
  ListView2->clear();
  ListView2Tag = 0;
  // The window stays usable while a large dictionary is listed; a newer
  // fill, or the window's close, ends this one.
  static int generation = 0;
  const int mine = ++generation;
  // An unopened dictionary yields an empty list whose header reports 0.
  const int count = dict->Opened() ? dict->RecordCount() : 0;
  const std::uint32_t index = static_cast<std::uint32_t>(dict->Index);
  // Rows go in by the block, each block one insertion into the list.
  constexpr int kBlock = 2048;
  QList<QTreeWidgetItem*> block;
  // For 5000 records the blocks hold 2048, 2048 and 904 rows, and events are processed after the
  // first two blocks only, never after the last.
  for (int i = 0; i < count;) {
    const int end = std::min(count, i + kBlock);
    block.clear();
    block.reserve(end - i);
    for (; i < end; ++i) {
      auto* row = new QTreeWidgetItem;
      row->setText(0, gbk::toQString(dict->TitleOf(i)));
      // The row keeps the dictionary index and the record number packed by `ResultRowData`;
      // `RowDictIndex` and `RowRecord` unpack them when the row is chosen.
      row->setData(0, Qt::UserRole, static_cast<uint>(ResultRowData(static_cast<int>(index), i)));
      setRowIcon(row, 0);
      block.append(row);
    }
    ListView2->addTopLevelItems(block);
    ListView2Tag += static_cast<int>(block.size());
    if (i < count) {
      QCoreApplication::processEvents();
      // A superseded fill, or one running when the window closed, returns here, leaving the rows
      // added so far and the old header text.
      if (mine != generation || closed_) return;
    }
  }
  // `ListView2Tag` now equals the number of rows and becomes the header's count.
  ListView2->setHeaderLabels({gbk::toQString(FormatUiText(GetUiText(22), {ListView2Tag}))});
}

void TForm1::BrowseDictionary(Fzd* dict) {
  kv::BrowseDictionary(DialogContext(), dict);
}

void TForm1::DictMngExecute() {
  kv::DictMngExecute(DialogContext());
}

void TForm1::SpeedButton2Click() {
  ShowSetupForm(DialogContext(), SetupPage::Options);
}

void TForm1::SpeedButton3Click() {
  ShowSetupForm(DialogContext(), SetupPage::Favourites);
}

void TForm1::MENU_AboutClick() {
  ShowAboutForm(this, VersionText);
}

ZdUserFile TForm1::FavouritesFile() const {
  return kv::FavouritesFile(ProgramDir);  // the options window reads the same file
}

// Acts only on a selected current row of the result list. The shown text is the fallback title,
// used when the row's dictionary is no longer found.
void TForm1::N33Click() {
  QTreeWidgetItem* row = ListView1->currentItem();
  if (!row || !row->isSelected()) return;
  AnsiString title = gbk::fromQString(row->text(0));
  // The row's own bytes: the title as the dictionary holds it.
  const auto data = row->data(0, Qt::UserRole).toUInt();
  if (Fzd* d = FindDictionary(RowDictIndex(data))) title = d->GetTitle(RowRecord(data));
  // What neither the shared file nor the user's copy took is told, once.
  const ZdUserFile file = FavouritesFile();
  if (!AddFavouriteTo(file, title) && !favouritesFailureTold_) {
    // `errno` is read straight after the failed add, before `ShowMessage` can change it.
    const int error = errno;
    // Nothing here clears the flag, so later failures in this window stay silent.
    favouritesFailureTold_ = true;
    ShowMessage(UserFileNotStoredText(file, error), this);
  }
}

// The family must match exactly, including case.
bool TForm1::FontInstalled(const AnsiString& faceName) const {
  return QFontDatabase::families().contains(gbk::toQString(faceName), Qt::CaseSensitive);
}

void TForm1::InstallDiaFont() {
  const AnsiString file = ProgramDir + "Dia.ttf";
  // Registers the font for this process only; a missing file is skipped without notice, and a
  // failed registration goes unchecked.
  if (path::fileExists(file)) QFontDatabase::addApplicationFont(QString::fromStdString(path::toFs(file)));
}

// `Settings.DispFw` records which face is active. The button's checked state is set to match, and
// the entry style's face is switched between the user's font and `kDiaFace`. If the style is not
// found, only the flag and the button change.
void TForm1::SpeedButton5Click() {
  TFontInfo* s = FStyle1.TextStyles().Find(DocTextStyle);
  if (Settings.DispFw) {
    SpeedButton5->setChecked(false);
    if (s) {
      s->FontName = Settings.FontName;
      s->CharSet = static_cast<TFontCharset>(Settings.FontCharset);
    }
    Settings.DispFw = false;
  } else {
    // The font file is loaded only when no family of that name is known yet.
    if (!FontInstalled(kDiaFace)) InstallDiaFont();
    if (s) {
      s->FontName = kDiaFace;
      s->CharSet = DEFAULT_CHARSET;
    }
    SpeedButton5->setChecked(true);
    Settings.DispFw = true;
  }
  // The entry is reformatted and repainted so the new face takes effect at once.
  NrMemo->Format();
  NrMemo->viewport()->update();
}

}  // namespace kv
