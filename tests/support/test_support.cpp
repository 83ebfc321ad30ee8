/*
 * Implements the file, process and permission helpers the tests share. Scratch folders are made
 * with mkdtemp and removed on destruction. Snapshots record a path so a test can expect it
 * unchanged. Read-only folders remove the write bits and also drop the DAC override that would let
 * root ignore them. FifoWatch and Exchanger each start a background thread in the constructor that
 * runs until stop()/Stop(). runAs runs a function in a forked child under another user and brings
 * back its text through a pipe.
 */
#include "test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kvtest {

TempDir::TempDir() {
  // mkdtemp replaces the trailing XXXXXX in place, so tmpl becomes the created folder's path (mode
  // 0700).
  std::string tmpl = (std::filesystem::temp_directory_path() / "kvtest-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed or partial removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

bool chattr(const std::string& flag, const std::string& path) {
  // True only when chattr exits 0, so a missing chattr or an unsupported flag on this file system
  // gives false.
  const std::string cmd = "chattr " + flag + " '" + path + "' 2>/dev/null";
  return std::system(cmd.c_str()) == 0;
}

FifoWatch::FifoWatch(std::string path) : path_(std::move(path)) {
  // If stop() does not come within 30 s, the thread opens the FIFO once for each end without
  // blocking. An open blocked waiting for the other end then gets its partner and returns, and
  // hung_ records that this was needed.
  thread_ = std::thread([this] {
    std::unique_lock<std::mutex> lock(mutex_);
    if (cv_.wait_for(lock, std::chrono::seconds(30), [this] { return done_; })) return;
    hung_ = true;
    for (int flags : {O_WRONLY | O_NONBLOCK, O_RDONLY | O_NONBLOCK}) {
      int fd = ::open(path_.c_str(), flags);
      if (fd >= 0) ::close(fd);
    }
  });
}

// done_ is set under the mutex, so the waiting predicate cannot miss it. A second call just
// returns hung_.
bool FifoWatch::stop() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    cv_.notify_one();
    thread_.join();
  }
  return hung_;
}

PathSnapshot::PathSnapshot(std::string path) : path_(std::move(path)) {
  // lstat records a symlink as itself, not its target. Bytes are kept only for regular files.
  there_ = ::lstat(path_.c_str(), &st_) == 0;
  if (there_ && S_ISREG(st_.st_mode)) bytes_ = readBytes(path_);
}

// Compares presence, file type and, for regular files, contents; mode bits and times are not
// compared.
void PathSnapshot::expectSame() const {
  struct stat now {};
  EXPECT_EQ(::lstat(path_.c_str(), &now) == 0, there_) << path_;
  if (!there_) return;
  EXPECT_EQ(now.st_mode & S_IFMT, st_.st_mode & S_IFMT) << path_;
  if (S_ISREG(now.st_mode)) {
    EXPECT_EQ(readBytes(path_), bytes_) << path_;
  }
}

namespace {

// Switches CAP_DAC_OVERRIDE in the calling thread's effective set; true
// when it was there to switch off.
bool setDacOverride(bool on) {
  // Version 3 takes two data words (64 capability bits), and CAP_DAC_OVERRIDE lies in the first.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  const unsigned bit = 1u << CAP_DAC_OVERRIDE;
  const bool had = (data[0].effective & bit) != 0;
  // Switching on restores the bit only if it is permitted, so it never grants a capability the
  // thread lacked.
  if (on)
    data[0].effective |= data[0].permitted & bit;
  else
    data[0].effective &= ~bit;
  if (syscall(SYS_capset, &header, data) != 0) return false;
  return had;
}

}  // namespace

// Without dropping the override, root would still write into the folder whatever its mode bits
// say. dropped_ remembers whether to restore it.
ReadOnlyFolder::ReadOnlyFolder(std::string path) : path_(std::move(path)) {
  setWritable(false);
  dropped_ = setDacOverride(false);
}

ReadOnlyFolder::~ReadOnlyFolder() {
  // Undoes the constructor's steps in reverse order.
  if (dropped_) setDacOverride(true);
  setWritable(true);
}

void ReadOnlyFolder::setWritable(bool writable) {
  namespace fs = std::filesystem;
  const auto w = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  const auto opts = writable ? fs::perm_options::add : fs::perm_options::remove;
  std::error_code ec;
  fs::permissions(path_, w, opts, ec);
  // Errors end the walk quietly. Symlinks are skipped because permissions() follows them and would
  // change their targets.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (!it->is_symlink()) fs::permissions(it->path(), w, opts, ec);
}

void writeBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// An unreadable or missing file gives "".
std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string fixture(std::string_view relative) {
  return std::string(KV_TEST_DATA_DIR) + "/" + std::string(relative);
}

// Takes hex digit pairs and skips any other character, e.g. "4a 0B" gives the bytes 0x4A, 0x0B. A
// trailing odd digit is dropped.
std::string hex(std::string_view text) {
  std::string out;
  int hi = -1;
  for (char c : text) {
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else
      continue;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<char>(hi * 16 + v));
      hi = -1;
    }
  }
  return out;
}

std::string toHex(std::string_view bytes) {
  std::string out;
  char buf[4];
  for (unsigned char c : bytes) {
    // "%02X " is three characters plus the NUL, filling buf exactly. For 0x0A, 0xFF the result is
    // "0A FF" once the last space is popped.
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

void usePrivateSessionFolder() {
  // Static, so every call in the process points XDG_RUNTIME_DIR at the same folder, removed at
  // exit.
  static TempDir session;  // mkdtemp: mode 0700, ours
  ::setenv("XDG_RUNTIME_DIR", session.path().c_str(), 1);
}

// Dispositions and masks inherited as ignored or blocked would keep the tests, and children that
// inherit them, from being stopped by these signals.
void defaultQuitSignals() {
  sigset_t quit;
  ::sigemptyset(&quit);
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
    ::signal(sig, SIG_DFL);
    ::sigaddset(&quit, sig);
  }
  ::sigprocmask(SIG_UNBLOCK, &quit, nullptr);
}

std::string makeFolderOfLength(const std::string& base, std::size_t length) {
  // There must be room for at least "/" and one character.
  if (length < base.size() + 2) throw std::invalid_argument("no room for a folder below the base");
  std::string path = base;
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) throw std::runtime_error("mkdir " + path);
  while (path.size() < length) {
    // Every step takes "/" and at least one character; never leave one byte.
    std::size_t left = length - path.size();
    // A remainder of 41 or less finishes in one step; otherwise a 30-character step leaves at
    // least 12. E.g. base "/tmp/x" (6) and length 50 gives 6 → 37 → 50.
    std::size_t name = left <= 41 ? left - 1 : 30;
    path += "/" + std::string(name, 'd');
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) throw std::runtime_error("mkdir " + path);
    ::chmod(path.c_str(), 0700);
  }
  return path;
}

Exchanger::Exchanger(std::string a, std::string b) : a_(std::move(a)), b_(std::move(b)) {
  // Exchanges the two paths atomically as often as it can until Stop(), counting each success.
  thread_ = std::thread([this] {
    while (!stop_.load())
      if (::renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE) == 0) ++swaps_;
  });
}

long Exchanger::Stop() {
  if (thread_.joinable()) {
    stop_ = true;
    thread_.join();
    // An odd count leaves the paths swapped, so one more exchange puts each back where it began.
    if (swaps_ % 2) ::renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE);
  }
  return swaps_.load();
}

void growFile(const std::string& path, Growth how, std::string_view tail) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << path;
  struct stat st {};
  ASSERT_EQ(::fstat(fd, &st), 0);
  // Sparse writes the tail so the file ends at kHugeSparseSize, leaving a hole; otherwise it
  // appends at the current end.
  const std::int64_t at = how == Growth::Sparse ? kHugeSparseSize - static_cast<std::int64_t>(tail.size())
                                                : static_cast<std::int64_t>(st.st_size);
  ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(at)), static_cast<ssize_t>(tail.size()))
      << std::strerror(errno);
  ::close(fd);
}

const char* growthName(Growth how) {
  return how == Growth::Sparse ? "sparse to 8 TiB" : "appended";
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  // A failed lstat leaves st zeroed, so the result is 0.
  return st.st_mode & 07777;
}

std::string runAs(uid_t uid, gid_t gid, const std::vector<gid_t>& groups, const std::function<std::string()>& fn) {
  int fds[2];
  if (::pipe(fds) != 0) return "not run: no pipe";
  const pid_t pid = ::fork();
  if (pid < 0) return "not run: no fork";
  if (pid == 0) {
    ::close(fds[0]);
    // Groups and gid change before uid, since after setuid the child could no longer change them.
    // Both the real and the effective uid are checked.
    const std::string out = ::setgroups(groups.size(), groups.data()) == 0 && ::setgid(gid) == 0 &&
                                    ::setuid(uid) == 0 && ::getuid() == uid && ::geteuid() == uid
                                ? fn()
                                : std::string("not run: not dropped");
    // Partial writes are resumed. The child then leaves by _exit, so static destructors such as
    // the session TempDir's never run there.
    for (std::size_t at = 0; at < out.size();) {
      const ssize_t n = ::write(fds[1], out.data() + at, out.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  // The parent closed its write end, so the read loop ends when the child exits.
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal, e.g. when fn crashes, is reported instead of its partial text.
  if (!WIFEXITED(status)) return "not run: the child ended by a signal";
  return out;
}

}  // namespace kvtest
