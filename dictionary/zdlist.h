#pragma once
// The dictionaries of the main window, in registration order: discovery at
// start, a new dictionary at the end, the description files written back.
// What the window shows of each (menu item, combo and list rows) it adds
// itself from what this list returns.
#include <memory>
#include <vector>

#include "fzd.h"
#include "gbk.h"
#include "zdcreate.h"
#include "zddiscovery.h"

namespace kv {

// What the start found at a dictionary's import journal and told of.
struct SetAsideJournal {
  enum Kind {
    SetAside,     // an interrupted import's journal that no longer describes the files: moved
    Foreign,      // another user's file at the journal's name: never applied, moved
    ForeignLeft,  // the same, where it could not be moved
    Running,      // an import runs (or left a journal this user cannot act on):
                  // opened as it was before that import
    RunningShut,  // the same, where the journal could not be read: not opened
  };
  AnsiString Name;     // the dictionary's
  AnsiString Journal;  // the journal's name now
  AnsiString Owner;    // its owner, when another user's
  Kind What = SetAside;
};

class FDictionaryList {
 public:
  FDictionaryList() = default;
  FDictionaryList(const FDictionaryList&) = delete;
  FDictionaryList& operator=(const FDictionaryList&) = delete;

  // Opens one dictionary (undoing an import that did not finish first; one
  // that runs in another process is left to it, and a journal that no
  // longer describes the files is set aside, SetAsideJournals) and appends
  // it; paths are full. Its files are opened below folder, the
  // description file's folder held since discovery (opened now when null).
  // Null once kMaxDictionaries are registered.
  Fzd* RegisterDictionary(const AnsiString& name, const AnsiString& indexFile, const AnsiString& titleFile,
                          const AnsiString& nrFile, bool selected, const AnsiString& iniFile,
                          SealedFolderPtr folder = nullptr);
  Fzd* RegisterDictionary(const DictionaryDescription& d);
  // Registers every dictionary found in the base folders; returns how many
  // were found but not registered because the list was full.
  int LoadDictionaries(const std::vector<AnsiString>& baseDirs);
  // Index := position, for every dictionary.
  void RenumberDictionaries();
  // Writes the description files whose contents change, in list order,
  // going on past one that cannot be written. Where only the selection
  // would change, a file that cannot take it has it kept in SelectionFile
  // instead, and once kept there the file is not tried again: nothing is
  // lost. False when something is: a description that could not be written,
  // or a selection neither file could take; failed gets those files not
  // named by an earlier save, so that each is reported once a run.
  bool SaveDictionaryInis(std::vector<AnsiString>* failed = nullptr);

  // The user's own record of the selections that description files could
  // not take: a line a dictionary, "1" or "0", a tab and the description
  // file. It overrides SELECTED when the list is loaded. Empty: the file
  // "Selected.txt" of the user's data folder. Read and written below its
  // folder, held from the first use on.
  AnsiString SelectionFile;

  // Creates a new dictionary in baseDir and registers it (not selected).
  // searchDirs are the folders dictionaries are found in. On success the
  // new dictionary is Last().
  NewDictionaryResult CreateDictionary(const AnsiString& baseDir, const AnsiString& name,
                                       const std::vector<AnsiString>& searchDirs);

  int Count() const { return static_cast<int>(list_.size()); }
  bool Full() const { return Count() >= kMaxDictionaries; }
  Fzd* At(int i) const { return i >= 0 && i < Count() ? list_[static_cast<std::size_t>(i)].get() : nullptr; }
  Fzd* Last() const { return list_.empty() ? nullptr : list_.back().get(); }
  std::vector<Fzd*> Dictionaries() const;
  std::vector<AnsiString> Names() const;
  // Frees every dictionary (the window does it when it closes, once no
  // look-up walks them).
  void Clear() { list_.clear(); }
  // The names of the dictionaries registered without being opened because a
  // data file is a link or leads out of their folder.
  const std::vector<AnsiString>& UnsafeDictionaries() const { return unsafe_; }
  // The journals set aside while dictionaries were registered.
  std::vector<SetAsideJournal> SetAsideJournals() const;
  // Everything the registrations found at journals' names, to be told.
  const std::vector<SetAsideJournal>& JournalNotes() const { return setAside_; }

 private:
  AnsiString selectionFile() const;
  std::vector<std::pair<AnsiString, bool>> loadSelections();
  bool saveSelections(const std::vector<std::pair<AnsiString, bool>>& selections);
  // The folder of the selection file and the file's name in it.
  SealedFolderPtr selectionFolder(std::string& fsName);
  SealedFolderPtr selectionFolder_;
  AnsiString selectionFolderText_;
  std::vector<std::unique_ptr<Fzd>> list_;
  std::vector<AnsiString> reported_;
  std::vector<AnsiString> unsafe_;
  std::vector<SetAsideJournal> setAside_;
};

// The folders dictionaries are found in: the program folder, then the
// per-user data folder (where new ones go when the program folder takes no
// files).
std::vector<AnsiString> DictionarySearchDirs(const AnsiString& programDir);
// Where a new dictionary is made.
AnsiString NewDictionaryBaseDir(const AnsiString& programDir);

// The caption of a dictionary's menu item: "&" + (Index + 1) + "." + ZdName.
AnsiString DictionaryMenuCaption(const Fzd& d);
// Status panel 0: text 16 with the opened and the selected count.
AnsiString DictionaryCountText(const FDictionaryList& list);
// The description of a registered dictionary, as written back.
DictionaryDescription DescriptionOf(const Fzd& d);
// The message of a failed creation.
AnsiString CreateMessage(const NewDictionaryResult& r);
// Text 31 for each description file that could not be written, a line each;
// empty for none.
AnsiString SaveFailureMessage(const std::vector<AnsiString>& failed);
// The one message about dictionaries left unopened for their data files;
// empty when there are none.
AnsiString UnsafeDictionariesMessage(const std::vector<AnsiString>& names);
// The one message about journals set aside at start; empty when there are
// none.
AnsiString SetAsideJournalsMessage(const std::vector<SetAsideJournal>& journals);

}  // namespace kv
