#include "replacefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <random>

#include "fdio.h"

namespace kv {

namespace {

std::string procPathOf(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// name + ".tmp" + six characters.
std::string tempNameFor(const std::string& name) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 rng{std::random_device{}()};
  std::string temp = name + ".tmp";
  for (int k = 0; k < 6; ++k) temp += kLetters[rng() % (sizeof kLetters - 1)];
  return temp;
}

// Gives a name in dirFd to the unnamed file fd, through its /proc entry
// (linking by the descriptor itself is allowed to fewer users).
int linkUnnamed(int fd, int dirFd, const std::string& to) {
  return ::linkat(AT_FDCWD, procPathOf(fd).c_str(), dirFd, to.c_str(), AT_SYMLINK_FOLLOW);
}

constexpr char kAccessAcl[] = "system.posix_acl_access";

// The access ACL of name in dirFd (not followed): nullopt when it cannot be
// read, empty when the file has none (or the file system keeps none).
std::optional<std::string> accessAclOf(int dirFd, const std::string& name) {
  const std::string at = procPathOf(dirFd) + "/" + name;
  std::string value(256, '\0');
  while (true) {
    const ssize_t n = ::lgetxattr(at.c_str(), kAccessAcl, value.data(), value.size());
    if (n >= 0) {
      value.resize(static_cast<std::size_t>(n));
      return value;
    }
    if (errno == ENODATA || errno == EOPNOTSUPP) return std::string();
    if (errno != ERANGE || value.size() >= (1u << 16)) return std::nullopt;
    value.resize(value.size() * 4);
  }
}

// The new file gets the old one's access ACL, or none: not the one the
// folder's default ACL gave it, which would change who may read it.
bool giveAccessAcl(int fd, const std::string& acl) {
  if (!acl.empty()) return ::fsetxattr(fd, kAccessAcl, acl.data(), acl.size(), 0) == 0;
  return ::fremovexattr(fd, kAccessAcl) == 0 || errno == ENODATA || errno == EOPNOTSUPP;
}

}  // namespace

bool Replacement::open(int dirFd, const std::string& name) {
  discard();
  if (name.empty() || name.find_first_of(std::string("/\0", 2)) != std::string::npos) {
    errno = name.empty() ? EISDIR : EINVAL;
    return false;
  }
  dirFd_ = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
  if (dirFd_ < 0) return false;
  name_ = name;
  auto fail = [&] {
    const int e = errno;
    discard();
    errno = e;
    return false;
  };

  bool keepOwner = false;
  struct stat old;
  const bool there = ::fstatat(dirFd_, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (there && !S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) {
    // A FIFO, socket or device is somebody's, not a file to make anew.
    errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
    return fail();
  }
  if (there && S_ISREG(old.st_mode)) {
    // Read-only is the owner's missing write bit, which root is held to too.
    if ((old.st_mode & S_IWUSR) == 0) {
      errno = EACCES;
      return fail();
    }
    if (::faccessat(dirFd_, name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) return fail();
    mode_ = old.st_mode & 0666;
    keepOwner = true;
    const auto acl = accessAclOf(dirFd_, name);
    if (!acl) return fail();
    acl_ = *acl;
  } else {
    mode_ = fdio::newFileMode();
  }

  fd_ = ::openat(dirFd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ >= 0 && ::access(procPathOf(fd_).c_str(), F_OK) != 0) {
    // Without /proc it could not be linked in.
    ::close(fd_);
    fd_ = -1;
    errno = EOPNOTSUPP;
  }
  if (fd_ < 0) {
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return fail();
    // No unnamed files here: a named one, private until it is complete.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      temp_ = tempNameFor(name);
      fd_ = ::openat(dirFd_, temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd_ < 0) {
        temp_.clear();
        if (errno != EEXIST) return fail();
      }
    }
    if (fd_ < 0) {
      errno = EEXIST;
      return fail();
    }
  }

  if (keepOwner) {
    struct stat now;
    if (::fstat(fd_, &now) != 0) return fail();
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        ::fchown(fd_, now.st_uid != old.st_uid ? old.st_uid : static_cast<uid_t>(-1),
                 now.st_gid != old.st_gid ? old.st_gid : static_cast<gid_t>(-1)) != 0)
      return fail();
    if (!giveAccessAcl(fd_, acl_)) return fail();
  }
  return true;
}

bool Replacement::open(const std::string& fsPath) {
  discard();
  if (fsPath.find('\0') != std::string::npos) {
    errno = EINVAL;
    return false;
  }
  const std::size_t slash = fsPath.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : fsPath.substr(0, slash);
  const std::string name = slash == std::string::npos ? fsPath : fsPath.substr(slash + 1);
  // Readable, so that the folder can be synced; a folder we may only enter
  // and write is used all the same.
  int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0 && errno == EACCES) dirFd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return false;
  const bool ok = open(dirFd, name);
  const int e = errno;
  ::close(dirFd);
  errno = e;
  return ok;
}

bool Replacement::commit() {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  auto fail = [&] {
    const int e = errno;
    discard();
    errno = e;
    return false;
  };
  if (::fchmod(fd_, mode_) != 0 || ::fsync(fd_) != 0) return fail();
  if (temp_.empty()) {
    // Straight to the name when nothing is there; else beside it and then
    // over it, as one rename (the kernel links over nothing).
    if (linkUnnamed(fd_, dirFd_, name_) == 0) {
      ::close(fd_);
      fd_ = -1;
      ::fsync(dirFd_);
      discard();
      return true;
    }
    if (errno != EEXIST) return fail();
    for (int attempt = 0; attempt < 100 && temp_.empty(); ++attempt) {
      const std::string temp = tempNameFor(name_);
      if (linkUnnamed(fd_, dirFd_, temp) == 0)
        temp_ = temp;
      else if (errno != EEXIST)
        return fail();
    }
    if (temp_.empty()) {
      errno = EEXIST;
      return fail();
    }
  }
  // Closed whatever happens: the descriptor must not outlive a failure.
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 || ::renameat(dirFd_, temp_.c_str(), dirFd_, name_.c_str()) != 0) return fail();
  temp_.clear();
  ::fsync(dirFd_);
  discard();
  return true;
}

void Replacement::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty() && dirFd_ >= 0) ::unlinkat(dirFd_, temp_.c_str(), 0);
  temp_.clear();
  if (dirFd_ >= 0) ::close(dirFd_);
  dirFd_ = -1;
  name_.clear();
  acl_.clear();
}

}  // namespace kv
