/*
 * Tests TextDecoder::ReadDocument, which reads a file block by block into GBK text, taking the
 * encoding from a byte-order mark or else from the requested code, and reports the code it used
 * and a load time. A table covers marks, line ends, bad UTF-8, NULs and surrogates. Later tests
 * move such cases across a block edge, check files that must be refused and probe the helper
 * functions.
 */
#include "textdecode.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "gbk.h"
#include "paths.h"
#include "test_support.h"

using namespace kv;
using kvtest::hex;
using kvtest::toHex;

namespace {

struct Decoded {
  bool opened;
  std::string text;
  std::int32_t code;
  std::int64_t loadTime;
};

Decoded decode(const std::string& bytes, std::int32_t code) {
  kvtest::TempDir dir;
  std::string p = dir.file("t.txt");
  kvtest::writeBytes(p, bytes);
  // The junk text and the -7 time are sentinels that ReadDocument must overwrite; code goes in as
  // the request and comes out as the code used.
  Decoded d{false, "junk", code, -7};
  ReadFile f(p);
  d.opened = TextDecoder::ReadDocument(f, d.code, d.loadTime, d.text);
  return d;
}

std::string rep(std::string_view s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

std::string utf16le(std::u16string_view s) {
  std::string out;
  for (char16_t u : s) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

}  // namespace

TEST(TextDecoder, Table) {
  const std::string zhong = hex("D6 D0");  // U+4E2D in GBK
  struct Case {
    const char* name;
    std::string bytes;
    std::int32_t code;
    std::string text;
    // finalCode is the code reported after the read; a byte-order mark overrides the request, so 9
    // with an FE FF mark ends as 4.
    std::int32_t finalCode;
  } cases[] = {
      {"empty default", "", 0, "", 0},
      {"one byte FF", hex("FF"), 0, hex("FF"), 0},
      {"one byte EF", hex("EF"), 0, hex("EF"), 0},
      {"utf16le bom", hex("FF FE 41 00 0D 00 0A 00"), 0, "A\r\n", 3},
      {"utf16be bom", hex("FE FF 00 41"), 0, "A", 4},
      {"utf8 bom", hex("EF BB BF E4 B8 AD"), 0, zhong, 2},
      {"utf8 other bom", hex("EF BF BE 41"), 0, "A", 2},
      {"utf8 no bom is ansi", hex("E4 B8 AD"), 0, hex("E4 B8 AD"), 0},
      {"ansi kept", hex("41 D6 D0 0D 0A 42"), 0, hex("41 D6 D0 0D 0A 42"), 0},
      {"unknown code is default", hex("FE FF 00 41"), 9, "A", 4},
      {"utf8 LF", "a\nb", 2, "a\r\nb", 2},
      {"utf8 CRLF", "a\r\nb", 2, "a\r\nb", 2},
      {"utf8 CR", "a\rb", 2, "a\r\nb", 2},
      {"utf8 LF LF", "a\n\nb", 2, "a\r\n\r\nb", 2},
      {"utf8 stray lead byte", hex("C3 41"), 2, gbk::fromUtf16(u"\u00C3A"), 2},
      {"utf8 cut at end", hex("61 E4 B8"), 2, gbk::fromUtf16(u"a\u00E4\u00B8"), 2},
      {"utf8 bom dropped anywhere", hex("61 EF BB BF 62"), 2, "ab", 2},
      {"utf8 astral pair", hex("F0 9F 98 80"), 2, "?", 2},
      {"utf8 astral in gbk", hex("F0 A0 80 80"), 2, gbk::fromUtf16(u"\U00020000"), 2},
      {"utf8 overlong <", hex("C0 BC 61"), 2, "?a", 2},
      {"utf8 overlong [ 3 bytes", hex("E0 81 9B"), 2, "?", 2},
      {"utf8 overlong NUL", hex("C0 80 62"), 2, "?b", 2},
      {"utf8 lone surrogate", hex("ED A0 80 62"), 2, "?b", 2},
      {"utf8 above 10FFFF", hex("F4 90 80 80"), 2, "?", 2},
      {"utf8 six byte form", hex("FC 84 80 80 80 80"), 2, "?", 2},
      {"utf8 NUL skipped", hex("61 00 62"), 2, "ab", 2},
      {"ansi NUL skipped", hex("61 00 62 00"), 0, "ab", 0},
      // A first byte cut off by a NUL becomes "?"; the next byte starts anew.
      {"ansi NUL after a first byte", hex("41 D6 00 5B 4B 31 5D"), 0, "A?[K1]", 0},
      {"ansi NUL splits a pair", hex("D6 00 D0"), 0, hex("3F D0"), 0},
      {"ansi NUL after a whole pair", hex("D6 D0 00 D6 D0"), 0, hex("D6 D0 D6 D0"), 0},
      {"ansi NUL after a second byte >= 80", hex("D6 D6 00 5B"), 0, hex("D6 D6 5B"), 0},
      {"ansi NULs in a row", hex("D6 00 00 D0 D6 00 41"), 0, hex("3F D0 D6 41"), 0},
      {"utf16 NUL skipped", hex("61 00 00 00 62 00"), 3, "ab", 3},
      {"utf16le odd byte ignored", hex("41 00 42 00 43"), 3, "AB", 3},
      {"utf16le leading bom not ?", hex("FF FE 41 00"), 3, "A", 3},
      {"utf16be leading bom not ?", hex("FE FF 00 41"), 4, "A", 4},
      {"utf16le pair", utf16le(u"\U00020000x"), 3, gbk::fromUtf16(u"\U00020000x"), 3},
      {"utf16le lone high at end", hex("41 00 00 D8"), 3, "A?", 3},
      {"utf7 reads nothing", "abc", 1, "", 1},
  };
  for (const auto& c : cases) {
    Decoded d = decode(c.bytes, c.code);
    EXPECT_TRUE(d.opened) << c.name;
    EXPECT_EQ(toHex(d.text), toHex(c.text)) << c.name;
    EXPECT_EQ(d.code, c.finalCode) << c.name;
    EXPECT_GT(d.loadTime, 1700000000) << c.name;
  }
}

TEST(TextDecoder, BlockBoundaries) {
  // Each case below places its bytes so that a sequence straddles the edge between the first and
  // second block of B bytes.
  const std::size_t B = TextDecoder::BlockSize;
  // A first byte ending one block and a NUL starting the next: still "?".
  Decoded n = decode(rep("a", B - 1) + hex("D6 00 5B"), 0);
  EXPECT_EQ(n.text, rep("a", B - 1) + "?[");
  // A block of nothing but double-byte characters carries its state over.
  n = decode(rep(hex("D6 D0"), B / 2) + hex("D6 00 D0 D6"), 0);
  EXPECT_EQ(n.text, rep(hex("D6 D0"), B / 2) + hex("3F D0 D6"));
  // The leading D6 shifts the pairing by one, so the lead D6 opening the second block meets the
  // NUL.
  n = decode(hex("D6") + rep(hex("D0 D6"), B / 2) + hex("00 5B"), 0);
  EXPECT_EQ(toHex(n.text.substr(n.text.size() - 3)), toHex(hex("D0 3F 5B")));
  // A CR ending one block and an LF starting the next give one line end.
  Decoded d = decode(rep("a", B - 1) + "\r\nb", 2);
  EXPECT_EQ(d.text, rep("a", B - 1) + "\r\nb");
  // A three-byte sequence across the block edge stays one character.
  d = decode(rep("a", B - 1) + hex("E4 B8 AD") + "z", 2);
  EXPECT_EQ(d.text, rep("a", B - 1) + hex("D6 D0") + "z");
  // A UTF-16 surrogate pair across a block edge stays one character, also
  // with an odd byte carried.
  std::u16string units(B / 2 - 1, u'a');
  units += u"\U00020000b";
  d = decode(utf16le(units), 3);
  EXPECT_EQ(d.text, gbk::fromUtf16(units));
  // With code 0, the FF FE mark selects UTF-16LE and the reported code becomes 3.
  d = decode(hex("FF FE") + utf16le(units), 0);
  EXPECT_EQ(d.text, gbk::fromUtf16(units));
  EXPECT_EQ(d.code, 3);
  // The UTF-8 reader's unit buffer flushes mid-pair without splitting it.
  std::string many = rep(hex("F0 A0 80 80"), 5000);
  std::u16string expect;
  for (int i = 0; i < 5000; ++i) expect += u"\U00020000";
  // 5000 four-byte characters decode to 10000 UTF-16 units, all of them surrogate halves, and each
  // pair must survive intact.
  EXPECT_EQ(decode(many, 2).text, gbk::fromUtf16(expect));
}

TEST(TextDecoder, FilesThatCannotBeRead) {
  std::int32_t code = 0;
  std::int64_t t = 5;
  std::string text = "junk";
  // Read as a document window opens its file.
  auto read = [&](const std::string& p) {
    ReadFile f = path::openInside("", path::fromFs(p));
    return TextDecoder::ReadDocument(f, code, t, text);
  };
  EXPECT_FALSE(read(""));
  EXPECT_EQ(text, "");
  EXPECT_FALSE(read("/no/such/file.txt"));
  kvtest::TempDir dir;
  EXPECT_FALSE(read(dir.path()));  // a folder
  if (geteuid() != 0) {  // root reads anything
    std::string p = dir.file("locked.txt");
    kvtest::writeBytes(p, "abc");
    chmod(p.c_str(), 0);
    EXPECT_FALSE(read(p));
  }
  // Too large to show: a sparse file just over the limit.
  std::string big = dir.file("big.txt");
  kvtest::writeBytes(big, "x");
  // truncate lengthens the one-byte file without writing data, so only its size can cause the
  // refusal.
  ASSERT_EQ(truncate(big.c_str(), TextDecoder::MaxFileBytes + 1), 0);
  EXPECT_FALSE(read(big));
  // Refused reads still empty the text but leave the load time and the code as the caller passed
  // them.
  EXPECT_EQ(t, 5);
  EXPECT_EQ(code, 0);
}

TEST(TextDecoder, Utf8Helpers) {
  const unsigned char bom[] = {0xEF, 0xBB, 0xBF};
  EXPECT_TRUE(TextDecoder::IsUtf8Bom(bom, 3));
  EXPECT_FALSE(TextDecoder::IsUtf8Bom(bom, 2));  // cut short: a single byte
  const unsigned char six[] = {0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF};
  std::size_t pos = 0;
  // The FD lead carries 1 payload bit and each BF continuation 6, so 1 + 5 * 6 = 31 bits, all set,
  // giving 0x7FFFFFFF, with pos moved past all six bytes.
  EXPECT_EQ(TextDecoder::DecodeUtf8Char(six, 6, pos), 0x7FFFFFFFu);
  EXPECT_EQ(pos, 6u);
  char16_t pair[2];
  // 0x1F600 - 0x10000 = 0xF600; its top ten bits, 0x3D, give 0xD800 + 0x3D = 0xD83D, and its low
  // ten bits, 0x200, give 0xDC00 + 0x200 = 0xDE00.
  TextDecoder::MakeSurrogatePair(0x1F600, pair);
  EXPECT_EQ(pair[0], 0xD83D);
  EXPECT_EQ(pair[1], 0xDE00);
  EXPECT_EQ(EncodingFromName("utf-16b"), 4);
  EXPECT_EQ(EncodingFromName("latin1"), 0);
}
