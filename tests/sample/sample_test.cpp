// The bundled sample is what a new user meets first: it must read back
// through the same code the programs use.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fzd.h"
#include "gbk.h"
#include "inifile.h"
#include "pagebuilder.h"
#include "paths.h"
#include "qzclass.h"
#include "richdoc.h"
#include "test_support.h"
#include "textdecode.h"
#include "toc.h"
#include "uitexts.h"
#include "zdentry.h"
#include "zdmatch.h"

using namespace kv;

class Sample : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new kvtest::TempDir;
    std::string cmd = std::string(KV_MAKE_SAMPLE) + " " + KV_SAMPLE_SOURCE + " " + dir_->file("reader") + " " +
                      dir_->file("dictionary") + " >/dev/null";
    made_ = std::system(cmd.c_str()) == 0;
  }
  static void TearDownTestSuite() { delete dir_; }
  static std::string base(const char* sub) { return path::fromFs(dir_->file(sub)) + "/"; }

  static kvtest::TempDir* dir_;
  static bool made_;
};
kvtest::TempDir* Sample::dir_ = nullptr;
bool Sample::made_ = false;

TEST_F(Sample, LibraryReadsInEveryEncoding) {
  ASSERT_TRUE(made_);
  TocTree tree;
  FTocReader reader(tree);
  std::vector<FNode*> opened;
  reader.OnOpenHome = [&](FNode* n) { opened.push_back(n); };
  reader.ReadTocDirectory(nullptr, base("reader") + "library/");
  EXPECT_EQ(reader.Title, gbk::lit("示例经藏"));
  EXPECT_EQ(opened.size(), 1u);  // the start page
  std::vector<std::int32_t> codes;
  tree.ForEach([&](TocTreeNode& n) {
    if (n.Data->NodeType != FNode::Document) return;
    std::int32_t code = reader.EncodingCode;
    std::int64_t t = 0;
    AnsiString text;
    ReadFile f = path::openInside(reader.LibraryDirectory(), n.Data->Path);
    ASSERT_TRUE(TextDecoder::ReadDocument(f, code, t, text)) << n.Data->Path;
    EXPECT_EQ(text.find('?'), AnsiString::npos) << n.Data->Path;  // nothing lost in conversion
    EXPECT_NE(text.find("\r\n"), AnsiString::npos);
    codes.push_back(code);
  });
  // readme and the Heart Sutra in GBK, one UTF-8 and one UTF-16 text.
  EXPECT_EQ(codes, (std::vector<std::int32_t>{0, 0, 2, 3}));
  EXPECT_TRUE(path::fileExists(base("reader") + "library/images/lotus.gif"));
}

// The readme tells how a picture is marked without marking one: its page
// shows the one picture it means to show, and the sentence before it.
TEST_F(Sample, TheReadmeShowsOnePicture) {
  ASSERT_TRUE(made_);
  const AnsiString lib = base("reader") + "library/";
  std::int32_t code = 0;
  std::int64_t loaded = 0;
  AnsiString text;
  ReadFile file = path::openInside(lib, lib + "readme.txt");
  ASSERT_TRUE(TextDecoder::ReadDocument(file, code, loaded, text));
  FPageBuilder builder;
  builder.PicDir = lib + "images/";
  FBuff page;
  builder.TextToHtml(text, page);
  const std::string_view html = page.View();
  std::size_t pictures = 0;
  for (std::size_t at = html.find("ISPIC="); at != std::string_view::npos; at = html.find("ISPIC=", at + 1))
    ++pictures;
  EXPECT_EQ(pictures, 1u) << html;
  EXPECT_NE(text.find(gbk::lit("插图")), AnsiString::npos);
}

TEST_F(Sample, RareCharactersForBothPrograms) {
  ASSERT_TRUE(made_);
  FQzClass table;
  table.Dir = base("dictionary") + "qz/";
  table.LoadArchive();
  for (const char* key : {"A001", "A002"}) {
    const FQzItem* item = table.Find(key);
    ASSERT_NE(item, nullptr) << key;
    QImage picture = table.GetPicture(item);
    EXPECT_EQ(picture.size(), QSize(16, 16)) << key;
    EXPECT_TRUE(path::fileExists(base("reader") + "qz/" + key + ".gif"));
  }
}

TEST_F(Sample, DictionaryFindsItsWords) {
  ASSERT_TRUE(made_);
  const AnsiString folder = base("dictionary") + gbk::lit("佛学小辞典") + "/";
  TIniFile ini(folder + gbk::lit("佛学小辞典") + ".ini");
  EXPECT_TRUE(ini.ReadBool("Zanpel", "SELECTED", false));
  Fzd dict(folder + ini.ReadString("Zanpel", "INDEXFILE", ""), folder + ini.ReadString("Zanpel", "TITLEFILE", ""),
           folder + ini.ReadString("Zanpel", "NRFILE", ""));
  dict.Open();
  ASSERT_TRUE(dict.Opened());
  EXPECT_EQ(dict.RecordCount(), 11);  // ten entries, one with a second title
  int hit = dict.SearchFirst(gbk::lit("般若"), smExact, false);
  ASSERT_GE(hit, 0);
  EXPECT_NE(dict.GetExplanation(hit).find(gbk::lit("智慧")), AnsiString::npos);
  // An entry shows a picture of the dictionary's "images" folder.
  hit = dict.SearchFirst(gbk::lit("莲花"), smExact, false);
  ASSERT_GE(hit, 0);
  EXPECT_NE(dict.GetExplanation(hit).find("<PIC>lotus.gif</PIC>"), AnsiString::npos);
  EXPECT_TRUE(path::fileExists(folder + "images/lotus.gif"));
}

// The entry view puts its own "参见:" before each cross-reference, so an
// entry of the sample never writes "see" itself: each reference reads once.
TEST_F(Sample, EachCrossReferenceReadsOnce) {
  ASSERT_TRUE(made_);
  const AnsiString folder = base("dictionary") + gbk::lit("佛学小辞典") + "/";
  TIniFile ini(folder + gbk::lit("佛学小辞典") + ".ini");
  Fzd dict(folder + ini.ReadString("Zanpel", "INDEXFILE", ""),
           folder + ini.ReadString("Zanpel", "TITLEFILE", ""),
           folder + ini.ReadString("Zanpel", "NRFILE", ""));
  dict.Open();
  ASSERT_TRUE(dict.Opened());
  const AnsiString see = GetUiText(107);
  int references = 0;
  for (int i = 0; i < dict.RecordCount(); ++i) {
    TRPDocument doc;
    TEntryBuilder entry(doc, nullptr);
    entry.LoadPicture = [](const AnsiString&, kv::PictureLimit) { return std::optional<QImage>(); };
    entry.ShowEntry(dict.GetTitle(i), dict.GetExplanation(i), "sample", false);
    AnsiString shown;
    for (const TLineInfo& li : doc.Items())
      if (li.IsText()) shown += li.Text;
    int jumps = 0;
    for (const TLineInfo& li : doc.Items()) jumps += li.IsText() && li.Kind == kJumpStyle;
    references += jumps;
    // "参见" only where the view puts it, and never after a "见" of the entry.
    const AnsiString seeWord = gbk::lit("参见"), bare = gbk::lit("见");
    int sees = 0;
    for (std::size_t p = shown.find(seeWord); p != AnsiString::npos; p = shown.find(seeWord, p + 1)) ++sees;
    EXPECT_EQ(sees, jumps) << gbk::toUtf8(shown);
    for (std::size_t p = shown.find("(" + see); p != AnsiString::npos; p = shown.find("(" + see, p + 1))
      EXPECT_FALSE(p >= bare.size() && shown.compare(p - bare.size(), bare.size(), bare) == 0)
          << gbk::toUtf8(shown);
  }
  EXPECT_EQ(references, 7);  // six in the text, one of them in an entry with two titles
}
