#pragma once
// Import of entries from the tagged text format:
//   "<#BLOCK>" title "<#NR>" explanation ... "<#BLOCK><#NR>"
// with "<#HZ>" before a second title. The entries are appended to the
// dictionary's three files. An import is all or nothing as far as failures
// go: the files are journalled before the first byte is written (see
// zdjournal.h), and cut back when the import fails, is cancelled or was
// killed (the next open finds the journal). An import holds the
// dictionary's import lock for its whole life; the journal of an import
// that still runs (in another process) is left alone. Limits of the
// format (an entry longer than 65535 bytes, the 50000th record, 2 GB files)
// end an import with the entries before them kept and a message that says
// so.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "file.h"
#include "gbk.h"
#include "sealedfolder.h"
#include "zdjournal.h"

namespace kv {

class Fzd;

inline constexpr std::string_view kTagBlock = "<#BLOCK>";
inline constexpr std::string_view kTagHz = "<#HZ>";
inline constexpr std::string_view kTagNr = "<#NR>";

// The text without its trailing blanks, CR and LF.
std::string_view TrimRightBlanks(std::string_view text);
// When tag occurs at or after pos: the text before its first occurrence and
// that position; else an empty text and pos (a tag right at pos looks the
// same as a missing one).
std::size_t TextBefore(std::string_view text, std::size_t pos, std::string_view tag,
                       std::string_view& before);

struct BlockParts {
  std::string_view Title;
  std::string_view SecondTitle;
  std::string_view Explanation;
};
// The parts of one block (which starts with "<#BLOCK>"), untrimmed. The
// block is read as if "<#BLOCK>" followed it.
BlockParts SplitBlock(std::string_view block);

// The source read a piece at a time: memory stays bounded whatever its size.
// The text ends at the end of the file or at its first NUL byte.
class FSourceReader {
 public:
  // IsUtf8: UTF-8 text without a byte-order mark (gbk::Utf8Sniffer).
  enum Status { Ok, CannotOpen, Empty, HasByteOrderMark, IsUtf8, ReadError };
  enum Next { Block, NoBlock, TooLong, Failed };

  Status Open(const std::string& fsPath);
  std::int64_t Size() const { return size_; }
  const ReadFile& File() const { return file_; }
  // The next block: from a "<#BLOCK>" up to the next one, which becomes the
  // cursor. NoBlock when either is missing. A block longer than
  // kMaxBlockBytes is TooLong (blockPos says where it starts).
  Next NextBlock(std::string_view& block, std::int64_t& blockPos);
  // Where the cursor stands, in bytes from the start of the source.
  std::int64_t Cursor() const { return cursor_; }

  static constexpr std::size_t kMaxBlockBytes = 4u << 20;

 private:
  bool Fill();
  // Reads the whole source once to tell UTF-8 text, then rewinds.
  bool IsUtf8Text();
  // First occurrence of "<#BLOCK>" at or after from, reading more as needed;
  // npos at the end. Bytes before the search point are dropped when more
  // is read, except those from keep_ on (the block being gathered), which
  // are dropped only once they exceed kMaxBlockBytes; that sets tooLong_.
  std::size_t Find(std::size_t from);

  ReadFile file_;
  std::int64_t size_ = 0;
  std::string buf_;
  std::int64_t bufStart_ = 0;  // source position of buf_[0]
  std::size_t cur_ = 0;        // the cursor in buf_
  std::size_t keep_ = 0;       // start of the block being gathered, or npos
  bool tooLong_ = false;
  std::int64_t cursor_ = 0;
  bool eof_ = false;
  bool failed_ = false;
};

enum class ImportStop {
  End,           // no further pair of "<#BLOCK>" tags
  EmptyBlock,    // a block with an empty title
  EntryTooLong,  // a title or explanation over 65535 bytes
  RecordLimit,   // the dictionary holds MaxRecords records
  FilesFull,     // an offset would not fit the index's 32 bits
  Cancelled,     // the progress callback said stop; nothing kept
  SourceError,   // the source cannot be opened or is empty
  SourceHasBom,  // a UTF-8 or UTF-16 text, not GBK
  SourceIsUtf8,  // UTF-8 text without a byte-order mark
  SourceIsTarget,
  TargetError,    // a data file or the journal cannot be opened or written
  DamagedIndex,   // the index's size is no whole number of records
  JournalTaken,   // something the import did not make has the journal's name
  JournalStuck,   // a journal that can be neither applied nor moved
  LockTaken,      // another user's file has the lock's name, or one this user cannot open
  ReadFailed,     // the source could not be read to its end
  ImportRunning,  // another process is importing into the dictionary
  JournalLost,    // the journal was taken away or changed during the import
};

struct ImportResult {
  ImportStop Stop = ImportStop::End;
  bool Kept = false;         // entries were added and kept
  int Entries = 0;           // blocks imported
  int Records = 0;           // index records added (two for a second title)
  std::int64_t StopPos = 0;  // source byte where the import stopped
  int UiText = 0;            // 33, 34 or 35
  AnsiString File;           // the journal's or lock's name (JournalTaken, LockTaken, JournalLost),
                             // or the file that could not be written (TargetError)
  AnsiString Owner;          // its owner, when not the user's
  AnsiString SetAside;       // an earlier journal set aside before the import
  AnsiString SetAsideOwner;  // its owner, when another user's
  int Errno = 0;             // why File could not be written (TargetError)
};

struct ImportOptions {
  // Called before each entry with the source position and size (the
  // progress window, and the place to let the GUI handle its events).
  // Returning false cancels the import.
  std::function<bool(std::int64_t pos, std::int64_t size)> OnProgress;
  // Bytes gathered before a write; 0 writes every entry at once.
  std::size_t WriteBuffer = 1u << 20;
};

// Appends the entries of an opened source to the files.
ImportResult ImportEntries(const ImportTarget& t, FSourceReader& source, const ImportOptions& options);
// The same from a source file name (a GBK path text).
ImportResult ImportEntries(const ImportTarget& t, const AnsiString& sourceName, const ImportOptions& options);

// The whole import into an open or closed dictionary: the source is opened
// first (a source that cannot be used leaves the dictionary alone), then
// beforeClose runs (the window parks its look-up thread there), the
// dictionary is closed, the entries appended, and the dictionary opened
// again in every outcome.
ImportResult ImportFile(Fzd& dict, const AnsiString& sourceName, const ImportOptions& options,
                        const std::function<void()>& beforeClose = {});

// " (belongs to user X)" for a file of another user; empty for the user's own.
AnsiString OwnedByText(const AnsiString& owner);

// The message box text of an import: the table's text and what happened.
AnsiString ImportMessage(const ImportResult& r);

}  // namespace kv
