#include "fdio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kv::fdio {

int openRegular(const std::string& fsPath, int flags) {
  int fd = ::open(fsPath.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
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

std::string realPathOf(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string target(4096, '\0');
  const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
  // A path that fills the buffer may have been cut: not told.
  if (n <= 0 || static_cast<std::size_t>(n) >= target.size() || target[0] != '/') return {};
  target.resize(static_cast<std::size_t>(n));
  return target;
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

int createTempBeside(const std::string& fsPath, std::string& tempPath) {
  tempPath = fsPath + ".tmpXXXXXX";
  int fd = ::mkostemp(tempPath.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  // A new file gets what the user's mask allows, as any file made here.
  mode_t mode = 0666 & ~currentUmask();
  if (::stat(fsPath.c_str(), &st) == 0) mode = st.st_mode & 07777;
  ::fchmod(fd, mode);
  return fd;
}

}  // namespace kv::fdio
