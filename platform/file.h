#pragma once
// Reading and writing whole files by file-system path. Reads never rely on a
// terminating NUL; writes that replace a file go through a new file put in
// its place when complete (replacefile.h), so a reader never sees half a file.
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace kv {

class ReadFile;

struct FileData {
  bool ok = false;
  std::string bytes;
  std::string error;  // a short reason when !ok
  int errnum = 0;
};

// Reads a whole regular file. Files larger than maxBytes are refused.
FileData readWholeFile(const std::string& fsPath, std::uint64_t maxBytes = std::uint64_t(1) << 31);

// Reads the rest of an open file, from its position to the size measured
// when it was opened. Larger files (what is left past maxBytes) are refused.
FileData readWhole(ReadFile& file, std::uint64_t maxBytes = std::uint64_t(1) << 31);

// Replaces fsPath with bytes atomically (a Replacement: a new file in the
// same folder, synced, put in place), as replacefile.h says.
bool writeFileAtomic(const std::string& fsPath, const std::string& bytes, std::string* error = nullptr);

// Creates a folder and its parents; true when it exists afterwards.
bool makeDirs(const std::string& fsPath);

// A file open for reading, close-on-exec; moved, never copied. Its size is
// measured when it is opened, and no read returns a byte past that size:
// a file that another program extends meanwhile (to a huge sparse file, or
// by appending) is read as it was.
class ReadFile {
 public:
  ReadFile() = default;
  explicit ReadFile(const std::string& fsPath) { open(fsPath); }
  // Takes over an open descriptor (closed with this object), its size
  // measured now.
  static ReadFile adopt(int fd);
  ~ReadFile() { close(); }
  ReadFile(ReadFile&& o) noexcept : fd_(o.fd_), end_(o.end_), at_(o.at_) {
    o.fd_ = -1;
    o.end_ = -1;
    o.at_ = -1;
  }
  ReadFile& operator=(ReadFile&& o) noexcept;
  ReadFile(const ReadFile&) = delete;
  ReadFile& operator=(const ReadFile&) = delete;

  bool open(const std::string& fsPath);  // regular files only
  bool isOpen() const { return fd_ >= 0; }
  void close();
  // Bytes read (0 at the end), or -1 on an error. Retries interrupted reads
  // and reads until count bytes or the end: the measured size, or the real
  // end where the file has shrunk since.
  std::int64_t read(void* buffer, std::size_t count);
  // Reads count bytes at offset without moving the position.
  std::int64_t readAt(void* buffer, std::size_t count, std::int64_t offset);
  bool seek(std::int64_t offset);
  // Where the next read starts; -1 when none is open.
  std::int64_t position() const { return fd_ < 0 ? -1 : at_; }
  // The size measured when the file was opened; -1 when none is open.
  std::int64_t size() const { return fd_ < 0 ? -1 : end_; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  std::int64_t end_ = -1;  // where reads stop
  // The descriptor's position, kept here: only this object moves it, and
  // asking the system at every read would cost a call per read.
  std::int64_t at_ = -1;
};

}  // namespace kv
