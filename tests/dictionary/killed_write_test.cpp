// Writes killed at random points, as a crash or a power cut stops them: an
// export of a large dictionary, the settings, a description file. What a
// killed write leaves is the old file or the whole new one, and nothing
// beside it: no half-written file under another name, there for good.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "fzd.h"
#include "registry.h"
#include "sealedfolder.h"
#include "test_support.h"
#include "zd_fixture.h"
#include "zdexport.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 30;

// The names below dir that are not in keep.
std::vector<std::string> strays(const std::string& dir, const std::vector<std::string>& keep) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_directory()) continue;
    const std::string name = e.path().filename().string();
    if (std::find(keep.begin(), keep.end(), name) == keep.end()) out.push_back(fs::relative(e.path(), dir));
  }
  return out;
}

struct Writer {
  const char* name;
  // Runs in the child, writing again and again until killed.
  std::function<void(const kvtest::TempDir& dir)> loop;
  // What may stay in the folder, and a check of the target after a kill.
  std::vector<std::string> keep;
  std::function<void(const kvtest::TempDir& dir)> check;
  // How long one write takes at most, about: kills fall within it.
  int spreadMs;
  // Whether bytes are one whole write: a finished file is given a temporary
  // name and renamed over the target in the next call, and a kill between
  // the two leaves it there, complete.
  std::function<bool(const std::string& bytes)> whole;
};

std::string bigValue(std::mt19937& rng) {
  return std::string(256 * 1024 + rng() % 1024, static_cast<char>('a' + rng() % 26));
}

const kvtest::Entries& bigEntries() {
  static const kvtest::Entries entries = [] {
    kvtest::Entries e;
    for (int i = 0; i < 20000; ++i) e.emplace_back("title" + std::to_string(i), std::string(800, 'x'));
    return e;
  }();
  return entries;
}

}  // namespace

TEST(KilledWrite, LeavesTheOldFileOrTheNewAndNothingElse) {
  const std::string exported = [] {
    kvtest::TempDir dir;
    kvtest::DictFiles f = kvtest::writeDictionary(dir.path(), "d", bigEntries());
    Fzd dict(f.idx, f.tit, f.nr);
    EXPECT_TRUE(ExportFile(dict, dir.file("x.txt")).ok);
    return kvtest::readBytes(dir.file("x.txt"));
  }();
  ASSERT_GT(exported.size(), 16u * 1000 * 1000);

  const Writer writers[] = {
      {"export",
       [](const kvtest::TempDir& dir) {
         Fzd dict(dir.file("d.idx"), dir.file("d.tit"), dir.file("d.nr"));
         for (;;) ExportFile(dict, dir.file("x.txt"));
       },
       {"d.idx", "d.tit", "d.nr", "x.txt"},
       [&](const kvtest::TempDir& dir) {
         const std::string now = kvtest::readBytes(dir.file("x.txt"));
         EXPECT_TRUE(now == "old" || now == exported) << now.size();
       },
       400,
       [&](const std::string& bytes) { return bytes == exported; }},
      {"settings",
       [](const kvtest::TempDir& dir) {
         std::mt19937 rng(static_cast<unsigned>(::getpid()));
         TRegistry reg(dir.path());
         if (!reg.OpenKey("\\Software\\Torv\\Zanpel", true)) ::_exit(3);
         for (;;) reg.WriteString("Big", bigValue(rng));
       },
       {},
       [](const kvtest::TempDir& dir) {
         // Killed before its first write, or holding a whole value.
         TRegistry reg(dir.path());
         if (!reg.OpenKey("\\Software\\Torv\\Zanpel", false)) return;
         const auto value = reg.ReadString("Big");
         if (value) {
           EXPECT_GE(value->size(), 256u * 1024);
         }
       },
       40,
       [](const std::string& bytes) { return bytes.size() > 256u * 1024; }},
      {"description",
       [](const kvtest::TempDir& dir) {
         std::mt19937 rng(static_cast<unsigned>(::getpid()));
         SealedFolderPtr folder = SealedFolder::Open(dir.path());
         for (;;) folder->WriteWhole("d.ini", "[Zanpel]\r\n;" + bigValue(rng) + "\r\n");
       },
       {"d.ini"},
       [](const kvtest::TempDir& dir) {
         const std::string now = kvtest::readBytes(dir.file("d.ini"));
         EXPECT_TRUE(now == "old" || now.size() > 256u * 1024) << now.size();
       },
       40,
       [](const std::string& bytes) {
         return bytes.size() > 256u * 1024 && bytes.starts_with("[Zanpel]\r\n;") && bytes.ends_with("\r\n");
       }},
  };

  std::mt19937 rng(std::random_device{}());
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.name);
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE(round);
      kvtest::TempDir dir;
      if (std::string(w.name) == "export") kvtest::writeDictionary(dir.path(), "d", bigEntries());
      if (std::string(w.name) == "description") kvtest::writeBytes(dir.file("d.ini"), "old");
      if (std::string(w.name) == "export") kvtest::writeBytes(dir.file("x.txt"), "old");
      int ready[2];
      ASSERT_EQ(::pipe(ready), 0);
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::close(ready[0]);
        (void)!::write(ready[1], "r", 1);
        ::close(ready[1]);
        w.loop(dir);
        ::_exit(0);
      }
      ::close(ready[1]);
      char c;
      ASSERT_EQ(::read(ready[0], &c, 1), 1);
      ::close(ready[0]);
      // The point of the kill: anywhere in the first few writes.
      std::this_thread::sleep_for(std::chrono::microseconds(rng() % (w.spreadMs * 1000 * 3)));
      ::kill(pid, SIGKILL);
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFSIGNALED(status));
      std::vector<std::string> left;
      for (const std::string& s : strays(dir.path(), w.keep)) {
        // Only a whole write, caught in the moment it is put in place.
        const std::size_t tmp = s.rfind(".tmp");
        if (tmp != std::string::npos && s.size() == tmp + 10 && w.whole(kvtest::readBytes(dir.file(s))))
          continue;
        left.push_back(s);
      }
      if (std::string(w.name) == "settings") {
        // The key's file, its folders' and the root's lock files.
        for (const std::string& s : left) EXPECT_EQ(s.find(".tmp"), std::string::npos) << s;
      } else {
        EXPECT_TRUE(left.empty()) << left.front();
      }
      w.check(dir);
    }
  }
}
