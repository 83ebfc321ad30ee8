#pragma once
// Browsing a dictionary: its records in index order in the main window's
// result list, without a look-up. A dictionary of more than kBrowseBlock
// records is shown one chosen range at a time.
#include <vector>

#include "gbk.h"

namespace kv {

class Fzd;

inline constexpr int kBrowseBlock = 5000;

// Record indexes, Start included, End excluded.
struct BrowseRange {
  int Start = 0;
  int End = 0;
};

// What browsing needs of the main window's result list.
class FResultList {
 public:
  virtual ~FResultList() = default;
  // Rows changed between these are shown once, at the end.
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  // Removes every row and sets the row count to 0.
  virtual void ClearResults() = 0;
  // Appends the row of one record, as a look-up hit is appended.
  virtual void AddResult(Fzd* dict, int record) = 0;
  // The caption of the list's first column.
  virtual void SetResultCaption(const AnsiString& caption) = 0;
};

// The records a browse can show: the record count, 0 when not opened.
int BrowseRecordCount(const Fzd& dict);
// Whether the range must be chosen first.
inline bool BrowseNeedsRange(int count) {
  return count > kBrowseBlock;
}
// One caption per block of kBrowseBlock records: "1-->5000", ...,
// "10001-->12000".
std::vector<AnsiString> BrowseBlockCaptions(int count);
// The range of the 1-based first and last numbers the user gave.
BrowseRange BrowseRangeOf(int firstNumber, int lastNumber);
// The range limited to the records: start at least 0, end at most count.
BrowseRange ClampBrowseRange(BrowseRange r, int count);

// Clears the list and shows the records of the range (limited to the
// dictionary's), then the column caption text 22 with the row count.
// Returns the rows added.
int ShowBrowseRange(Fzd& dict, BrowseRange r, FResultList& list);

}  // namespace kv
