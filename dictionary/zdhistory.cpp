#include "zdhistory.h"

#include <algorithm>
#include <cerrno>

#include "linelist.h"

namespace kv {

namespace {

// Far more than any history holds; a larger file is read this far.
constexpr std::size_t kMaxHistoryBytes = 4u << 20;

// The file holds a word a line: a word handed over with line breaks keeps
// its parts apart by a blank for each break.
AnsiString oneLine(const AnsiString& text) {
  AnsiString out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    out += text[i] == '\r' || text[i] == '\n' ? ' ' : text[i];
  }
  return out;
}

}  // namespace

ZdUserFile ZdHistory::DefaultFile(std::string_view programDir) {
  return ZdUserFile::For(programDir, "history.txt");
}

void ZdHistory::LoadHistory(int hisNum) {
  Items = loadLineList(file_.ReadName(), kMaxHistoryBytes);
  const std::size_t keep = static_cast<std::size_t>(std::max(hisNum, 0));
  if (Items.size() > keep) Items.resize(keep);
}

bool ZdHistory::AddHistory(const AnsiString& word, int hisNum) {
  if (HistoryNavigating) {
    HistoryNavigating = false;
    return false;
  }
  const AnsiString text = oneLine(word);
  if ((Items.empty() ? AnsiString() : Items.front()) == text) return false;
  Items.insert(Items.begin(), text);
  Items.erase(std::remove(Items.begin() + 1, Items.end(), text), Items.end());
  // At the limit one entry goes, at index HisNum - 1, but never the word
  // just added: a limit of 1 (or 0) keeps the newest word.
  if (static_cast<long long>(Items.size()) >= hisNum) {
    const std::size_t at = static_cast<std::size_t>(std::max(hisNum - 1, 1));
    if (at < Items.size()) Items.erase(Items.begin() + static_cast<std::ptrdiff_t>(at));
  }
  SaveHistory();
  return true;
}

bool ZdHistory::SaveHistory() {
  const bool saved = file_.Store([this](const AnsiString& name) { return saveLineList(name, Items); });
  saveError_ = saved ? 0 : errno ? errno : EIO;
  return saved;
}

AnsiString ZdHistory::TakeFailureNotice() {
  if (saveError_ == 0 || told_) return {};
  told_ = true;
  return UserFileNotStoredText(file_, saveError_);
}

}  // namespace kv
