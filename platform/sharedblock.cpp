#include "sharedblock.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "sessionfolder.h"

namespace kv {

namespace {

// Rounds of the create protocol before giving up: each round that fails
// lost a race against another creator or met a block left by one that
// ended, so a few rounds are plenty.
constexpr int kCreateRounds = 64;

// Regular, ours, and closed to everyone else: another user may have made a
// file under our name to feed or read us.
bool isPrivate(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the name refers now to the file described by st (not removed or
// replaced since we opened it).
bool nameRefersTo(const std::string& path, const struct stat& st) {
  struct stat now;
  return ::lstat(path.c_str(), &now) == 0 && sameFile(now, st);
}

struct flock wholeFile(short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  fl.l_pid = 0;  // required for open-file-description locks
  return fl;
}

// 1: we hold the lock now; 0: another holder has it; -1: error.
int tryLock(int fd) {
  struct flock fl = wholeFile(F_WRLCK);
  while (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    if (errno == EINTR) continue;
    return (errno == EAGAIN || errno == EACCES) ? 0 : -1;
  }
  return 1;
}

// Whether another open file description holds the creator's lock.
bool lockHeld(int fd) {
  struct flock fl = wholeFile(F_WRLCK);
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

}  // namespace

std::optional<std::string> SharedBlock::filePath(std::string_view name) {
  static const char digits[] = "0123456789ABCDEF";
  std::optional<std::string> folder = SessionFolder();
  if (!folder) return std::nullopt;
  std::string out = *folder + "/kvblock-";
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                 c == '.' || c == '-';
    if (plain) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 15]);
    }
  }
  return out;
}

SharedBlock::Status SharedBlock::create(std::string_view name, std::size_t size, bool keepExisting) {
  close();
  if (size == 0 || size > static_cast<std::size_t>(INT64_MAX)) return Status::Failed;
  std::optional<std::string> path = filePath(name);
  if (!path) return Status::Failed;
  for (int round = 0; round < kCreateRounds; ++round) {
    // Everyone opens or creates the same file under the name; the lock
    // decides who owns it.
    int fd = ::open(path->c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      // A link in the block's place is never followed: it goes (unless a
      // creator has replaced it meanwhile).
      struct stat link;
      if (errno == ELOOP && ::lstat(path->c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
          ::unlink(path->c_str()) == 0)
        continue;
      return Status::Failed;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      ::close(fd);
      return Status::Failed;
    }
    if (!isPrivate(st)) {
      // Not made by us (our creators never make it otherwise): nobody of
      // ours can be using it. The folder is ours, so it can go, unless a
      // creator has replaced it meanwhile.
      if (nameRefersTo(*path, st)) ::unlink(path->c_str());
      ::close(fd);
      continue;
    }
    int locked = tryLock(fd);
    if (locked < 0) {
      ::close(fd);
      return Status::Failed;
    }
    if (locked == 0) {
      if (!keepExisting) {
        ::close(fd);
        return Status::Exists;
      }
      fd_ = fd;
      path_ = *path;
      return Status::Exists;
    }
    // We hold the lock. The creator we raced may have removed the name
    // meanwhile, and another may have made a new file under it.
    if (::fstat(fd, &st) != 0 || !nameRefersTo(*path, st)) {
      ::close(fd);
      continue;
    }
    if (st.st_size != 0) {
      // Sized by a creator that ended: remove it and make a fresh, zeroed
      // one (never shrink it: a reader may still have it mapped).
      ::unlink(path->c_str());
      ::close(fd);
      continue;
    }
    // The umask may have taken our own read or write bit away.
    if (::fchmod(fd, 0600) != 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
      ::unlink(path->c_str());
      ::close(fd);
      return Status::Failed;
    }
    fd_ = fd;
    owner_ = true;
    path_ = *path;
    return Status::Ok;
  }
  return Status::Failed;
}

SharedBlock::Status SharedBlock::open(std::string_view name) {
  close();
  std::optional<std::string> path = filePath(name);
  if (!path) return Status::Failed;
  int fd = ::open(path->c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ELOOP ? Status::Absent : Status::Failed;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !isPrivate(st)) {
    ::close(fd);
    return Status::Failed;
  }
  if (!lockHeld(fd)) {
    // Left by a creator that ended.
    ::close(fd);
    return Status::Absent;
  }
  fd_ = fd;
  path_ = *path;
  return Status::Ok;
}

bool SharedBlock::map(bool writable) {
  unmap();
  if (fd_ < 0) return false;
  struct stat st;
  if (::fstat(fd_, &st) != 0 || st.st_size <= 0) return false;
  if (static_cast<std::uint64_t>(st.st_size) > SIZE_MAX) return false;
  std::size_t size = static_cast<std::size_t>(st.st_size);
  void* view = ::mmap(nullptr, size, PROT_READ | (writable ? PROT_WRITE : 0), MAP_SHARED, fd_, 0);
  if (view == MAP_FAILED) return false;
  view_ = view;
  size_ = size;
  writable_ = writable;
  return true;
}

void SharedBlock::unmap() {
  if (view_) ::munmap(view_, size_);
  view_ = nullptr;
  size_ = 0;
  writable_ = false;
}

void SharedBlock::close() {
  unmap();
  if (fd_ >= 0) {
    if (owner_) {
      // Only the lock holder removes the name, and only its own object.
      struct stat st;
      if (::fstat(fd_, &st) == 0 && nameRefersTo(path_, st)) ::unlink(path_.c_str());
    }
    ::close(fd_);  // drops the lock
  }
  fd_ = -1;
  owner_ = false;
  path_.clear();
}

}  // namespace kv
