/*
 * Keeps the main window's dictionaries as owned Fzd objects in registration order, with each Index
 * kept equal to its position. Registration checks a dictionary's data files and runs
 * import-journal recovery before opening it, recording what it found in unsafe_ and setAside_; the
 * message builders below turn those records into text. Selections that description files cannot
 * store live in a separate per-user record: LoadDictionaries reads it and applies it over the
 * discovered selections, and SaveDictionaryInis reconciles it with each description file and
 * writes it back. Both reach the record through selectionFolder, which keeps the opened folder
 * until the record's directory changes.
 */
#include "zdlist.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "appdirs.h"
#include "file.h"
#include "linelist.h"
#include "paths.h"
#include "uitexts.h"
#include "zdimport.h"
#include "zdlookup.h"

namespace kv {

namespace {
constexpr const char* kProgramName = "Zanpel";
}

Fzd* FDictionaryList::RegisterDictionary(const AnsiString& name, const AnsiString& indexFile,
                                         const AnsiString& titleFile, const AnsiString& nrFile, bool selected,
                                         const AnsiString& iniFile, SealedFolderPtr folder) {
  // A full list returns null before any file is looked at, so no recovery runs and nothing is
  // recorded for this dictionary; LoadDictionaries counts these nulls.
  if (Full()) return nullptr;
  auto d = std::make_unique<Fzd>();
  d->Index_FileName = indexFile;
  d->Title_FileName = titleFile;
  d->Nr_FileName = nrFile;
  d->IniFileName = iniFile;
  // Dir comes from the description file's path, not the data files', and the recovery below
  // receives it as the import's folder.
  d->Dir = path::dirOf(iniFile);
  d->ZdName = name;
  d->Selected = selected;
  d->Folder = std::move(folder);
  // A data file that is a link, or leads out of the folder, is neither
  // read nor written: the dictionary is listed as one that cannot be opened.
  if (d->FilesSafe()) {
    // An import killed half-way left a journal: its files go back to how
    // they were before the dictionary is read. One that runs in another
    // process is left to it, and the dictionary is seen as it was before
    // that import (not at all when the journal cannot tell).
    const RecoveryResult r =
        RecoverInterruptedImport(ImportTarget{indexFile, titleFile, nrFile, d->Dir, d->Folder});
    switch (r.State) {
      case Recovery::SetAside:
        setAside_.push_back({name, r.Journal, r.Owner, SetAsideJournal::SetAside});
        d->Open();
        break;
      case Recovery::Foreign:
        // A foreign file that could not be moved is recorded as ForeignLeft.
        setAside_.push_back(
            {name, r.Journal, r.Owner, r.Moved ? SetAsideJournal::Foreign : SetAsideJournal::ForeignLeft});
        d->Open();
        break;
      case Recovery::Running:
        // With the journal's recorded sizes the dictionary opens as it was before the import;
        // without them it is recorded as RunningShut and appended unopened.
        setAside_.push_back(
            {name, r.Journal, r.Owner, r.Sizes ? SetAsideJournal::Running : SetAsideJournal::RunningShut});
        if (r.Sizes) d->OpenAsOf(*r.Sizes);
        break;
      default:
        d->Open();
        break;
    }
  } else {
    // The dictionary is still appended, unopened, so Count and Full include it.
    unsafe_.push_back(name);
  }
  list_.push_back(std::move(d));
  // Only the new last entry can be misnumbered here: the third registration gets Index 2.
  RenumberDictionaries();
  return list_.back().get();
}

Fzd* FDictionaryList::RegisterDictionary(const DictionaryDescription& d) {
  return RegisterDictionary(d.Name, d.IndexFile, d.TitleFile, d.NrFile, d.Selected, d.IniFile, d.Folder);
}

namespace {

using Selections = std::vector<std::pair<AnsiString, bool>>;

// Far more than 256 dictionaries' lines; a larger file is damage.
constexpr std::uint64_t kMaxSelectionBytes = 1u << 20;

// Only the first entry for a description file is ever found; a later duplicate line is not
// consulted.
Selections::iterator findSelection(Selections& selections, const AnsiString& iniFile) {
  return std::find_if(selections.begin(), selections.end(),
                      [&](const auto& s) { return s.first == iniFile; });
}

}  // namespace

AnsiString FDictionaryList::selectionFile() const {
  return SelectionFile.empty() ? AnsiString(appdirs::dataDir(kProgramName)) + "Selected.txt" : SelectionFile;
}

SealedFolderPtr FDictionaryList::selectionFolder(std::string& fsName) {
  const AnsiString file = selectionFile();
  const AnsiString dir = path::dirOf(file);
  // The folder is reopened only when none is held or the record's directory changed, as after
  // SelectionFile is pointed elsewhere; a failed Open leaves null and is tried again on the next
  // call.
  if (!selectionFolder_ || selectionFolderText_ != dir) {
    selectionFolder_ = SealedFolder::Open(dir);
    selectionFolderText_ = dir;
  }
  if (!selectionFolder_) return nullptr;
  auto rel = selectionFolder_->Find(path::nameOf(file));
  // Without the file in the folder, loading yields an empty record and saving fails.
  if (!rel) return nullptr;
  fsName = std::move(*rel);
  return selectionFolder_;
}

Selections FDictionaryList::loadSelections() {
  Selections out;
  std::string name;
  const SealedFolderPtr folder = selectionFolder(name);
  if (!folder) return out;
  FileData f = folder->ReadWhole(name, kMaxSelectionBytes);
  // An unreadable record acts as an empty one, so every dictionary keeps the selection its
  // description file gives.
  if (!f.ok) return out;
  // A line "1\tx.ini" gives ("x.ini", true); "1\t" alone is only two bytes and is dropped, as is
  // any line not starting with 0 or 1 and a tab.
  for (const AnsiString& line : splitTextLines(f.bytes))
    if (line.size() > 2 && (line[0] == '0' || line[0] == '1') && line[1] == '\t')
      out.emplace_back(line.substr(2), line[0] == '1');
  return out;
}

bool FDictionaryList::saveSelections(const Selections& selections) {
  std::string name;
  const SealedFolderPtr folder = selectionFolder(name);
  if (!folder) return false;
  std::string bytes;
  // The whole record is rewritten each time, in the form loadSelections parses.
  for (const auto& [iniFile, selected] : selections) bytes += (selected ? "1\t" : "0\t") + iniFile + "\r\n";
  // The next load would read none of a record this large.
  if (bytes.size() > kMaxSelectionBytes) {
    // The existing record is left untouched.
    errno = EFBIG;
    return false;
  }
  return folder->WriteWhole(name, bytes);
}

int FDictionaryList::LoadDictionaries(const std::vector<AnsiString>& baseDirs) {
  Selections kept = loadSelections();
  int skipped = 0;
  for (DictionaryDescription& d : FindDictionaries(baseDirs)) {
    auto k = findSelection(kept, d.IniFile);
    if (k != kept.end()) d.Selected = k->second;
    // RegisterDictionary returns null only on a full list, so unsafe or unopened dictionaries are
    // registered and not counted here.
    if (!RegisterDictionary(d)) ++skipped;
  }
  return skipped;
}

void FDictionaryList::RenumberDictionaries() {
  // Only changed numbers are written: a look-up thread may be reading them.
  for (std::size_t i = 0; i < list_.size(); ++i)
    if (list_[i]->Index != static_cast<int>(i)) list_[i]->Index = static_cast<int>(i);
}

bool FDictionaryList::SaveDictionaryInis(std::vector<AnsiString>* failed) {
  Selections kept = loadSelections();
  // The copy lets the record be written only when it changed, and, if that write fails, lets the
  // loop below find each dictionary whose entry changed.
  const Selections before = kept;
  std::vector<AnsiString> lost;
  for (const auto& d : list_) {
    auto k = findSelection(kept, d->IniFileName);
    const DictionaryDescription desc = DescriptionOf(*d);
    const DescriptionState state = CompareDictionaryIni(desc);
    // The user's record keeps this dictionary's selection and the file says
    // the rest: the file (not ours to write, most likely) is not tried
    // again. Where the file says the selection too, the record drops it.
    if (k != kept.end() && state != DescriptionState::Other) {
      if (state == DescriptionState::Same) {
        kept.erase(k);
      } else {
        k->second = d->Selected;
      }
      continue;
    }
    // Reached when the dictionary has no entry in the record or its state is Other.
    if (SaveDictionaryIni(desc)) {
      if (k != kept.end()) kept.erase(k);  // the file says it now
      continue;
    }
    // A CR or LF in the path would break the record's one-line-per-entry form, so such a selection
    // is lost instead.
    if (state == DescriptionState::SelectionOnly &&
        d->IniFileName.find_first_of("\r\n") == AnsiString::npos) {
      kept.emplace_back(d->IniFileName, d->Selected);
      continue;
    }
    lost.push_back(d->IniFileName);
  }
  // A record that cannot be written loses every choice it was to change,
  // and an old line left there would override its file at the next start.
  if (kept != before && !saveSelections(kept))
    for (const auto& d : list_) {
      // The first recorded value for this dictionary's file, or nullopt; a dictionary whose entry
      // was added, removed or changed is lost.
      auto entry = [&](const Selections& in) -> std::optional<bool> {
        for (const auto& [file, selected] : in)
          if (file == d->IniFileName) return selected;
        return std::nullopt;
      };
      if (entry(before) != entry(kept)) lost.push_back(d->IniFileName);
    }
  for (const AnsiString& file : lost) {
    // reported_ lasts as long as the list, so a file that fails on every save reaches failed once,
    // while the return value stays false each time.
    if (std::find(reported_.begin(), reported_.end(), file) != reported_.end()) continue;
    reported_.push_back(file);
    if (failed) failed->push_back(file);
  }
  return lost.empty();
}

NewDictionaryResult FDictionaryList::CreateDictionary(const AnsiString& baseDir, const AnsiString& name,
                                                      const std::vector<AnsiString>& searchDirs) {
  // No files are created; the result carries text 81.
  if (Full()) {
    NewDictionaryResult r;
    r.UiText = 81;
    return r;
  }
  NewDictionaryResult r = CreateDictionaryFiles(baseDir, name, Names(), searchDirs);
  // The list was not full above, so registration appends the new dictionary and it becomes Last().
  if (r.ok) RegisterDictionary(r.Dict);
  return r;
}

// The pointers stay owned by the list and dangle after Clear.
std::vector<Fzd*> FDictionaryList::Dictionaries() const {
  std::vector<Fzd*> out;
  for (const auto& d : list_) out.push_back(d.get());
  return out;
}

std::vector<AnsiString> FDictionaryList::Names() const {
  std::vector<AnsiString> names;
  for (const auto& d : list_) names.push_back(d->ZdName);
  return names;
}

std::vector<AnsiString> DictionarySearchDirs(const AnsiString& programDir) {
  return {programDir, appdirs::dataDir(kProgramName)};
}

AnsiString NewDictionaryBaseDir(const AnsiString& programDir) {
  return appdirs::writableDirFor(programDir, kProgramName);
}

AnsiString DictionaryMenuCaption(const Fzd& d) {
  // Index 0 and name "A" give "&1.A".
  return "&" + std::to_string(d.Index + 1) + "." + d.ZdName;
}

AnsiString DictionaryCountText(const FDictionaryList& list) {
  DictionaryCount c = CountDictionaries(list.Dictionaries());
  // The open count fills the first place of text 16, the selected count the second.
  return FormatUiText(GetUiText(16), {c.open, c.selected});
}

DictionaryDescription DescriptionOf(const Fzd& d) {
  DictionaryDescription out;
  out.Name = d.ZdName;
  out.IndexFile = d.Index_FileName;
  out.TitleFile = d.Title_FileName;
  out.NrFile = d.Nr_FileName;
  out.Selected = d.Selected;
  out.IniFile = d.IniFileName;
  out.Dir = d.Dir;
  out.Folder = d.Folder;
  return out;
}

AnsiString UnsafeDictionariesMessage(const std::vector<AnsiString>& names) {
  if (names.empty()) return {};
  // The heading is followed by one name a line, joined with CRLF.
  AnsiString text = gbk::lit("以下辞典的数据文件是符号链接或位于辞典文件夹之外，辞典未打开，文件未改动：");
  for (const AnsiString& n : names) text += "\r\n" + n;
  return text;
}

std::vector<SetAsideJournal> FDictionaryList::SetAsideJournals() const {
  std::vector<SetAsideJournal> out;
  // Only the moved journals; ForeignLeft, Running and RunningShut stay in JournalNotes alone.
  for (const SetAsideJournal& j : setAside_)
    if (j.What == SetAsideJournal::SetAside || j.What == SetAsideJournal::Foreign) out.push_back(j);
  return out;
}

AnsiString SetAsideJournalsMessage(const std::vector<SetAsideJournal>& journals) {
  AnsiString text;
  // A paragraph a kind, a line a dictionary.
  auto section = [&](std::initializer_list<SetAsideJournal::Kind> kinds, std::string_view heading) {
    bool any = false;
    for (const SetAsideJournal& j : journals) {
      if (std::find(kinds.begin(), kinds.end(), j.What) == kinds.end()) continue;
      // A heading is written only before the first matching journal, with a blank line after any
      // earlier section, so kinds without journals add nothing and no journals give empty text.
      if (!any) text += (text.empty() ? "" : "\r\n\r\n") + gbk::lit(heading);
      any = true;
      text += "\r\n" + j.Name + gbk::lit("：") + j.Journal + OwnedByText(j.Owner);
    }
  };
  section({SetAsideJournal::SetAside},
          "以下辞典有中断的导入留下的日志，但辞典的文件已不是日志所记的文件（可能已换成另一个版本），"
          "所以没有按日志撤销那次导入，文件未改动；日志已移到：");
  section({SetAsideJournal::Foreign},
          "以下辞典的导入日志位置上有另一个用户的文件，它不是本程序的日志，辞典没有按它改动；它已移到：");
  section({SetAsideJournal::ForeignLeft},
          "以下辞典的导入日志位置上有另一个用户的文件，它不是本程序的日志，辞典没有按它改动；"
          "它无法移开，在它被删去之前不能向这部辞典导入：");
  section({SetAsideJournal::Running},
          "以下辞典正在由另一个程序导入词条（或有中断的导入须由能写辞典的用户撤销），"
          "现在显示的是导入之前的内容；导入日志：");
  section({SetAsideJournal::RunningShut},
          "以下辞典正在由另一个程序导入词条（或有中断的导入须由能写辞典的用户撤销），"
          "其导入日志无法读取，辞典暂不打开：");
  return text;
}

AnsiString CreateMessage(const NewDictionaryResult& r) {
  if (r.ok) return {};
  // Text 31 gets the file name, then the not-created text on its own line; any other positive
  // number is used as is, and zero or below falls back to FixedText.
  if (r.UiText == 31) return FormatUiText(GetUiText(31), {r.FileName}) + "\r\n" + DictionaryNotCreatedText();
  if (r.UiText > 0) return GetUiText(r.UiText);
  return r.FixedText;
}

AnsiString SaveFailureMessage(const std::vector<AnsiString>& failed) {
  AnsiString text;
  // Lines are joined with CRLF, with no trailing separator.
  for (const AnsiString& f : failed) text += (text.empty() ? "" : "\r\n") + FormatUiText(GetUiText(31), {f});
  return text;
}

}  // namespace kv
