#include "file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "fdio.h"
#include "replacefile.h"

namespace kv {

ReadFile& ReadFile::operator=(ReadFile&& o) noexcept {
  if (this != &o) {
    close();
    fd_ = o.fd_;
    end_ = o.end_;
    at_ = o.at_;
    o.fd_ = -1;
    o.end_ = -1;
    o.at_ = -1;
  }
  return *this;
}

namespace {

// The size of the open file now; -1 when it cannot be told.
std::int64_t measure(int fd) {
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) return -1;
  return st.st_size;
}

}  // namespace

ReadFile ReadFile::adopt(int fd) {
  ReadFile f;
  f.fd_ = fd;
  f.end_ = measure(fd);
  // Asked once: a descriptor handed over may stand anywhere.
  f.at_ = fd < 0 ? -1 : ::lseek(fd, 0, SEEK_CUR);
  return f;
}

bool ReadFile::open(const std::string& fsPath) {
  close();
  fd_ = fdio::openRegular(fsPath, O_RDONLY);
  end_ = measure(fd_);
  at_ = fd_ < 0 ? -1 : 0;
  return fd_ >= 0;
}

void ReadFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  end_ = -1;
  at_ = -1;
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

// count cut so that a read at offset ends at end.
static std::size_t within(std::size_t count, std::int64_t offset, std::int64_t end) {
  if (offset >= end) return 0;
  return static_cast<std::size_t>(std::min<std::uint64_t>(count, static_cast<std::uint64_t>(end - offset)));
}

std::int64_t ReadFile::read(void* buffer, std::size_t count) {
  if (fd_ < 0 || end_ < 0 || at_ < 0) return -1;
  const std::int64_t n = readLoop(fd_, buffer, within(count, at_, end_), -1);
  if (n > 0) at_ += n;
  return n;
}

std::int64_t ReadFile::readAt(void* buffer, std::size_t count, std::int64_t offset) {
  if (fd_ < 0 || end_ < 0 || offset < 0) return -1;
  return readLoop(fd_, buffer, within(count, offset, end_), offset);
}

bool ReadFile::seek(std::int64_t offset) {
  if (fd_ < 0 || offset < 0) return false;
  const off_t got = ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET);
  // A failed seek leaves the descriptor where it was; one that went
  // elsewhere is asked where it stands.
  if (got != offset) {
    at_ = ::lseek(fd_, 0, SEEK_CUR);
    return false;
  }
  at_ = offset;
  return true;
}

FileData readWholeFile(const std::string& fsPath, std::uint64_t maxBytes) {
  ReadFile f;
  if (!f.open(fsPath)) {
    FileData r;
    r.errnum = errno;
    r.error = std::strerror(r.errnum);
    return r;
  }
  return readWhole(f, maxBytes);
}

FileData readWhole(ReadFile& f, std::uint64_t maxBytes) {
  FileData r;
  const std::int64_t size = f.size(), at = f.position();
  if (size < 0 || at < 0 || static_cast<std::uint64_t>(size - std::min(size, at)) > maxBytes) {
    r.error = size < 0 || at < 0 ? "cannot read size" : "file too large";
    // The size was measured at the open: its errno is gone by now.
    r.errnum = size < 0 ? EIO : at < 0 ? errno : EFBIG;
    return r;
  }
  // The read stops at the size measured at the open; a file truncated
  // meanwhile gives what it still holds.
  r.bytes.resize(static_cast<std::size_t>(size - std::min(size, at)));
  std::int64_t n = f.read(r.bytes.data(), r.bytes.size());
  if (n < 0) {
    r.errnum = errno;
    r.error = std::strerror(r.errnum);
    r.bytes.clear();
    return r;
  }
  r.bytes.resize(static_cast<std::size_t>(n));
  r.ok = true;
  return r;
}

bool writeFileAtomic(const std::string& fsPath, const std::string& bytes, std::string* error) {
  auto fail = [&](const char* what) {
    if (error) *error = std::string(what) + ": " + std::strerror(errno);
    return false;
  };
  Replacement out;
  if (!out.open(fsPath)) return fail("create");
  if (!fdio::writeAll(out.fd(), bytes.data(), bytes.size())) {
    const int e = errno;
    out.discard();
    errno = e;
    return fail("write");
  }
  if (!out.commit()) return fail("replace");
  return true;
}

bool makeDirs(const std::string& fsPath) {
  std::error_code ec;
  std::filesystem::create_directories(fsPath, ec);
  return std::filesystem::is_directory(fsPath, ec);
}

}  // namespace kv
