// Matching a key against titles and explanations: the modes, GBK character
// boundaries and letter case.
#include <gtest/gtest.h>

#include <atomic>
#include <random>

#include "fzd.h"
#include "gbk.h"
#include "zd_fixture.h"
#include "zdmatch.h"

using kv::KeyMatcher;
using kv::gbk::lit;

namespace {

struct MatchCase {
  std::uint8_t mode;
  std::string key, title;
  bool match;
};

void PrintTo(const MatchCase& c, std::ostream* os) {
  *os << "mode " << int(c.mode) << " key [" << kvtest::toHex(c.key) << "] title [" << kvtest::toHex(c.title)
      << "]";
}

constexpr std::uint8_t N = kv::smNormal, E = kv::smExact, I = kv::smInclude;

std::vector<MatchCase> matchCases() {
  return {
      // Letter case and the three modes.
      {N, "ab", "AB", true},
      {N, "ab", "abc", true},
      {N, "ab", "Abd", true},
      {N, "ab", "xab", false},
      {N, "ab", "a", false},
      {N, "AB", "ab", true},
      {E, "ab", "ab", true},
      {E, "ab", "Ab", true},
      {E, "ab", "aB", true},
      {E, "ab", "AB", true},
      {E, "ab", "abc", false},
      {E, "ab", "a", false},
      {I, "ab", "XAbY", true},
      {I, "ab", "XAY", false},
      {I, "[", "{", false},  // only letters fold, not the bytes 32 apart
      {N, "@", "`", false},
      {3, "ab", "ab", false},  // unknown mode matches nothing
      {255, "", "", false},
      // The empty key.
      {N, "", "abc", true},
      {N, "", "", true},
      {E, "", "", true},
      {E, "", "a", false},
      {I, "", "abc", false},
      {I, "a", "", false},
      // The second byte of a double-byte character is never a match start.
      {I, "a", "\x81\x61", false},
      {I, "A", "\x81\x61", false},
      {I, "a",
       "\x81\x61"
       "a",
       true},
      {I, "@", "\x81\x40", false},
      {I, "\xD6\xD0", "\xB0\xD6\xD0\xCE", false},  // the bytes straddle two characters
      {I, "\xD6\xD0", "x\xD6\xD0", true},
      {I, lit("中"), lit("人中文"), true},
      {N, "a", "\x81\x61", false},
      {N, lit("中"), lit("中文"), true},
      {E, lit("中文"), lit("中文"), true},
      // GBK full-width Latin, Greek and Cyrillic letters fold in the normal
      // and exact modes only; other double-byte characters never fold.
      {N, lit("ａ"), lit("Ａbc"), true},
      {E, lit("Ｚ"), lit("ｚ"), true},
      {E, lit("α"), lit("Α"), true},
      {E, lit("ω"), lit("Ω"), true},
      {E, lit("я"), lit("Я"), true},
      {E, lit("ё"), lit("Ё"), true},
      {E, lit("а"), lit("А"), true},
      {E, lit("ａ"), "A", false},  // width is not ignored
      {E, "\xA4\xE1", "\xA4\xC1", false},
      {I, lit("ａ"), lit("xＡ"), false},
      {I, lit("ａ"), lit("xａ"), true},
      // A key ending in half a character matches only that half left alone.
      {N, "ab\xD6", "ab\xD6\xD0", false},
      {N, "ab\xD6", "ab\xD6", true},
      {N, "ab\xD6", "ABc", false},
      {E, "\xB0", "\xB0\xA1", false},
      {E, "\xB0", "\xB0", true},
      {I, "b\xD6", "ab\xD6", true},
      {I, "b\xD6", "ab\xD6\xD0", false},
      {I, "\xD6", "\xB0\xD6", false},
  };
}

class MatchTable : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchTable, MatchesAsExpected) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(KeyMatcher(c.key, c.mode).Match(c.title), c.match);
}

INSTANTIATE_TEST_SUITE_P(Modes, MatchTable, ::testing::ValuesIn(matchCases()));

// The scan of one dictionary.
class Scan : public ::testing::Test {
 protected:
  kvtest::TempDir dir;
  std::vector<int> hits(kv::Fzd& d, const std::string& key, std::uint8_t mode, bool fullText) {
    std::vector<int> out;
    for (int r = d.SearchFirst(key, mode, fullText); r >= 0; r = d.SearchNext()) out.push_back(r);
    return out;
  }
};

TEST_F(Scan, FullTextMatchesTitlesAndExplanationsOnceEach) {
  auto f = kvtest::writeDictionary(dir.path(), "d",
                                   {{"key", "nothing"},
                                    {"other", "has the KEY inside"},
                                    {"key twice", "key again"},
                                    {"none", "no"},
                                    {"para", "a</P>b"},
                                    {"cut", std::string("x\0key", 5)}});
  kv::Fzd d(f.idx, f.tit, f.nr);
  EXPECT_EQ(hits(d, "key", kv::smNormal, true), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(hits(d, "key", kv::smNormal, false), (std::vector<int>{0, 2}));
  // Explanations are matched as they read, paragraph marks turned into line breaks.
  EXPECT_EQ(hits(d, "a\r\n\r\nb", kv::smNormal, true), (std::vector<int>{4}));
  EXPECT_EQ(hits(d, "</P>", kv::smNormal, true), (std::vector<int>{}));
  EXPECT_EQ(hits(d, "p>", kv::smNormal, true), (std::vector<int>{}));
}

TEST_F(Scan, EmptyKeyInNormalModeWalksEveryRecordAndProgressIsReported) {
  auto f = kvtest::writeDictionary(dir.path(), "d", {{"a", ""}, {"b", ""}, {"c", ""}});
  kv::Fzd d(f.idx, f.tit, f.nr);
  d.Index = 7;
  std::vector<std::array<int, 3>> progress;
  d.OnSearchProgress = [&](kv::Fzd* sender, int zd, int pos, int max) {
    EXPECT_EQ(sender, &d);
    progress.push_back({zd, pos, max});
  };
  EXPECT_EQ(hits(d, "", kv::smNormal, false), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(progress, (std::vector<std::array<int, 3>>{{7, 0, 3}, {7, 1, 3}, {7, 2, 3}, {-1, 0, 0}}));
  EXPECT_EQ(d.SearchNext(), -1);  // a finished scan stays finished
}

TEST_F(Scan, AStopEndsTheScanWithinOneRecord) {
  kvtest::Entries entries(50, {"title", "explanation"});
  auto f = kvtest::writeDictionary(dir.path(), "d", entries);
  kv::Fzd d(f.idx, f.tit, f.nr);
  for (int stopAt : {0, 1, 17, 48}) {
    std::atomic<bool> stop{false};
    int last = -2;
    bool ended = false;
    d.OnSearchProgress = [&](kv::Fzd*, int zd, int pos, int) {
      if (zd == -1) ended = true;
      last = pos;
      if (pos == stopAt) stop = true;
    };
    EXPECT_EQ(d.SearchFirst("nomatch", kv::smNormal, true, &stop), -1);
    EXPECT_EQ(last, stopAt) << "no record after the stop was looked at";
    EXPECT_FALSE(ended) << "a stopped scan makes no final report";
  }
  // A scan with no flag of its own (the export) is not touched by any of them.
  d.OnSearchProgress = nullptr;
  EXPECT_EQ(hits(d, "", kv::smNormal, false).size(), 50u);
}

TEST_F(Scan, ClosedDictionaryReportsMinusTwo) {
  auto f = kvtest::writeDictionary(dir.path(), "d", {{"a", "b"}});
  kv::Fzd d(f.idx, f.tit, f.nr);
  EXPECT_EQ(d.SearchFirst("a", kv::smNormal, false), 0);
  d.Close();
  EXPECT_EQ(d.SearchNext(), -2);
  EXPECT_EQ(d.SearchFirst("a", kv::smNormal, false), -2);
}

TEST_F(Scan, FullTextReadsExplanationsInAnyRecordOrder) {
  // Records whose explanations lie backwards and interleaved in the file.
  std::string idx, tit = std::string("t\0", 2), nr;
  const int n = 40;
  for (int i = 0; i < n; ++i)
    nr += "expl" + std::to_string(i) + (i % 7 == 3 ? "HIT" : "") + std::string(1, '\0');
  std::vector<int> offsets;
  for (std::size_t p = 0, i = 0; i < static_cast<std::size_t>(n); ++i) {
    offsets.push_back(static_cast<int>(p));
    p = nr.find('\0', p) + 1;
  }
  std::vector<int> expected;
  for (int r = 0; r < n; ++r) {
    const int e = (r * 13) % n;  // a permutation
    const int len = static_cast<int>(nr.find('\0', static_cast<std::size_t>(offsets[e])) - offsets[e]);
    idx += kvtest::indexRecord(0, 1, offsets[e], len);
    if (e % 7 == 3) expected.push_back(r);
  }
  kvtest::writeBytes(dir.file("p.idx"), idx);
  kvtest::writeBytes(dir.file("p.tit"), tit);
  kvtest::writeBytes(dir.file("p.nr"), nr);
  kv::Fzd d(dir.file("p.idx"), dir.file("p.tit"), dir.file("p.nr"));
  EXPECT_EQ(hits(d, "hit", kv::smNormal, true), expected);
  for (int r : expected) EXPECT_NE(d.GetExplanation(r).find("HIT"), std::string::npos);
}

}  // namespace

namespace {

// A plain model of the matching rules: texts split into characters by the
// double-byte rule, characters compared whole, single-byte letters folded,
// and in the normal and exact modes the GBK full-width Latin, Greek and
// Cyrillic letters too.
std::vector<std::string> chars(std::string_view s) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = kv::gbk::nextChar(s, i);
    out.emplace_back(s.substr(i, n - i));
    i = n;
  }
  return out;
}

std::string fold(std::string c, bool wide) {
  if (c.size() == 1) {
    if (c[0] >= 'a' && c[0] <= 'z') c[0] = static_cast<char>(c[0] - 32);
    return c;
  }
  const auto l = static_cast<unsigned char>(c[0]), t = static_cast<unsigned char>(c[1]);
  if (wide && ((l == 0xA3 && t >= 0xE1 && t <= 0xFA) || (l == 0xA6 && t >= 0xC1 && t <= 0xD8)))
    c[1] = static_cast<char>(t - 0x20);
  if (wide && l == 0xA7 && t >= 0xD1 && t <= 0xF1) c[1] = static_cast<char>(t - 0x30);
  return c;
}

bool modelMatch(std::string_view text, std::string_view key, std::uint8_t mode) {
  const auto t = chars(text), k = chars(key);
  const bool wide = mode != kv::smInclude;
  auto at = [&](std::size_t j) {
    if (k.size() > t.size() - j) return false;
    for (std::size_t i = 0; i < k.size(); ++i)
      if (fold(t[j + i], wide) != fold(k[i], wide)) return false;
    return true;
  };
  if (mode == kv::smNormal) return at(0);
  if (mode == kv::smExact) return t.size() == k.size() && at(0);
  if (k.empty()) return false;
  for (std::size_t j = 0; j < t.size(); ++j)
    if (at(j)) return true;
  return false;
}

TEST(MatchModel, RandomShortAndLongTextsAgreeWithTheModel) {
  // Bytes that make traps: letters of both cases, lead bytes, trail bytes
  // that are letters, the full-width rows.
  const unsigned char alphabet[] = {'a',  'A',  'b',  'B',  'n',  ' ',  '@',  '`',  0x81, 0xD6,
                                    0xD0, 0xA3, 0xC1, 0xE1, 0x61, 0x41, 0xA7, 0xD1, 0xA1};
  std::mt19937 rng(20240611);
  auto randomText = [&](std::size_t maxLen) {
    std::string s(rng() % (maxLen + 1), '\0');
    for (char& c : s) c = static_cast<char>(alphabet[rng() % sizeof alphabet]);
    return s;
  };
  int positives = 0;
  for (int iter = 0; iter < 20000; ++iter) {
    const std::string text = randomText(iter % 2 ? 40 : 200);
    std::string key;
    if (rng() % 2 && !text.empty()) {
      const std::size_t at = rng() % text.size();
      key = text.substr(at, 1 + rng() % 5);
      if (rng() % 3 == 0) key = kv::gbk::lower(key);
    } else {
      key = randomText(4);
    }
    for (std::uint8_t mode : {kv::smNormal, kv::smExact, kv::smInclude}) {
      const bool expect = modelMatch(text, key, mode);
      positives += expect;
      ASSERT_EQ(KeyMatcher(key, mode).Match(text), expect)
          << "mode " << int(mode) << " key [" << kvtest::toHex(key) << "] text [" << kvtest::toHex(text)
          << "]";
    }
  }
  EXPECT_GT(positives, 1000);
}

}  // namespace
