// A dictionary folder owned by someone else: its description names a data
// file in a sub-folder, and the owner keeps exchanging that sub-folder with
// a link to a folder of the user's. Whatever the timing, the dictionary's
// start-up, its import and its reads never reach the user's file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "fzd.h"
#include "gbk.h"
#include "test_support.h"
#include "zd_fixture.h"
#include "zdimport.h"
#include "zdlist.h"

using namespace kv;
using kvtest::readBytes;
using kvtest::writeBytes;
namespace fs = std::filesystem;

namespace {

const std::string kUsersNotes = "the user's own notes, never to be read or cut: 0123456789";
// prog/Evil/ holds the description, the index, the titles and d/notes.txt;
// prog/Evil/swap is a link to the user's folder, which holds notes.txt too.
class SwappedFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dict = prog.path() + "/Evil";
    fs::create_directories(dict + "/d");
    writeBytes(user.file("notes.txt"), kUsersNotes);
    writeBytes(dict + "/Evil.idx", kvtest::indexRecord(0, 1, 0, 6));
    writeBytes(dict + "/Evil.tit", std::string("a\0", 2));
    writeBytes(dict + "/d/notes.txt", std::string("inside\0", 7));
    writeBytes(dict + "/Evil.ini",
               "[Zanpel]\r\nNAME=Evil\r\nINDEXFILE=Evil.idx\r\nTITLEFILE=Evil.tit\r\nNRFILE=d\\notes.txt\r\n"
               "SELECTED=1\r\n");
    fs::create_symlink(user.path(), dict + "/swap");
  }
  void TearDown() override { StopSwapping(); }

  // Exchanges d and swap (a folder and a link) until stopped.
  void StartSwapping() {
    swapper = std::thread([this] {
      const std::string a = dict + "/d", b = dict + "/swap";
      while (!stop.load()) {
        if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) swaps.fetch_add(1);
      }
    });
  }
  void StopSwapping() {
    stop = true;
    if (swapper.joinable()) swapper.join();
  }

  kvtest::TempDir prog, user;
  std::string dict;
  std::thread swapper;
  std::atomic<bool> stop{false};
  std::atomic<long> swaps{0};
};

constexpr int kRounds = 3000;

}  // namespace

// A journal of zeros would cut each data file to nothing at start-up; the
// user's notes.txt keeps every byte, start after start.
TEST_F(SwappedFolder, StartUpRecoveryNeverCutsTheUsersFile) {
  const std::string journal =
      kvtest::zeroJournal({dict + "/Evil.idx", dict + "/Evil.tit", dict + "/d/notes.txt"});
  StartSwapping();
  for (int i = 0; i < kRounds / 3; ++i) {
    writeBytes(dict + "/Evil.idx.import", journal);
    FDictionaryList list;
    list.SelectionFile = prog.file("Selected.txt");
    list.LoadDictionaries({prog.path() + "/"});
    ASSERT_EQ(list.Count(), 1);
    // Whether it then opens depends on where the swapper stood: only the
    // user's file matters.
    ASSERT_EQ(readBytes(user.file("notes.txt")), kUsersNotes) << "round " << i;
  }
  StopSwapping();
  EXPECT_GT(swaps.load(), 0);
  // The dictionary's own files were cut back as the journal says.
  EXPECT_EQ(fs::file_size(dict + "/Evil.idx"), 0u);
}

// Imports append to the explanations file; none of them to the user's.
TEST_F(SwappedFolder, ImportNeverAppendsToTheUsersFile) {
  FDictionaryList list;
  list.SelectionFile = prog.file("Selected.txt");
  list.LoadDictionaries({prog.path() + "/"});
  ASSERT_EQ(list.Count(), 1);
  Fzd& d = *list.At(0);
  ASSERT_TRUE(d.Opened());
  const std::string source = prog.file("source.txt");
  writeBytes(source, "<#BLOCK>t<#NR>added<#BLOCK><#NR>");
  StartSwapping();
  int kept = 0;
  for (int i = 0; i < kRounds / 3; ++i) {
    ImportResult r = ImportFile(d, source, ImportOptions());
    kept += r.Kept;
    ASSERT_EQ(readBytes(user.file("notes.txt")), kUsersNotes) << "round " << i;
  }
  StopSwapping();
  EXPECT_GT(swaps.load(), 0);
  EXPECT_GT(kept, 0);  // imports that met the real folder went through
  EXPECT_FALSE(fs::exists(dict + "/Evil.idx.import"));
}

// Opening the dictionary reads its explanations file; never the user's.
TEST_F(SwappedFolder, OpeningNeverReadsTheUsersFile) {
  writeBytes(dict + "/Evil.idx", kvtest::indexRecord(0, 1, 0, static_cast<int>(kUsersNotes.size())));
  FDictionaryList list;
  list.SelectionFile = prog.file("Selected.txt");
  list.LoadDictionaries({prog.path() + "/"});
  ASSERT_EQ(list.Count(), 1);
  Fzd& d = *list.At(0);
  StartSwapping();
  int read = 0;
  for (int i = 0; i < kRounds; ++i) {
    d.Open();
    const AnsiString text = d.GetExplanation(0);
    ASSERT_EQ(text.find("user's"), std::string::npos) << "round " << i;
    read += text == "inside";
  }
  StopSwapping();
  EXPECT_GT(swaps.load(), 0);
  EXPECT_GT(read, 0);
}

// Names as written on Windows still find their files, component by
// component through the held folder: "\", another letter case, a raw GBK
// name below a UTF-8 one. A link anywhere on the way is refused.
TEST(HeldDictionaryFolder, NamesAsWrittenOnWindows) {
  kvtest::TempDir prog, user;
  const AnsiString zh = gbk::lit("字典");
  const std::string utf8Dir = prog.path() + "/" + gbk::toUtf8(zh);
  fs::create_directories(utf8Dir + "/Sub/" + gbk::toUtf8(zh));
  // A raw GBK file name inside a UTF-8 folder.
  writeBytes(utf8Dir + "/Sub/" + gbk::toUtf8(zh) + "/" + zh + ".nr", std::string("explained\0", 10));
  writeBytes(utf8Dir + "/W.IDX", kvtest::indexRecord(0, 1, 0, 9));
  writeBytes(user.file("x.nr"), kUsersNotes);
  fs::create_symlink(user.path(), utf8Dir + "/out");
  struct Case {
    std::string nr;
    bool opens;
  } cases[] = {
      {"sub\\" + zh + "\\" + zh + ".NR", true},
      {"SUB/" + zh + "/" + zh + ".nr", true},
      {"Sub\\..\\sub\\" + zh + "\\" + zh + ".nr", true},
      {"out\\x.nr", false},  // through a link
      {"w.tit", false},      // a link for a file
  };
  fs::remove(utf8Dir + "/w.tit");
  writeBytes(utf8Dir + "/real.tit", std::string("a\0", 2));
  fs::create_symlink("real.tit", utf8Dir + "/w.tit");
  for (const Case& c : cases) {
    // The last case names the link as the titles file; the others a
    // real file in another letter case.
    const std::string tit = c.nr == "w.tit" ? "w.tit" : "REAL.TIT";
    const std::string nr = c.nr == "w.tit" ? "real.tit" : c.nr;
    writeBytes(utf8Dir + "/w.ini", "[Zanpel]\r\nNAME=W\r\nINDEXFILE=w.idx\r\nTITLEFILE=" + tit +
                                       "\r\nNRFILE=" + nr + "\r\nSELECTED=1\r\n");
    FDictionaryList list;
    list.SelectionFile = prog.file("Selected.txt");
    list.LoadDictionaries({prog.path() + "/"});
    ASSERT_EQ(list.Count(), 1) << c.nr;
    if (!c.opens) {
      EXPECT_FALSE(list.At(0)->Opened()) << c.nr;
      continue;
    }
    Fzd& d = *list.At(0);
    ASSERT_TRUE(d.Opened()) << c.nr;
    EXPECT_EQ(d.GetTitle(0), "a");
    EXPECT_EQ(d.GetExplanation(0), "explained") << c.nr;
    // The selection is written back below the held folder.
    d.Selected = false;
    EXPECT_TRUE(list.SaveDictionaryInis());
    EXPECT_NE(readBytes(utf8Dir + "/w.ini").find("SELECTED=0"), std::string::npos);
  }
  EXPECT_EQ(readBytes(user.file("x.nr")), kUsersNotes);
}
