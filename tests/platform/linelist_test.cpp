/*
 * Checks that text splits into lines at CR, LF or CRLF, and that line lists load from and save to
 * files, with a byte limit on loading.
 */
#include "linelist.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

using namespace kv;

TEST(LineList, SplitsAtEveryKindOfLineEndAndStopsAtNul) {
  struct Case {
    std::string text;
    std::vector<AnsiString> lines;
  };
  // A last line end adds no empty line, blank lines between ends stay, and bytes from a NUL on are
  // dropped.
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"a\n\r\nb", {"a", "", "b"}},
      {"\r\n\r\n", {"", ""}},
      {"a\r", {"a"}},
      {std::string("a\r\nb\0c\r\n", 8), {"a", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitTextLines(c.text), c.lines) << kvtest::toHex(c.text);
}

TEST(LineList, SavesWithCrLfReadsBackAndCreatesAMissingFile) {
  kvtest::TempDir dir;
  const std::string missing = dir.file("none.txt");
  // A missing file loads as no lines and is left created, empty.
  EXPECT_TRUE(loadLineList(missing, 1024).empty());
  EXPECT_TRUE(std::filesystem::is_regular_file(missing));
  EXPECT_EQ(kvtest::readBytes(missing), "");

  const std::string file = dir.file("list.txt");
  ASSERT_TRUE(saveLineList(file, {"one", "", "three"}));
  // Every line, the last one too, ends in CRLF.
  EXPECT_EQ(kvtest::readBytes(file), "one\r\n\r\nthree\r\n");
  EXPECT_EQ(loadLineList(file, 1024), (std::vector<AnsiString>{"one", "", "three"}));
  // Only maxBytes are read: the rest of a longer file is not there.
  EXPECT_EQ(loadLineList(file, 7), (std::vector<AnsiString>{"one", ""}));
}
