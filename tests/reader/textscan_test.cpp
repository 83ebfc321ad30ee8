#include "textscan.h"

#include <gtest/gtest.h>

#include <functional>

#include "gbk.h"
#include "searchengine.h"
#include "test_support.h"
#include "textdecode.h"
#include "toc.h"

using namespace kv;

namespace {

std::string utf16(const std::u16string& units, bool bigEndian) {
  std::string out;
  for (char16_t u : units) {
    const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

// The text the search tested when it read each file whole: the decoded
// text, up to a NUL.
std::string wholeText(const std::string& file, std::int32_t encoding) {
  std::int64_t t = 0;
  AnsiString text;
  ReadFile f(file);
  TextDecoder::ReadDocument(f, encoding, t, text);
  return text.substr(0, text.find('\0'));
}

bool scanFile(const std::string& file, std::int32_t encoding, const std::string& word,
              FDocumentScan::Way way) {
  ReadFile f(file);
  return FDocumentScan(word, way).Run(f, encoding, nullptr) == FDocumentScan::Match;
}

TEST(TextScan, PiecesFindWhatTheWholeTextDoes) {
  const std::string ban = gbk::lit("般若");  // B0E3 C8F4
  std::string run;
  for (int i = 0; i < 40; ++i) run += "\xC1\xD2\xD2\xC1";
  struct Case {
    std::string text, word;
  } cases[] = {
      {"x" + ban + "y", ban},
      {"\xD6" + ban, ban},             // misaligned behind a lead byte
      {"\xD6\xD6" + ban, ban},         // aligned again
      {run, "\xD2\xD2"},               // every one straddles two characters
      {run + "\xD2\xD2", "\xD2\xD2"},  // but the last
      {run, "\xD2\xC1"},
      {"ab\x81"
       "A"
       "AA",
       "A"},
      {std::string("a\0b", 3), std::string("\0b", 2)},
      {"abcdef", "f"},
  };
  for (const Case& c : cases) {
    const bool whole = SearchMatch(c.text, c.word);
    for (std::size_t piece = 1; piece <= c.text.size(); ++piece) {
      for (std::size_t first = 0; first < std::min<std::size_t>(piece, 5); ++first) {
        FTextScan scan(c.word, FTextScan::GbkChars);
        std::size_t at = 0;
        auto take = [&](std::size_t n) {
          n = std::min(n, c.text.size() - at);
          scan.Feed(std::string_view(c.text).substr(at, n));
          at += n;
        };
        take(first);
        while (at < c.text.size()) take(piece);
        ASSERT_EQ(scan.Found(), whole) << kvtest::toHex(c.text) << " / " << kvtest::toHex(c.word) << " piece "
                                       << piece << " first " << first;
      }
    }
  }
  // UTF-16 units: even offsets only, counted over all the pieces.
  const std::string le = utf16(u"ab", false);
  for (std::size_t piece = 1; piece <= 5; ++piece) {
    for (const std::string& text : {"x" + le, "xy" + le}) {
      FTextScan scan(le, FTextScan::EvenOffsets);
      for (std::size_t at = 0; at < text.size(); at += piece)
        scan.Feed(std::string_view(text).substr(at, piece));
      EXPECT_EQ(scan.Found(), text.size() % 2 == 0) << piece << " " << text.size();
    }
  }
}

class DocumentScan : public ::testing::Test {
 protected:
  std::string file(const std::string& bytes) {
    const std::string p = dir.file("t" + std::to_string(n++) + ".txt");
    kvtest::writeBytes(p, bytes);
    return p;
  }
  kvtest::TempDir dir;
  int n = 0;
};

// The word across the edge of two blocks of the file, cut at every byte
// (inside a GBK character too), found both ways in each encoding.
TEST_F(DocumentScan, MatchAcrossABlockEdge) {
  const std::string word = gbk::lit("般若波罗");
  struct Form {
    const char* name;
    std::int32_t encoding;
    std::string bom;
    std::size_t readFrom;                                   // where the first block starts
    std::function<std::string(const std::string&)> encode;  // GBK text to the file's bytes
  } forms[] = {
      {"GBK", encDefault, "", 0, [](const std::string& t) { return t; }},
      {"UTF-8", encDefault, "\xEF\xBB\xBF", 0, [](const std::string& t) { return gbk::toUtf8(t); }},
      {"UTF-16", encDefault, "\xFF\xFE", 2,
       [](const std::string& t) { return utf16(gbk::toUtf16(t), false); }},
      {"UTF-16B", encUtf16B, "", 0, [](const std::string& t) { return utf16(gbk::toUtf16(t), true); }},
  };
  for (const Form& f : forms) {
    const std::string w = f.encode(word);
    const std::size_t edge = f.readFrom + FDocumentScan::BlockBytes;
    const std::size_t x = f.encode("x").size();
    for (std::size_t cut = 1; cut < w.size(); ++cut) {
      std::string body = f.bom + f.encode(gbk::lit("如是我闻"));
      if ((edge - cut - body.size()) % x) continue;  // UTF-16: the word starts at a unit
      body += f.encode(std::string((edge - cut - body.size()) / x, 'x'));
      const std::string p = file(body + w + f.encode("y"));
      for (auto way : {FDocumentScan::Fastest, FDocumentScan::DecodeOnly})
        EXPECT_TRUE(scanFile(p, f.encoding, word, way)) << f.name << " cut " << cut << " way " << way;
    }
  }
}

TEST_F(DocumentScan, CharactersAcrossABlockEdge) {
  const std::size_t block = FDocumentScan::BlockBytes;
  const std::string word = gbk::lit("般若");  // B0E3 C8F4
  // GBK: a lead byte ends the block; its second byte and the next ones are
  // the word's bytes, one byte off: no match. One byte more, and they are.
  for (const std::string& lead : {std::string("\xD6"), std::string("\xD6\xD6")}) {
    std::string body(block - lead.size(), 'x');
    body += lead + word;
    const bool aligned = lead.size() == 2;
    const std::string p = file(body);
    for (auto way : {FDocumentScan::Fastest, FDocumentScan::DecodeOnly})
      EXPECT_EQ(scanFile(p, encDefault, word, way), aligned) << lead.size() << " " << way;
  }
  // GBK with a NUL after a first byte, across the decoder's blocks once a
  // piece of decoded text has been handed on: the first byte still becomes
  // "?", as when the file is read whole.
  {
    std::string body(8 * TextDecoder::BlockSize - 1, 'x');
    body += "\xB0" + std::string(1, '\0') + "\xE3" + gbk::lit("若");
    const std::string p = file(body);
    std::int32_t enc = encDefault;
    std::int64_t t = 0;
    AnsiString whole;
    ReadFile f(p);
    ASSERT_TRUE(TextDecoder::ReadDocument(f, enc, t, whole));
    for (const std::string& w : {word, std::string("x?\xE3"), std::string("x\xB0"), std::string("?")})
      for (auto way : {FDocumentScan::Fastest, FDocumentScan::DecodeOnly})
        EXPECT_EQ(scanFile(p, encDefault, w, way), SearchMatch(whole, w)) << kvtest::toHex(w) << " " << way;
    EXPECT_TRUE(scanFile(p, encDefault, "x?", FDocumentScan::Fastest));
  }
  // UTF-16: a surrogate pair across the edge reads as one "?", then the word.
  for (std::size_t units = block / 2 - 1; units <= block / 2; ++units) {
    std::u16string u(units - 1, u'x');  // after the byte-order mark
    u += u"\U0001F600";
    const std::string p = file("\xFF\xFE" + utf16(u, false) + utf16(gbk::toUtf16(word), false));
    for (const std::string& w : {word, "x?" + word, "?" + word})
      for (auto way : {FDocumentScan::Fastest, FDocumentScan::DecodeOnly})
        EXPECT_TRUE(scanFile(p, encDefault, w, way)) << units << " " << gbk::toUtf8(w) << " " << way;
    EXPECT_FALSE(scanFile(p, encDefault, "??" + word, FDocumentScan::Fastest));
  }
}

// Inputs where the file's bytes and the decoded text could tell different
// stories: the bytes are searched only where both agree with the text the
// search read whole.
TEST_F(DocumentScan, FileBytesAndDecodedTextAgree) {
  const std::string ban = gbk::lit("般"), ruo = gbk::lit("若"), dot = gbk::lit("·"), euro = "\x80";
  const std::string u8ban = gbk::toUtf8(ban), u8ruo = gbk::toUtf8(ruo);
  const std::string le = utf16(gbk::toUtf16(ban + ruo), false);
  const std::string nul(1, '\0');
  const std::vector<std::string> contents{
      // GBK
      ban + ruo,
      "x\xB0" + nul + "\xE3" + ruo,  // a NUL between a lead byte and the next
      "\xB0" + nul + ban + ruo,
      "x" + nul + ban + ruo,
      "\xD6" + ban + ruo,
      "?" + ruo,
      "\x80" + ban,
      "ab\xFF" + ban + ruo + "\xFE",
      // UTF-8 without and with a byte-order mark
      u8ban + u8ruo,
      u8ban + nul + u8ruo,             // NUL dropped: the two join
      u8ban + "\xEF\xBB\xBF" + u8ruo,  // a byte-order mark past the start
      u8ban + "\xEF\xBF\xBE" + u8ruo,  // U+FFFE
      "\xEF\xBB\xBF" + u8ban + u8ruo,
      "\xEF\xBB\xBF\xEF\xBB\xBF" + u8ban + u8ruo,
      "\xEF\xBB\xBF" + u8ban + "\xB7" + u8ruo,              // a lone byte reads as U+00B7
      "\xEF\xBB\xBF" + u8ban + "\xC2\xB7" + u8ruo,          // the real one
      "\xEF\xBB\xBF" + u8ban + "\xED\x95\x9C" + u8ruo,      // a character GBK lacks: "?"
      "\xEF\xBB\xBF" + u8ban + "\xF0\x9F\x98\x80" + u8ruo,  // beyond the BMP: one "?"
      "\xEF\xBB\xBF" + u8ban + "\xC0\x80" + u8ruo,          // overlong NUL: "?"
      "\xEF\xBB\xBF" + u8ban + "\xE0\x80\x80" + u8ruo,
      "\xEF\xBB\xBF" + u8ban + "\xED\xA0\x80" + u8ruo,  // a surrogate's value
      "\xEF\xBB\xBF"
      "\xE8" +
          u8ban + u8ruo,  // a lead byte without its followers
      "\xEF\xBB\xBF" + u8ban.substr(0, 2) + u8ruo,
      "\xEF\xBB\xBF" + u8ban + "\r" + u8ruo + "\n",
      "\xEF\xBB\xBF"
      "\xE2\x82\xAC" +
          u8ruo,  // the euro sign: 0x80 in GBK
      // UTF-16, little- and big-endian
      "\xFF\xFE" + le,
      "\xFF\xFE" + le.substr(0, 2) + std::string(2, '\0') + le.substr(2),        // a NUL unit
      "\xFF\xFE" + le.substr(0, 2) + "\xFF\xFE" + le.substr(2),                  // U+FEFF past the start: "?"
      "\xFF\xFE" + le.substr(0, 2) + "\x3D\xD8" + le.substr(2),                  // a lone high surrogate
      "\xFF\xFE" + le.substr(0, 2) + std::string("\x00\xDC", 2) + le.substr(2),  // a lone low surrogate
      "\xFF\xFE" + le.substr(0, 2) + std::string("\x3D\xD8\x00\xDE", 4) + le.substr(2),  // a pair: one "?"
      "\xFF\xFE"
      "x" +
          le,                 // odd: every unit shifted
      "\xFF\xFE" + le + "x",  // an odd byte at the end
      "\xFF\xFE\xFF\xFE" + le,
      "\xFE\xFF" + utf16(gbk::toUtf16(ban + ruo), true),
      "\xFE\xFF" + utf16(gbk::toUtf16(ban + "?" + ruo), true),
      "\xFF\xFE" + utf16(gbk::toUtf16(ban + "\r\n" + ruo), false),
      le,
  };
  const std::vector<std::string> words{
      ban + ruo, ruo,        ban + "?" + ruo, "?" + ruo, "?",          ban + dot + ruo,
      dot,       euro + ruo, ban + nul + ruo, "\xB0",    "\xE3" + ruo, ban + "\r\n" + ruo,
      "\r",      "x",        ban + "\xFF"};
  int matches = 0;
  for (const std::string& c : contents) {
    const std::string p = file(c);
    for (std::int32_t enc : {encDefault, encUtf8, encUtf16, encUtf16B}) {
      const std::string text = wholeText(p, enc);
      for (const std::string& w : words) {
        const bool whole = SearchMatch(text, w);
        EXPECT_EQ(scanFile(p, enc, w, FDocumentScan::DecodeOnly), whole)
            << kvtest::toHex(c) << " enc " << enc << " word " << kvtest::toHex(w);
        EXPECT_EQ(scanFile(p, enc, w, FDocumentScan::Fastest), whole)
            << kvtest::toHex(c) << " enc " << enc << " word " << kvtest::toHex(w);
        matches += whole;
      }
    }
  }
  EXPECT_GT(matches, 50);  // the table holds matches, not only misses
}

// A stop while a long text is under test abandons it: not reported, and the
// walk ends there, whether its bytes or its decoded text are searched.
TEST_F(DocumentScan, StopAbandonsALongTextUnderTest) {
  const std::string word = gbk::lit("般若");
  std::string body;
  while (body.size() < 4 * FDocumentScan::BlockBytes) body += gbk::lit("如是我闻一时佛在舍卫国\r\n");
  body += "?" + word;
  const std::string gbkFile = file(body);
  const std::string utf8File = file("\xEF\xBB\xBF" + gbk::toUtf8(body));
  const std::string small = file("?" + word);
  // With "?" a UTF-8 text is decoded; without, its bytes are searched.
  for (const std::string& w : {word, "?" + word}) {
    for (const std::string& big : {gbkFile, utf8File}) {
      TocTree tree;
      for (const std::string& p : {big, small}) {
        auto f = std::make_unique<FNode>();
        f->NodeType = FNode::Document;
        f->Path = p;
        tree.Add(nullptr, p, imgDocument, imgDocument, std::move(f));
      }
      FSearchJob job{w, smFullText, &tree, encDefault};
      FSearchEngine engine(job);
      int hits = 0;
      std::atomic<bool> stop{false};
      engine.WalkNodes(stop, [&](FNode*) { ++hits; });
      EXPECT_EQ(hits, 2) << big;  // found when nothing stops the walk
      stop = true;
      hits = 0;
      engine.WalkNodes(stop, [&](FNode*) { ++hits; });
      EXPECT_EQ(hits, 0) << big;
      // A text of one block is read to its end.
      ReadFile f(small);
      EXPECT_EQ(FDocumentScan(w).Run(f, encDefault, &stop), FDocumentScan::Match);
    }
  }
}

}  // namespace
