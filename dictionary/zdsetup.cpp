/*
 * Applies the options dialog's pages to the settings, the dictionaries and the history, and loads
 * the favourites. Each Apply function changes the values in memory first and then saves them, so a
 * failed save leaves the new values in use. The favourites are read as one capped block and split
 * into lines.
 */
#include "zdsetup.h"

#include "file.h"
#include "fzd.h"
#include "linelist.h"
#include "paths.h"
#include "zdhistory.h"
#include "zdlist.h"
#include "zdsettings.h"

namespace kv {

SearchOptionsResult ApplySearchOptions(ZdSettings& settings, FDictionaryList& list, int mode,
                                       const std::vector<DictionaryCheck>& checks) {
  // A mode outside 0 to 2, such as -1, keeps the current SearchType.
  if (mode >= 0 && mode <= 2) settings.SearchType = static_cast<std::uint8_t>(mode);
  for (const DictionaryCheck& c : checks)
    if (c.Dict) c.Dict->Selected = c.Checked;
  SearchOptionsResult r;
  // Both saves run even when the first fails, and either failure clears ok.
  if (!settings.SaveSearchType()) r.ok = false;
  if (!list.SaveDictionaryInis(&r.FailedFiles)) r.ok = false;
  return r;
}

bool ApplyHistoryOptions(ZdSettings& settings, ZdHistory& history, int hisNum,
                         std::vector<AnsiString> items) {
  settings.HisNum = hisNum;
  // The file holds one entry a line: a line break typed into an entry
  // would make two.
  for (AnsiString& item : items) std::erase_if(item, [](char c) { return c == '\r' || c == '\n'; });
  history.Items = std::move(items);
  // SaveHistory runs before the &&, so a failure of SaveHisNum cannot skip it.
  const bool saved = history.SaveHistory();
  return settings.SaveHisNum() && saved;
}

ZdUserFile FavouritesFile(std::string_view programDir) {
  return ZdUserFile::For(programDir, "ReUse.txt");
}

std::vector<AnsiString> LoadFavourites(const AnsiString& fileName) {
  // Unlike the history, a missing favourites file is not created.
  ReadFile f;
  if (!f.open(path::toFs(fileName))) return {};
  std::string bytes(kMaxFavouritesBytes, '\0');
  const std::int64_t n = f.read(bytes.data(), bytes.size());
  // A failed read (negative n) leaves no bytes, so the result is empty rather than an error.
  bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return splitTextLines(bytes);
}

}  // namespace kv
