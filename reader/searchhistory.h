#pragma once
// The search history of the search box: the words searched, newest first,
// kept in "history.txt" in the per-user folder (GBK, one word per CR LF
// line) and rewritten after every search that changes it. The main window
// shows Items as the search box's list.
#include <cstdint>
#include <vector>

#include "gbk.h"

namespace kv {

class FSearchHistory {
 public:
  // userDir: the per-user folder, ending with a separator.
  explicit FSearchHistory(const AnsiString& userDir = {}) : fileName_(userDir + "history.txt") {}

  std::vector<AnsiString> Items;  // newest first

  // Reads the file (created empty when missing) and keeps its first
  // historyNum lines; empty lines are entries too.
  void LoadHistory(std::int32_t historyNum);
  // A search of text (as typed, blanks included). True when the list changed;
  // the file has then been rewritten. The caller puts text back into the
  // search box.
  bool AddHistory(const AnsiString& text, std::int32_t historyNum);
  // Replaces the file atomically; false when it could not be written (the
  // list in memory still works).
  bool SaveHistory() const;

  const AnsiString& FileName() const { return fileName_; }

  // More than any history holds; a larger file is read this far.
  static constexpr std::size_t MaxFileBytes = 4u << 20;

 private:
  AnsiString fileName_;
};

}  // namespace kv
