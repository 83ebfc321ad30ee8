#pragma once
// The one way a file is written whole: a new file in the target's folder,
// put in place of the target only when every byte of it is on disk. A link
// at the target's name is replaced, never followed.
#include <sys/types.h>

#include <string>

namespace kv {

// A new content for one name in a folder, being written. Where the file
// system allows it, the file has no name until commit() links it in and
// renames it over the target, so a process killed meanwhile leaves nothing;
// elsewhere it is a temporary file name + ".tmp" + six characters.
//
// Only a regular file or a symbolic link is replaced: a folder (EISDIR), a
// FIFO, socket or device (EINVAL) at the name is refused.
// An existing regular file is replaced only as a write in place could
// change it: not when it is marked read-only (no write bit for its owner;
// root included), not when the kernel would refuse the user a write to it.
// Its replacement keeps its read and write bits (never setuid, setgid,
// sticky or execute), its owner and group, and its access ACL (not the
// folder's default one); where they cannot be given (another user's file,
// and we are not root), nothing is made. A new file gets what the user's
// mask allows (and the folder's default ACL, as the kernel gives it).
class Replacement {
 public:
  Replacement() = default;
  ~Replacement() { discard(); }
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  // For the file name in the folder dirFd (duplicated, so the caller may
  // close its own): false (errno set; EACCES for a file that may not be
  // written, EPERM for an owner that cannot be kept) when refused.
  bool open(int dirFd, const std::string& name);
  // For a file-system path (its folder found through links as usual, its
  // last component never followed).
  bool open(const std::string& fsPath);
  // The file to write (written from its start).
  int fd() const { return fd_; }
  bool isOpen() const { return fd_ >= 0; }
  // Syncs it and puts it in place of the target, then syncs the folder.
  // False (errno set, the target untouched, the new file gone) on failure.
  bool commit();
  // Drops what was written; the target stays as it was.
  void discard();

 private:
  int dirFd_ = -1;
  int fd_ = -1;
  std::string name_;
  std::string temp_;  // empty while the file has no name
  mode_t mode_ = 0;
  std::string acl_;  // the old file's access ACL; empty when it had none
};

}  // namespace kv
