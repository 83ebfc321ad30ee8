#include "gbk.h"

#include <gtest/gtest.h>

#include "test_support.h"

using kvtest::hex;
using namespace kv;

TEST(Gbk, ConvertsBothWays) {
  // U+4E2D U+6587 "中文" is D6 D0 CE C4 in GBK.
  EXPECT_EQ(gbk::fromUtf8("\xE4\xB8\xAD\xE6\x96\x87"), hex("D6 D0 CE C4"));
  EXPECT_EQ(gbk::toUtf8(hex("D6 D0 CE C4")), "\xE4\xB8\xAD\xE6\x96\x87");
  EXPECT_EQ(gbk::toUtf16(hex("41 D6 D0")), u"A\u4E2D");
  EXPECT_EQ(gbk::fromUtf16(u"A\u4E2DB"), hex("41 D6 D0 42"));
}

TEST(Gbk, MissingCharactersBecomeQuestionMarks) {
  // U+0E01 and U+1F600 (a pair) have no GBK form; a lone surrogate neither.
  EXPECT_EQ(gbk::fromUtf16(u"a\u0E01b"), "a?b");
  EXPECT_EQ(gbk::fromUtf16(u"a\U0001F600b"), "a?b");
  const char16_t lone[] = {u'x', 0xD800, u'y', 0xDC00};
  EXPECT_EQ(gbk::fromUtf16(lone, 4), "x?y?");
  const char16_t withNul[] = {u'a', 0, u'b'};
  EXPECT_EQ(gbk::fromUtf16(withNul, 3), std::string("a\0b", 3));
  // Bytes that are no GBK character decode to "?", one character each.
  EXPECT_EQ(gbk::toUtf16(hex("41 FF 42 43")), u"A?C");  // FF 42 is one character by the rule
  EXPECT_EQ(gbk::toUtf16(hex("41 D6")), u"A?");
}

TEST(Gbk, LongTextsConvertWhole) {
  std::u16string big(100000, u'\u4E2D');
  big[50000] = u'\u0E01';
  std::string g = gbk::fromUtf16(big);
  ASSERT_EQ(g.size(), 99999u * 2 + 1);
  EXPECT_EQ(g[100000], '?');
  EXPECT_EQ(gbk::toUtf16(g).size(), 100000u);
}

TEST(Gbk, DoubleByteRule) {
  // D5 5D: a character whose second byte is "]".
  std::string s = hex("41 D5 5D 42 D6");
  EXPECT_EQ(gbk::nextChar(s, 0), 1u);
  EXPECT_EQ(gbk::nextChar(s, 1), 3u);
  EXPECT_EQ(gbk::nextChar(s, 4), 5u);  // a lead byte as the last byte
  EXPECT_TRUE(gbk::isCharStart(s, 1));
  EXPECT_FALSE(gbk::isCharStart(s, 2));
  EXPECT_TRUE(gbk::isCharStart(s, 3));
  EXPECT_EQ(gbk::floorCharStart(s, 2), 1u);
  EXPECT_EQ(gbk::truncate(s, 2), "A");
  EXPECT_EQ(gbk::truncate(s, 3), hex("41 D5 5D"));
  // Upper-casing leaves the second byte of a character alone (0x61 is 'a').
  EXPECT_EQ(gbk::upper(hex("61 B0 61 62")), hex("41 B0 61 42"));
  EXPECT_TRUE(gbk::equalsNoCase("Abc", "aBC"));
}
