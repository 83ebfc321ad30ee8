#pragma once
// The look-up history: the words looked up, newest first, kept in
// "history.txt" (one word per CR LF line) and rewritten after every change.
#include <string>
#include <string_view>
#include <vector>

#include "gbk.h"
#include "zduserfile.h"

namespace kv {

class ZdHistory {
 public:
  // file: a GBK path text, or a shared file with the user's own copy.
  explicit ZdHistory(ZdUserFile file = {}) : file_(std::move(file)) {}

  // "history.txt" in the program folder when files can be made there, else
  // in the per-user data folder; the user's copy in the data folder.
  static ZdUserFile DefaultFile(std::string_view programDir);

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
  // Replaces the file atomically (the user's copy when the shared file
  // cannot take it); false when it could not be written.
  bool SaveHistory();
  // The notice of a save that stored nothing, the first time only; empty
  // otherwise.
  AnsiString TakeFailureNotice();

  // The file the history is read from.
  const AnsiString& FileName() const { return file_.ReadName(); }

 private:
  ZdUserFile file_;
  int saveError_ = 0;  // of the last save that stored nothing
  bool told_ = false;
};

}  // namespace kv
