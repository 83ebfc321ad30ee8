/*
 * Turns a dictionary's records into browse rows: block captions offer ranges, a chosen 1-based
 * range becomes clamped record indexes, and those records fill the result list within one update.
 */
#include "zdbrowse.h"

#include <algorithm>
#include <string>

#include "fzd.h"
#include "uitexts.h"

namespace kv {

int BrowseRecordCount(const Fzd& dict) {
  return dict.Opened() ? dict.RecordCount() : 0;
}

std::vector<AnsiString> BrowseBlockCaptions(int count) {
  std::vector<AnsiString> rows;
  // Counted in long long so the last block's end cannot overflow int; 12000 gives 1-->5000,
  // 5001-->10000, 10001-->12000.
  for (long long start = 0; start < count; start += kBrowseBlock) {
    const long long last = std::min<long long>(start + kBrowseBlock, count);
    rows.push_back(std::to_string(start + 1) + "-->" + std::to_string(last));
  }
  return rows;
}

BrowseRange BrowseRangeOf(int firstNumber, int lastNumber) {
  // A number of 0 (no record) gives -1, which the limit turns back to 0.
  return BrowseRange{firstNumber > 0 ? firstNumber - 1 : -1, lastNumber};
}

BrowseRange ClampBrowseRange(BrowseRange r, int count) {
  r.Start = std::max(r.Start, 0);
  // A negative count limits End to 0, so nothing is shown.
  r.End = std::min(r.End, std::max(count, 0));
  return r;
}

int ShowBrowseRange(Fzd& dict, BrowseRange r, FResultList& list) {
  r = ClampBrowseRange(r, BrowseRecordCount(dict));
  // Ends the update on any exit, including a throwing AddResult.
  struct Updating {
    FResultList& l;
    explicit Updating(FResultList& list) : l(list) { l.BeginUpdate(); }
    ~Updating() { l.EndUpdate(); }
  } updating(list);
  list.ClearResults();
  int rows = 0;
  for (int i = r.Start; i < r.End; ++i, ++rows) list.AddResult(&dict, i);
  list.SetResultCaption(FormatUiText(GetUiText(22), {rows}));
  return rows;
}

}  // namespace kv
