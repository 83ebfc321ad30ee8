#include "folderlistings.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "folder_events.h"
#include "heldfolder.h"
#include "paths.h"
#include "sealedfolder.h"
#include "test_support.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

// A file system whose stamps count whole seconds (ext4 with small inodes,
// FAT, many network mounts): everything in the folder happened in second
// kSecond, and the clock reads kSecond and a fraction.
constexpr time_t kSecond = 1'800'000'000;
long clockAfter = 0;  // ns after kSecond

struct timespec testClock() {
  struct timespec t {
    kSecond, 0
  };
  t.tv_sec += clockAfter / 1'000'000'000;
  t.tv_nsec = clockAfter % 1'000'000'000;
  return t;
}

int coarseStamps(int fd, struct stat& st) {
  if (::fstat(fd, &st) != 0) return -1;
  st.st_mtim = st.st_ctim = {kSecond, 0};
  return 0;
}

class CoarseStamps : public ::testing::Test {
 protected:
  void SetUp() override {
    FolderListings::SetClock(testClock);
    FolderListings::SetStamps(coarseStamps);
  }
  void TearDown() override {
    FolderListings::SetClock(nullptr);
    FolderListings::SetStamps(nullptr);
  }
};

// Polls until found: a listing that cannot be trusted yet is still kept a
// short while for a batch, so a new name shows once that has passed.
template <typename Found>
bool seenWithin(std::chrono::seconds limit, Found found) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!found()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace

// A name added in the same second as the listing is taken leaves the stamps
// as they were: a listing taken less than the stamps' granularity after
// them is not trusted, so a picture added as TWO.GIF is found as two.gif.
TEST_F(CoarseStamps, ANameAddedInTheSameSecondIsSeen) {
  for (long after : {500'000'000L, 1'500'000'000L}) {
    clockAfter = after;
    SCOPED_TRACE("clock " + std::to_string(after) + " ns after the stamps");
    kvtest::TempDir tmp;
    const std::string dir = tmp.path() + "/pics/";
    fs::create_directories(dir);
    kvtest::writeBytes(dir + "ONE.GIF", "1");
    HeldFolderPtr held = HeldFolder::Open(path::fromFs(dir));
    auto sealed = SealedFolder::Open(path::fromFs(dir));
    ASSERT_TRUE(held && sealed);
    EXPECT_TRUE(held->FileExists("one.gif"));
    EXPECT_EQ(sealed->Find("one.gif"), "ONE.GIF");
    EXPECT_FALSE(held->FileExists("two.gif"));
    EXPECT_EQ(sealed->Find("two.gif"), "two.gif");  // missing: as written
    kvtest::writeBytes(dir + "TWO.GIF", "2");
    EXPECT_TRUE(seenWithin(std::chrono::seconds(10), [&] { return held->FileExists("two.gif"); }))
        << "the held folder never saw TWO.GIF";
    EXPECT_TRUE(seenWithin(std::chrono::seconds(10), [&] { return sealed->Find("two.gif") == "TWO.GIF"; }))
        << "the sealed folder never saw TWO.GIF";
    ReadFile f = held->OpenFile("two.gif");
    ASSERT_TRUE(f.isOpen());
    EXPECT_EQ(readWhole(f).bytes, "2");
  }
}

// Once the stamps are older than their granularity can hide, one listing
// serves a whole batch of look-ups on a coarse file system too.
TEST_F(CoarseStamps, AnOldFolderIsListedOnceForABatch) {
  clockAfter = 3'000'000'000L;
  kvtest::TempDir tmp;
  const std::string dir = tmp.path() + "/pics";
  fs::create_directories(dir);
  constexpr int kNames = 500;
  for (int i = 0; i < kNames; ++i) kvtest::writeBytes(dir + "/P" + std::to_string(i) + ".GIF", "");
  HeldFolderPtr held = HeldFolder::Open(path::fromFs(tmp.path() + "/"));
  auto sealed = SealedFolder::Open(path::fromFs(dir));
  ASSERT_TRUE(held && sealed);
  kvtest::FolderEvents listings(dir, IN_OPEN);
  for (int i = 0; i < kNames; ++i) {
    EXPECT_TRUE(held->FileExists("pics/p" + std::to_string(i) + ".gif")) << i;
    EXPECT_EQ(sealed->Find("p" + std::to_string(i) + ".gif"), "P" + std::to_string(i) + ".GIF");
  }
  // The held folder opens the folder to enter it at each look-up (as a path
  // only, no open event); each listing is one open.
  EXPECT_LE(listings.take(), 2);
}
