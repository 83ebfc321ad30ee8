#include "zdhistory.h"

#include <algorithm>

#include "appdirs.h"
#include "file.h"
#include "filecreate.h"
#include "paths.h"

namespace kv {

namespace {

// Far more than any history holds; a larger file is read this far.
constexpr std::size_t kMaxHistoryBytes = 4u << 20;

// Lines end at CR LF, a lone CR or a lone LF; a NUL ends the text.
std::vector<AnsiString> splitLines(std::string_view text) {
  std::vector<AnsiString> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

}  // namespace

AnsiString ZdHistory::DefaultFileName(std::string_view programDir) {
  return appdirs::writableDirFor(programDir, "Zanpel") + "history.txt";
}

void ZdHistory::LoadHistory(int hisNum) {
  Items.clear();
  const std::string fs = path::toFs(fileName_);
  ReadFile f;
  if (!f.open(fs)) {
    createFileIfMissing(fs);
    return;
  }
  std::string bytes(kMaxHistoryBytes, '\0');
  const std::int64_t n = f.read(bytes.data(), bytes.size());
  bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  const std::size_t nul = bytes.find('\0');
  if (nul != std::string::npos) bytes.resize(nul);
  Items = splitLines(bytes);
  const std::size_t keep = static_cast<std::size_t>(std::max(hisNum, 0));
  if (Items.size() > keep) Items.resize(keep);
}

bool ZdHistory::AddHistory(const AnsiString& text, int hisNum) {
  if (HistoryNavigating) {
    HistoryNavigating = false;
    return false;
  }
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

bool ZdHistory::SaveHistory() const {
  std::string bytes;
  for (const AnsiString& item : Items) {
    bytes += item;
    bytes += "\r\n";
  }
  return writeFileAtomic(path::toFs(fileName_), bytes);
}

}  // namespace kv
