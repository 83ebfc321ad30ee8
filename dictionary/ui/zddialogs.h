#pragma once
// The dialogs the dictionary's main window opens for management, browsing,
// options and about, each with one call. ZdMainContext is what they work
// on: the window's lists and settings, and the hooks through which the
// window shows what they changed.
#include <QWidget>
#include <functional>

#include "gbk.h"
#include "zdimport.h"

namespace kv {

class FDictionaryList;
class FResultList;
class Fzd;
class ZdHistory;
class ZdSettings;

struct ZdMainContext {
  QWidget* MainWindow = nullptr;  // owner of the dialogs and their message boxes
  AnsiString ProgramDir;          // ends in "/"
  FDictionaryList* Dictionaries = nullptr;
  ZdSettings* Settings = nullptr;
  ZdHistory* History = nullptr;    // the items of the look-up box
  FResultList* Results = nullptr;  // the result list that browsing fills

  // Stops a running look-up, waits until its thread has parked and drops
  // its hits not yet shown: before an import closes a dictionary, and
  // before browsing refills the result list.
  std::function<void()> StopLookUp;
  // A new dictionary is in the list and its description file written: add
  // its menu item, combo box item and browse row, renumber, show the count.
  std::function<void(Fzd*)> DictionaryRegistered;
  // An import ended and opened the dictionary again (it may be opened now
  // where it was not): refresh its menu item and the count.
  std::function<void(Fzd*)> DictionaryReopened;
  // The options dialog applied its first page: the search-mode menu, the
  // dictionaries' menu items and the count.
  std::function<void()> SearchOptionsApplied;
  // The options dialog applied its history page: the look-up box's items
  // from History->Items.
  std::function<void()> HistoryApplied;
  // A favourite was chosen: the look-up box's text (no look-up starts).
  std::function<void(const AnsiString&)> FavouriteChosen;
};

// The management window; when it closes with the browse button, the chosen
// dictionary is browsed. Nothing while one is open or a transfer runs.
void DictMngExecute(const ZdMainContext& c);
// The dictionary's records in the result list; a dictionary of more than
// 5000 records asks for the range first. Nothing without a dictionary.
void BrowseDictionary(const ZdMainContext& c, Fzd* dict);

enum class SetupPage { Options = 0, History = 1, Favourites = 2 };
// The options dialog on the given page (the options button: Options; the
// favourites button: Favourites).
void ShowSetupForm(const ZdMainContext& c, SetupPage page);

// The about box; versionText is the main window's (GetVersionText).
void ShowAboutForm(QWidget* owner, const AnsiString& versionText);

// The main window's operations the management window calls, with their
// progress windows and messages.
Fzd* CreateDictionary(const ZdMainContext& c, const AnsiString& name);
ImportResult ImportFile(const ZdMainContext& c, Fzd& dict, const AnsiString& sourceName);
void ExportFile(const ZdMainContext& c, const Fzd& dict, const AnsiString& fileName);

}  // namespace kv
