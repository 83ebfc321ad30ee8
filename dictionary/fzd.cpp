#include "fzd.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <utility>

#include "fdio.h"
#include "paths.h"

namespace kv {

namespace {

// A title runs to its NUL, and the format allows at most 65535 bytes: no
// title is read further than that from where it starts.
constexpr std::int64_t kTitleReach = 65536;
// The titles are read ahead by this much.
constexpr std::int64_t kTitleWindow = 16 * 1024;
// The span one read of a full-text scan may cover.
constexpr std::int64_t kWindowSpan = 1 << 20;

std::uint16_t get16(const char* p) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8);
}
std::int32_t get32(const char* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return static_cast<std::int32_t>(v);
}
void put16(std::string& s, std::uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& s, std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

// Paragraph marks become blank lines; the text keeps its length.
void replaceParagraphMarks(std::string& s) {
  std::size_t pos = 0;
  while ((pos = s.find("</P>", pos)) != std::string::npos) s.replace(pos, 4, "\r\n\r\n");
}

std::string_view upToNul(std::string_view s) {
  const void* nul = std::memchr(s.data(), 0, s.size());
  return nul ? s.substr(0, static_cast<const char*>(nul) - s.data()) : s;
}

}  // namespace

IndexRecord DecodeIndexRecord(const char* p) {
  IndexRecord r;
  r.TitleOffset = get32(p);
  r.TitleLength = get16(p + 4);
  r.NrOffset = get32(p + 6);
  r.NrLength = get16(p + 10);
  return r;
}

std::string EncodeIndexRecord(const IndexRecord& r) {
  std::string s;
  s.reserve(IndexRecordSize);
  put32(s, r.TitleOffset);
  put16(s, r.TitleLength);
  put32(s, r.NrOffset);
  put16(s, r.NrLength);
  return s;
}

Fzd::Fzd() = default;

Fzd::Fzd(AnsiString indexFileName, AnsiString titleFileName, AnsiString nrFileName)
    : Index_FileName(std::move(indexFileName)),
      Title_FileName(std::move(titleFileName)),
      Nr_FileName(std::move(nrFileName)) {
  Open();
}

Fzd::~Fzd() {
  Close();
}

std::optional<std::array<std::string, 3>> FindDataFiles(const SealedFolder& folder,
                                                        const AnsiString& indexFile,
                                                        const AnsiString& titleFile,
                                                        const AnsiString& nrFile) {
  std::array<std::string, 3> rel;
  const AnsiString* names[3] = {&indexFile, &titleFile, &nrFile};
  for (int i = 0; i < 3; ++i) {
    auto found = folder.Find(*names[i]);
    if (!found) return std::nullopt;
    // Only a look: every open is made under the same rule anyway.
    const int fd = fdio::openBeneath(folder.fd(), *found, O_PATH);
    if (fd >= 0)
      ::close(fd);
    else if (errno != ENOENT)
      return std::nullopt;
    rel[i] = std::move(*found);
  }
  return rel;
}

SealedFolderPtr DictionaryFolder(const SealedFolderPtr& given, const AnsiString& dir,
                                 const AnsiString& indexFile) {
  if (given) return given;
  return SealedFolder::Open(dir.empty() ? path::dirOf(indexFile) : dir);
}

bool Fzd::FilesSafe() {
  Folder = DictionaryFolder(Folder, Dir, Index_FileName);
  return Folder && FindDataFiles(*Folder, Index_FileName, Title_FileName, Nr_FileName);
}

void Fzd::Open() {
  constexpr std::int64_t kAll = INT64_MAX;
  OpenFiles({kAll, kAll, kAll});
}

void Fzd::OpenAsOf(const std::array<std::int64_t, 3>& sizes) {
  OpenFiles(sizes);
}

void Fzd::OpenFiles(const std::array<std::int64_t, 3>& limits) {
  UnmapTitleFile();
  CloseNrFile();
  Folder = DictionaryFolder(Folder, Dir, Index_FileName);
  auto rel = Folder ? FindDataFiles(*Folder, Index_FileName, Title_FileName, Nr_FileName) : std::nullopt;
  if (!rel) {
    Close();
    return;
  }
  ReadIndexFile((*rel)[0], limits[0]);
  MapTitleFile((*rel)[1], limits[1]);
  OpenNrFile((*rel)[2], limits[2]);
}

void Fzd::Close() {
  UnmapTitleFile();
  CloseNrFile();
  opened_ = false;
  Records.clear();
  Records.shrink_to_fit();
}

void Fzd::ReadIndexFile(const std::string& fsRel, std::int64_t limit) {
  Records.clear();
  ReadFile f = Folder->OpenRead(fsRel);
  if (!f.isOpen()) {
    opened_ = false;
    return;
  }
  // Only the first MaxRecords records count; a trailing piece shorter than
  // a record is no record.
  const std::int64_t most = std::min(std::int64_t{MaxRecords} * IndexRecordSize, limit);
  const std::int64_t size = f.size();
  std::string buf(static_cast<std::size_t>(size < 0 ? most : std::min(size, most)), '\0');
  std::int64_t n = f.read(buf.data(), buf.size());
  if (n <= 0) return;
  const std::size_t count = static_cast<std::size_t>(n) / IndexRecordSize;
  Records.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    Records.push_back(DecodeIndexRecord(buf.data() + i * IndexRecordSize));
}

void Fzd::MapTitleFile(const std::string& fsRel, std::int64_t limit) {
  opened_ = false;
  ReadFile f = Folder->OpenRead(fsRel);
  if (!f.isOpen()) {
    // A missing titles file is created, empty (and then cannot be opened);
    // nothing is made through a link, dangling or not.
    if (errno != ENOENT) return;
    const int made = Folder->CreateNew(fsRel);
    if (made != 0 && made != EEXIST) return;
    f = Folder->OpenRead(fsRel);
    if (!f.isOpen()) return;
  }
  const std::int64_t size = std::min(f.size(), limit);
  if (size <= 0) return;

  // Only the titles the records name are read, in file order: a record
  // naming a title already read, or a place inside one, shares its bytes.
  // Runs of the file follow one another in TitleView; a title runs to its
  // NUL, the end of the file or its greatest length, whichever comes first.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> order;  // (offset, record)
  order.reserve(Records.size());
  for (std::size_t i = 0; i < Records.size(); ++i) {
    const std::int32_t off = Records[i].TitleOffset;
    if (off >= 0 && off < size)
      order.emplace_back(static_cast<std::uint32_t>(off), static_cast<std::uint32_t>(i));
  }
  std::sort(order.begin(), order.end());
  titleSpans_.assign(Records.size(), TitleSpan{});
  // A damaged index can name 64 KiB without a NUL for every record: without
  // the room for them, or when the file cannot be read, the dictionary is
  // not opened.
  bool read = false;
  try {
    read = ReadTitles(f, size, order);
  } catch (const std::bad_alloc&) {
  }
  if (!read) {
    UnmapTitleFile();
    return;
  }
  opened_ = true;
}

bool Fzd::ReadTitles(ReadFile& f, std::int64_t size,
                     const std::vector<std::pair<std::uint32_t, std::uint32_t>>& order) {
  std::string held;
  std::int64_t runStart = 0, runEnd = -1;  // the file's bytes at the tail of held
  std::size_t runAt = 0;                   // where they start in held
  std::string window(static_cast<std::size_t>(std::min(size, kTitleWindow)), '\0');
  std::int64_t windowStart = 0, windowEnd = 0;  // read ahead, not yet held
  for (const auto& [off, rec] : order) {
    const std::int64_t start = off;
    if (start > runEnd) {
      runStart = runEnd = start;
      runAt = held.size();
    }
    const std::int64_t cap = std::min(size, start + kTitleReach);
    const std::size_t from = runAt + static_cast<std::size_t>(start - runStart);
    const void* nul = std::memchr(held.data() + from, 0, held.size() - from);
    while (!nul && runEnd < cap) {
      if (runEnd < windowStart || runEnd >= windowEnd) {
        const std::int64_t n = f.readAt(window.data(), window.size(), runEnd);
        if (n < 0) return false;
        if (n == 0) break;  // the file got shorter
        windowStart = runEnd;
        windowEnd = runEnd + n;
      }
      const char* piece = window.data() + (runEnd - windowStart);
      const std::size_t length = static_cast<std::size_t>(std::min(windowEnd, cap) - runEnd);
      const void* end = std::memchr(piece, 0, length);
      const std::size_t taken =
          end ? static_cast<std::size_t>(static_cast<const char*>(end) - piece) + 1 : length;
      held.append(piece, taken);
      runEnd += static_cast<std::int64_t>(taken);
      if (end) nul = held.data() + held.size() - 1;
    }
    const std::size_t stop = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - held.data())
                                 : runAt + static_cast<std::size_t>(std::min(runEnd, cap) - runStart);
    titleSpans_[rec] = TitleSpan{static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(stop - from)};
  }
  held.shrink_to_fit();
  TitleView = std::move(held);
  return true;
}

void Fzd::OpenNrFile(const std::string& fsRel, std::int64_t limit) {
  NrFile = Folder->OpenRead(fsRel);
  nrSeen_ = NrFile.isOpen() ? std::min(std::max<std::int64_t>(NrFile.size(), 0), limit) : 0;
}

void Fzd::UnmapTitleFile() {
  opened_ = false;
  TitleView.clear();
  TitleView.shrink_to_fit();
  titleSpans_.clear();
  titleSpans_.shrink_to_fit();
}

void Fzd::CloseNrFile() {
  NrFile.close();
  nrSeen_ = 0;
  window_.clear();
  window_.shrink_to_fit();
  windowStart_ = 0;
}

const IndexRecord* Fzd::Record(int i) const {
  if (i < 0 || i >= RecordCount()) return nullptr;
  return &Records[static_cast<std::size_t>(i)];
}

std::string_view Fzd::TitleOf(int i) const {
  if (!opened_ || i < 0 || i >= RecordCount()) return {};
  const TitleSpan& s = titleSpans_[static_cast<std::size_t>(i)];
  return std::string_view(TitleView.data() + s.begin, s.length);
}

AnsiString Fzd::GetExplanation(int i) const {
  const IndexRecord* r = Record(i);
  if (!r || !opened_) return {};
  return ReadExplanation(r->NrOffset, r->NrLength);
}

bool Fzd::ExplanationOf(int i, AnsiString& text) const {
  const IndexRecord* r = Record(i);
  bool whole = true;
  text = r && opened_ ? ReadExplanation(r->NrOffset, r->NrLength, &whole) : AnsiString();
  return whole;
}

AnsiString Fzd::ReadExplanation(std::int64_t offset, std::uint32_t length, bool* whole) const {
  if (offset < 0 || length == 0 || !NrFile.isOpen()) return {};
  // What lies past the size seen at the open is none of this dictionary's
  // (a running import's, or damage).
  if (offset >= nrSeen_) return {};
  length = static_cast<std::uint32_t>(std::min<std::int64_t>(length, nrSeen_ - offset));
  // A read at an explicit position: the GUI and the search thread may read
  // explanations of one dictionary at once.
  std::string buf(length, '\0');
  std::int64_t n = NrFile.readAt(buf.data(), length, offset);
  if (whole) *whole = n == static_cast<std::int64_t>(length);
  buf.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  buf.resize(upToNul(buf).size());
  replaceParagraphMarks(buf);
  return buf;
}

void Fzd::UpdateMenuItem() {
  if (!Menu) return;
  Menu->SetChecked(Selected);
  Menu->SetEnabled(opened_);
}

int Fzd::SearchFirst(const AnsiString& key, std::uint8_t mode, bool fullText, const std::atomic<bool>* stop) {
  if (!opened_) return -2;
  SearchMode = fullText ? std::uint8_t{smInclude} : mode;
  SearchKey = key;
  SearchKeyLength = static_cast<int>(key.size());
  SearchFullText = fullText;
  SearchStop = stop;
  matcher_.SetKey(SearchKey, SearchMode);
  // Turning "</P>" into CR LF CR LF keeps every character boundary; it can
  // change a match only when the key holds one of those bytes.
  explainRaw_ = matcher_.FoldedKey().find_first_of("</P>\r\n") == std::string::npos;
  window_.clear();
  windowStart_ = 0;
  nrSize_ = NrFile.isOpen() ? std::min(std::max<std::int64_t>(NrFile.size(), 0), nrSeen_) : 0;
  SearchPos_ = 0;
  return ScanFrom();
}

int Fzd::SearchNext() {
  if (!opened_) return -2;
  ++SearchPos_;
  return ScanFrom();
}

int Fzd::ScanFrom() {
  const int count = RecordCount();
  for (int i = std::max(SearchPos_, 0); i < count; ++i) {
    if (SearchStop && SearchStop->load(std::memory_order_relaxed)) return -1;
    if (OnSearchProgress) OnSearchProgress(this, Index, i, count);
    if (MatchRecord(i)) {
      SearchPos_ = i;
      return i;
    }
  }
  SearchPos_ = count;  // a further SearchNext finds nothing more
  if (OnSearchProgress) OnSearchProgress(this, -1, 0, 0);
  return -1;
}

bool Fzd::MatchRecord(int i) {
  if (matcher_.Match(TitleOf(i))) return true;
  return SearchFullText && matcher_.Match(ScanExplanation(i));
}

std::string_view Fzd::ScanExplanation(int i) {
  const IndexRecord* r = Record(i);
  if (!r || r->NrOffset < 0 || r->NrLength == 0 || r->NrOffset >= nrSize_) return {};
  const std::int64_t off = r->NrOffset;
  const std::int64_t len = std::min<std::int64_t>(r->NrLength, nrSize_ - off);
  const std::int64_t winEnd = windowStart_ + static_cast<std::int64_t>(window_.size());
  if (window_.empty() || off < windowStart_ || off + len > winEnd) {
    // One read for this explanation and the ones after it that follow
    // closely; records in any other order cost one read each.
    std::int64_t end = off + len;
    const std::int64_t limit = off + kWindowSpan;
    for (int j = i + 1; j < RecordCount(); ++j) {
      const IndexRecord& q = Records[static_cast<std::size_t>(j)];
      const std::int64_t qEnd = std::min(std::int64_t{q.NrOffset} + q.NrLength, nrSize_);
      if (q.NrOffset < off || qEnd > limit) break;
      end = std::max(end, qEnd);
    }
    window_.resize(static_cast<std::size_t>(end - off));
    std::int64_t n = NrFile.readAt(window_.data(), window_.size(), off);
    window_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    windowStart_ = off;
  }
  const std::int64_t at = off - windowStart_;
  if (at >= static_cast<std::int64_t>(window_.size())) return {};
  std::string_view text(window_.data() + at, static_cast<std::size_t>(std::min<std::int64_t>(
                                                 len, std::int64_t(window_.size()) - at)));
  text = upToNul(text);
  if (explainRaw_) return text;
  scratch_.assign(text);
  replaceParagraphMarks(scratch_);
  return scratch_;
}

}  // namespace kv
