// A dictionary in a folder a group shares, sticky as such folders are: a
// member who may only read the dictionary plants a journal at its import
// journal's name, or holds a read lock on its index. The owner's start and
// import never act on what that member wrote, name it with its owner when it
// stands in the way, and are never blocked by a reader's lock.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "filedigest.h"
#include "gbk.h"
#include "paths.h"
#include "test_support.h"
#include "zd_fixture.h"
#include "zdimport.h"
#include "zdlist.h"

using namespace kv;
using kvtest::readBytes;
using kvtest::writeBytes;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;
constexpr uid_t kDaemon = 1;  // the member who plants files

struct User {
  uid_t uid;
  gid_t gid;
};

// fn's text, run as the user: in this process for root, else in a child
// that gives up root first.
std::string runAs(User u, const std::function<std::string()>& fn) {
  return u.uid == 0 ? fn() : kvtest::runAs(u.uid, u.gid, {}, fn);
}

// A member holding a read lock on a file through a read-only descriptor,
// in a process of their own, until the object goes.
class ReadLockHolder {
 public:
  ReadLockHolder(User u, const std::string& file) {
    int ready[2], done[2];
    if (::pipe(ready) != 0 || ::pipe(done) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(done[1]);
      char said = '0';
      if (::setgroups(0, nullptr) == 0 && ::setgid(u.gid) == 0 && ::setuid(u.uid) == 0) {
        const int fd = ::open(file.c_str(), O_RDONLY);
        struct flock fl {};
        fl.l_type = F_RDLCK;
        fl.l_whence = SEEK_SET;
        if (fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &fl) == 0) said = '1';
      }
      (void)!::write(ready[1], &said, 1);
      // Held until the test closes its end.
      char c;
      (void)!::read(done[0], &c, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(done[0]);
    release_ = done[1];
    char said = '0';
    held_ = ::read(ready[0], &said, 1) == 1 && said == '1';
    ::close(ready[0]);
  }
  ~ReadLockHolder() {
    if (release_ >= 0) ::close(release_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  bool Held() const { return held_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool held_ = false;
};

std::string dictBytes(const kvtest::DictFiles& f) {
  return readBytes(f.idx) + "|" + readBytes(f.tit) + "|" + readBytes(f.nr);
}

std::uint64_t inodeOf(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::string digestOf(const std::string& file, std::int64_t size) {
  const int fd = ::open(file.c_str(), O_RDONLY);
  std::string d = DigestOfRange(fd, 0, size);
  ::close(fd);
  return d;
}

// A sticky folder the group shares (root's, group nogroup, 3775), and in it
// a dictionary of the owner's, its data files for the owner alone (or
// readable by all).
struct SharedDictionary {
  kvtest::TempDir top;
  std::string dir = top.file("shared");
  kvtest::DictFiles files;
  const kvtest::Entries entries = {{"alpha", "the first"}, {"beta", "the second"}, {"gamma", "the third"}};

  SharedDictionary(User owner, mode_t dataMode) {
    EXPECT_EQ(::chmod(top.path().c_str(), 0755), 0);
    fs::create_directories(dir);
    EXPECT_EQ(::chown(dir.c_str(), 0, kNoGroup), 0);
    EXPECT_EQ(::chmod(dir.c_str(), 03775), 0);
    files = kvtest::writeDictionary(dir, "d", entries);
    for (const std::string& f : {files.idx, files.tit, files.nr}) {
      EXPECT_EQ(::chown(f.c_str(), owner.uid, owner.gid), 0);
      EXPECT_EQ(::chmod(f.c_str(), dataMode), 0);
    }
  }
  ImportTarget target() const { return ImportTarget{files.idx, files.tit, files.nr, dir}; }
  std::string journal() const { return ImportJournalPath(target()); }
  std::string source() const { return top.file("source.txt"); }
};

// The start as the owner makes it: "<records> <note kind> <note text>".
std::string startAndTell(const SharedDictionary& s) {
  FDictionaryList list;
  list.SelectionFile = s.top.file("Selected.txt");
  Fzd* d = list.RegisterDictionary("d", s.files.idx, s.files.tit, s.files.nr, false, s.dir + "/d.ini");
  std::string out = std::to_string(d && d->Opened() ? d->RecordCount() : -1) + " ";
  if (list.JournalNotes().empty()) return out + "none";
  return out + std::to_string(list.JournalNotes()[0].What) + " " +
         gbk::toUtf8(SetAsideJournalsMessage(list.JournalNotes()));
}

std::string importOne(const SharedDictionary& s) {
  const ImportResult r = ImportEntries(s.target(), s.source(), ImportOptions());
  return std::to_string(r.UiText) + " " + std::to_string(r.Entries) + " " + gbk::toUtf8(ImportMessage(r));
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

// Journals a member who can neither read nor remove the owner's files
// plants: each would cut them (the inodes are public, the digest of nothing
// a constant, and a prefix's digest may be known). Root's start sets the
// journal aside; an ordinary owner's cannot move it from the sticky folder,
// and its import then names the file and its owner. The files stay
// byte-identical at every start.
TEST(SharedImportFolder, AnotherUsersJournalIsNeverApplied) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as the folder's members";
  struct Forged {
    const char* label;
    std::function<std::string(const SharedDictionary&)> text;
  };
  const std::string empty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  const Forged forged[] = {
      {"sizes 0 with the real inodes",
       [&](const SharedDictionary& s) {
         std::string j = "ZanpelImport 2\r\n";
         for (const std::string& f : {s.files.idx, s.files.tit, s.files.nr})
           j += "0 " + std::to_string(inodeOf(f)) + " " + empty + "\r\n";
         return j;
       }},
      {"a real prefix with its digest",
       [&](const SharedDictionary& s) {
         // The first entry's sizes: 12 index bytes, "alpha\0", "the first\0".
         const std::int64_t sizes[] = {12, 6, 10};
         const std::string names[] = {s.files.idx, s.files.tit, s.files.nr};
         std::string j = "ZanpelImport 2\r\n";
         for (int i = 0; i < 3; ++i)
           j += std::to_string(sizes[i]) + " " + std::to_string(inodeOf(names[i])) + " " +
                digestOf(names[i], sizes[i]) + "\r\n";
         return j;
       }},
      {"sizes only", [](const SharedDictionary&) { return std::string("ZanpelImport\r\n0\r\n0\r\n0\r\n"); }},
      {"the present form, every byte the import's",
       [](const SharedDictionary& s) { return kvtest::zeroJournal({s.files.idx, s.files.tit, s.files.nr}); }},
  };
  struct Owner {
    const char* label;
    User user;
    bool canMove;  // may move another's file out of the sticky folder
  };
  const Owner owners[] = {{"root", {0, 0}, true}, {"an ordinary user", {kNobody, kNoGroup}, false}};
  const User planter{kDaemon, kNoGroup};
  for (const Owner& o : owners) {
    for (const Forged& f : forged) {
      SCOPED_TRACE(std::string(o.label) + ", " + f.label);
      SharedDictionary s(o.user, 0600);
      const std::string before = dictBytes(s.files);
      const std::string text = f.text(s);
      ASSERT_EQ(runAs(planter,
                      [&] {
                        writeBytes(s.journal(), text);
                        return std::string("planted");
                      }),
                "planted");
      ASSERT_EQ(fs::status(s.journal()).permissions() & fs::perms::others_write, fs::perms::none);

      // Two starts: neither cuts; each names the file and its owner.
      for (int start = 0; start < 2; ++start) {
        const std::string told = runAs(o.user, [&] { return startAndTell(s); });
        EXPECT_TRUE(dictBytes(s.files) == before) << "start " << start << " cut the files: " << told;
        EXPECT_EQ(told.substr(0, 2), "3 ") << told;
        if (o.canMove && start == 1) {
          EXPECT_TRUE(has(told, "none")) << told;
          continue;
        }
        EXPECT_TRUE(has(told, "daemon")) << told;
        EXPECT_TRUE(has(told, s.journal())) << told;
      }
      EXPECT_EQ(fs::exists(s.journal()), !o.canMove);
      if (o.canMove) {
        EXPECT_EQ(readBytes(s.journal() + ".aside"), text);
      }

      // The owner's import: done beside a journal moved away; else refused,
      // naming the file that stands in the way and its owner.
      writeBytes(s.source(), "<#BLOCK>delta<#NR>the fourth<#BLOCK><#NR>");
      ::chmod(s.source().c_str(), 0644);
      const std::string imported = runAs(o.user, [&] { return importOne(s); });
      if (o.canMove) {
        EXPECT_TRUE(has(imported, "35 1")) << imported;
      } else {
        EXPECT_TRUE(has(imported, "34 0")) << imported;
        EXPECT_TRUE(has(imported, s.journal()) && has(imported, "daemon")) << imported;
        EXPECT_TRUE(dictBytes(s.files) == before);
        EXPECT_EQ(readBytes(s.journal()), text);
      }
    }
  }
}

// A member who may only read the dictionary holds a read lock on its index
// through a read-only descriptor, for as long as they like. The owner's
// import goes ahead, and a killed import is undone at the owner's start.
TEST(SharedImportFolder, AReadersLockNeverBlocksTheImport) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as the folder's members";
  struct Case {
    const char* label;
    User owner, reader;
  };
  const Case cases[] = {{"root's dictionary", {0, 0}, {kNobody, kNoGroup}},
                        {"an ordinary user's", {kNobody, kNoGroup}, {kDaemon, kNoGroup}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SharedDictionary s(c.owner, 0644);
    writeBytes(s.source(), "<#BLOCK>delta<#NR>the fourth<#BLOCK>epsilon<#NR>the fifth<#BLOCK><#NR>");
    ::chmod(s.source().c_str(), 0644);
    ReadLockHolder reader(c.reader, s.files.idx);
    ASSERT_TRUE(reader.Held());

    const std::string imported = runAs(c.owner, [&] { return importOne(s); });
    EXPECT_TRUE(has(imported, "35 2")) << imported;
    EXPECT_FALSE(fs::exists(s.journal()));
    const std::string afterImport = dictBytes(s.files);

    // An import killed half-way, undone at the next start.
    const std::string killed = runAs(c.owner, [&] {
      const pid_t pid = ::fork();
      if (pid == 0) {
        ImportOptions o;
        o.WriteBuffer = 0;
        o.OnProgress = [n = 0](std::int64_t, std::int64_t) mutable {
          if (++n == 2) ::raise(SIGKILL);
          return true;
        };
        ImportEntries(s.target(), s.source(), o);
        ::_exit(0);
      }
      int status = 0;
      ::waitpid(pid, &status, 0);
      return std::string(WIFSIGNALED(status) ? "killed" : "ended");
    });
    ASSERT_EQ(killed, "killed");
    ASSERT_TRUE(fs::exists(s.journal()));
    ASSERT_NE(dictBytes(s.files), afterImport);
    const std::string told = runAs(c.owner, [&] { return startAndTell(s); });
    EXPECT_EQ(told, "5 none");
    EXPECT_TRUE(dictBytes(s.files) == afterImport);
    EXPECT_FALSE(fs::exists(s.journal()));
  }
}
