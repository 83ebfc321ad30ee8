#pragma once
// Small helpers shared by the test suites: a private temporary folder and
// whole-file reads and writes of raw bytes.
#include <cstddef>
#include <string>
#include <string_view>

namespace kvtest {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(std::string_view name) const;

 private:
  std::string path_;
};

// A folder made read-only, as a system-wide install is, while this lives:
// every folder and file below it loses its write bits, and the calling
// thread gives up root's right to write anywhere (its other threads and the
// rest of the process keep theirs). Both come back at the end.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(std::string path);
  ~ReadOnlyFolder();
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

 private:
  void setWritable(bool writable);
  std::string path_;
  bool dropped_ = false;
};

void writeBytes(const std::string& path, std::string_view bytes);
std::string readBytes(const std::string& path);
// A committed fixture under tests/.
std::string fixture(std::string_view relative);
// Bytes from a hex string such as "FF FE 41 00".
std::string hex(std::string_view text);
// Hex dump of bytes, for readable failures.
std::string toHex(std::string_view bytes);

// Gives the test process (and the programs it starts) a session folder of
// its own through $XDG_RUNTIME_DIR, removed at exit: no test meets a block
// or a window of a program running on the machine.
void usePrivateSessionFolder();

// A private folder (mode 0700, made with the folders between) below base
// whose path is exactly length bytes long: for paths near the socket name
// limit. The base is made when missing; its parent must exist.
std::string makeFolderOfLength(const std::string& base, std::size_t length);

}  // namespace kvtest
