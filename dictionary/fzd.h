#pragma once
// One dictionary: its index (12-byte records) kept in memory, the titles it
// names (NUL-terminated) held read-only for the life of the open dictionary, and
// its explanations (NUL-terminated) read from the file on demand. Every
// offset and length from the files is checked against the real sizes, so a
// damaged or truncated dictionary reads as shorter texts, never past an end.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "file.h"
#include "gbk.h"
#include "sealedfolder.h"
#include "zdmatch.h"

namespace kv {

constexpr int MaxRecords = 50000;
constexpr int IndexRecordSize = 12;

// One record of the index file, little-endian, packed:
// TitleOffset(int32) TitleLength(uint16) NrOffset(int32) NrLength(uint16).
struct IndexRecord {
  std::int32_t TitleOffset = 0;
  std::uint16_t TitleLength = 0;
  std::int32_t NrOffset = 0;
  std::uint16_t NrLength = 0;
};

IndexRecord DecodeIndexRecord(const char* bytes12);
std::string EncodeIndexRecord(const IndexRecord& r);

// What a dictionary needs of its menu item: the window implements it.
class FzdMenuItem {
 public:
  virtual ~FzdMenuItem() = default;
  virtual void SetChecked(bool checked) = 0;
  virtual void SetEnabled(bool enabled) = 0;
};

// The names below their dictionary's folder of the three data files (GBK
// path texts in that folder), as found there; nothing when one of them
// lies elsewhere, or is a link or goes through one: then the dictionary is
// neither read nor written. A missing file passes (it just cannot be
// opened).
std::optional<std::array<std::string, 3>> FindDataFiles(const SealedFolder& folder,
                                                        const AnsiString& indexFile,
                                                        const AnsiString& titleFile,
                                                        const AnsiString& nrFile);
// The folder a dictionary's files are opened in: the one given, else dir,
// else the index file's folder, opened now.
SealedFolderPtr DictionaryFolder(const SealedFolderPtr& given, const AnsiString& dir,
                                 const AnsiString& indexFile);

class Fzd {
 public:
  using SearchProgressEvent = std::function<void(Fzd* sender, int zd_index, int pos, int max)>;

  Fzd();
  // Stores the three paths (GBK path texts) and opens the dictionary.
  Fzd(AnsiString indexFileName, AnsiString titleFileName, AnsiString nrFileName);
  ~Fzd();
  Fzd(const Fzd&) = delete;
  Fzd& operator=(const Fzd&) = delete;

  AnsiString Index_FileName;
  AnsiString Title_FileName;
  AnsiString Nr_FileName;
  AnsiString IniFileName;
  AnsiString Dir;
  // The dictionary's folder, held from discovery on: every file of the
  // dictionary is opened below it. Opened from Dir (or the index file's
  // folder) at the first Open when not given.
  SealedFolderPtr Folder;

  FzdMenuItem* Menu = nullptr;  // not owned
  bool Selected = false;
  // Position in the window's list; read by the scanning thread.
  std::atomic<int> Index{0};
  AnsiString ZdName;
  // Raised on the scanning thread before each record is matched, and once
  // with (-1, 0, 0) when a scan reaches the end.
  SearchProgressEvent OnSearchProgress;

  // Reads the index, takes in the titles and opens the explanations, always
  // all three; Opened() then tells whether the titles are there. Closes
  // first what an earlier Open left open. Files that are not safe
  // (FindDataFiles in Folder) are not opened at all.
  void Open();
  // The same, seeing no more of each file (index, titles, explanations)
  // than these sizes: the dictionary as it was before a running import.
  void OpenAsOf(const std::array<std::int64_t, 3>& sizes);
  bool FilesSafe();
  void Close();
  bool Opened() const { return opened_; }
  int RecordCount() const { return static_cast<int>(Records.size()); }

  // A record number out of range, or a closed dictionary, gives an empty text.
  AnsiString GetTitle(int i) const { return AnsiString(TitleOf(i)); }
  std::string_view TitleOf(int i) const;
  // The explanation with every "</P>" turned into CR LF CR LF, up to its
  // first NUL. Safe from any thread while the dictionary stays open.
  AnsiString GetExplanation(int i) const;
  // The same, false when the explanations file no longer holds what the
  // dictionary saw when it was opened (it was cut since).
  bool ExplanationOf(int i, AnsiString& text) const;
  const IndexRecord* Record(int i) const;

  void UpdateMenuItem();

  // The scan: hits in record order; -1 when no (further) record matches or
  // the scan was stopped, -2 when the dictionary is not open. A scan stops
  // only through its own flag (null: never), checked before every record.
  // With fullText the mode is include and explanations are matched too.
  int SearchFirst(const AnsiString& key, std::uint8_t mode, bool fullText,
                  const std::atomic<bool>* stop = nullptr);
  int SearchNext();
  bool MatchRecord(int i);

 private:
  struct TitleSpan {
    std::uint32_t begin = 0;
    std::uint32_t length = 0;
  };

  void OpenFiles(const std::array<std::int64_t, 3>& limits);
  void ReadIndexFile(const std::string& fsRel, std::int64_t limit);
  void MapTitleFile(const std::string& fsRel, std::int64_t limit);
  bool ReadTitles(ReadFile& f, std::int64_t size,
                  const std::vector<std::pair<std::uint32_t, std::uint32_t>>& order);
  void OpenNrFile(const std::string& fsRel, std::int64_t limit);
  void UnmapTitleFile();
  void CloseNrFile();
  // Short (whole false) when fewer bytes are there than at the open.
  AnsiString ReadExplanation(std::int64_t offset, std::uint32_t length, bool* whole = nullptr) const;
  std::string_view ScanExplanation(int i);
  int ScanFrom();

  std::vector<IndexRecord> Records;
  std::vector<TitleSpan> titleSpans_;
  std::string TitleView;    // the titles the index names, each read once
  mutable ReadFile NrFile;  // read only at explicit positions
  std::int64_t nrSeen_ = 0;  // its size when opened (or the limit, if less)
  bool opened_ = false;

  AnsiString SearchKey;
  int SearchKeyLength = 0;
  std::uint8_t SearchMode = 0;
  bool SearchFullText = false;
  int SearchPos_ = 0;
  const std::atomic<bool>* SearchStop = nullptr;
  KeyMatcher matcher_;
  // Explanations are read in windows during a full-text scan, so that
  // consecutive records cost one read, not one each.
  bool explainRaw_ = true;  // the key cannot meet a paragraph mark's bytes
  std::int64_t windowStart_ = 0;
  std::int64_t nrSize_ = 0;  // the explanations file's size when the scan began
  std::string window_;
  std::string scratch_;
};

// The 32-bit value of a result row: the dictionary's index in the top 8
// bits, the record number in the low 24.
inline std::uint32_t ResultRowData(int zdIndex, int record) {
  return (static_cast<std::uint32_t>(zdIndex) << 24) + static_cast<std::uint32_t>(record);
}
inline int RowDictIndex(std::uint32_t data) {
  return static_cast<int>(data >> 24);
}
inline int RowRecord(std::uint32_t data) {
  return static_cast<int>(data & 0xFFFFFFu);
}
constexpr int MaxLookupDictionaries = 256;

}  // namespace kv
