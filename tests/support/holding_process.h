#pragma once
// A separate process that takes hold of a file (a lock, a lease) and keeps
// it until the test lets go: what another program of the user's, hung or
// stopped, or the owner of a shared folder does to our programs.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace kvtest {

class HoldingProcess {
 public:
  // Runs in the child right after the fork: async-signal-safe calls only.
  // 0 when it holds the file open as fd, else an errno.
  using Take = int (*)(int fd);

  // The child opens path with openFlags (0600 when it creates it), takes
  // hold with take and keeps it until letGo(), or limitSeconds at most, so
  // that a test gone wrong never waits for it for good.
  HoldingProcess(const std::string& path, int openFlags, Take take, int limitSeconds = 120) {
    int ready[2], release[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    if (::pipe2(release, O_CLOEXEC) != 0) {
      ::close(ready[0]);
      ::close(ready[1]);
      return;
    }
    const char* file = path.c_str();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      const int fd = ::open(file, openFlags | O_CLOEXEC, 0600);
      const int err = fd < 0 ? errno : take(fd);
      if (::write(ready[1], &err, sizeof err) == sizeof err && err == 0) {
        pollfd p{release[0], POLLIN, 0};
        while (::poll(&p, 1, limitSeconds * 1000) < 0 && errno == EINTR) {
        }
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    ssize_t n;
    while ((n = ::read(ready[0], &error_, sizeof error_)) < 0 && errno == EINTR) {
    }
    if (pid_ < 0 || n != sizeof error_) error_ = EIO;
    ::close(ready[0]);
  }
  ~HoldingProcess() { letGo(); }
  HoldingProcess(const HoldingProcess&) = delete;
  HoldingProcess& operator=(const HoldingProcess&) = delete;

  bool held() const { return pid_ > 0 && error_ == 0; }
  // Why the child does not hold the file.
  int error() const { return error_; }
  pid_t pid() const { return pid_; }
  // The child lets go and has ended when this returns.
  void letGo() {
    if (release_ >= 0) ::close(release_);
    release_ = -1;
    if (pid_ > 0)
      while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
      }
    pid_ = -1;
  }

  // The exclusive lock the settings writers take, as flock(1) takes it.
  static int lockFile(int fd) { return ::flock(fd, LOCK_EX) == 0 ? 0 : errno; }
  // A write lease: every other process's open of the file is held off until
  // the holder lets go (or the kernel breaks the lease). The holder stays
  // deaf to the signal that asks it to let go, as a hung owner is.
  static int leaseFile(int fd) {
    ::signal(SIGIO, SIG_IGN);
    return ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? 0 : errno;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  int error_ = EIO;
};

}  // namespace kvtest
