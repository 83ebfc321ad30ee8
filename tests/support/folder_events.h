#pragma once
// What the kernel tells of a folder itself (not of its entries): how often it
// was opened or read, for tests that a listing is not repeated.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace kvtest {

class FolderEvents {
 public:
  // Counts the events in counted; those in alsoWatched are watched only
  // (an event between two of one kind keeps the kernel from merging them).
  FolderEvents(const std::string& dir, std::uint32_t counted, std::uint32_t alsoWatched = 0)
      : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), counted_(counted) {
    EXPECT_GE(::inotify_add_watch(fd_, dir.c_str(), counted | alsoWatched | IN_ONLYDIR), 0) << dir;
  }
  ~FolderEvents() { ::close(fd_); }
  FolderEvents(const FolderEvents&) = delete;
  FolderEvents& operator=(const FolderEvents&) = delete;

  // How many counted events the folder itself had since the last call. The
  // kernel merges a repeated event while the one before is unread: take
  // them between the acts counted.
  int take() {
    int n = 0;
    alignas(inotify_event) char buf[65536];
    ssize_t got;
    while ((got = ::read(fd_, buf, sizeof buf)) > 0)
      for (char* p = buf; p < buf + got;) {
        auto* e = reinterpret_cast<inotify_event*>(p);
        EXPECT_FALSE(e->mask & IN_Q_OVERFLOW);
        if (e->len == 0 && (e->mask & counted_)) ++n;
        p += sizeof(inotify_event) + e->len;
      }
    return n;
  }

 private:
  int fd_;
  std::uint32_t counted_;
};

}  // namespace kvtest
