#include "zdimport.h"

#include <algorithm>
#include <cstring>

#include "fzd.h"
#include "paths.h"
#include "uitexts.h"
#include "writefile.h"

namespace kv {

namespace {

constexpr std::size_t kChunk = 1u << 20;
constexpr std::size_t kMaxText = 65535;
constexpr std::int64_t kMaxOffsetEnd = 0x7FFFFFFF;

bool isTrailBlank(char c) {
  return c == ' ' || c == '\r' || c == '\n';
}

// The block's text behind pos, up to the first "<#BLOCK>" or the block's
// end (every block is read as if the tag followed it).
std::string_view RestOfBlock(std::string_view block, std::size_t pos) {
  if (pos >= block.size()) return {};
  std::size_t at = block.find(kTagBlock, pos);
  return at == std::string_view::npos ? block.substr(pos) : block.substr(pos, at - pos);
}

}  // namespace

std::string_view TrimRightBlanks(std::string_view text) {
  std::size_t e = text.size();
  while (e > 0 && isTrailBlank(text[e - 1])) --e;
  return text.substr(0, e);
}

std::size_t TextBefore(std::string_view text, std::size_t pos, std::string_view tag,
                       std::string_view& before) {
  std::size_t at = pos <= text.size() ? text.find(tag, pos) : std::string_view::npos;
  if (at == std::string_view::npos) {
    before = {};
    return pos;
  }
  before = text.substr(pos, at - pos);
  return at;
}

BlockParts SplitBlock(std::string_view block) {
  BlockParts parts;
  std::size_t first = block.find(kTagBlock);
  if (first == std::string_view::npos) return parts;
  const std::size_t p = first + kTagBlock.size();
  std::size_t h = TextBefore(block, p, kTagHz, parts.Title);
  if (h == p) {
    std::size_t n = TextBefore(block, p, kTagNr, parts.Title);
    if (n == p)
      parts.Title = RestOfBlock(block, p);
    else
      parts.Explanation = RestOfBlock(block, n + kTagNr.size());
    return parts;
  }
  const std::size_t q = h + kTagHz.size();
  std::size_t n = TextBefore(block, q, kTagNr, parts.SecondTitle);
  if (n == q)
    parts.SecondTitle = RestOfBlock(block, q);
  else
    parts.Explanation = RestOfBlock(block, n + kTagNr.size());
  return parts;
}

FSourceReader::Status FSourceReader::Open(const std::string& fsPath) {
  buf_.clear();
  bufStart_ = 0;
  cur_ = 0;
  cursor_ = 0;
  eof_ = failed_ = false;
  if (!file_.open(fsPath)) return CannotOpen;
  size_ = file_.size();
  if (size_ < 0) return CannotOpen;
  if (size_ == 0) return Empty;
  // Up to three bytes tell the byte-order mark; a short read is fine.
  while (buf_.size() < 3 && Fill()) {
  }
  if (failed_) return ReadError;
  std::string_view head(buf_);
  if (head.substr(0, 3) == "\xEF\xBB\xBF" || head.substr(0, 2) == "\xFF\xFE" ||
      head.substr(0, 2) == "\xFE\xFF")
    return HasByteOrderMark;
  return IsUtf8Text() ? IsUtf8 : failed_ ? ReadError : Ok;
}

bool FSourceReader::IsUtf8Text() {
  // A pass of its own, a piece at a time, before anything is imported;
  // GBK text usually shows itself in its first bytes.
  gbk::Utf8Sniffer sniffer;
  std::string piece(kChunk, '\0');
  bool more = sniffer.Feed(buf_);
  while (more && !eof_) {
    const std::int64_t n = file_.read(piece.data(), piece.size());
    if (n < 0) {
      failed_ = true;
      return false;
    }
    if (n == 0) break;
    more = sniffer.Feed(std::string_view(piece.data(), static_cast<std::size_t>(n)));
  }
  const bool utf8 = sniffer.IsUtf8();
  // Read again from the start.
  buf_.clear();
  eof_ = false;
  if (!file_.seek(0)) failed_ = true;
  return utf8;
}

bool FSourceReader::Fill() {
  if (eof_ || failed_) return false;
  const std::size_t old = buf_.size();
  buf_.resize(old + kChunk);
  std::int64_t n = file_.read(buf_.data() + old, kChunk);
  if (n < 0) {
    buf_.resize(old);
    failed_ = true;
    return false;
  }
  buf_.resize(old + static_cast<std::size_t>(n));
  if (n == 0) {
    eof_ = true;
    return false;
  }
  // The text ends at its first NUL.
  if (const void* nul = std::memchr(buf_.data() + old, 0, static_cast<std::size_t>(n))) {
    buf_.resize(static_cast<std::size_t>(static_cast<const char*>(nul) - buf_.data()));
    eof_ = true;
  }
  return true;
}

std::size_t FSourceReader::Find(std::size_t from) {
  constexpr std::size_t kOverlap = kTagBlock.size() - 1;  // a tag may straddle two pieces
  while (true) {
    std::size_t at = buf_.find(kTagBlock, from);
    if (at != std::string::npos || eof_ || failed_) return at;
    const std::size_t resume = std::max(from, buf_.size() > kOverlap ? buf_.size() - kOverlap : 0);
    if (keep_ != std::string::npos && buf_.size() - keep_ > kMaxBlockBytes) {
      // Only whether another tag follows matters now.
      tooLong_ = true;
      keep_ = std::string::npos;
    }
    // Dropped only now, before more is read: the buffer moves once a piece.
    const std::size_t drop = keep_ == std::string::npos ? resume : std::min(resume, keep_);
    buf_.erase(0, drop);
    bufStart_ += static_cast<std::int64_t>(drop);
    if (keep_ != std::string::npos) keep_ -= drop;
    from = resume - drop;
    Fill();
  }
}

FSourceReader::Next FSourceReader::NextBlock(std::string_view& block, std::int64_t& blockPos) {
  block = {};
  keep_ = std::string::npos;
  tooLong_ = false;
  const std::size_t a = Find(cur_);
  if (a == std::string::npos) {
    cur_ = buf_.size();
    cursor_ = bufStart_ + static_cast<std::int64_t>(cur_);
    return failed_ ? Failed : NoBlock;
  }
  blockPos = cursor_ = bufStart_ + static_cast<std::int64_t>(a);
  keep_ = a;
  const std::size_t b = Find(a + kTagBlock.size());
  if (b == std::string::npos) {
    // The last block is never imported; the cursor stays on it.
    cur_ = tooLong_ ? buf_.size() : keep_;
    return failed_ ? Failed : NoBlock;
  }
  cur_ = b;
  cursor_ = bufStart_ + static_cast<std::int64_t>(b);
  if (tooLong_) return TooLong;
  block = std::string_view(buf_.data() + keep_, b - keep_);
  return Block;
}

namespace {

// The three files open for appending, with what has been added so far.
class ImportWriter {
 public:
  bool Open(journal::Held held, ImportStop& why) {
    held_ = std::move(held);
    // Whatever is there now is not a journal of ours (the recovery has gone
    // before): the import would write over it and then remove it.
    if (held_.folder->Exists(held_.journal)) {
      why = ImportStop::JournalTaken;
      return false;
    }
    for (int i = 0; i < 3; ++i) {
      files_[i] = held_.folder->OpenWrite(held_.files[i]);
      base_[i] = files_[i].isOpen() ? files_[i].size() : -1;
      if (base_[i] < 0) {
        Failed(held_.files[i]);
        why = ImportStop::TargetError;
        return false;
      }
    }
    // Two names for one file would interleave the appends.
    if (sameOpenFile(files_[0].fd(), files_[1].fd()) || sameOpenFile(files_[0].fd(), files_[2].fd()) ||
        sameOpenFile(files_[1].fd(), files_[2].fd())) {
      why = ImportStop::TargetError;
      return false;
    }
    if (base_[kIdx] % IndexRecordSize != 0) {
      why = ImportStop::DamagedIndex;
      return false;
    }
    return true;
  }

  bool Holds(const ReadFile& source) const {
    for (const WriteFile& f : files_)
      if (sameOpenFile(f.fd(), source.fd())) return true;
    return false;
  }

  // Writes the journal (synced, and its folder too) before any append.
  bool Begin() {
    begun_ = journal_.Begin(held_, files_, base_);
    if (!begun_) Failed(held_.journal);
    return begun_;
  }

  std::int64_t RecordCount() const {
    return (base_[kIdx] + written_[kIdx] + std::int64_t(buf_[kIdx].size())) / IndexRecordSize;
  }
  std::int64_t End(int i) const { return base_[i] + written_[i] + static_cast<std::int64_t>(buf_[i].size()); }

  // Appends a text and its NUL; returns where it starts.
  std::int64_t Text(int i, std::string_view text) {
    std::int64_t at = End(i);
    buf_[i].append(text);
    buf_[i].push_back('\0');
    return at;
  }
  void Record(std::int64_t titleOffset, std::size_t titleLength, std::int64_t nrOffset,
              std::size_t nrLength) {
    // The caller keeps offsets and lengths inside the record's fields.
    buf_[kIdx] += EncodeIndexRecord(
        IndexRecord{static_cast<std::int32_t>(titleOffset), static_cast<std::uint16_t>(titleLength),
                    static_cast<std::int32_t>(nrOffset), static_cast<std::uint16_t>(nrLength)});
  }

  bool Flush() {
    if (Buffered() == 0) return true;
    std::int64_t at[3];
    for (int i = 0; i < 3; ++i) at[i] = base_[i] + written_[i];
    // The journal knows how far this may go before any of it is written.
    if (!journal_.Allow(files_, at, buf_)) {
      Failed(held_.journal);
      return false;
    }
    // Texts first, so that a record never points past what is written.
    for (int i : {kNr, kTit, kIdx}) {
      if (buf_[i].empty()) continue;
      if (!files_[i].writeAt(buf_[i], base_[i] + written_[i])) {
        Failed(held_.files[i]);
        return false;
      }
      written_[i] += static_cast<std::int64_t>(buf_[i].size());
      buf_[i].clear();
    }
    return true;
  }
  std::size_t Buffered() const { return buf_[0].size() + buf_[1].size() + buf_[2].size(); }

  bool Commit(ImportStop& why) {
    why = ImportStop::TargetError;
    if (!Flush()) return false;
    for (int i = 0; i < 3; ++i)
      if (!files_[i].sync()) {
        Failed(held_.files[i]);
        return false;
      }
    // Without its journal the import could not have been undone had it
    // been killed: it does not count.
    if (!JournalIsOurs()) {
      why = ImportStop::JournalLost;
      return false;
    }
    if (!held_.RemoveJournal()) return false;
    begun_ = false;
    return true;
  }

  // Back to the sizes the files had. The journal stays when that fails, so
  // that the next open tries again; what another put at its name stays.
  void Rollback() {
    if (!begun_) return;
    bool ok = true;
    for (int i = 0; i < 3; ++i) ok = files_[i].truncate(base_[i]) && files_[i].sync() && ok;
    if (ok && JournalIsOurs()) held_.RemoveJournal();
    begun_ = false;
  }

  bool JournalIsOurs() const { return journal_.IsOurs(held_); }

  AnsiString JournalText() const { return held_.folder ? held_.JournalText() : AnsiString(); }
  AnsiString JournalOwner() const { return held_.folder ? held_.OwnerOf(held_.journal) : AnsiString(); }
  // The file a write failed on, and why (errno); empty when none did.
  const AnsiString& FailedFile() const { return failedFile_; }
  int FailedErrno() const { return failedErrno_; }

  static constexpr int kIdx = 0, kTit = 1, kNr = 2;

 private:
  journal::Held held_;
  journal::Writer journal_;
  WriteFile files_[3];
  std::int64_t base_[3] = {0, 0, 0};
  std::int64_t written_[3] = {0, 0, 0};
  std::string buf_[3];
  bool begun_ = false;
  AnsiString failedFile_;
  int failedErrno_ = 0;

  void Failed(const std::string& name) {
    failedErrno_ = errno ? errno : EIO;
    failedFile_ = held_.Text(name);
  }
};

int uiTextOf(ImportStop s) {
  switch (s) {
    case ImportStop::End:
    case ImportStop::EmptyBlock:
    case ImportStop::EntryTooLong:
    case ImportStop::RecordLimit:
    case ImportStop::FilesFull:
      return 35;
    case ImportStop::SourceError:
    case ImportStop::SourceHasBom:
    case ImportStop::SourceIsUtf8:
      return 33;
    default:
      return 34;
  }
}

ImportResult finish(ImportResult r) {
  r.UiText = uiTextOf(r.Stop);
  return r;
}

ImportStop sourceRefusal(FSourceReader::Status s) {
  switch (s) {
    case FSourceReader::HasByteOrderMark:
      return ImportStop::SourceHasBom;
    case FSourceReader::IsUtf8:
      return ImportStop::SourceIsUtf8;
    default:
      return ImportStop::SourceError;
  }
}

}  // namespace

ImportResult ImportEntries(const ImportTarget& t, FSourceReader& source, const ImportOptions& options) {
  ImportResult r;
  ImportWriter out;
  auto stop = [&](ImportStop why) {
    r.Stop = why;
    if (why == ImportStop::TargetError && !out.FailedFile().empty()) {
      r.File = out.FailedFile();
      r.Errno = out.FailedErrno();
    }
    return finish(r);
  };
  auto held = journal::hold(t);
  if (!held) return stop(ImportStop::TargetError);
  // Held until the journal is gone (it outlives the writer): no other
  // process's start undoes this import, and no other import joins it.
  journal::Lock lock;
  const journal::LockTaken taken = journal::takeLock(*held, lock);
  switch (taken.state) {
    case FileLock::Busy:
      return stop(ImportStop::ImportRunning);
    case FileLock::Failed:
      if (taken.blocker.empty()) {
        // Only one who may write the index takes its lock.
        r.Errno = errno ? errno : EIO;
        r.File = held->Text(held->files[0]);
        return stop(ImportStop::TargetError);
      }
      r.File = taken.blocker;
      r.Owner = taken.owner;
      return stop(ImportStop::LockTaken);
    case FileLock::Held:
      break;
  }
  const journal::Recovered recovered = journal::recoverHeld(*held);
  if (recovered.state == Recovery::Refused) {
    // What is left at the journal's name stands in the way: named.
    if (!held->folder->Exists(held->journal)) return stop(ImportStop::TargetError);
    r.File = held->JournalText();
    r.Owner = held->OwnerOf(held->journal);
    return stop(recovered.unreadable ? ImportStop::JournalTaken : ImportStop::JournalStuck);
  }
  if (recovered.state == Recovery::Foreign && recovered.at == held->journal) {
    // Another user's file that could not be moved: named, with its owner,
    // so that it can be removed.
    r.File = held->JournalText();
    r.Owner = recovered.owner;
    return stop(ImportStop::JournalTaken);
  }
  if (!recovered.at.empty()) {
    r.SetAside = held->Text(recovered.at);
    r.SetAsideOwner = recovered.owner;
  }
  ImportStop why = ImportStop::TargetError;
  if (!out.Open(std::move(*held), why)) {
    if (why == ImportStop::JournalTaken) {
      r.File = out.JournalText();
      r.Owner = out.JournalOwner();
    }
    return stop(why);
  }
  // Reading a dictionary's own file while appending to it would never end.
  if (out.Holds(source.File())) return stop(ImportStop::SourceIsTarget);
  if (!out.Begin()) return stop(ImportStop::TargetError);

  auto failed = [&](ImportStop why) {
    out.Rollback();
    r.Entries = r.Records = 0;
    r.Kept = false;
    r.StopPos = source.Cursor();
    return stop(why);
  };

  std::string combined;
  ImportStop end = ImportStop::End;
  while (true) {
    if (options.OnProgress && !options.OnProgress(source.Cursor(), source.Size()))
      return failed(ImportStop::Cancelled);
    std::string_view block;
    std::int64_t blockPos = 0;
    FSourceReader::Next next = source.NextBlock(block, blockPos);
    if (next == FSourceReader::Failed) return failed(ImportStop::ReadFailed);
    if (next == FSourceReader::NoBlock) {
      r.StopPos = source.Cursor();
      break;
    }
    r.StopPos = blockPos;
    if (next == FSourceReader::TooLong) {
      end = ImportStop::EntryTooLong;
      break;
    }
    BlockParts parts = SplitBlock(block);
    if (parts.Title.empty()) {
      end = ImportStop::EmptyBlock;
      break;
    }
    std::string_view title = TrimRightBlanks(parts.Title);
    std::string_view second = TrimRightBlanks(parts.SecondTitle);
    std::string_view explanation = TrimRightBlanks(parts.Explanation);
    if (!second.empty()) {
      combined.assign(title).append(" == ").append(second).append("\r\n").append(explanation);
      explanation = combined;
    }
    if (title.size() > kMaxText || second.size() > kMaxText || explanation.size() > kMaxText) {
      end = ImportStop::EntryTooLong;
      break;
    }
    const int needed = second.empty() ? 1 : 2;
    if (out.RecordCount() + needed > MaxRecords) {
      end = ImportStop::RecordLimit;
      break;
    }
    // Offsets are 32-bit signed in the index.
    if (out.End(ImportWriter::kNr) + std::int64_t(explanation.size()) + 1 > kMaxOffsetEnd ||
        out.End(ImportWriter::kTit) + std::int64_t(title.size() + second.size()) + 2 > kMaxOffsetEnd) {
      end = ImportStop::FilesFull;
      break;
    }
    const std::int64_t nrOffset = out.Text(ImportWriter::kNr, explanation);
    const std::int64_t titleOffset = out.Text(ImportWriter::kTit, title);
    out.Record(titleOffset, title.size(), nrOffset, explanation.size());
    if (!second.empty()) {
      const std::int64_t secondOffset = out.Text(ImportWriter::kTit, second);
      out.Record(secondOffset, second.size(), nrOffset, explanation.size());
    }
    ++r.Entries;
    r.Records += needed;
    // The first entry goes out on its own: the journal tells its bytes
    // exactly, and after it the import's own bytes tell its files apart.
    if ((r.Entries == 1 || out.Buffered() >= options.WriteBuffer) && !out.Flush())
      return failed(ImportStop::TargetError);
  }
  if (!out.Commit(why)) {
    if (why == ImportStop::JournalLost) r.File = out.JournalText();
    return failed(why);
  }
  r.Kept = r.Entries > 0;
  return stop(end);
}

ImportResult ImportEntries(const ImportTarget& t, const AnsiString& sourceName,
                           const ImportOptions& options) {
  FSourceReader source;
  ImportResult r;
  const FSourceReader::Status opened = source.Open(path::toFs(sourceName));
  if (opened == FSourceReader::Ok) return ImportEntries(t, source, options);
  r.Stop = sourceRefusal(opened);
  return finish(r);
}

ImportResult ImportFile(Fzd& dict, const AnsiString& sourceName, const ImportOptions& options,
                        const std::function<void()>& beforeClose) {
  FSourceReader source;
  ImportResult r;
  const FSourceReader::Status opened = source.Open(path::toFs(sourceName));
  if (opened != FSourceReader::Ok) {
    r.Stop = sourceRefusal(opened);
    return finish(r);
  }
  if (beforeClose) beforeClose();
  dict.Close();
  r = ImportEntries(
      ImportTarget{dict.Index_FileName, dict.Title_FileName, dict.Nr_FileName, dict.Dir, dict.Folder}, source,
      options);
  dict.Open();
  return r;
}

AnsiString OwnedByText(const AnsiString& owner) {
  return owner.empty() ? AnsiString() : gbk::lit("（属于用户") + owner + gbk::lit("）");
}

AnsiString ImportMessage(const ImportResult& r) {
  const auto ownedBy = OwnedByText;
  AnsiString text = GetUiText(r.UiText);
  auto line = [&](std::string_view utf8) { text += "\r\n" + gbk::lit(utf8); };
  switch (r.Stop) {
    case ImportStop::SourceHasBom:
      line("源文件带有UTF-8或UTF-16的字节顺序标记；导入的文本须为GBK编码。");
      return text;
    case ImportStop::SourceIsUtf8:
      line("源文件是UTF-8编码的文本；导入的文本须为GBK编码，请先把它另存为GBK编码。");
      return text;
    case ImportStop::SourceError:
      return text;
    case ImportStop::SourceIsTarget:
      line("源文件是本辞典自己的数据文件。");
      break;
    case ImportStop::DamagedIndex:
      line("索引文件已损坏（长度不是12字节的整数倍）。");
      break;
    case ImportStop::JournalTaken:
      line("导入日志的文件名已被另一个文件占用：");
      text += r.File + ownedBy(r.Owner);
      break;
    case ImportStop::JournalStuck:
      line("中断的导入留下的日志既无法按它撤销，也无法移开，须先处理它：");
      text += r.File + ownedBy(r.Owner);
      break;
    case ImportStop::LockTaken:
      line("导入锁的文件名已被另一个文件占用，须先把它删去：");
      text += r.File + ownedBy(r.Owner);
      break;
    case ImportStop::ImportRunning:
      line("另一个程序正在向这部辞典导入词条，请等它完成后再导入。");
      break;
    case ImportStop::JournalLost:
      line("导入日志在导入过程中被移走或改动，导入没有完成：");
      text += r.File;
      break;
    case ImportStop::TargetError:
      if (!r.File.empty()) {
        line("无法写入");
        text += r.File + gbk::lit("：") + WriteErrorText(r.Errno) + gbk::lit("。");
      }
      break;
    case ImportStop::Cancelled:
      line("导入已取消。");
      break;
    case ImportStop::EntryTooLong:
      line("词条超过65535字节，导入在此停止。");
      break;
    case ImportStop::RecordLimit:
      line("辞典已达50000条的上限，导入在此停止。");
      break;
    case ImportStop::FilesFull:
      line("辞典文件已达2GB的上限，导入在此停止。");
      break;
    default:
      break;
  }
  if (!r.SetAside.empty() && r.SetAsideOwner.empty()) {
    line("先前中断的导入留下的日志与辞典现在的文件不符，没有按它撤销，已移到：");
    text += r.SetAside;
  } else if (!r.SetAside.empty()) {
    line("导入日志的位置上有另一个用户的文件，没有按它改动辞典，已移到：");
    text += r.SetAside + ownedBy(r.SetAsideOwner);
  }
  if (r.UiText == 34) {
    line("辞典没有改动。");
    return text;
  }
  text += "\r\n" + gbk::lit("已导入") + std::to_string(r.Entries) + gbk::lit("个词条，停止于源文件第") +
          std::to_string(r.StopPos) + gbk::lit("字节。");
  return text;
}

}  // namespace kv
