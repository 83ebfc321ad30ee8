#include "searchhistory.h"

#include <algorithm>
#include <string_view>

#include "file.h"
#include "filecreate.h"
#include "paths.h"

namespace kv {
namespace {

// As a string list reads a text: lines end at CR LF, CR or LF, a line end at
// the very end adds no entry, and a NUL ends the text.
std::vector<AnsiString> splitLines(std::string_view text) {
  text = text.substr(0, text.find('\0'));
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

void FSearchHistory::LoadHistory(std::int32_t historyNum) {
  Items.clear();
  const std::string fs = path::toFs(fileName_);
  ReadFile f;
  if (!f.open(fs)) {
    createFileIfMissing(fs);
    return;
  }
  std::string bytes(MaxFileBytes, '\0');
  const std::int64_t n = f.read(bytes.data(), bytes.size());
  bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  Items = splitLines(bytes);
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
  std::string bytes;
  for (const AnsiString& item : Items) {
    bytes += item;
    bytes += "\r\n";
  }
  return writeFileAtomic(path::toFs(fileName_), bytes);
}

}  // namespace kv
