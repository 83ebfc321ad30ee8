#pragma once
// Listings of folders for the case-insensitive match of names, kept between
// look-ups: a batch of them (a page or an entry naming thousands of files)
// lists each folder once, so it costs time linear in its names and the
// folders' sizes. A listing holds while the folder's stamps say it is
// unchanged, once they are older than their granularity can hide; where they
// cannot be trusted (that recent, set ahead, or changing while it was
// listed) it is kept only a while, in proportion to what taking it cost.
#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace kv {

namespace path {
class FolderNames;
}

class FolderListings {
 public:
  // The names of the folder open as dirFd (which may be an O_PATH
  // descriptor); null when it cannot be listed. Safe to call from several
  // threads at once.
  std::shared_ptr<const path::FolderNames> namesOf(int dirFd) const;

  // Where the listings read the time and a folder's stamps. Tests put in a
  // clock of their own, or a file system whose stamps are coarse; null
  // stands for the real one.
  using Clock = struct timespec (*)();
  using Stamps = int (*)(int fd, struct stat& st);
  static void SetClock(Clock clock);
  static void SetStamps(Stamps stamps);

 private:
  struct Listing {
    struct timespec mtime {
    }, ctime{};
    std::shared_ptr<const path::FolderNames> names;
    // Settled: the folder's stamps are sure to change with it, so the
    // listing holds while they stay. Else it is kept only until `until`.
    bool settled = false;
    std::chrono::steady_clock::time_point until;
  };
  mutable std::mutex mutex_;
  mutable std::map<std::pair<dev_t, ino_t>, Listing> listings_;
  mutable std::size_t listedNames_ = 0;
};

}  // namespace kv
