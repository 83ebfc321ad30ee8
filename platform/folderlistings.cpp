#include "folderlistings.h"

#include <sys/stat.h>

#include <atomic>

#include "paths.h"

namespace kv {

namespace {

bool sameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether t lies before now by more than the file system's stamps can
// hide: a change made after now then gets another stamp for certain. A
// stamp with no part of a second comes from stamps of whole seconds (ext4
// with small inodes, network mounts) or of two (FAT): a change in the same
// two seconds may keep it. Finer stamps move within a clock tick.
bool wellBefore(const struct timespec& t, const struct timespec& now) {
  constexpr long long kTick = 100'000'000;      // ns, far more than a tick
  constexpr long long kCoarse = 2'000'000'000;  // ns, the coarsest stamps
  const long long margin = t.tv_nsec == 0 ? kCoarse + kTick : kTick;
  const long long tn = static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  const long long nn = static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  return tn + margin < nn;
}

std::atomic<FolderListings::Clock> clockHook{nullptr};
std::atomic<FolderListings::Stamps> stampsHook{nullptr};

struct timespec now() {
  if (FolderListings::Clock c = clockHook.load()) return c();
  struct timespec t;
  ::clock_gettime(CLOCK_REALTIME, &t);
  return t;
}

int stampsOf(int fd, struct stat& st) {
  if (FolderListings::Stamps s = stampsHook.load()) return s(fd, st);
  return ::fstat(fd, &st);
}

constexpr std::size_t kMaxListedNames = 1'000'000;
// An unsettled listing is kept this many times as long as taking it took.
constexpr int kRelistAfter = 20;

}  // namespace

void FolderListings::SetClock(Clock clock) {
  clockHook.store(clock);
}

void FolderListings::SetStamps(Stamps stamps) {
  stampsHook.store(stamps);
}

std::shared_ptr<const path::FolderNames> FolderListings::namesOf(int dirFd) const {
  struct stat before;
  if (stampsOf(dirFd, before) != 0) return nullptr;
  const std::pair<dev_t, ino_t> key{before.st_dev, before.st_ino};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = listings_.find(key);
    if (it != listings_.end() && (it->second.settled ? sameTime(it->second.mtime, before.st_mtim) &&
                                                           sameTime(it->second.ctime, before.st_ctim)
                                                     : std::chrono::steady_clock::now() < it->second.until))
      return it->second.names;
  }
  const struct timespec listedAt = now();
  const auto started = std::chrono::steady_clock::now();
  std::shared_ptr<const path::FolderNames> names = path::FolderNames::of(dirFd);
  if (!names) return nullptr;
  struct stat after = before;
  // Held by its stamps only when the folder did not change while it was
  // listed and any later change is sure to change them. A folder that keeps
  // changing, or whose times were set ahead, is listed again only after a
  // multiple of what listing it took: a batch of look-ups in it then costs
  // time linear in its size, not a listing per look-up.
  const bool ok = stampsOf(dirFd, after) == 0;
  const bool settled = ok && sameTime(after.st_mtim, before.st_mtim) &&
                       sameTime(after.st_ctim, before.st_ctim) && wellBefore(after.st_mtim, listedAt) &&
                       wellBefore(after.st_ctim, listedAt);
  const auto done = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A listing counts one more than its names: many empty folders bound
    // the memory kept as many names do.
    const std::size_t cost = names->size() + 1;
    if (listedNames_ + cost > kMaxListedNames) {
      listings_.clear();
      listedNames_ = 0;
    }
    Listing& slot = listings_[key];
    if (slot.names) listedNames_ -= slot.names->size() + 1;
    slot = {after.st_mtim, after.st_ctim, names, settled, done + kRelistAfter * (done - started)};
    listedNames_ += cost;
  }
  return names;
}

}  // namespace kv
