// The per-user session folder: which candidate serves, and that a folder
// others could enter or change, or a link in a folder's place, is refused
// and ends the search.
#include "sessionfolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "child_process.h"
#include "test_support.h"

using namespace kv;
using kvtest::ScopedEnv;
namespace fs = std::filesystem;

namespace {

mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// What serves when $XDG_RUNTIME_DIR does not: the system's runtime folder
// where the machine has one, else our own in the temporary folder.
std::string systemRuntime() {
  return "/run/user/" + std::to_string(::geteuid());
}

}  // namespace

TEST(SessionFolder, FirstGoodCandidateServesAFaultyOneEndsTheSearch) {
  kvtest::TempDir runtime, tmp, other;
  ScopedEnv env("XDG_RUNTIME_DIR", runtime.path());
  env.set("TMPDIR", tmp.path());
  const std::string ownTmp = tmp.file("kvsession-" + std::to_string(::geteuid()));
  // Where the search goes on to: decided by the machine when it has a
  // runtime folder of its own.
  std::optional<std::string> next = ownTmp;
  if (fs::exists(systemRuntime())) {
    ::unsetenv("XDG_RUNTIME_DIR");
    next = SessionFolder();
  }
  const std::string file = other.file("file");
  kvtest::writeBytes(file, "x");

  enum Outcome { Serves, PassesOn, Refused };
  struct Case {
    const char* what;
    std::function<void()> arrange;
    Outcome outcome;
  } cases[] = {
      {"ours and private", [] {}, Serves},
      {"unset", [] { ::unsetenv("XDG_RUNTIME_DIR"); }, PassesOn},
      {"relative", [] { ::setenv("XDG_RUNTIME_DIR", "run/user", 1); }, PassesOn},
      {"empty", [] { ::setenv("XDG_RUNTIME_DIR", "", 1); }, PassesOn},
      {"missing", [&] { ::setenv("XDG_RUNTIME_DIR", other.file("gone").c_str(), 1); }, PassesOn},
      {"open to others", [&] { ::chmod(runtime.path().c_str(), 0755); }, Refused},
      {"group-writable", [&] { ::chmod(runtime.path().c_str(), 0770); }, Refused},
      {"a link to a good folder",
       [&] {
         fs::create_directory_symlink(runtime.path(), other.file("link"));
         ::setenv("XDG_RUNTIME_DIR", other.file("link").c_str(), 1);
       },
       Refused},
      {"a file", [&] { ::setenv("XDG_RUNTIME_DIR", file.c_str(), 1); }, Refused},
  };
  for (auto& c : cases) {
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    ::chmod(runtime.path().c_str(), 0700);
    fs::remove(other.file("link"));
    fs::remove_all(ownTmp);
    c.arrange();
    std::optional<std::string> expected = c.outcome == Serves     ? std::optional(runtime.path())
                                          : c.outcome == PassesOn ? next
                                                                  : std::nullopt;
    EXPECT_EQ(SessionFolder(), expected) << c.what;
    if (c.outcome == Refused) {
      EXPECT_FALSE(fs::exists(ownTmp)) << c.what << ": the search ended there";
    }
  }
  ::chmod(runtime.path().c_str(), 0700);
}

TEST(SessionFolder, OwnFolderInTheTemporaryFolderIsMadePrivateAndChecked) {
  if (fs::exists(systemRuntime())) GTEST_SKIP() << "the machine's runtime folder serves first";
  kvtest::TempDir tmp;
  ScopedEnv env("TMPDIR", tmp.path());
  ::unsetenv("XDG_RUNTIME_DIR");
  const std::string own = tmp.file("kvsession-" + std::to_string(::geteuid()));

  // Made when missing, 0700 whatever the umask.
  mode_t old = ::umask(0);
  EXPECT_EQ(SessionFolder(), own);
  ::umask(old);
  EXPECT_EQ(modeOf(own), 0700u);
  EXPECT_EQ(SessionFolder(), own) << "found again";

  // One that is there but loose, a link, or a file: refused, left as it is.
  kvtest::TempDir elsewhere;
  struct Case {
    const char* what;
    std::function<void()> arrange;
  } cases[] = {
      {"open to others", [&] { ::chmod(own.c_str(), 0711); }},
      {"a link to a private folder",
       [&] {
         fs::remove_all(own);
         fs::create_directory_symlink(elsewhere.path(), own);
       }},
      {"a file",
       [&] {
         fs::remove_all(own);
         kvtest::writeBytes(own, "x");
       }},
  };
  for (auto& c : cases) {
    c.arrange();
    EXPECT_EQ(SessionFolder(), std::nullopt) << c.what;
    EXPECT_TRUE(fs::exists(fs::symlink_status(own))) << c.what;
    EXPECT_TRUE(fs::is_empty(elsewhere.path())) << c.what;
    fs::remove_all(own);
  }
  if (::geteuid() == 0) {  // only root can hand a folder to someone else
    ASSERT_EQ(SessionFolder(), own);
    ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
    EXPECT_EQ(SessionFolder(), std::nullopt) << "another user's folder";
    kvtest::TempDir runtime;
    ScopedEnv r("XDG_RUNTIME_DIR", runtime.path());
    ASSERT_EQ(::chown(runtime.path().c_str(), 65534, 65534), 0);
    EXPECT_EQ(SessionFolder(), std::nullopt) << "another user's runtime folder";
  }
}
