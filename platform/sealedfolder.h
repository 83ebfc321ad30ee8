#pragma once
// A folder held open by descriptor, below which nothing is opened through a
// link: every file is opened relative to the descriptor, no component of its
// name may be a link or lead out, and renames, removals and the folder's
// sync go through the descriptor too. For a folder another user may own (a
// dictionary's), where a link swapped in between a check and an open would
// lead a write to one of the user's own files.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file.h"
#include "folderlistings.h"
#include "writefile.h"

namespace kv {

// An exclusive lock on a file for as long as this lives, held by an open
// file description of its own: the kernel drops it when the holder ends,
// however it ends, and another process (or another lock of this one) can
// test it without waiting.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock() { Release(); }
  FileLock(FileLock&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  FileLock& operator=(FileLock&& o) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  enum State { Held, Busy, Failed };
  // Takes the lock on an open descriptor of a file (opened for writing),
  // which it then owns, without waiting. Busy (the descriptor closed) when
  // another holds it; Failed (errno set) when it cannot be told.
  State Take(int fd);
  void Release();

 private:
  int fd_ = -1;
};

// What a name is, not followed: for telling one file from another.
struct FileFacts {
  bool regular = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::uint32_t uid = 0, gid = 0;
  std::uint32_t mode = 0;  // the permission bits
  bool SameFile(const FileFacts& o) const { return device == o.device && inode == o.inode; }
};
// The facts of an open descriptor's file; nothing (errno set) on an error.
std::optional<FileFacts> FactsOf(int fd);

class SealedFolder {
 public:
  // Opens the folder a GBK path text names (found as path::toFs finds it;
  // the folder itself may be reached through a link, as it was listed).
  // Null (errno set) when it is not a folder or cannot be opened.
  static std::shared_ptr<const SealedFolder> Open(std::string_view dirGbk);

  ~SealedFolder();
  SealedFolder(const SealedFolder&) = delete;
  SealedFolder& operator=(const SealedFolder&) = delete;

  int fd() const { return fd_; }
  // The GBK text it was opened as, ending with a separator.
  const std::string& Text() const { return text_; }

  // The file-system name below the folder of a GBK path (relative, or
  // starting with Text()): each component as its UTF-8 form where that
  // exists, else its raw GBK bytes, else the first name of the folder that
  // equals it ignoring case (listed through the descriptor); a component
  // that matches nothing, and all after it, keep their UTF-8 form. ".." is
  // taken as written (no link is followed below the folder, so it is the
  // folder before it). Nothing when the path lies elsewhere or climbs out.
  std::optional<std::string> Find(std::string_view pathGbk) const;

  // What follows takes a file-system name below the folder, as Find gives
  // it (or one made from it, such as a name with a suffix added).

  // Opens a regular file for reading / reading and writing (existing files
  // only). Not open when refused: errno ELOOP or EXDEV for a link or a way
  // out, ENOENT, EISDIR when not a regular file.
  ReadFile OpenRead(const std::string& fsRel) const;
  WriteFile OpenWrite(const std::string& fsRel) const;
  // Reads a whole regular file (see readWhole).
  FileData ReadWhole(const std::string& fsRel, std::uint64_t maxBytes) const;
  // Creates an empty regular file that must not exist yet: 0 when made,
  // else the errno (EEXIST when something is there).
  int CreateNew(const std::string& fsRel) const;
  // Replaces a file with bytes: a new file beside it, synced, put in its
  // place, the folder synced (a Replacement, with its rules on the old
  // file's mode, owner and group).
  bool WriteWhole(const std::string& fsRel, std::string_view bytes) const;
  // Removes a file (never a folder); true when it is gone afterwards.
  bool Remove(const std::string& fsRel) const;
  // The names of the regular files (links not followed) in the folder that
  // holds fsRel's last component.
  std::vector<std::string> FilesBeside(const std::string& fsRel) const;
  // Syncs the folder that holds fsRel's last component.
  bool SyncBeside(const std::string& fsRel) const;
  // The regular files of the folder itself (links not followed), and its sync.
  std::vector<std::string> Files() const { return FilesBeside(std::string()); }
  bool Sync() const { return SyncBeside(std::string()); }
  // Whether something (not followed) is at that name.
  bool Exists(const std::string& fsRel) const;
  // Whether two names are one existing file (device and inode; links not
  // followed): another name of a file, or one found in another case, is
  // the file itself.
  bool SameFile(const std::string& fsRelA, const std::string& fsRelB) const;
  // What is at the name (not followed); nothing (errno set, ENOENT when
  // nothing is there) otherwise.
  std::optional<FileFacts> Facts(const std::string& fsRel) const;
  // Makes a regular file that must not exist yet, with exactly these
  // permission bits (the user's mask does not narrow them), open for
  // reading and writing; made by root, it is given to like's owner and
  // group. Not open (errno EEXIST when something is there) when it cannot
  // be made.
  WriteFile CreateWith(const std::string& fsRel, std::uint32_t mode, const FileFacts& like) const;
  // Takes an exclusive lock (FileLock) on the file at the name, opened for
  // writing only, or made as one that only those who may write `like` can
  // open (no read bits; write bits for the classes that may write `like`;
  // root's given to like's owner). A file already there is locked only when
  // safe(its facts) says so. Failed (errno set) otherwise; found then has
  // the facts of what is there, when it could be looked at. A file taken
  // that is no longer at the name (its holder removed it) is let go and the
  // name tried again, up to attempts times.
  FileLock::State TakeLockFile(const std::string& fsRel, const FileFacts& like,
                               const std::function<bool(const FileFacts&)>& safe, FileLock& lock,
                               std::optional<FileFacts>& found, int attempts = 8) const;
  // Takes an exclusive lock (FileLock) on the regular file at the name,
  // opened for reading and writing, without waiting.
  FileLock::State TryLock(const std::string& fsRel, FileLock& lock) const;
  // Moves a file out of the way to its name + "." + suffix (+ a number
  // before the suffix when that is taken), never over anything there. The
  // new name, or nothing (errno set).
  std::optional<std::string> SetAside(const std::string& fsRel, const std::string& suffix) const;

 private:
  SealedFolder(int fd, std::string text) : fd_(fd), text_(std::move(text)) {}
  // The folder holding the last component of fsRel, opened below this one
  // (a new descriptor, or -2 standing for fd_ itself), and that component.
  int openParent(const std::string& fsRel, std::string& leaf) const;
  // The name in dirFd that a GBK component stands for, found as path::toFs
  // finds it; the folder listed only when no form of it exists as written.
  std::optional<std::string> pick(int dirFd, const std::string& comp) const;

  int fd_ = -1;
  std::string text_;
  FolderListings listings_;
};

using SealedFolderPtr = std::shared_ptr<const SealedFolder>;

}  // namespace kv
