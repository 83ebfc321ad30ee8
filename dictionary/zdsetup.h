#pragma once
// What the options dialog changes: the search mode and the dictionaries a
// look-up uses, the history's length and entries, and the favourites it
// offers. Each page is applied on its own; nothing is applied on close.
#include <cstddef>
#include <string_view>
#include <vector>

#include "gbk.h"
#include "zduserfile.h"

namespace kv {

class FDictionaryList;
class Fzd;
class ZdHistory;
class ZdSettings;

// Limits of the history length the dialog offers.
inline constexpr int kMinHisNum = 0;
inline constexpr int kMaxHisNum = 200;
// The caption of a history row the add button makes.
inline constexpr std::string_view kNewHistoryItem = "New Item";

struct DictionaryCheck {
  Fzd* Dict = nullptr;
  bool Checked = false;
};

struct SearchOptionsResult {
  bool ok = true;
  // The description files that could not be written and were not reported
  // before (see FDictionaryList::SaveDictionaryInis).
  std::vector<AnsiString> FailedFiles;
};

// SearchType := mode when it is 0, 1 or 2 (any other: no mode chosen,
// unchanged); every dictionary of checks gets its Selected flag; then the
// registry value and the description files of list are saved, so the flags
// persist.
SearchOptionsResult ApplySearchOptions(ZdSettings& settings, FDictionaryList& list, int mode,
                                       const std::vector<DictionaryCheck>& checks);

// Whether the add button may add one more row: fewer rows than the length.
inline bool CanAddHistoryItem(int rows, int hisNum) {
  return rows < hisNum;
}

// HisNum := hisNum; the history := items, in order, all of them (the list
// shrinks on the next look-up); then the history file and the registry
// value are written. Line breaks inside an entry are dropped. False when
// either write failed.
bool ApplyHistoryOptions(ZdSettings& settings, ZdHistory& history, int hisNum, std::vector<AnsiString> items);

// The favourites file: "ReUse.txt" where the program keeps the files it
// writes (the program folder, or the per-user data folder), and the user's
// copy in the data folder.
ZdUserFile FavouritesFile(std::string_view programDir);
// Its lines (CR LF, lone CR or lone LF end a line; a NUL ends the text);
// none when it is missing. A huge file is read only so far.
std::vector<AnsiString> LoadFavourites(const AnsiString& fileName);
// How far LoadFavourites reads; the file is never written larger.
inline constexpr std::size_t kMaxFavouritesBytes = 4u << 20;

}  // namespace kv
