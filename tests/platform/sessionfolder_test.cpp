// The per-user session folder: which candidate serves, that a folder
// others could enter or change, or a link in a folder's place, is refused
// and ends the search, and that one too long for a socket is passed over.
#include "sessionfolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "child_process.h"
#include "test_support.h"

using namespace kv;
using kvtest::ScopedEnv;
namespace fs = std::filesystem;

using kvtest::modeOf;

namespace {

// What serves when $XDG_RUNTIME_DIR does not: the system's runtime folder
// where the machine has one, else our own in the temporary folder.
std::string systemRuntime() {
  return "/run/user/" + std::to_string(::geteuid());
}

// Our own folder in the user's cache, one for each machine.
std::string ownCacheIn(const std::string& cache) {
  char host[256] = {};
  EXPECT_EQ(::gethostname(host, sizeof host - 1), 0);
  return cache + "/kvsession-" + host;
}

// The longest folder that still holds "/kvwin-" with ten digits and the
// NUL in a socket's address.
constexpr std::size_t kLongestFolder = sizeof(sockaddr_un::sun_path) - sizeof("/kvwin-4294967295");

}  // namespace

TEST(SessionFolder, FirstGoodCandidateServesAFaultyOneEndsTheSearch) {
  kvtest::TempDir runtime, tmp, cache, other;
  ScopedEnv env("XDG_RUNTIME_DIR", runtime.path());
  env.set("TMPDIR", tmp.path());
  env.set("XDG_CACHE_HOME", cache.path());
  const std::string ownTmp = tmp.file("kvsession-" + std::to_string(::geteuid()));
  const std::string ownCache = ownCacheIn(cache.path());
  // Where the search goes on to: decided by the machine when it has a
  // runtime folder of its own.
  std::optional<std::string> next = ownCache;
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
    fs::remove_all(ownCache);
    c.arrange();
    std::optional<std::string> expected = c.outcome == Serves     ? std::optional(runtime.path())
                                          : c.outcome == PassesOn ? next
                                                                  : std::nullopt;
    EXPECT_EQ(SessionFolder(), expected) << c.what;
    if (c.outcome == Refused) {
      EXPECT_FALSE(fs::exists(ownTmp)) << c.what << ": the search ended there";
      EXPECT_FALSE(fs::exists(ownCache)) << c.what << ": the search ended there";
    }
  }
  ::chmod(runtime.path().c_str(), 0700);
}

TEST(SessionFolder, OwnFolderInTheTemporaryFolderIsMadePrivateAndChecked) {
  if (fs::exists(systemRuntime())) GTEST_SKIP() << "the machine's runtime folder serves first";
  kvtest::TempDir tmp, home;
  ScopedEnv env("TMPDIR", tmp.path());
  env.set("XDG_RUNTIME_DIR", "");
  // No folder can be made in the cache: below a file.
  kvtest::writeBytes(home.file("file"), "x");
  env.set("XDG_CACHE_HOME", home.file("file/cache"));
  const std::string own = tmp.file("kvsession-" + std::to_string(::geteuid()));

  // Made when missing, 0700 whatever the umask.
  {
    const kvtest::ScopedUmask open(0);
    EXPECT_EQ(SessionFolder(), own);
  }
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

TEST(SessionFolder, OwnFolderInTheCacheServesBeforeTheTemporaryFolder) {
  if (fs::exists(systemRuntime())) GTEST_SKIP() << "the machine's runtime folder serves first";
  kvtest::TempDir tmp, home, elsewhere;
  ScopedEnv env("TMPDIR", tmp.path());
  env.set("XDG_RUNTIME_DIR", "");
  env.set("HOME", home.path());
  const std::string ownTmp = tmp.file("kvsession-" + std::to_string(::geteuid()));

  // Made with its parents, 0700 whatever the umask; ~/.cache unless the
  // variable holds an absolute path.
  struct Where {
    const char* what;
    std::optional<std::string> variable;
    std::string cache;
  } places[] = {
      {"$XDG_CACHE_HOME, parents missing", home.file("deep/er/cache"), home.file("deep/er/cache")},
      {"unset", std::nullopt, home.file(".cache")},
      {"relative", std::string("rel/cache"), home.file(".cache")},
  };
  for (const auto& p : places) {
    ScopedEnv cacheEnv("XDG_CACHE_HOME", p.variable.value_or(""));
    if (!p.variable) ::unsetenv("XDG_CACHE_HOME");
    const std::string own = ownCacheIn(p.cache);
    {
      const kvtest::ScopedUmask open(0);
      EXPECT_EQ(SessionFolder(), own) << p.what;
    }
    EXPECT_EQ(modeOf(own), 0700u) << p.what;
    EXPECT_EQ(SessionFolder(), own) << p.what << ": found again";
    EXPECT_FALSE(fs::exists(ownTmp)) << p.what;
    fs::remove_all(home.file("deep"));
    fs::remove_all(home.file(".cache"));
  }

  // One that is there but loose, a link, a file or another user's: refused,
  // left as it is, and the search ends there.
  ScopedEnv cacheEnv("XDG_CACHE_HOME", home.file("cache"));
  fs::create_directory(home.file("cache"));
  const std::string own = ownCacheIn(home.file("cache"));
  struct Case {
    const char* what;
    std::function<void()> arrange;
  } cases[] = {
      {"open to others",
       [&] {
         fs::create_directory(own);
         ::chmod(own.c_str(), 0750);
       }},
      {"a link to a private folder", [&] { fs::create_directory_symlink(elsewhere.path(), own); }},
      {"a file", [&] { kvtest::writeBytes(own, "x"); }},
      {"another user's",
       [&] {
         // Only root can hand a folder to someone else.
         if (::geteuid() != 0) return;
         fs::create_directory(own);
         ::chmod(own.c_str(), 0700);
         ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
       }},
  };
  for (auto& c : cases) {
    c.arrange();
    if (!fs::exists(fs::symlink_status(own))) continue;  // not as a plain user
    EXPECT_EQ(SessionFolder(), std::nullopt) << c.what;
    EXPECT_TRUE(fs::exists(fs::symlink_status(own))) << c.what;
    EXPECT_TRUE(fs::is_empty(elsewhere.path())) << c.what;
    EXPECT_FALSE(fs::exists(ownTmp)) << c.what;
    fs::remove_all(own);
  }
}

TEST(SessionFolder, AFolderTooLongForASocketIsPassedOverLikeAnAbsentOne) {
  if (fs::exists(systemRuntime())) GTEST_SKIP() << "the machine's runtime folder serves first";
  kvtest::TempDir base, tmp, cache;
  // Folders of every candidate at the limit and one byte over it; the
  // loose one would be refused if it were used at all.
  const std::string fits = kvtest::makeFolderOfLength(base.file("fits"), kLongestFolder);
  const std::string over = kvtest::makeFolderOfLength(base.file("over"), kLongestFolder + 1);
  const std::string loose = kvtest::makeFolderOfLength(base.file("loose"), kLongestFolder + 1);
  ::chmod(loose.c_str(), 0755);
  const std::string ownTmp = tmp.file("kvsession-" + std::to_string(::geteuid()));
  const std::string ownCache = ownCacheIn(cache.path());
  const std::size_t cacheRoom = ownCache.size() - cache.path().size();  // "/kvsession-<host>"
  const std::string cacheFits = kvtest::makeFolderOfLength(base.file("cf"), kLongestFolder - cacheRoom);
  const std::string cacheOver = kvtest::makeFolderOfLength(base.file("co"), kLongestFolder - cacheRoom + 1);
  const std::size_t tmpRoom = ownTmp.size() - tmp.path().size();
  const std::string tmpFits = kvtest::makeFolderOfLength(base.file("tf"), kLongestFolder - tmpRoom);
  const std::string tmpOver = kvtest::makeFolderOfLength(base.file("to"), kLongestFolder - tmpRoom + 1);

  struct Case {
    const char* what;
    std::string runtime, cache, tmp;
    std::optional<std::string> expected;
  } cases[] = {
      {"runtime folder at the limit", fits, cache.path(), tmp.path(), fits},
      {"runtime folder over it: the cache serves", over, cache.path(), tmp.path(), ownCache},
      {"a loose one over it is not even looked at", loose, cache.path(), tmp.path(), ownCache},
      {"cache folder at the limit", over, cacheFits, tmp.path(), ownCacheIn(cacheFits)},
      {"cache folder over it: the temporary folder serves", over, cacheOver, tmp.path(), ownTmp},
      {"temporary folder at the limit", over, cacheOver, tmpFits,
       tmpFits + "/kvsession-" + std::to_string(::geteuid())},
      {"every one over it", over, cacheOver, tmpOver, std::nullopt},
  };
  for (const auto& c : cases) {
    ScopedEnv env("XDG_RUNTIME_DIR", c.runtime);
    env.set("XDG_CACHE_HOME", c.cache);
    env.set("TMPDIR", c.tmp);
    EXPECT_EQ(SessionFolder(), c.expected) << c.what;
    if (c.expected) {
      EXPECT_LE(c.expected->size(), kLongestFolder) << c.what;
      if (*c.expected != c.runtime) fs::remove_all(*c.expected);
    }
    // Nothing is made where it could not serve.
    for (const std::string& unused :
         {ownCacheIn(cacheOver), tmpOver + "/kvsession-" + std::to_string(::geteuid())})
      EXPECT_FALSE(fs::exists(unused)) << c.what << ": " << unused;
  }
}
