/*
 * Checks where the program finds its folders: the executable's own folder; configuration and data
 * folders taken from the XDG variables, falling back to the home folder, and created on demand; a
 * private temporary folder under TMPDIR; and a writable folder that falls back to the data folder.
 * EnvGuard changes environment variables for one test and restores them on destruction, so each
 * test leaves the environment as it found it. The system-information values are checked only for
 * being present and for the version prefix.
 */
#include "appdirs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "gbk.h"
#include "paths.h"
#include "sysinfo.h"
#include "test_support.h"

using namespace kv;

namespace {

// Sets environment variables for one test and puts them back afterwards.
class EnvGuard {
 public:
  // Restores newest first, so when one name was set twice, the value saved first (the original) is
  // the one left.
  ~EnvGuard() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        unsetenv(it->first.c_str());
    }
  }
  // Saves the current value, or the fact that it is absent, before changing it; a null value
  // unsets the variable.
  void set(const std::string& name, const char* value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value)
      setenv(name.c_str(), value, 1);
    else
      unsetenv(name.c_str());
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(AppDirs, ProgramDirHoldsTheExecutable) {
  std::string dir = appdirs::programDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  EXPECT_EQ(dir[0], '/');
  char exe[4096];
  // readlink does not terminate the buffer, so n alone gives the name's length.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  std::string name = std::filesystem::path(std::string(exe, static_cast<std::size_t>(n))).filename().string();
  EXPECT_TRUE(path::fileExists(dir + name)) << dir << name;
}

TEST(AppDirs, ConfigAndDataFollowXdgAndAreCreated) {
  kvtest::TempDir tmp;
  EnvGuard env;
  std::string config = tmp.file("cfg/deep");
  std::string data = tmp.file("data");
  env.set("XDG_CONFIG_HOME", config.c_str());
  env.set("XDG_DATA_HOME", data.c_str());
  EXPECT_EQ(appdirs::configDir(), config + "/");
  // cfg did not exist beforehand, so configDir creates missing parent folders as well.
  EXPECT_TRUE(std::filesystem::is_directory(config));
  std::string zanpel = appdirs::dataDir("Zanpel");
  EXPECT_EQ(zanpel, data + "/Zanpel/");
  EXPECT_TRUE(std::filesystem::is_directory(data + "/Zanpel"));
  // A GBK program name lands as UTF-8 on disk.
  EXPECT_EQ(appdirs::dataDir(gbk::lit("字典")), data + "/" + gbk::lit("字典") + "/");
  EXPECT_TRUE(std::filesystem::is_directory(data + "/" + "字典"));

  // Unset or relative XDG variables fall back to the home folder.
  std::string home = tmp.file("home");
  env.set("HOME", home.c_str());
  env.set("XDG_CONFIG_HOME", nullptr);
  // A relative path is treated as unset and falls back to HOME.
  env.set("XDG_DATA_HOME", "relative/path");
  EXPECT_EQ(appdirs::configDir(), home + "/.config/");
  EXPECT_TRUE(std::filesystem::is_directory(home + "/.config"));
  EXPECT_EQ(appdirs::dataDir("Kirvan"), home + "/.local/share/Kirvan/");
  EXPECT_TRUE(std::filesystem::is_directory(home + "/.local/share/Kirvan"));
}

TEST(AppDirs, PrivateTempDirIsOneOwnFolder) {
  kvtest::TempDir tmp;
  EnvGuard env;
  env.set("TMPDIR", tmp.path().c_str());
  // Clears any folder made before TMPDIR pointed here, so the next call creates one under it.
  appdirs::removePrivateTempDir();
  std::string dir = appdirs::privateTempDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.rfind(tmp.path() + "/", 0), 0u);
  // Later calls return the same folder until it is removed.
  EXPECT_EQ(appdirs::privateTempDir(), dir);
  struct stat st;
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  kvtest::writeBytes(dir + "page.htm", "x");
  // Removal takes the folder's files with it.
  appdirs::removePrivateTempDir();
  EXPECT_FALSE(std::filesystem::exists(dir));
  std::string again = appdirs::privateTempDir();
  EXPECT_NE(again, "");
  EXPECT_TRUE(std::filesystem::is_directory(again));
  appdirs::removePrivateTempDir();
}

TEST(AppDirs, WritableDirFallsBackToDataDir) {
  kvtest::TempDir tmp;
  EnvGuard env;
  env.set("XDG_DATA_HOME", tmp.file("data").c_str());
  std::string prog = tmp.file("prog");
  std::filesystem::create_directories(prog);
  EXPECT_EQ(appdirs::writableDirFor(prog, "Zanpel"), prog + "/");
  EXPECT_EQ(appdirs::writableDirFor(prog + "/", "Zanpel"), prog + "/");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(prog), {}), 0);  // the probe is gone
  EXPECT_EQ(appdirs::writableDirFor(tmp.file("missing"), "Zanpel"), tmp.file("data") + "/Zanpel/");
  // Only owner read and execute remain, so the program folder can no longer be written.
  std::filesystem::permissions(prog, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  if (geteuid() != 0) {  // root writes anywhere
    EXPECT_EQ(appdirs::writableDirFor(prog, "Zanpel"), tmp.file("data") + "/Zanpel/");
  }
  // Write access is given back so the temporary folder can be deleted.
  std::filesystem::permissions(prog, std::filesystem::perms::owner_all);
}

TEST(SysInfo, NamesAndVersion) {
  EXPECT_FALSE(sysinfo::userName().empty());
  EXPECT_FALSE(sysinfo::computerName().empty());
  EXPECT_EQ(sysinfo::systemVersion().rfind("Linux ", 0), 0u);
}

}  // namespace
