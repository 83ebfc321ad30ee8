/*
 * Wraps POSIX descriptors. WriteFile owns one descriptor for positioned writes in place.
 * AtomicFileWriter gathers bytes in memory and streams them into a Replacement that commit puts in
 * place. The free functions create, compare, sync and remove paths, reporting errno values. In
 * AtomicFileWriter a failure sticks: failed_ and errnum_ keep the error, later writes and flushes
 * return false, and commit then discards the new file.
 */
#include "writefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "fdio.h"

namespace kv {

namespace {
// Writes are gathered up to 1 MiB before they reach the descriptor; a single piece of that size or
// more goes straight through.
constexpr std::size_t kBufferBytes = 1 << 20;
}  // namespace

// Without this check, moving onto itself would close the descriptor it is about to keep.
WriteFile& WriteFile::operator=(WriteFile&& o) noexcept {
  if (this != &o) {
    close();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

bool WriteFile::openExisting(const std::string& fsPath) {
  close();
  fd_ = fdio::openRegular(fsPath, O_RDWR | O_NOFOLLOW);
  return fd_ >= 0;
}

void WriteFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool WriteFile::writeAt(std::string_view bytes, std::int64_t offset) {
  if (fd_ < 0 || offset < 0) return false;
  return fdio::writeAll(fd_, bytes.data(), bytes.size(), offset);
}

bool WriteFile::truncate(std::int64_t size) {
  if (fd_ < 0 || size < 0) return false;
  // An ftruncate interrupted by a signal is retried; any other error returns false.
  while (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
    if (errno != EINTR) return false;
  return true;
}

bool WriteFile::sync() {
  return fd_ >= 0 && ::fsync(fd_) == 0;
}

std::int64_t WriteFile::size() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

bool AtomicFileWriter::open(const std::string& fsPath) {
  // Discards any earlier unfinished replacement first, so one writer can be reused for another
  // target.
  abort();
  failed_ = false;
  errnum_ = 0;
  if (!out_.open(fsPath)) {
    errnum_ = errno;
    failed_ = true;
    return false;
  }
  buffer_.reserve(kBufferBytes);
  return true;
}

bool AtomicFileWriter::flush() {
  if (failed_ || !out_.isOpen()) return false;
  if (!buffer_.empty() && !fdio::writeAll(out_.fd(), buffer_.data(), buffer_.size(), -1)) {
    errnum_ = errno;
    failed_ = true;
  }
  buffer_.clear();
  return !failed_;
}

bool AtomicFileWriter::write(std::string_view bytes) {
  if (failed_ || !out_.isOpen()) return false;
  // Example: with 900 KiB buffered, a 200 KiB piece first flushes the buffer, then is appended to
  // the emptied buffer.
  if (buffer_.size() + bytes.size() > kBufferBytes && !flush()) return false;
  if (bytes.size() >= kBufferBytes) {
    if (!fdio::writeAll(out_.fd(), bytes.data(), bytes.size(), -1)) {
      errnum_ = errno;
      failed_ = true;
    }
    return !failed_;
  }
  buffer_.append(bytes);
  return true;
}

bool AtomicFileWriter::commit() {
  // A failed flush leaves failed_ and errnum_ set; abort then discards the unfinished new file.
  if (!out_.isOpen() || !flush()) {
    abort();
    return false;
  }
  if (!out_.commit()) {
    errnum_ = errno;
    failed_ = true;
    abort();
    return false;
  }
  buffer_.clear();
  return true;
}

void AtomicFileWriter::abort() {
  out_.discard();
  buffer_.clear();
}

int createNewFile(const std::string& fsPath) {
  int fd = ::open(fsPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, fdio::kNewFileMode);
  // An errno of 0 after a failed open is reported as EIO, so that 0 keeps meaning success.
  if (fd < 0) return errno ? errno : EIO;
  return ::close(fd) == 0 ? 0 : errno;
}

int makeDir(const std::string& fsPath) {
  // What the user's mask allows, as any program's new folder: a group that
  // shares the parent keeps its write bit (setgid comes from the parent).
  return ::mkdir(fsPath.c_str(), 0777) == 0 ? 0 : (errno ? errno : EIO);
}

bool sameFile(const std::string& fsA, const std::string& fsB) {
  struct stat a, b;
  if (::stat(fsA.c_str(), &a) != 0 || ::stat(fsB.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool samePlace(const std::string& fsA, const std::string& fsB) {
  if (sameFile(fsA, fsB)) return true;
  std::error_code ea, eb;
  // Resolves the existing leading part and normalizes the rest, so paths to files not yet created
  // can still compare equal; an error on either side gives false.
  std::filesystem::path a = std::filesystem::weakly_canonical(std::filesystem::absolute(fsA, ea), ea);
  std::filesystem::path b = std::filesystem::weakly_canonical(std::filesystem::absolute(fsB, eb), eb);
  return !ea && !eb && a == b;
}

bool sameOpenFile(int fdA, int fdB) {
  struct stat a, b;
  if (fdA < 0 || fdB < 0 || ::fstat(fdA, &a) != 0 || ::fstat(fdB, &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool removeEmptyDir(const std::string& fsPath) {
  return ::rmdir(fsPath.c_str()) == 0;
}

bool syncDir(const std::string& fsDir) {
  int fd = ::open(fsDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

AnsiString WriteErrorText(int err) {
  switch (err) {
    case EISDIR:
      return gbk::lit("那里不是普通文件（是文件夹、管道或设备）");
    case ENOTDIR:
      return gbk::lit("它的路径中有一级不是文件夹");
    case EACCES:
    case EPERM:
    case EROFS:
      return gbk::lit("没有写入的权限");
    case ENOSPC:
    case EDQUOT:
      return gbk::lit("磁盘空间不足");
    case EWOULDBLOCK:
      return gbk::lit("另一个程序正占用着它");
    default:
      // An errno of 0 is described as EIO.
      return gbk::lit("系统错误：") + std::strerror(err ? err : EIO);
  }
}

}  // namespace kv
