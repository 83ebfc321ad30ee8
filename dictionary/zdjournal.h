#pragma once
// The journal that marks an import in progress, beside the index file, and
// the import's lock. The journal gives, for each data file, which file it
// was, its size before the import and a digest of its last bytes; and, as
// the import goes, how far it has surely written (with a digest of that
// end) and how far it may have written. A killed import is undone by
// cutting the files back, but only when each file still ends where the
// import left it, with the import's bytes there; anything else is another
// edition and is kept. A journal is acted on only when it is the program's
// own: owned by the user or by the data files' owner and writable by nobody
// else. The lock is taken on a file beside the index that only those who
// may write the index can open, so that no reader can hold it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "gbk.h"
#include "paths.h"
#include "sealedfolder.h"
#include "writefile.h"

namespace kv {

// The three data files of a dictionary (GBK path texts), and its folder,
// which none of them may lead out of. Every file is opened below the held
// Folder, with no link followed; without one, the folder Dir (else the
// index file's folder) is opened for the purpose.
struct ImportTarget {
  AnsiString IndexFile;
  AnsiString TitleFile;
  AnsiString NrFile;
  AnsiString Dir;
  SealedFolderPtr Folder = nullptr;
};

// The journal's file-system path (for comparing; it is opened below the
// folder), and the lock's.
std::string ImportJournalPath(const ImportTarget& t);
std::string ImportLockPath(const ImportTarget& t);

enum class Recovery {
  Nothing,   // no journal there
  Undone,    // an import that did not finish was undone
  SetAside,  // the files are not those the journal describes, or not as its
             // import left them: none was cut, and the journal was moved
             // aside (journal + ".aside")
  Running,   // an import holds the dictionary, or one left a journal that
             // this user cannot act on: left alone (Sizes, when it could be
             // read, are the files' sizes before it)
  Foreign,   // another user's file at the journal's name: never applied;
             // set aside where possible (Journal says where it is now)
  Refused,   // the journal could not be applied or read, or a data file is
             // a link, goes through one or leads out of the folder
};

struct RecoveryResult {
  Recovery State = Recovery::Nothing;
  AnsiString Journal;  // where the journal is now (SetAside, Foreign, Running)
  AnsiString Owner;    // its owner's name, when not the user's
  bool Moved = false;  // Foreign: it was moved out of the way
  std::optional<std::array<std::int64_t, 3>> Sizes;  // Running: before the import
  // False when the dictionary must not be written (and nothing was).
  bool Ok() const { return State != Recovery::Refused; }
};

// Undoes an import that did not finish, when no import runs (none holds
// the lock): cuts the files back to the journalled sizes and removes the
// journal and its older form's leftover temporary files. A journal of an
// older form (sizes only, or without the import's progress) is removed
// when the files have exactly the journalled sizes and set aside when any
// differs. Anything at the journal's name that is one of the data files,
// is not a regular file or does not read as a journal is left as it is.
RecoveryResult RecoverInterruptedImport(const ImportTarget& t);

namespace journal {

// A target's folder and its files' names below it, found once.
struct Held {
  SealedFolderPtr folder;
  std::array<std::string, 3> files;
  std::string journal;
  std::string lock;

  // The same file as a data file, whatever its name.
  bool IsDataFile(const std::string& name) const;
  bool RemoveJournal() const;
  // A name below the folder as the user knows it.
  AnsiString Text(const std::string& fsRel) const { return folder->Text() + path::fromFs(fsRel); }
  AnsiString JournalText() const { return Text(journal); }
  // The owner's name of what is at the name, when not the user's.
  AnsiString OwnerOf(const std::string& fsRel) const;
};
std::optional<Held> hold(const ImportTarget& t);

// What taking the import's lock came to.
struct LockTaken {
  FileLock::State state = FileLock::Failed;
  AnsiString blocker;  // the lock file, when one not ours is in the way
  AnsiString owner;    // and its owner
};

// The import's lock, held while this lives. Its file goes with it (removed
// while still held), so that nothing of an import stays beside the index.
class Lock {
 public:
  Lock() = default;
  ~Lock();
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  friend LockTaken takeLock(const Held& h, Lock& lock);
  FileLock lock_;
  SealedFolderPtr folder_;
  std::string name_;
};

// Takes it without waiting; another user's file at its name is moved out
// of the way where the folder lets us, else named.
LockTaken takeLock(const Held& h, Lock& lock);

// The recovery, with the lock held by the caller.
struct Recovered {
  Recovery state = Recovery::Nothing;
  bool unreadable = false;  // a regular file at the journal's name that cannot be read
  std::string at;           // where the journal is now (SetAside, Foreign)
  AnsiString owner;         // its owner, when not the user's (Foreign)
};
Recovered recoverHeld(const Held& h);

// The journal of a running import, written before its first append and
// moved on before each write that goes past what it allows.
class Writer {
 public:
  // Written whole and synced (its folder too). files are the open data
  // files at their sizes before the import.
  bool Begin(const Held& h, const WriteFile (&files)[3], const std::int64_t (&base)[3]);
  // Before appending pending[i] at written[i] of each file: the journal
  // allows it, moved on first when it did not.
  bool Allow(const WriteFile (&files)[3], const std::int64_t (&written)[3], const std::string (&pending)[3]);
  // Whether the journal is still the file this import wrote, as written.
  bool IsOurs(const Held& h) const;

 private:
  bool Write();

  WriteFile file_;
  std::string text_;
  FileFacts facts_;
  struct Progress {
    std::int64_t base = 0, done = 0, reach = 0;
    std::string baseLine, doneDigest, reachDigest;
  };
  std::array<Progress, 3> p_;
  bool stepped_ = false;
};

}  // namespace journal
}  // namespace kv
