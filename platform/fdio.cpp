#include "fdio.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kv::fdio {

namespace {

// A descriptor opened without blocking, kept when it is a regular file and
// then made blocking; else closed, and EISDIR.
int keepRegular(int fd) {
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

int openRegular(const std::string& fsPath, int flags) {
  if (fsPath.find('\0') != std::string::npos) {
    errno = EINVAL;
    return -1;
  }
  return keepRegular(::open(fsPath.c_str(), flags | O_CLOEXEC | O_NONBLOCK));
}

std::string realPathOf(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string target(4096, '\0');
  const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
  // A path that fills the buffer may have been cut: not told.
  if (n <= 0 || static_cast<std::size_t>(n) >= target.size() || target[0] != '/') return {};
  target.resize(static_cast<std::size_t>(n));
  return target;
}

std::optional<std::vector<std::string>> namesIn(int dirFd) {
  const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return std::nullopt;
  }
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    const std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  ::closedir(d);
  return names;
}

bool writeAll(int fd, const char* p, std::size_t n, std::int64_t offset) {
  while (n > 0) {
    ssize_t w = offset >= 0 ? ::pwrite(fd, p, n, static_cast<off_t>(offset)) : ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) {
      errno = EIO;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
    if (offset >= 0) offset += w;
  }
  return true;
}

int whyWritesFail(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return errno;
  static const std::string block(64 << 10, '\0');
  return writeAll(fd, block.data(), block.size(), st.st_size) ? 0 : errno;
}

namespace {

// The process's file-creation mask, read without changing it (setting it
// to read it back would race with other threads creating files).
mode_t currentUmask() {
  int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 022;
  char buf[4096];
  ssize_t n;
  do {
    n = ::read(fd, buf, sizeof buf - 1);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n <= 0) return 022;
  buf[n] = '\0';
  const char* line = std::strstr(buf, "\nUmask:");
  if (!line) return 022;
  return static_cast<mode_t>(std::strtoul(line + 7, nullptr, 8) & 0777);
}

}  // namespace

mode_t newFileMode() {
  return kNewFileMode & ~currentUmask();
}

namespace {

int closeKeepingErrno(int fd) {
  const int e = errno;
  ::close(fd);
  errno = e;
  return -1;
}

// The same rule walked a component at a time, for a kernel without openat2.
int openBeneathByWalk(int dirFd, const std::string& fsRel, int flags, mode_t mode) {
  int cur = -1;  // -1: still dirFd
  std::size_t i = 0;
  while (true) {
    std::size_t j = fsRel.find('/', i);
    const bool last = j == std::string::npos;
    const std::string comp = fsRel.substr(i, last ? std::string::npos : j - i);
    if (comp == "..") {
      if (cur >= 0) ::close(cur);
      errno = EXDEV;
      return -1;
    }
    const int at = cur >= 0 ? cur : dirFd;
    if (last) {
      int fd = ::openat(at, comp.empty() ? "." : comp.c_str(), flags | O_NOFOLLOW, mode);
      if (cur >= 0) {
        if (fd < 0) return closeKeepingErrno(cur);
        ::close(cur);
      }
      return fd;
    }
    i = j + 1;
    if (comp.empty() || comp == ".") continue;
    int next = ::openat(at, comp.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (cur >= 0) {
      if (next < 0) return closeKeepingErrno(cur);
      ::close(cur);
    }
    if (next < 0) return -1;
    cur = next;
  }
}

}  // namespace

int openBeneath(int dirFd, const std::string& fsRel, int flags, mode_t mode) {
  if (dirFd < 0 || fsRel.empty() || fsRel[0] == '/') {
    errno = fsRel.empty() ? ENOENT : EXDEV;
    return -1;
  }
  // The kernel would end the name at a NUL byte: another name than asked for.
  if (fsRel.find('\0') != std::string::npos) {
    errno = EINVAL;
    return -1;
  }
  // O_PATH takes no other flags but these.
  flags |= O_CLOEXEC | ((flags & O_PATH) ? 0 : O_NONBLOCK);
  struct open_how how {};
  how.flags = static_cast<std::uint64_t>(flags);
  how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  // EAGAIN: a rename raced the walk, which a new try gets past; or another
  // process holds a lease on the file (EWOULDBLOCK), which lasts until the
  // kernel breaks it: a few tries only.
  int fd;
  int retries = 0;
  do {
    fd = static_cast<int>(::syscall(SYS_openat2, dirFd, fsRel.c_str(), &how, sizeof how));
  } while (fd < 0 && (errno == EINTR || (errno == EAGAIN && ++retries <= 3)));
  if (fd < 0 && errno == ENOSYS) fd = openBeneathByWalk(dirFd, fsRel, flags, static_cast<mode_t>(how.mode));
  return fd;
}

int openRegularBeneath(int dirFd, const std::string& fsRel, int flags) {
  return keepRegular(openBeneath(dirFd, fsRel, flags));
}

}  // namespace kv::fdio
