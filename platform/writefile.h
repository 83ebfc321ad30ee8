#pragma once
// Writing files in place and replacing them whole. An existing file is
// written at explicit positions (appends that can be undone by truncating
// back); a replacement is written to a new file in the target's folder and
// put in place only when every byte is on disk (replacefile.h).
#include <cstdint>
#include <string>
#include <string_view>

#include "gbk.h"
#include "replacefile.h"

namespace kv {

// An existing regular file open for reading and writing; moved, never copied.
class WriteFile {
 public:
  WriteFile() = default;
  ~WriteFile() { close(); }
  WriteFile(WriteFile&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  // Takes over an open descriptor (closed with this object).
  static WriteFile adopt(int fd) {
    WriteFile f;
    f.fd_ = fd;
    return f;
  }
  WriteFile& operator=(WriteFile&& o) noexcept;
  WriteFile(const WriteFile&) = delete;
  WriteFile& operator=(const WriteFile&) = delete;

  // Never creates the file; a missing one, a folder, a device or a
  // symbolic link (never followed) fails.
  bool openExisting(const std::string& fsPath);
  bool isOpen() const { return fd_ >= 0; }
  void close();
  // All bytes at offset, or false (a short write, a full disk, an error).
  bool writeAt(std::string_view bytes, std::int64_t offset);
  bool truncate(std::int64_t size);
  bool sync();
  std::int64_t size() const;  // -1 on an error
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// A whole new content for a file, streamed to a new file in the same folder
// (a Replacement). Nothing reaches the target until commit() succeeds; an
// abandoned or failed writer leaves the target as it was and nothing else.
class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  ~AtomicFileWriter() { abort(); }
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Creates the new file; false when the folder does not take one, or the
  // target may not be replaced (see Replacement).
  bool open(const std::string& fsPath);
  // Buffered; false once any write has failed.
  bool write(std::string_view bytes);
  // Flushes, syncs and puts it in place of the target. False (and the
  // target untouched) on any failure.
  bool commit();
  void abort();
  bool failed() const { return failed_; }
  int errnum() const { return errnum_; }

 private:
  bool flush();

  Replacement out_;
  std::string buffer_;
  bool failed_ = false;
  int errnum_ = 0;
};

// Creates an empty regular file that must not exist yet (0 when made, else
// the errno: EEXIST when something is there).
int createNewFile(const std::string& fsPath);
// Creates one folder whose parent exists, with the bits the user's mask
// allows (0 when made, else the errno).
int makeDir(const std::string& fsPath);
// Whether two paths name the same existing file (device and inode). To
// remove a file: removeFile in fileops.h.
bool sameFile(const std::string& fsA, const std::string& fsB);
// Whether two paths name one file: the same existing file, or the same
// place once "." and ".." and links of the existing part are resolved.
bool samePlace(const std::string& fsA, const std::string& fsB);
// Whether two open files are the same file.
bool sameOpenFile(int fdA, int fdB);
// Removes an empty folder.
bool removeEmptyDir(const std::string& fsPath);
// Syncs a folder, so that a rename or removal in it is on disk.
bool syncDir(const std::string& fsDir);

// Why a file could not be written (errno), in the words a message gives.
AnsiString WriteErrorText(int err);

}  // namespace kv
