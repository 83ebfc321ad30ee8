/*
 * Exercises FSearchHistory, a newest-first list of search words mirrored in a history.txt file
 * under the prefix given to its constructor. LoadHistory reads the file, creating it empty when it
 * is missing, and keeps at most num lines. AddHistory puts a word on top and rewrites the file
 * only when the list changed. SaveHistory reports whether the write succeeded.
 */
#include "searchhistory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "test_support.h"

using namespace kv;

namespace {

using Items = std::vector<std::string>;

class SearchHistory : public ::testing::Test {
 protected:
  std::string file() const { return dir.file("history.txt"); }
  kvtest::TempDir dir;
  // The trailing slash makes the temporary folder itself the prefix, so the file is the one file()
  // names.
  FSearchHistory h{dir.path() + "/"};
};

TEST_F(SearchHistory, LoadCreatesMissingFileAndReadsStringListLines) {
  h.LoadHistory(50);
  EXPECT_TRUE(h.Items.empty());
  EXPECT_TRUE(std::filesystem::is_regular_file(file()));
  EXPECT_EQ(kvtest::readBytes(file()), "");

  struct Case {
    std::string bytes;
    int num;
    Items items;
  } cases[] = {
      {"a\r\nb\r\n", 50, {"a", "b"}},
      {"a\r\n\r\nb", 50, {"a", "", "b"}},  // empty lines are entries
      {"a\nb\rc\r\n", 50, {"a", "b", "c"}},
      {std::string("a\r\nb\0c\r\nd", 9), 50, {"a", "b"}},  // a NUL ends the text
      {"a\r\nb\r\nc\r\n", 2, {"a", "b"}},
      {"a\r\n", 0, {}},
      {"a\r\n", -3, {}},
  };
  for (const auto& c : cases) {
    kvtest::writeBytes(file(), c.bytes);
    // Each load replaces Items, so entries from the previous case never linger.
    h.LoadHistory(c.num);
    EXPECT_EQ(h.Items, c.items) << kvtest::toHex(c.bytes);
  }
}

TEST_F(SearchHistory, AddMovesToTopDropsDuplicatesAndRewritesTheFile) {
  h.LoadHistory(50);
  EXPECT_TRUE(h.AddHistory("a", 50));
  EXPECT_TRUE(h.AddHistory("b ", 50));  // blanks kept
  EXPECT_TRUE(h.AddHistory("A", 50));   // other letter case: another entry
  EXPECT_TRUE(h.AddHistory("a", 50));
  EXPECT_EQ(h.Items, (Items{"a", "A", "b "}));
  EXPECT_EQ(kvtest::readBytes(file()), "a\r\nA\r\nb \r\n");

  // The same text again: no change, no write.
  kvtest::writeBytes(file(), "marker");
  EXPECT_FALSE(h.AddHistory("a", 50));
  EXPECT_EQ(kvtest::readBytes(file()), "marker");
}

TEST_F(SearchHistory, LimitRemovesTheEntryAtNumMinusOne) {
  std::string sixty;
  for (int i = 0; i < 60; ++i) sixty += "w" + std::to_string(i) + "\r\n";
  kvtest::writeBytes(file(), sixty);
  h.LoadHistory(50);
  ASSERT_EQ(h.Items.size(), 50u);
  // Loaded as w0..w49, the add gives new, w0..w49 and then removes index 49, which now holds w48.
  h.AddHistory("new", 50);
  ASSERT_EQ(h.Items.size(), 50u);
  EXPECT_EQ(h.Items.front(), "new");
  EXPECT_EQ(h.Items[48], "w47");  // "w48" was moved to index 49, which went
  EXPECT_EQ(h.Items.back(), "w49");

  // Growing one search at a time holds at most num - 1.
  FSearchHistory g(dir.path() + "/g-");
  for (int i = 0; i < 10; ++i) g.AddHistory(std::to_string(i), 5);
  EXPECT_EQ(g.Items, (Items{"9", "8", "7", "6"}));

  // Limits below 2 keep the newest word.
  for (int num : {1, 0, -1}) {
    FSearchHistory s(dir.path() + "/s-");
    s.AddHistory("x", num);
    s.AddHistory("y", num);
    EXPECT_EQ(s.Items.front(), "y") << num;
    EXPECT_LE(s.Items.size(), 2u) << num;
  }
}

TEST_F(SearchHistory, UnwritableFileKeepsTheListInMemory) {
  // The folder is missing, so the file can be neither created nor written, yet AddHistory still
  // returns true because the list changed.
  FSearchHistory gone(dir.path() + "/no/such/folder/");
  gone.LoadHistory(50);
  EXPECT_TRUE(gone.AddHistory("a", 50));
  EXPECT_FALSE(gone.SaveHistory());
  EXPECT_EQ(gone.Items, (Items{"a"}));
}

}  // namespace
