#pragma once
// The look-up history: the words looked up, newest first, kept in
// "history.txt" (one word per CR LF line) and rewritten after every change.
#include <string>
#include <string_view>
#include <vector>

#include "gbk.h"

namespace kv {

class ZdHistory {
 public:
  // fileName: a GBK path text.
  explicit ZdHistory(AnsiString fileName = {}) : fileName_(std::move(fileName)) {}

  // "history.txt" in the program folder when files can be made there, else
  // in the per-user data folder.
  static AnsiString DefaultFileName(std::string_view programDir);

  std::vector<AnsiString> Items;  // newest first
  // Set by the previous and next commands: the look-up that follows leaves
  // the history alone.
  bool HistoryNavigating = false;

  // Reads the file (creating it empty when missing) and keeps its first
  // hisNum lines.
  void LoadHistory(int hisNum);
  // Puts text at the top, its line breaks as blanks; true when the list
  // changed, in which case the file has been rewritten.
  bool AddHistory(const AnsiString& text, int hisNum);
  // Replaces the file atomically; false when it could not be written.
  bool SaveHistory() const;

  const AnsiString& FileName() const { return fileName_; }

 private:
  AnsiString fileName_;
};

}  // namespace kv
