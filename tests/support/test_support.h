#pragma once
// Small helpers shared by the test suites: a private temporary folder,
// whole-file reads and writes of raw bytes, and guards for hostile files.
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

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

// chattr with a flag ("+i", "-i") on a path; false where it does not work
// (no such file system, no right to it).
bool chattr(const std::string& flag, const std::string& path);

// Keeps a FIFO at path from holding a test up: should the code under test
// still wait on it when a generous deadline has passed, both of its other
// ends are opened so that the wait ends, and stop() tells that it did.
class FifoWatch {
 public:
  explicit FifoWatch(std::string path);
  ~FifoWatch() { stop(); }
  FifoWatch(const FifoWatch&) = delete;
  FifoWatch& operator=(const FifoWatch&) = delete;
  // Ends the watch; whether a wait had to be ended.
  bool stop();

 private:
  std::string path_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  bool hung_ = false;
  std::thread thread_;
};

// What is at a path (not followed) when made, and a regular file's bytes:
// expectSame() checks that it is still there as it was, or still missing.
class PathSnapshot {
 public:
  explicit PathSnapshot(std::string path);
  void expectSame() const;

 private:
  std::string path_;
  bool there_ = false;
  struct stat st_ {};
  std::string bytes_;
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
// Gives the programs the test starts the default answer to the signals that
// end a program, whatever the test process inherited: started in the
// background or under nohup, a shell leaves SIGINT or SIGHUP ignored, and an
// ignored signal stays ignored in every child.
void defaultQuitSignals();

// A private folder (mode 0700, made with the folders between) below base
// whose path is exactly length bytes long: for paths near the socket name
// limit. The base is made when missing; its parent must exist.
std::string makeFolderOfLength(const std::string& base, std::size_t length);

// Exchanges two paths again and again on a thread of its own, as another
// user who can write the folder would. Stop() ends it, puts the two back as
// they were and gives the number of exchanges made.
class Exchanger {
 public:
  Exchanger(std::string a, std::string b);
  ~Exchanger() { Stop(); }
  Exchanger(const Exchanger&) = delete;
  Exchanger& operator=(const Exchanger&) = delete;
  long Stop();

 private:
  std::string a_, b_;
  std::atomic<bool> stop_{false};
  std::atomic<long> swaps_{0};
  std::thread thread_;
};

// How another program grows a file that we have opened: to a huge sparse
// file (8 TiB, tail as its very last bytes), or by tail appended.
enum class Growth { Sparse, Appended };
inline constexpr std::int64_t kHugeSparseSize = std::int64_t(8) << 40;
void growFile(const std::string& path, Growth how, std::string_view tail);
const char* growthName(Growth how);

// The permission bits of what is at path (a link not followed).
mode_t modeOf(const std::string& path);

// Runs fn in a forked child as another user: uid, gid and exactly the
// supplementary groups given. Gives what fn returned, or a text starting
// with "not run" when the child could not become that user or did not end.
std::string runAs(uid_t uid, gid_t gid, const std::vector<gid_t>& groups, const std::function<std::string()>& fn);

// The process's file mode mask set for the life of the object.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

}  // namespace kvtest
