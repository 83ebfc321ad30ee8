// Description files in a dictionary folder that a group shares: ticking a
// dictionary rewrites them whole, and the rewritten file must stay what a
// write in place would have left: the same owner and group, the same read
// and write bits (never one to run as its owner), and a file marked
// read-only, or another user's that we may not give back, left alone with
// the choice kept in the user's own record.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "inifile.h"
#include "test_support.h"
#include "zd_fixture.h"
#include "zdlist.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kOther = 65534;  // nobody: another user of the machine

struct Owned {
  mode_t mode;
  bool mine;  // owned by whoever saves; else by another user
};

struct Case {
  const char* name;
  Owned file;
  // What the file is after the save: replaced, with this mode, or as it was
  // (the choice then in the user's record).
  std::optional<mode_t> asRoot, asUser;
};

const Case kCases[] = {
    {"GroupWrites", {0664, true}, 0664, 0664},
    {"AllWrite", {0666, true}, 0666, 0666},
    {"RunsAsOwner", {06755, true}, 0644, 0644},
    {"ReadOnly", {0444, true}, std::nullopt, std::nullopt},
    // Another user's: root gives it back to them; a user cannot.
    {"Colleagues", {0644, false}, 0644, std::nullopt},
    {"ColleaguesOpenToAll", {0666, false}, 0666, std::nullopt},
};

std::string description(const std::string& name, bool selected) {
  return "; kept as written\r\n[Zanpel]\r\nNAME=" + name + "\r\nINDEXFILE=" + name +
         ".idx\r\nTITLEFILE=" + name + ".tit\r\nNRFILE=" + name +
         ".nr\r\nSELECTED=" + (selected ? "1" : "0") + "\r\n";
}

struct SharedFolder {
  kvtest::TempDir prog, data;
  std::string ini(const Case& c) const { return prog.path() + "/" + c.name + "/" + c.name + ".ini"; }

  // Every case's dictionary, its description owned by saver or another
  // user; folders open to both, as a group's shared folder is.
  SharedFolder(uid_t saver, gid_t saverGroup, uid_t other, gid_t otherGroup) {
    for (const std::string& dir : {prog.path(), data.path()}) EXPECT_EQ(::chmod(dir.c_str(), 0777), 0);
    for (const Case& c : kCases) {
      const std::string dir = prog.path() + "/" + c.name;
      fs::create_directories(dir);
      kvtest::writeDictionary(dir, c.name, {{"k", "v"}});
      EXPECT_EQ(::chmod(dir.c_str(), 0777), 0);
      kvtest::writeBytes(ini(c), description(c.name, false));
      EXPECT_EQ(::chown(ini(c).c_str(), c.file.mine ? saver : other, c.file.mine ? saverGroup : otherGroup),
                0);
      EXPECT_EQ(::chmod(ini(c).c_str(), c.file.mode), 0);
    }
  }

  // Ticks every dictionary through the list's save; "count saved" as text.
  std::string tickAll() const {
    const kvtest::ScopedUmask mask(022);
    FDictionaryList list;
    list.SelectionFile = data.file("Selected.txt");
    list.LoadDictionaries({prog.path() + "/"});
    for (Fzd* d : list.Dictionaries()) d->Selected = true;
    const bool saved = list.SaveDictionaryInis();
    return std::to_string(list.Count()) + (saved ? " saved" : " lost");
  }

  // tickAll in a child process running as uid/gid, with no other groups.
  std::string tickAllAs(uid_t uid, gid_t gid) const {
    return kvtest::runAs(uid, gid, {}, [this] { return tickAll(); });
  }

  void expect(bool asRoot, uid_t saver, gid_t saverGroup, uid_t other, gid_t otherGroup) const {
    const std::string kept = kvtest::readBytes(data.file("Selected.txt"));
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.name);
      const std::optional<mode_t> want = asRoot ? c.asRoot : c.asUser;
      struct stat st;
      ASSERT_EQ(::lstat(ini(c).c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, c.file.mine ? saver : other);
      EXPECT_EQ(st.st_gid, c.file.mine ? saverGroup : otherGroup);
      const bool inRecord = kept.find("1\t" + ini(c) + "\r\n") != std::string::npos;
      if (want) {
        EXPECT_EQ(st.st_mode & 07777, *want) << std::oct << (st.st_mode & 07777);
        EXPECT_EQ(kvtest::readBytes(ini(c)), description(c.name, true));
        EXPECT_FALSE(inRecord);
      } else {
        EXPECT_EQ(st.st_mode & 07777, c.file.mode) << std::oct << (st.st_mode & 07777);
        EXPECT_EQ(kvtest::readBytes(ini(c)), description(c.name, false));
        EXPECT_TRUE(inRecord) << kept;
      }
    }
    // Nothing else was left in the folders: no file half-made or set aside.
    for (const Case& c : kCases)
      for (const auto& e : fs::directory_iterator(prog.path() + "/" + c.name))
        EXPECT_EQ(e.path().stem(), c.name) << e.path();
  }
};

}  // namespace

TEST(SharedDescription, RootKeepsEveryOwnerAndTheReadAndWriteBits) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  SharedFolder f(0, 0, kOther, kOther);
  EXPECT_EQ(f.tickAll(), std::to_string(std::size(kCases)) + " saved");
  f.expect(true, 0, 0, kOther, kOther);
}

TEST(SharedDescription, AUserReplacesOnlyTheirOwnWritableFiles) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the save as another user";
  // The saver is the unprivileged user; the other user is root.
  SharedFolder f(kOther, kOther, 0, 0);
  EXPECT_EQ(f.tickAllAs(kOther, kOther), std::to_string(std::size(kCases)) + " saved");
  f.expect(false, kOther, kOther, 0, 0);
}
