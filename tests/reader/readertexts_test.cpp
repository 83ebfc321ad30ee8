/*
 * Checks GetText: chosen entries equal their UTF-8 spellings converted to GBK, every index below
 * ReaderTextCount gives non-empty text without '?', and any other index gives an empty string.
 */
#include "readertexts.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(ReaderTexts, TextsByNumberInGbk) {
  struct Case {
    int index;
    const char* utf8;
  } cases[] = {
      {0, "文件(&File)"},     {25, "Sarnoth"}, {28, "目录文件不正确"},
      {29, "无标题"},         {31, "宋体"},    {41, "用  户:"},
      {44, "正在查找......"}, {51, "查辞典"},  {55, "目录(&Content)"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetText(c.index), gbk::lit(c.utf8)) << c.index;
  EXPECT_EQ(GetText(28), "\xC4\xBF\xC2\xBC\xCE\xC4\xBC\xFE\xB2\xBB\xD5\xFD\xC8\xB7");  // raw GBK bytes
}

TEST(ReaderTexts, EveryTextPresentAndConvertible) {
  for (int i = 0; i < ReaderTextCount; ++i) {
    AnsiString t = GetText(i);
    EXPECT_FALSE(t.empty()) << i;
    // A character GBK lacks would have become "?".
    EXPECT_EQ(t.find('?'), AnsiString::npos) << i;
  }
}

TEST(ReaderTexts, IndexOutsideTableIsEmpty) {
  // The last value is the smallest int, written as -2147483647 - 1 because 2147483648 does not fit
  // in an int.
  for (int i : {-1, ReaderTextCount, 1000, -2147483647 - 1}) EXPECT_EQ(GetText(i), "") << i;
}
