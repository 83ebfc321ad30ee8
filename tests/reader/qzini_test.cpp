#include "qzini.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "gbk.h"
#include "qzclass.h"
#include "test_support.h"

using namespace kv;

namespace {

TEST(QzIniLine, Split) {
  struct Case {
    std::string line;
    bool ok;
    std::string key, file;
  } cases[] = {
      {"A1=a1.gif\r\n", true, "A1", "a1.gif"},
      {"A1=a1.gif", true, "A1", "a1.gif"},  // last line without an end
      {"A1=\n", true, "A1", ""},            // empty file name
      {"=x.gif\n", true, "", "x.gif"},
      {"a=b=c\n", true, "a", "b=c"},              // the first "=" splits
      {" k = f \n", true, " k ", " f "},          // nothing trimmed
      {"A1=a.gif\r\r\n\n", true, "A1", "a.gif"},  // every CR and LF at the end
      {"A1=a\rb.gif\n", true, "A1", "a\rb.gif"},  // only at the end
      {"[qz]\n", false, "", ""},
      {"\n", false, "", ""},
      {"", false, "", ""},
      {std::string("k=f\0=g", 6), true, "k", "f"},  // a NUL ends the line
      {std::string("k\0=f", 4), false, "", ""},
  };
  for (const auto& c : cases) {
    AnsiString key = "old", file = "old";
    EXPECT_EQ(SplitIniLine(c.line, key, file), c.ok) << kvtest::toHex(c.line);
    if (!c.ok) continue;
    EXPECT_EQ(key, c.key) << kvtest::toHex(c.line);
    EXPECT_EQ(file, c.file) << kvtest::toHex(c.line);
  }
}

class QzIni : public ::testing::Test {
 protected:
  QzIni() { table.Dir = dir.path() + "/"; }
  void write(const std::string& text) { kvtest::writeBytes(dir.file("qz.ini"), text); }
  std::map<std::string, std::string> items() const {
    std::map<std::string, std::string> m;
    for (const auto& [k, item] : table.Items())
      if (item) m[k] = item->Name;
    return m;
  }
  kvtest::TempDir dir;
  FQzClass table;
};

TEST_F(QzIni, LinesBecomeItemsNamingFilesInTheFolder) {
  const std::string d = table.Dir;
  const std::string hz = gbk::lit("字");
  write("[qz]\r\n; remark\r\nA1=a1.gif\r\n" + hz + "=" + hz + ".gif\r\n\r\nA1=second.gif\r\n" +
        " b = f \r\nE=\r\nlast=l.gif");
  int idle = 0;
  const auto pump = [&] { ++idle; };
  FQzIniLimits everyLine;
  everyLine.PumpInterval = std::chrono::milliseconds(0);
  EXPECT_TRUE(LoadIni(table, pump, everyLine));
  EXPECT_EQ(items(), (std::map<std::string, std::string>{{"A1", d + "a1.gif"},  // first line wins
                                                         {hz, d + hz + ".gif"},
                                                         {" b ", d + " f "},
                                                         {"E", d},
                                                         {"last", d + "l.gif"}}));
  const FQzItem* a1 = table.Find("A1");
  ASSERT_TRUE(a1);
  EXPECT_EQ(a1->Offset, 0);
  EXPECT_EQ(a1->Length, 0);
  EXPECT_GE(idle, 9);  // once before every line
  EXPECT_FALSE(table.Find("b"));
}

// Events are pumped by time, not per line: a long list costs no more than
// reading it, and the window still gets its events at the start and then
// every interval (an interval of 0 pumps before every line, as the first
// test shows).
TEST_F(QzIni, EventsArePumpedByTimeNotPerLine) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "K" + std::to_string(i) + "=k" + std::to_string(i) + ".gif\r\n";
  write(text);
  int idle = 0;
  const auto pump = [&] { ++idle; };
  FQzIniLimits hourly;
  hourly.PumpInterval = std::chrono::hours(1);
  ASSERT_TRUE(LoadIni(table, pump, hourly));
  EXPECT_EQ(table.Items().size(), 20000u);
  EXPECT_EQ(idle, 1);  // before the first line only
  // The default interval pumps far less often than once per line.
  idle = 0;
  write(text);
  ASSERT_TRUE(LoadIni(table, pump));
  EXPECT_LT(idle, 2000);
}

TEST_F(QzIni, MissingFileLeavesTheTableEmptyFileEmptiesIt) {
  table.AddItem("old", "old.gif");
  EXPECT_FALSE(LoadIni(table));
  EXPECT_TRUE(table.Find("old"));
  std::filesystem::create_directory(dir.file("qz.ini"));  // not a file
  EXPECT_FALSE(LoadIni(table));
  EXPECT_TRUE(table.Find("old"));
  std::filesystem::remove(dir.file("qz.ini"));
  write("");
  EXPECT_TRUE(LoadIni(table));
  EXPECT_TRUE(items().empty());
}

// The list is read only where the file opened lies: a qz.ini that is a link
// out of the table's folder is not read; a link inside it, or a folder
// reached through a link, is.
TEST_F(QzIni, ReadOnlyWhereTheFileOpenedLies) {
  kvtest::TempDir outside;
  kvtest::writeBytes(outside.file("qz.ini"), "SECRET=s.gif\n");
  std::filesystem::create_symlink(outside.file("qz.ini"), dir.file("qz.ini"));
  table.AddItem("old", "old.gif");
  EXPECT_FALSE(LoadIni(table));
  EXPECT_TRUE(table.Find("old"));
  EXPECT_FALSE(table.Find("SECRET"));

  std::filesystem::remove(dir.file("qz.ini"));
  kvtest::writeBytes(dir.file("real.ini"), "in=i.gif\n");
  std::filesystem::create_symlink("real.ini", dir.file("qz.ini"));
  ASSERT_TRUE(LoadIni(table));
  EXPECT_EQ(items(), (std::map<std::string, std::string>{{"in", table.Dir + "i.gif"}}));

  std::filesystem::create_directory_symlink(dir.path(), outside.file("alias"));
  table.Dir = outside.file("alias") + "/";
  ASSERT_TRUE(LoadIni(table));
  EXPECT_TRUE(table.Find("in"));
}

// Each load opens the folder Dir names afresh, as the first load did: a
// folder moved aside or deleted and made again is read as it is now, and a
// link put in its place leads where a link named as Dir leads at start.
// Within a load, qz.ini and qz.dat come from the one folder then opened.
TEST_F(QzIni, EachLoadReadsTheFolderThatHasTheNameNow) {
  namespace fs = std::filesystem;
  kvtest::TempDir other;
  const std::string qz = dir.file("qz");
  fs::create_directories(other.file("private"));
  kvtest::writeBytes(other.file("private/qz.ini"), "LINKED=s.gif\n");
  const struct {
    const char* name;
    std::function<void()> replace;
    const char* key;
  } shapes[] = {
      {"moved aside and a new one made",
       [&] {
         fs::rename(qz, qz + ".old");
         fs::create_directory(qz);
         kvtest::writeBytes(qz + "/qz.ini", "NEW=n.gif\n");
       },
       "NEW"},
      {"deleted and made again",
       [&] {
         fs::remove_all(qz);
         fs::create_directory(qz);
         kvtest::writeBytes(qz + "/qz.ini", "NEW=n.gif\n");
       },
       "NEW"},
      {"swapped for a link to another folder",
       [&] {
         fs::rename(qz, qz + ".old");
         fs::create_directory_symlink(other.file("private"), qz);
       },
       "LINKED"},
  };
  table.Dir = qz + "/";
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    fs::remove_all(qz + ".old");
    fs::remove_all(qz);  // a link goes, not what it names
    fs::create_directories(qz);
    kvtest::writeBytes(qz + "/qz.ini", "K1=k1.gif\n");
    ASSERT_TRUE(LoadIni(table));
    ASSERT_TRUE(table.Find("K1"));
    shape.replace();
    ASSERT_TRUE(LoadIni(table));
    EXPECT_TRUE(table.Find(shape.key));
    EXPECT_FALSE(table.Find("K1"));
  }
  // The archive missing in the folder opened is made there, not in the
  // folder an earlier load held.
  EXPECT_FALSE(table.MapArchive());
  EXPECT_TRUE(fs::is_regular_file(other.file("private/qz.dat")));
  EXPECT_FALSE(fs::exists(qz + ".old/qz.dat"));
}

TEST_F(QzIni, BadLinesAreSkipped) {
  const std::string longName(300, 'x');
  write(
      "up=../up.gif\n"
      "abs=/etc/passwd\n"
      "back=..\\back.gif\n"
      "drive=C:\\a.gif\n"
      "long=" +
      longName + "\n" + "tail=" + longName + "=t.gif\n" +  // no piece of a long line makes an item
      "sub=sub/../s.gif\n"
      "ok=dir\\ok.gif\n");
  ASSERT_TRUE(LoadIni(table));
  EXPECT_EQ(items(), (std::map<std::string, std::string>{{"sub", table.Dir + "sub/../s.gif"},
                                                         {"ok", table.Dir + "dir\\ok.gif"}}));
}

TEST_F(QzIni, LineLengthLimitCountsBytesBeforeTheLineEnd) {
  const std::string at = "k=" + std::string(253, 'f');  // 255 bytes
  write(at + "\r\n" + "m=" + std::string(254, 'g') + "\n" + "n=" + std::string(253, 'h'));
  ASSERT_TRUE(LoadIni(table));
  EXPECT_EQ(items().size(), 2u);
  EXPECT_TRUE(table.Find("k"));
  EXPECT_TRUE(table.Find("n"));   // the last line, 255 bytes without an end
  EXPECT_FALSE(table.Find("m"));  // 256 bytes
}

TEST_F(QzIni, LimitsBoundItemsAndBytes) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "k" + std::to_string(i) + "=f.gif\n";
  write(text);
  FQzIniLimits few;
  few.MaxItems = 10;
  ASSERT_TRUE(LoadIni(table, {}, few));
  EXPECT_EQ(items().size(), 10u);

  FQzIniLimits bytes;
  bytes.MaxFileBytes = 20;  // "k0=f.gif\nk1=f.gif\nk2" : the cut line goes
  ASSERT_TRUE(LoadIni(table, {}, bytes));
  EXPECT_EQ(items().size(), 2u);
  EXPECT_FALSE(table.Find("k2"));
}

}  // namespace
