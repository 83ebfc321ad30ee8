#include "file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "fdio.h"

namespace kv {

ReadFile& ReadFile::operator=(ReadFile&& o) noexcept {
  if (this != &o) {
    close();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

bool ReadFile::open(const std::string& fsPath) {
  close();
  fd_ = fdio::openRegular(fsPath, O_RDONLY);
  return fd_ >= 0;
}

void ReadFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Reads until count bytes or the end; offset < 0 reads at the position.
static std::int64_t readLoop(int fd, void* buffer, std::size_t count, std::int64_t offset) {
  std::size_t done = 0;
  char* p = static_cast<char*>(buffer);
  while (done < count) {
    ssize_t n = offset < 0 ? ::read(fd, p + done, count - done)
                           : ::pread(fd, p + done, count - done,
                                     static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return done ? static_cast<std::int64_t>(done) : -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

std::int64_t ReadFile::read(void* buffer, std::size_t count) {
  return fd_ < 0 ? -1 : readLoop(fd_, buffer, count, -1);
}

std::int64_t ReadFile::readAt(void* buffer, std::size_t count, std::int64_t offset) {
  return fd_ < 0 || offset < 0 ? -1 : readLoop(fd_, buffer, count, offset);
}

bool ReadFile::seek(std::int64_t offset) {
  return fd_ >= 0 && offset >= 0 && ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == offset;
}

std::int64_t ReadFile::position() const {
  return fd_ < 0 ? -1 : ::lseek(fd_, 0, SEEK_CUR);
}

std::int64_t ReadFile::size() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

FileData readWholeFile(const std::string& fsPath, std::uint64_t maxBytes) {
  ReadFile f;
  if (!f.open(fsPath)) {
    FileData r;
    r.errnum = errno;
    r.error = std::strerror(r.errnum);
    return r;
  }
  return readWholeFile(f, maxBytes);
}

FileData readWholeFile(ReadFile& f, std::uint64_t maxBytes) {
  FileData r;
  std::int64_t size = f.size();
  if (size < 0 || static_cast<std::uint64_t>(size) > maxBytes) {
    r.error = size < 0 ? "cannot read size" : "file too large";
    r.errnum = size < 0 ? errno : EFBIG;
    return r;
  }
  // The size may change while we read (another program writes or truncates
  // the file): read to the real end, bounded by maxBytes.
  r.bytes.resize(static_cast<std::size_t>(size));
  std::int64_t n = f.read(r.bytes.data(), r.bytes.size());
  if (n < 0) {
    r.errnum = errno;
    r.error = std::strerror(r.errnum);
    r.bytes.clear();
    return r;
  }
  r.bytes.resize(static_cast<std::size_t>(n));
  char extra[65536];
  while (true) {
    std::int64_t m = f.read(extra, sizeof extra);
    if (m <= 0) break;
    if (r.bytes.size() + static_cast<std::uint64_t>(m) > maxBytes) {
      r.bytes.clear();
      r.error = "file too large";
      r.errnum = EFBIG;
      return r;
    }
    r.bytes.append(extra, static_cast<std::size_t>(m));
  }
  r.ok = true;
  return r;
}

bool writeFileAtomic(const std::string& fsPath, const std::string& bytes, std::string* error) {
  auto fail = [&](const char* what) {
    if (error) *error = std::string(what) + ": " + std::strerror(errno);
    return false;
  };
  std::string tmpl;
  int fd = fdio::createTempBeside(fsPath, tmpl);
  if (fd < 0) return fail("create");
  if (!fdio::writeAll(fd, bytes.data(), bytes.size())) {
    int e = errno;
    ::close(fd);
    ::unlink(tmpl.c_str());
    errno = e;
    return fail("write");
  }
  // Closed whatever fsync said: the descriptor must not outlive a failure.
  int e = ::fsync(fd) != 0 ? errno : 0;
  if (::close(fd) != 0 && e == 0) e = errno;
  if (e != 0) {
    ::unlink(tmpl.c_str());
    errno = e;
    return fail("sync");
  }
  if (::rename(tmpl.c_str(), fsPath.c_str()) != 0) {
    int e = errno;
    ::unlink(tmpl.c_str());
    errno = e;
    return fail("rename");
  }
  return true;
}

bool makeDirs(const std::string& fsPath) {
  std::error_code ec;
  std::filesystem::create_directories(fsPath, ec);
  return std::filesystem::is_directory(fsPath, ec);
}

}  // namespace kv
