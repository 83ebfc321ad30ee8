// A shared install: the program folder is a group's, and "history.txt" and
// "ReUse.txt" there belong to whoever wrote them first. A colleague's
// look-ups and favourites, which those files rightly do not take, are kept
// in the colleague's own data folder and read from there after a restart;
// the first user's files stay as they were. Where nothing can take them,
// the user is told, once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "child_process.h"
#include "gbk.h"
#include "test_support.h"
#include "zdentry.h"
#include "zdhistory.h"
#include "zdsetup.h"

using namespace kv;

namespace {

constexpr uid_t kColleague = 65534;
constexpr gid_t kColleagueOwnGroup = 65534;
constexpr gid_t kTeam = 47111;  // the group the install belongs to
constexpr int kHisNum = 20;

std::string lines(const std::vector<AnsiString>& items) {
  std::string out;
  for (const AnsiString& i : items) out += gbk::toUtf8(i) + ";";
  return out;
}

// One run of the program as far as these files go: the history read, a
// word looked up, a favourite added.
std::string run(const std::string& prog, const std::string& word) {
  ZdHistory history(ZdHistory::DefaultFile(prog));
  history.LoadHistory(kHisNum);
  history.AddHistory(gbk::lit(word), kHisNum);
  const bool favourite = AddFavouriteTo(FavouritesFile(prog), gbk::lit(word));
  return std::string(favourite ? "" : "favourite lost; ") + gbk::toUtf8(history.TakeFailureNotice());
}

// What the next start shows: the history and the favourites.
std::string restart(const std::string& prog) {
  ZdHistory history(ZdHistory::DefaultFile(prog));
  history.LoadHistory(kHisNum);
  return "history " + lines(history.Items) + " favourites " +
         lines(LoadFavourites(FavouritesFile(prog).ReadName()));
}

class SharedInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to be a second user";
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
    for (const std::string& d : {prog, ownerData, colleagueData}) ASSERT_EQ(::mkdir(d.c_str(), 0755), 0);
    ASSERT_EQ(::chown(prog.c_str(), 0, kTeam), 0);
    ASSERT_EQ(::chmod(prog.c_str(), 02775), 0);
    ASSERT_EQ(::chown(colleagueData.c_str(), kColleague, kColleagueOwnGroup), 0);
    // The first user writes both files first.
    const kvtest::ScopedEnv data("XDG_DATA_HOME", ownerData);
    const kvtest::ScopedUmask mask(022);
    ASSERT_EQ(run(prog, "般若"), "");
    ownerHistory = kvtest::readBytes(prog + "history.txt");
    ownerFavourites = kvtest::readBytes(prog + "ReUse.txt");
    ASSERT_EQ(ownerHistory, gbk::lit("般若") + "\r\n");
  }

  // As the colleague, with their own data folder.
  std::string asColleague(const std::function<std::string()>& fn) {
    return kvtest::runAs(kColleague, kColleagueOwnGroup, {kTeam}, [&] {
      ::setenv("XDG_DATA_HOME", colleagueData.c_str(), 1);
      ::umask(002);
      return fn();
    });
  }

  void expectOwnersFilesKept() {
    EXPECT_EQ(kvtest::readBytes(prog + "history.txt"), ownerHistory);
    EXPECT_EQ(kvtest::readBytes(prog + "ReUse.txt"), ownerFavourites);
    const kvtest::ScopedEnv data("XDG_DATA_HOME", ownerData);
    EXPECT_EQ(restart(prog), "history 般若; favourites 般若;");
  }

  kvtest::TempDir tmp;
  const std::string prog = tmp.file("prog") + "/";
  const std::string ownerData = tmp.file("owner");
  const std::string colleagueData = tmp.file("colleague");
  std::string ownerHistory, ownerFavourites;
};

TEST_F(SharedInstall, AColleaguesHistoryAndFavouritesSurviveARestart) {
  EXPECT_EQ(asColleague([&] { return run(prog, "波罗蜜多"); }), "");
  EXPECT_EQ(asColleague([&] { return restart(prog); }),
            "history 波罗蜜多;般若; favourites 般若;波罗蜜多;");
  // A second run goes on from the colleague's own files.
  EXPECT_EQ(asColleague([&] {
              const std::string said = run(prog, "般舟");
              return said + restart(prog);
            }),
            "history 般舟;波罗蜜多;般若; favourites 般若;波罗蜜多;般舟;");
  expectOwnersFilesKept();
}

TEST_F(SharedInstall, WhatNothingCanTakeIsToldOnce) {
  // The colleague's data folder is not theirs to write either.
  ASSERT_EQ(::chown(colleagueData.c_str(), 0, 0), 0);
  ASSERT_EQ(::mkdir((colleagueData + "/Zanpel").c_str(), 0755), 0);
  const std::string said = asColleague([&] {
    ZdHistory history(ZdHistory::DefaultFile(prog));
    history.LoadHistory(kHisNum);
    history.AddHistory("a", kHisNum);
    const std::string first = gbk::toUtf8(history.TakeFailureNotice());
    history.AddHistory("b", kHisNum);
    const bool favourite = AddFavouriteTo(FavouritesFile(prog), "a");
    return first + "|" + gbk::toUtf8(history.TakeFailureNotice()) + "|" + (favourite ? "kept" : "lost");
  });
  EXPECT_NE(said.find(colleagueData + "/Zanpel/history.txt"), std::string::npos) << said;
  EXPECT_NE(said.find("没有写入的权限"), std::string::npos) << said;
  EXPECT_NE(said.find("||lost"), std::string::npos) << said;  // told the first time only
  expectOwnersFilesKept();
}

}  // namespace
