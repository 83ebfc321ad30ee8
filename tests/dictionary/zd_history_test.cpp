// The look-up history and "history.txt".
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "test_support.h"
#include "zdhistory.h"

using kv::ZdHistory;
using List = std::vector<std::string>;

namespace {

// Each test gets a fresh temporary folder and the path of a history file in it, which the test
// creates or leaves missing.
class History : public ::testing::Test {
 protected:
  kvtest::TempDir dir;
  std::string file = dir.file("history.txt");
  // Builds n lines w0, w1 and so on, each ended by CR LF; lines(2) gives w0, CR LF, w1, CR LF.
  std::string lines(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "w" + std::to_string(i) + "\r\n";
    return s;
  }
};

TEST_F(History, MissingFileIsCreatedEmpty) {
  ZdHistory h(file);
  h.LoadHistory(50);
  EXPECT_TRUE(h.Items.empty());
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
  EXPECT_EQ(std::filesystem::file_size(file), 0u);
}

// The 17 bytes hold the lines a, b, c, d, an empty line and e, with the NUL cutting off f. After
// an add, the whole file is rewritten with CR LF after every line and the new word first.
TEST_F(History, LinesEndAtCrLfCrOrLfAndANulEndsTheText) {
  kvtest::writeBytes(file, std::string("a\r\nb\nc\rd\r\n\r\ne\0f\r\n", 17));
  ZdHistory h(file);
  h.LoadHistory(50);
  EXPECT_EQ(h.Items, (List{"a", "b", "c", "d", "", "e"}));
  ASSERT_TRUE(h.AddHistory("new", 50));
  EXPECT_EQ(kvtest::readBytes(file), "new\r\na\r\nb\r\nc\r\nd\r\n\r\ne\r\n");
}

TEST_F(History, AWordWithLineBreaksIsStoredAsOneLine) {
  ZdHistory h(file);
  h.LoadHistory(50);
  // Each line break, of whatever kind, becomes one space in the stored entry.
  ASSERT_TRUE(h.AddHistory("a\r\nb\nc\rd", 50));
  EXPECT_EQ(h.Items, (List{"a b c d"}));
  // After the same folding, this key equals the top entry, so the add is refused.
  EXPECT_FALSE(h.AddHistory("a b\r\nc d", 50));  // the same line again
  ZdHistory again(file);
  again.LoadHistory(50);
  EXPECT_EQ(again.Items, (List{"a b c d"}));
}

TEST_F(History, AddRule) {
  ZdHistory h(file);
  h.LoadHistory(50);
  // An add is refused when the word equals the first entry, and an empty list counts as having an
  // empty first entry.
  EXPECT_FALSE(h.AddHistory("", 50)) << "an empty list has an empty first entry";
  EXPECT_TRUE(h.AddHistory("a", 50));
  EXPECT_TRUE(h.AddHistory("b", 50));
  EXPECT_TRUE(h.AddHistory("A", 50)) << "letter case counts";
  EXPECT_EQ(h.Items, (List{"A", "b", "a"}));

  const auto written = std::filesystem::last_write_time(file);
  // The write time is moved back an hour so the next line can show that a refused add does not
  // write the file.
  std::filesystem::last_write_time(file, written - std::chrono::hours(1));
  EXPECT_FALSE(h.AddHistory("A", 50)) << "the same word twice";
  EXPECT_EQ(std::filesystem::last_write_time(file), written - std::chrono::hours(1)) << "file untouched";

  EXPECT_TRUE(h.AddHistory("a", 50));
  EXPECT_EQ(h.Items, (List{"a", "A", "b"})) << "moved to the top, held once";
  EXPECT_EQ(kvtest::readBytes(file), "a\r\nA\r\nb\r\n");

  // While navigating, an add is skipped and the flag is cleared, so only that one add is lost.
  h.HistoryNavigating = true;
  EXPECT_FALSE(h.AddHistory("b", 50));
  EXPECT_FALSE(h.HistoryNavigating);
  EXPECT_EQ(h.Items, (List{"a", "A", "b"}));
  EXPECT_TRUE(h.AddHistory("b", 50)) << "the next ordinary look-up is recorded again";
}

TEST_F(History, Limits) {
  struct Case {
    int hisNum;
    int fileLines;
    List words;
    List expect;
  };
  // Each case writes fileLines lines, loads at most hisNum of them and then adds the words. Limits
  // of 0 and 1 still keep the newest word.
  const Case cases[] = {
      {3, 0, {"w1", "w2", "w3"}, {"w3", "w2"}},
      {2, 0, {"x", "y", "z"}, {"z"}},
      {1, 0, {"x", "y", "z"}, {"z"}},  // the newest word is kept
      {0, 0, {"x", "y"}, {"y"}},
      {1, 3, {"x"}, {"x"}},  // one line loaded, then the new word replaces it
  };
  for (const Case& c : cases) {
    kvtest::writeBytes(file, lines(c.fileLines));
    ZdHistory h(file);
    h.LoadHistory(c.hisNum);
    for (const auto& w : c.words) h.AddHistory(w, c.hisNum);
    EXPECT_EQ(h.Items, c.expect) << "HisNum " << c.hisNum;
  }
  // A file of 60 lines with HisNum 50: 50 loaded; a new word takes the
  // place of the entry at index 49, the last one staying.
  kvtest::writeBytes(file, lines(60));
  ZdHistory h(file);
  h.LoadHistory(50);
  ASSERT_EQ(h.Items.size(), 50u);
  h.AddHistory("new", 50);
  ASSERT_EQ(h.Items.size(), 50u);
  EXPECT_EQ(h.Items[0], "new");
  // The lines w0 to w47 each move down one place, w48 is dropped, and w49 stays at index 49.
  EXPECT_EQ(h.Items[48], "w47");
  EXPECT_EQ(h.Items[49], "w49");
}

// A save writes each entry followed by CR LF and leaves no other file in the folder. Under a
// folder that does not exist, loading and adding still work in memory, but the save reports false.
TEST_F(History, SavingReplacesTheFileAndAFailureIsQuiet) {
  ZdHistory h(file);
  h.Items = {"x", "y"};
  ASSERT_TRUE(h.SaveHistory());
  EXPECT_EQ(kvtest::readBytes(file), "x\r\ny\r\n");
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename(), "history.txt") << "no temporary file left behind";

  ZdHistory nowhere(dir.file("missing/history.txt"));
  nowhere.LoadHistory(5);
  EXPECT_TRUE(nowhere.AddHistory("word", 5)) << "the list works without its file";
  EXPECT_EQ(nowhere.Items, (List{"word"}));
  EXPECT_FALSE(nowhere.SaveHistory());
}

// DefaultFile takes the given program folder when a file can be made there; otherwise it uses a
// subfolder of the XDG_DATA_HOME folder.
TEST_F(History, FileGoesToTheProgramFolderWhenWritableElseToTheUserDataFolder) {
  EXPECT_EQ(ZdHistory::DefaultFile(dir.path() + "/").Shared, dir.path() + "/history.txt");
  // A folder where no file can be made (it does not exist).
  const char* old = std::getenv("XDG_DATA_HOME");
  // The old value is copied because the getenv pointer may not survive setenv. It is restored, or
  // the variable removed, afterwards so later tests see the original environment.
  const std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
  EXPECT_EQ(ZdHistory::DefaultFile(dir.file("gone") + "/").Shared, dir.file("data") + "/Zanpel/history.txt");
  if (old)
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
