#include "heldfolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "file.h"
#include "folder_events.h"
#include "gbk.h"
#include "paths.h"
#include "test_support.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

std::string readAll(ReadFile& f) {
  std::string got(64, '\0');
  const std::int64_t n = f.read(got.data(), got.size());
  got.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return got;
}

// A library as a Windows archive and a Linux user leave it: names in UTF-8
// and in raw GBK, in any letter case, links that stay inside and links that
// lead out, a pipe and a socket.
struct Tree {
  kvtest::TempDir tmp;
  std::string lib, outside;
  Tree() {
    lib = tmp.path() + "/lib/";
    outside = tmp.path() + "/outside/";
    const std::string down = lib + gbk::toUtf8(gbk::lit("下载")) + "/";  // a folder named in UTF-8
    fs::create_directories(down);
    fs::create_directories(lib + "Sub/deep");
    fs::create_directories(lib + gbk::lit("经"));  // a folder named in raw GBK
    fs::create_directories(lib + "keep");
    fs::create_directories(lib + "other");
    fs::create_directories(outside);
    kvtest::writeBytes(lib + "a.txt", "A");
    kvtest::writeBytes(down + gbk::lit("经卷.txt"), "RAW-UNDER-UTF8");
    kvtest::writeBytes(lib + "Sub/Mixed.TXT", "M");
    kvtest::writeBytes(lib + gbk::lit("经/Abc.TXT"), "RAW-FOLDER");
    kvtest::writeBytes(lib + gbk::lit("ABC经.TXT"), "RAW-CASE");
    kvtest::writeBytes(lib + "other/y.txt", "SIBLING");
    kvtest::writeBytes(outside + "o.txt", "SECRET");
    fs::create_symlink("Sub/Mixed.TXT", lib + "in.txt");
    fs::create_symlink("../../a.txt", lib + "Sub/deep/up.txt");
    fs::create_symlink("Sub", lib + "alias");
    fs::create_symlink("../other/y.txt", lib + "keep/x.txt");  // into a sibling folder
    fs::create_symlink("../Sub/deep/../../a.txt", lib + "keep/round.txt");
    fs::create_symlink(lib + "a.txt", lib + "absin.txt");  // absolute, naming a place inside
    fs::create_symlink(outside + "o.txt", lib + "absout.txt");
    fs::create_symlink("../outside/o.txt", lib + "relout.txt");
    fs::create_symlink("../../../outside", lib + "Sub/deep/outdir");
    fs::create_symlink("loop2", lib + "loop1");
    fs::create_symlink("loop1", lib + "loop2");
    EXPECT_EQ(::mkfifo((lib + "fifo.txt").c_str(), 0600), 0);
    sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sp = lib + "sock.txt";
    if (sp.size() < sizeof addr.sun_path) {
      std::memcpy(addr.sun_path, sp.c_str(), sp.size() + 1);
      EXPECT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    }
  }
  ~Tree() { ::close(sock); }
  int sock = -1;
};

}  // namespace

// Each component of a name is found on its own: its UTF-8 form, its raw GBK
// bytes, then either ignoring case. Links are followed only while they stay
// inside the folder; pipes, sockets and folders are refused at once.
TEST(HeldFolder, FindsEachComponentAndFollowsOnlyLinksInside) {
  Tree t;
  struct Case {
    std::string rel;    // GBK
    std::string bytes;  // what is read; empty: refused
    int error = 0;      // errno when refused
  } cases[] = {
      {"a.txt", "A"},
      {gbk::lit("下载/经卷.txt"), "RAW-UNDER-UTF8"},   // raw GBK under a UTF-8 folder
      {gbk::lit("下载\\经卷.TXT"), "RAW-UNDER-UTF8"},  // and in another case
      {"sub/mixed.txt", "M"},
      {"SUB\\MIXED.txt", "M"},
      {gbk::lit("经/abc.txt"), "RAW-FOLDER"},  // a raw GBK folder, a name in another case
      {gbk::lit("abc经.txt"), "RAW-CASE"},     // raw GBK and another case in one name
      {"in.txt", "M"},
      {"sub/deep/up.txt", "A"},
      {"alias/mixed.txt", "M"},
      {"keep/x.txt", "SIBLING"},  // a link into a sibling folder
      {"keep/round.txt", "A"},    // ".." inside a link, staying inside
      {"Sub/deep/../../a.txt", "A"},
      {"absin.txt", "A"},  // absolute, but naming a place inside
      {"absout.txt", "", EACCES},
      {"relout.txt", "", EACCES},
      {"Sub/deep/outdir/o.txt", "", EACCES},
      {"alias/../relout.txt", "", EACCES},
      {"../outside/o.txt", "", EACCES},
      {"/etc/passwd", "", EACCES},
      {"loop1", "", ELOOP},
      {"missing.txt", "", ENOENT},
      {"nofolder/a.txt", "", ENOENT},
      {"Sub", "", EISDIR},
      {"fifo.txt", "", EISDIR},  // refused at once, never waited on
      {"sock.txt", "", EISDIR},
  };
  HeldFolderPtr held = HeldFolder::Open(path::fromFs(t.lib));
  ASSERT_TRUE(held);
  EXPECT_EQ(held->Text(), path::fromFs(t.lib));
  for (const auto& c : cases) {
    // Relative, and as a path starting with the folder's text.
    for (const std::string& p : {c.rel, held->Text() + c.rel}) {
      if (c.rel[0] == '/' && p != c.rel) continue;
      errno = 0;
      ReadFile f = held->OpenFile(p);
      ASSERT_EQ(f.isOpen(), !c.bytes.empty()) << p;
      EXPECT_EQ(held->FileExists(p), !c.bytes.empty()) << p;
      if (!f.isOpen()) {
        EXPECT_EQ(errno, c.error) << p;
        continue;
      }
      EXPECT_EQ(readAll(f), c.bytes) << p;
      // Read as an ordinary descriptor: blocking again, not inherited.
      EXPECT_EQ(::fcntl(f.fd(), F_GETFL) & O_NONBLOCK, 0);
      EXPECT_NE(::fcntl(f.fd(), F_GETFD) & FD_CLOEXEC, 0);
    }
  }
  for (const char* dir : {"", "sub", "ALIAS", "keep/..", "Sub/deep"})
    EXPECT_TRUE(held->DirExists(held->Text() + dir)) << dir;
  for (const char* dir : {"a.txt", "missing", "Sub/deep/outdir", ".."})
    EXPECT_FALSE(held->DirExists(held->Text() + dir)) << dir;
  EXPECT_FALSE(held->Below("/elsewhere/a.txt"));

  // The shared path helper finds the names of the folder the same way.
  const std::string base = path::fromFs(t.lib);
  path::FolderCache batch;
  for (const auto& c : cases) {
    if (c.bytes.empty() || c.rel.find(".txt") == std::string::npos) continue;
    EXPECT_EQ(readWholeFile(path::toFs(base + c.rel)).bytes, c.bytes) << c.rel;
    EXPECT_EQ(readWholeFile(path::toFs(base + c.rel, batch)).bytes, c.bytes) << c.rel;
  }

  // A file made later is found in a folder listed before.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));  // the folder's stamps now lie well back
  ASSERT_TRUE(held->FileExists("sub/MIXED.txt"));
  kvtest::writeBytes(t.lib + "Sub/Late.TXT", "L");
  EXPECT_TRUE(held->FileExists("sub/late.txt"));
  fs::remove(t.lib + "Sub/Mixed.TXT");
  EXPECT_FALSE(held->FileExists("sub/mixed.txt"));

  // Creating: by its UTF-8 name, in a folder found as any other; an
  // existing file in another case is opened, not doubled.
  ReadFile made = held->OpenOrCreateFile(gbk::lit("下载/新.dat"));
  ASSERT_TRUE(made.isOpen());
  EXPECT_EQ(made.size(), 0);
  EXPECT_TRUE(fs::is_regular_file(t.lib + gbk::toUtf8(gbk::lit("下载/新.dat"))));
  ReadFile existing = held->OpenOrCreateFile("A.TXT");
  EXPECT_EQ(readAll(existing), "A");
  EXPECT_FALSE(fs::exists(t.lib + "A.TXT"));
  EXPECT_FALSE(held->OpenOrCreateFile("relout.txt").isOpen());
  EXPECT_FALSE(held->OpenOrCreateFile("nofolder/new.dat").isOpen());
}

// The folder is held: once open, its own path no longer matters. Another
// user who can write it swaps a folder inside it, or the folder itself, for
// a link to the reader's private files in a loop; no read ever reaches them.
TEST(HeldFolder, SwappedFoldersNeverLeadReadsOut) {
  kvtest::TempDir tmp;
  const std::string lib = tmp.path() + "/lib";
  const std::string privy = tmp.path() + "/private";
  fs::create_directories(lib + "/d");
  fs::create_directories(privy + "/d");
  kvtest::writeBytes(lib + "/d/t.txt", "PUBLIC");
  kvtest::writeBytes(privy + "/t.txt", "SECRET");
  kvtest::writeBytes(privy + "/d/t.txt", "SECRET");
  HeldFolderPtr held = HeldFolder::Open(path::fromFs(lib + "/"));
  ASSERT_TRUE(held);
  // The names the swapper exchanges with the real ones: links out.
  fs::create_directory_symlink(privy, lib + "/d.swap");
  fs::create_directory_symlink(privy, tmp.path() + "/lib.swap");

  struct Race {
    std::string a, b;  // exchanged again and again
  } races[] = {{lib + "/d", lib + "/d.swap"}, {lib, tmp.path() + "/lib.swap"}};
  for (const Race& race : races) {
    kvtest::Exchanger swapper(race.a, race.b);
    // Two readers at once: the held folder is shared by threads.
    std::atomic<long> secret{0}, opened{0};
    auto reader = [&] {
      for (int i = 0; i < 4000; ++i) {
        for (const char* name : {"d/t.txt", "D/T.TXT"}) {
          ReadFile f = held->OpenFile(name);
          if (!f.isOpen()) continue;
          ++opened;
          if (readAll(f).find("SECRET") != std::string::npos) ++secret;
        }
      }
    };
    std::thread second(reader);
    reader();
    second.join();
    EXPECT_GT(swapper.Stop(), 0) << race.a;
    EXPECT_GT(opened.load(), 0) << race.a;
    EXPECT_EQ(secret.load(), 0) << race.a;
  }
  // The library's own file is still read after the races.
  ReadFile f = held->OpenFile("d/t.txt");
  ASSERT_TRUE(f.isOpen());
  EXPECT_EQ(readAll(f), "PUBLIC");
}

// A large folder whose names are found ignoring case is listed once for a
// batch of look-ups, also when its stamps cannot be trusted: times set far
// ahead (once, by the library's owner) or a folder that keeps changing.
TEST(HeldFolder, HostileFolderStampsDoNotListItPerLookUp) {
  kvtest::TempDir tmp;
  const std::string lib = tmp.path() + "/lib/";
  const std::string big = lib + "big";
  fs::create_directories(big);
  constexpr int kNames = 5000, kLookUps = 2000;
  for (int i = 0; i < kNames; ++i) kvtest::writeBytes(big + "/Name" + std::to_string(i) + ".TXT", "");
  HeldFolderPtr held = HeldFolder::Open(path::fromFs(lib));
  ASSERT_TRUE(held);
  // How often the folder is opened for listing: its own open events (a
  // look-up opens nothing of the folder itself for reading). Read after each
  // look-up.
  kvtest::FolderEvents listings(big, IN_OPEN);

  // Times set ahead, where no later change can show.
  struct timespec ahead[2] = {{4102444800, 0}, {4102444800, 0}};  // 2100
  ASSERT_EQ(::utimensat(AT_FDCWD, big.c_str(), ahead, 0), 0);
  int listed = 0;
  for (int i = 0; i < kLookUps; ++i) {
    EXPECT_TRUE(held->FileExists("big/name" + std::to_string(i) + ".txt")) << i;
    listed += listings.take();
  }
  EXPECT_LT(listed, kLookUps / 4);

  // A folder changed again and again while the look-ups run.
  std::atomic<bool> stop{false};
  std::thread toucher([&] {
    while (!stop.load()) ::utimensat(AT_FDCWD, big.c_str(), nullptr, 0);
  });
  listed = 0;
  for (int i = 0; i < kLookUps; ++i) {
    EXPECT_TRUE(held->FileExists("BIG/NAME" + std::to_string(kNames - 1 - i) + ".txt")) << i;
    listed += listings.take();
  }
  stop = true;
  toucher.join();
  EXPECT_LT(listed, kLookUps / 4);
}

// A path hundreds of folders deep: the walk holds a descriptor a level, so
// it stops at a bounded depth instead of taking every descriptor the process
// may have while other threads need one. Depths a library uses still open.
// The names are asked in another case, so that each level is matched alone.
TEST(HeldFolder, AHostileDepthLeavesDescriptorsForOtherThreads) {
  kvtest::TempDir tmp;
  const std::string lib = tmp.path() + "/lib";
  fs::create_directories(lib);
  constexpr int kDeep = 400;
  std::string rel;
  {
    int fd = ::open(lib.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < kDeep; ++i) {
      ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
      const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(fd);
      ASSERT_GE(next, 0);
      fd = next;
      rel += "D/";  // asked in another case: found level by level
      if (i + 1 == 200) {
        const int f = ::openat(fd, "mid.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(f, 0);
        ASSERT_EQ(::write(f, "MID", 3), 3);
        ::close(f);
      }
    }
    const int f = ::openat(fd, "deep.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(f, 0);
    ::close(f);
    ::close(fd);
  }
  HeldFolderPtr held = HeldFolder::Open(path::fromFs(lib + "/"));
  ASSERT_TRUE(held);

  // Room for the deep walk's levels, but not for all of them and another
  // thread's files too.
  // A new descriptor takes the lowest free number: room for 300 more.
  int highest = 0, open = 0;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    highest = std::max(highest, std::stoi(e.path().filename().string()));
    ++open;
  }
  struct rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  struct rlimit tight = old;
  tight.rlim_cur = static_cast<rlim_t>(std::max(highest + 1, open + 300));
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);

  std::atomic<bool> done{false};
  std::atomic<int> refused{0}, opened{0};
  std::thread other([&] {
    while (!done.load()) {
      const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd < 0 && errno == EMFILE) ++refused;
      if (fd >= 0) {
        ++opened;
        ::close(fd);
      }
    }
  });
  int deepErr = 0, midOk = 0;
  for (int round = 0; round < 200 || opened.load() == 0; ++round) {
    ReadFile deep = held->OpenFile(rel + "deep.txt");
    if (!deep.isOpen()) deepErr = errno;
    ReadFile mid = held->OpenFile(rel.substr(0, 2 * 200) + "mid.txt");
    if (mid.isOpen()) ++midOk;
  }
  done = true;
  other.join();
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);

  EXPECT_EQ(deepErr, ENAMETOOLONG);
  EXPECT_GE(midOk, 200);
  EXPECT_EQ(refused.load(), 0);
}
