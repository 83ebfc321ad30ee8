#include "searchhistory.h"

#include <algorithm>

#include "linelist.h"

namespace kv {

void FSearchHistory::LoadHistory(std::int32_t historyNum) {
  Items = loadLineList(fileName_, MaxFileBytes);
  const auto keep = static_cast<std::size_t>(std::max<std::int32_t>(historyNum, 0));
  if (Items.size() > keep) Items.resize(keep);
}

bool FSearchHistory::AddHistory(const AnsiString& text, std::int32_t historyNum) {
  if (!Items.empty() && Items.front() == text) return false;
  Items.insert(Items.begin(), text);
  Items.erase(std::remove(Items.begin() + 1, Items.end(), text), Items.end());
  // At the limit the entry at index historyNum - 1 goes, but never the word
  // just added: a limit below 2 keeps the newest word.
  if (static_cast<std::int64_t>(Items.size()) >= historyNum) {
    const auto at = static_cast<std::size_t>(std::max<std::int32_t>(historyNum - 1, 1));
    if (at < Items.size()) Items.erase(Items.begin() + static_cast<std::ptrdiff_t>(at));
  }
  SaveHistory();
  return true;
}

bool FSearchHistory::SaveHistory() const {
  return saveLineList(fileName_, Items);
}

}  // namespace kv
