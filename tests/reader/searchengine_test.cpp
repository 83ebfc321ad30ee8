#include "searchengine.h"

#include <gtest/gtest.h>

#include "gbk.h"
#include "test_support.h"
#include "toc.h"

using namespace kv;

namespace {

TEST(SearchMatch, WordAtACharacterStartOnly) {
  const std::string zhong = gbk::lit("中"), wen = gbk::lit("文");  // D6D0, CEC4
  struct Case {
    std::string text, word;
    bool hit;
  } cases[] = {
      {"abc", "b", true},
      {"abc", "abc", true},
      {"xxab", "ab", true},  // the last bytes
      {"ABC", "b", false},   // exact bytes
      {"ab", "abc", false},
      {"", "a", false},
      {"a", "", false},
      {zhong + wen, zhong + wen, true},
      {zhong + wen, "\xD0\xCE", false},              // the second byte of a character
      {zhong + wen + "\xD0\xCE", "\xD0\xCE", true},  // later at a start
      {"\x81"
       "A",
       "A", false},  // a trail byte below 0x80
      {"\x81"
       "AA",
       "A", true},
      {"\x81\x81\x81"
       "A",
       "A", false},
      {"\x81\x81"
       "A",
       "A", true},
      {"\x80"
       "A",
       "A", true},  // 0x80 and 0xFF lead nothing
      {"\xFF"
       "A",
       "A", true},
      {zhong, "\xD6", true},  // a word of one lead byte, at a start
      {std::string("a\0b", 3), std::string("\0b", 2), true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SearchMatch(c.text, c.word), c.hit) << kvtest::toHex(c.text) << " / " << kvtest::toHex(c.word);
}

TEST(SearchMatch, LongRunsOfCharactersWithMisalignedMatches) {
  // Every "D2 D2" of this text straddles two characters; counting back from
  // each of them to the last single byte would take hours on a few megabytes.
  std::string text;
  for (int i = 0; i < (1 << 20); ++i) text += "\xC1\xD2\xD2\xC1";
  EXPECT_FALSE(SearchMatch(text, "\xD2\xD2"));
  EXPECT_TRUE(SearchMatch(text + "\xD2\xD2", "\xD2\xD2"));
  EXPECT_TRUE(SearchMatch(text, "\xD2\xC1"));
}

std::string utf16le(const std::string& gbkText, bool bom) {
  std::string out = bom ? "\xFF\xFE" : "";
  for (char16_t u : gbk::toUtf16(gbkText)) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

class SearchEngine : public ::testing::Test {
 protected:
  SearchEngine() : word(gbk::lit("般若")) {}

  // A document node under parent whose file holds bytes (no file when
  // bytes is null).
  FNode* doc(TocTreeNode* parent, const std::string& caption, const char* name, const std::string* bytes) {
    auto f = std::make_unique<FNode>();
    f->NodeType = FNode::Document;
    f->Path = dir.file(name);
    if (bytes) kvtest::writeBytes(f->Path, *bytes);
    FNode* raw = f.get();
    tree.Add(parent, caption, imgDocument, imgDocument, std::move(f));
    return raw;
  }
  TocTreeNode* folder(TocTreeNode* parent, const std::string& caption, bool withNode = true) {
    std::unique_ptr<FNode> f;
    if (withNode) {
      f = std::make_unique<FNode>();
      f->NodeType = FNode::Folder;
      f->Path = dir.path() + "/";
    }
    return tree.Add(parent, caption, imgFolder, imgFolder, std::move(f));
  }
  std::vector<std::string> run(std::int32_t mode, std::int32_t encoding = encDefault) {
    FSearchJob job{word, mode, &tree, encoding};
    FSearchEngine engine(job);
    std::atomic<bool> stop{false};
    std::vector<std::string> hits;
    engine.WalkNodes(stop, [&](FNode* n) { hits.push_back(gbk::toUtf8(n->TreeNode->Text)); });
    return hits;
  }

  kvtest::TempDir dir;
  TocTree tree;
  std::string word;
};

TEST_F(SearchEngine, ModesWalkTheTreeInOrder) {
  const std::string text = gbk::lit("如是我闻般若波罗蜜");
  const std::string none = gbk::lit("如是我闻");
  const std::string utf8 = "\xEF\xBB\xBF" + gbk::toUtf8(text);
  const std::string le = utf16le(text, true);
  const std::string empty;
  TocTreeNode* root = folder(nullptr, "lib");
  doc(root, "gbk", "gbk.txt", &text);
  TocTreeNode* group = folder(root, "group", false);  // a node without an FNode
  doc(group, "utf8", "utf8.txt", &utf8);
  doc(group, "utf16", "utf16.txt", &le);
  doc(root, "missing", "missing.txt", nullptr);
  doc(root, "empty", "empty.txt", &empty);
  auto odd = std::make_unique<FNode>();
  odd->NodeType = 7;
  odd->Path = dir.file("gbk.txt");
  tree.Add(root, gbk::lit("般若7"), 0, 0, std::move(odd));  // neither folder nor document
  doc(nullptr, gbk::lit("般若品"), "title.txt", &text);
  doc(nullptr, gbk::lit("心经般若"), "none.txt", &none);

  EXPECT_EQ(run(smFullText), (std::vector<std::string>{"gbk", "utf8", "utf16", "般若品"}));
  EXPECT_EQ(run(smTitle), (std::vector<std::string>{"般若品", "心经般若"}));
  EXPECT_EQ(run(smTitleThenText), (std::vector<std::string>{"gbk", "utf8", "utf16", "般若品", "心经般若"}));
  for (std::int32_t mode : {0, 4, -1}) EXPECT_TRUE(run(mode).empty()) << mode;
}

TEST_F(SearchEngine, FilesAreReadInTheContentsEncoding) {
  const std::string text = gbk::lit("观自在菩萨行深般若波罗蜜多时");
  const std::string utf8 = gbk::toUtf8(text);  // no byte-order mark
  const std::string be = [&] {
    std::string le = utf16le(text, false), out;
    for (std::size_t i = 0; i + 1 < le.size(); i += 2) out += std::string{le[i + 1], le[i]};
    return out;
  }();
  doc(nullptr, "utf8", "utf8.txt", &utf8);
  doc(nullptr, "be", "be.txt", &be);
  EXPECT_TRUE(run(smFullText).empty());  // read as GBK bytes
  EXPECT_EQ(run(smFullText, encUtf8), (std::vector<std::string>{"utf8"}));
  EXPECT_EQ(run(smFullText, encUtf16B), (std::vector<std::string>{"be"}));
  EXPECT_TRUE(run(smFullText, encUtf7).empty());  // no reader: no text
}

TEST_F(SearchEngine, FileTextAsTheWindowShowsIt) {
  const std::string end = "abc" + word;                                      // the last bytes
  const std::string split = std::string("x\xB0\0\xE3", 4) + gbk::lit("若");  // a NUL inside 般 (B0E3)
  const std::string between = gbk::lit("般") + std::string(1, '\0') + gbk::lit("若");
  const std::string misaligned = "a\xD6" + word;  // D6 takes the first byte of the word
  doc(nullptr, "end", "end.txt", &end);
  doc(nullptr, "split", "split.txt", &split);
  doc(nullptr, "between", "between.txt", &between);
  doc(nullptr, "misaligned", "misaligned.txt", &misaligned);
  // NUL bytes are dropped as the window drops them; a first byte a NUL cut
  // off from its partner shows as "?" and joins nothing.
  EXPECT_EQ(run(smFullText), (std::vector<std::string>{"end", "between"}));
}

TEST_F(SearchEngine, StopEndsTheWalkAfterTheDocumentUnderTest) {
  TocTreeNode* a = folder(nullptr, "a");
  for (const char* c : {"1", "2"}) doc(a, word + c, c, nullptr);
  doc(nullptr, word + "3", "3", nullptr);
  FSearchJob job{word, smTitle, &tree, encDefault};
  FSearchEngine engine(job);

  std::atomic<bool> stop{true};  // set before the walk: the first document is still tested
  int hits = 0;
  engine.WalkNodes(stop, [&](FNode*) { ++hits; });
  EXPECT_EQ(hits, 1);

  stop = false;
  hits = 0;
  engine.WalkNodes(stop, [&](FNode*) { stop = ++hits == 2; });  // inside a folder: the whole walk ends
  EXPECT_EQ(hits, 2);
}

}  // namespace
