// The dictionary's user-interface texts, "lang.ini" and the placeholder
// formatter.
#include <gtest/gtest.h>

#include <filesystem>

#include "gbk.h"
#include "test_support.h"
#include "uitexts.h"

using kv::GetUiText;
using kv::gbk::lit;

namespace {

// Resetting before and after each test keeps texts loaded by one test from showing up in the next,
// because GetUiText reads whatever was last loaded.
class Texts : public ::testing::Test {
 protected:
  void SetUp() override { kv::ResetUiTexts(); }
  void TearDown() override { kv::ResetUiTexts(); }
  kvtest::TempDir dir;
  // This relies on dir being declared first, since members are initialised in declaration order.
  // The trailing slash lets the loader append the language-id folder directly, as the
  // LanguageFileName check further down shows.
  std::string programDir = dir.path() + "/";
  // Creates the folder named by the language id and writes the bytes unchanged, so CRLF line ends
  // and GBK bytes reach the loader exactly as given.
  void writeLangIni(int id, const std::string& bytes) {
    std::filesystem::create_directories(dir.file(std::to_string(id)));
    kvtest::writeBytes(dir.file(std::to_string(id) + "/lang.ini"), bytes);
  }
};

TEST_F(Texts, BuiltInTableAsGiven) {
  const std::pair<int, const char*> samples[] = {
      {0, ""},
      {1, "文件(&File)"},
      {16, "%d本辞典可用/选择了%d本辞典"},
      {17, "请输入查询词条!"},
      {20, "检索完成。共找到%d条"},
      {22, "词条[%d]"},
      {36, "梵文字体未安装，要安装吗？"},
      {55, "用  户:"},
      {69, "    是从文本文件中导入词条,文本文件必须事先按一定的格式编辑好."},
      {72, "注意:<#BLOCK>,<#NR>必须为大写,在最后必须有一空的词条,即:<#BLOCK><#NR>"},
      {82, "确实要将%s导入%s中吗？"},
      {106, "以本辞典名命名的文件已存在,请重新命名."},
      {118, "串接输出"},
  };
  for (auto [i, text] : samples) EXPECT_EQ(GetUiText(i), lit(text)) << "text " << i;
  EXPECT_EQ(GetUiText(111).substr(0, 6), "email:");
  // Text 0 is the only empty entry. Every other index must be non-empty and survive a round trip
  // through UTF-16, which would turn bytes that are not valid GBK into question marks.
  for (int i = 1; i < kv::UiTextCount; ++i) {
    EXPECT_FALSE(GetUiText(i).empty()) << i;
    EXPECT_EQ(kv::gbk::fromUtf16(kv::gbk::toUtf16(GetUiText(i))), GetUiText(i)) << "text " << i << " is GBK";
  }
  // Indexes outside the table, whether negative or past the end, yield an empty text rather than
  // failing.
  EXPECT_EQ(GetUiText(-1), "");
  EXPECT_EQ(GetUiText(119), "");
}

// An override is taken only when its placeholder kinds form a leading part of the built-in's. Text
// 16 keeps "d" of "dd" and text 22 drops its "d", so both are taken. Texts 20 ("s" for "d"), 18
// (adds "d") and 31 ("ss" for "s") keep the built-in. Only the [Zanpel] section counts, and a
// quoted value loses its quotes.
TEST_F(Texts, LangIniOverridesByKeyAndKeepsPlaceholders) {
  writeLangIni(1033,
               "[Other]\r\n21=Wrong section\r\n"
               "[Zanpel]\r\n"
               "19=Stop\r\n"
               "21=Find\r\n"
               "17=\r\n"                 // empty value: an empty text
               "35=Done. 100%%\r\n"      // no placeholder in either: taken
               "22=Entries\r\n"          // placeholder dropped: taken, the count is left out
               "16=%d available\r\n"     // the first of two kept: taken
               "20=Found %s\r\n"         // wrong kind: built-in kept
               "18=%d dictionaries\r\n"  // placeholder added: built-in kept
               "25=\r\n"                 // a format text emptied: empty
               "31=%s%s failed\r\n"      // more placeholders than values: built-in kept
               "82=\"Import %s into %s?\"\r\n"
               "119=out of range\r\n-1=negative\r\nname=x\r\n019=leading zero\r\n");
  kv::LoadLanguageFile(programDir, 1033);
  // The later "019" line does not replace this, so a key written with a leading zero does not
  // count as 19.
  EXPECT_EQ(GetUiText(19), "Stop");
  EXPECT_EQ(GetUiText(21), "Find");
  EXPECT_EQ(GetUiText(17), "");
  // The stored text keeps "%%" as written; only FormatUiText turns it into a single percent sign.
  EXPECT_EQ(GetUiText(35), "Done. 100%%");
  EXPECT_EQ(GetUiText(22), "Entries");
  EXPECT_EQ(kv::FormatUiText(GetUiText(22), {7}), "Entries");
  EXPECT_EQ(GetUiText(25), "");
  EXPECT_EQ(GetUiText(16), "%d available");
  // Surplus values are ignored: the 5 has no placeholder left to fill.
  EXPECT_EQ(kv::FormatUiText(GetUiText(16), {3, 5}), "3 available");
  EXPECT_EQ(GetUiText(20), lit("检索完成。共找到%d条"));
  EXPECT_EQ(GetUiText(31), lit("创建文件:%s失败"));
  EXPECT_EQ(GetUiText(18), lit("请选择一本辞典"));
  EXPECT_EQ(GetUiText(82), "Import %s into %s?");
  EXPECT_EQ(GetUiText(1), lit("文件(&File)"));
  EXPECT_EQ(GetUiText(119), "");
}

TEST_F(Texts, OnlyTheUsersLanguageFolderCounts) {
  writeLangIni(2052, "[Zanpel]\r\n21=zh\r\n");
  kv::LoadLanguageFile(programDir, 1033);  // no file for this language
  EXPECT_EQ(GetUiText(21), lit("查找"));
  kv::LoadLanguageFile(programDir, 2052);
  EXPECT_EQ(GetUiText(21), "zh");
  EXPECT_EQ(kv::LanguageFileName("/p/", 2052), "/p/2052/lang.ini");
}

// The value is 2046 single bytes followed by one two-byte character. The cut keeps the 2046 x and
// drops the whole character rather than leaving its lead byte behind.
TEST_F(Texts, LongValuesAreCutAtAProfileStringsLength) {
  writeLangIni(1033, "[Zanpel]\r\n21=" + std::string(2046, 'x') + lit("中") + "\r\n");
  kv::LoadLanguageFile(programDir, 1033);
  EXPECT_EQ(GetUiText(21), std::string(2046, 'x')) << "cut without splitting the last character";
}

// Only %d, %s and %% are recognised. Values are inserted as they are and are never scanned for
// placeholders themselves.
TEST(UiFormat, FillsPlaceholdersInOrderAndNothingElse) {
  EXPECT_EQ(kv::FormatUiText(lit("%d本辞典可用/选择了%d本辞典"), {3, 5}), lit("3本辞典可用/选择了5本辞典"));
  EXPECT_EQ(kv::FormatUiText(lit("确实要将%s导入%s中吗？"), {"a.txt", lit("辞典")}),
            lit("确实要将a.txt导入辞典中吗？"));
  EXPECT_EQ(kv::FormatUiText("100%% of %d", {-7}), "100% of -7");
  EXPECT_EQ(kv::FormatUiText("%x %n %5d %", {1}), "%x %n %5d %") << "other sequences stay as they are";
  EXPECT_EQ(kv::FormatUiText("%d and %d", {1}), "1 and ") << "a missing value leaves its place empty";
  EXPECT_EQ(kv::FormatUiText("%s", {"%d%s"}), "%d%s") << "values are not formats";
  // Lists the kinds in order, skipping %%, %x and a trailing lone percent sign.
  EXPECT_EQ(kv::UiPlaceholders("a %d b %s %% %x %"), "ds");
}

}  // namespace
