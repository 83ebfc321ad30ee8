#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "bmpfile.h"
#include "folder_events.h"
#include "gbk.h"
#include "gifwriter.h"
#include "hostile_pictures.h"
#include "jpeg_bytes.h"
#include "qzclass.h"
#include "qzwriter.h"
#include "richdoc.h"
#include "sealedfolder.h"
#include "test_support.h"
#include "uitexts.h"
#include "zdentry.h"
#include "zdsetup.h"

using namespace kv;
using kvtest::readBytes;

namespace {

std::string g(const char* utf8) {
  return gbk::lit(utf8);
}

using Items = std::vector<std::pair<AnsiString, int>>;

class EntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetUiTexts();
    std::string gif = MakeGif(2, 2, {0, 0xFFFFFF}, {0, 1, 1, 0});
    auto archive = buildQzArchive({{"abc", "n", gif}, {"a]", "n", gif}, {"", "n", gif}});
    ASSERT_TRUE(archive);
    qz.LoadArchiveFrom(*archive);
    builder.OnMessage = [this](const AnsiString& m) { messages.push_back(m); };
    builder.PictureDir = tmp.path() + "/images/";
  }

  Items items() const {
    Items out;
    for (const TLineInfo& li : doc.Items())
      if (li.IsText() || li.Kind == rpkQz || li.Kind == rpkPicture) out.emplace_back(li.Text, li.Kind);
    return out;
  }

  kvtest::TempDir tmp;
  TRPDocument doc;
  FQzClass qz;
  TEntryBuilder builder{doc, &qz};
  std::vector<AnsiString> messages;
};

constexpr int D = 6;  // the entry text style

TEST_F(EntryTest, SeeAlsoBecomesAJumpBetweenBracketsAndBadTagsStayText) {
  builder.AddSeeAlsoText("a<SEEALSO>b</SEEALSO>c");
  EXPECT_EQ(items(), (Items{{"a", D}, {"(" + g("参见:"), D}, {"b", kJumpStyle}, {")", D}, {"c", D}}));
  doc.Clear();
  builder.AddSeeAlsoText("<seealso>b</seealso>|<SEEALSO>b");
  EXPECT_EQ(items(), (Items{{"<seealso>b</seealso>|<SEEALSO>b", D}}));
  doc.Clear();
  // Markup inside the target is not read.
  builder.AddSeeAlsoText("<SEEALSO>[abc]</SEEALSO>");
  EXPECT_EQ(items(), (Items{{"(" + g("参见:"), D}, {"[abc]", kJumpStyle}, {")", D}}));
  doc.Clear();
  // The prefix is a text of the table: a language file renames it.
  std::filesystem::create_directories(tmp.path() + "/1033");
  kvtest::writeBytes(tmp.path() + "/1033/lang.ini", "[Zanpel]\r\n107=See:\r\n");
  LoadLanguageFile(tmp.path() + "/", 1033);
  builder.AddSeeAlsoText("<SEEALSO>b</SEEALSO>");
  EXPECT_EQ(items(), (Items{{"(See:", D}, {"b", kJumpStyle}, {")", D}}));
  ResetUiTexts();
}

TEST_F(EntryTest, RareCharacterCodes) {
  struct Case {
    std::string text;
    Items want;
  } cases[] = {
      {"[abc]", {{"[abc]", rpkQz}}},
      {"[xyz]", {{"[xyz]", D}}},
      {"[a]]b]", {{"[a]]", rpkQz}, {"b]", D}}},
      {"x[y", {{"x[y", D}}},
      {"[[abc]", {{"[", D}, {"[abc]", rpkQz}}},
      {"[]", {{"[]", rpkQz}}},
      // The second byte of a double-byte character never closes a code.
      {"[" + std::string("\x81]") + "]", {{"[\x81]]", D}}},
  };
  for (const Case& c : cases) {
    doc.Clear();
    builder.AddQzText(c.text);
    EXPECT_EQ(items(), c.want) << c.text;
  }
  EXPECT_EQ(builder.EntryPictures.size(), 4u);
}

TEST_F(EntryTest, KeyHighlightIgnoresLetterCaseAndNeverOverlaps) {
  builder.LastKey = "aa";
  builder.AddKeyText("aaa");
  EXPECT_EQ(items(), (Items{{"aa", kKeyStyle}, {"a", D}}));
  doc.Clear();
  builder.LastKey = "ab";
  builder.AddKeyText("xAByab");
  EXPECT_EQ(items(), (Items{{"x", D}, {"AB", kKeyStyle}, {"y", D}, {"ab", kKeyStyle}}));
  doc.Clear();
  // A key never starts on the second byte of a character: 0xB0 0xA1 holds
  // the bytes "\xA1" + "\xB0" nowhere but across two characters.
  builder.LastKey = "\xA1\xB0";
  builder.AddKeyText("\xB0\xA1\xB0\xA1");
  EXPECT_EQ(items(), (Items{{"\xB0\xA1\xB0\xA1", D}}));
  doc.Clear();
  // Double-byte characters compare whole: a trail byte that looks like a
  // letter does not fold (0x81 0x41 and 0x81 0x61 are two characters).
  builder.LastKey = "\x81\x61";
  builder.AddKeyText("\x81\x41\x81\x61");
  EXPECT_EQ(items(), (Items{{"\x81\x41", D}, {"\x81\x61", kKeyStyle}}));
  doc.Clear();
  builder.LastKey.clear();
  builder.AddKeyText("abc");
  EXPECT_EQ(items(), (Items{{"abc", D}}));
}

// Within one entry: each file is loaded once and every reference shares
// its pixels; of the missing ones only the first is reported.
TEST_F(EntryTest, EachPictureLoadsOncePerEntryAndOneMissingPictureIsReported) {
  std::map<AnsiString, int> loads;
  builder.LoadPicture = [&](const AnsiString& file, PictureLimit) -> std::optional<QImage> {
    ++loads[file];
    if (file.ends_with("a.gif")) return QImage(40, 30, QImage::Format_RGB32);
    return std::nullopt;
  };
  std::string text;
  for (int i = 0; i < 100; ++i) text += "<PIC>a.gif</PIC>";
  text += "<PIC>m1.gif</PIC><PIC>m2.gif</PIC><PIC>m1.gif</PIC>";
  builder.ShowEntry("t", text, "d", false);
  const AnsiString dir = builder.PictureDir;
  EXPECT_EQ(loads, (std::map<AnsiString, int>{{dir + "a.gif", 1}, {dir + "m1.gif", 1}, {dir + "m2.gif", 1}}));
  EXPECT_EQ(messages, (std::vector<AnsiString>{"Open Picture Error:" + dir + "m1.gif"}));
  int pictures = 0;
  for (const TLineInfo& li : doc.Items())
    if (li.Kind == rpkPicture) {
      ++pictures;
      EXPECT_EQ(li.Graphic.cacheKey(), builder.EntryPictures.front().cacheKey());
    }
  EXPECT_EQ(pictures, 100);
  const Items shown = items();
  EXPECT_EQ(std::count(shown.begin(), shown.end(), std::pair<AnsiString, int>("[PIC:m1.gif]", D)), 2);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), std::pair<AnsiString, int>("[PIC:m2.gif]", D)), 1);
  // The next entry loads and reports afresh.
  messages.clear();
  builder.ShowEntry("t", "<PIC>m2.gif</PIC><PIC>m1.gif</PIC>", "d", false);
  EXPECT_EQ(messages, (std::vector<AnsiString>{"Open Picture Error:" + dir + "m2.gif"}));
  EXPECT_EQ(loads[dir + "m2.gif"], 2);
}

// A picture file or rare character declaring a picture far beyond its bytes
// is treated as a damaged one: the message and the text in its place.
TEST_F(EntryTest, HostilePicturesShowAsDamagedOnes) {
  std::filesystem::create_directories(builder.PictureDir);
  const auto files = kvtest::picturesOfEveryKind("h", 40000);
  for (const auto& [name, bytes] : files) {
    kvtest::writeBytes(builder.PictureDir + name, bytes);
    messages.clear();
    builder.ShowEntry("t", std::string("<PIC>") + name + "</PIC>", "d", false);
    EXPECT_EQ(messages, (std::vector<AnsiString>{"Open Picture Error:" + builder.PictureDir + name})) << name;
    const Items shown = items();
    EXPECT_NE(std::find(shown.begin(), shown.end(),
                        std::pair<AnsiString, int>(std::string("[PIC:") + name + "]", D)),
              shown.end())
        << name;
  }
  // A rare character of the archive declaring 7000 x 4600 in a few dozen bytes.
  qz.LoadArchiveFrom(*buildQzArchive({{"big", "n", kvtest::hostileGif(7000, 4600)}}));
  doc.Clear();
  builder.AddQzText("x[big]");
  EXPECT_EQ(items(), (Items{{"x", D}, {"[big]", D}}));
  EXPECT_TRUE(builder.EntryPictures.empty());
}

// The sizes of the pictures the view shows.
using Sizes = std::vector<std::pair<int, int>>;
Sizes shownPictures(const TRPDocument& doc) {
  Sizes out;
  for (const TLineInfo& li : doc.Items())
    if (li.Kind == rpkPicture) out.emplace_back(li.Graphic.width(), li.Graphic.height());
  return out;
}

// Real files: 24 distinct JPEGs of a few dozen bytes, each declaring
// 8000 x 8000, among real pictures of three kinds. The lying ones show as
// damaged pictures under the entry's one message; the real ones show.
TEST_F(EntryTest, LyingPicturesShowAsTextUnderOneMessageAndRealOnesStillShow) {
  std::filesystem::create_directories(builder.PictureDir);
  kvtest::writeBytes(builder.PictureDir + "real.jpg", kvtest::makeJpeg(300, 200));
  kvtest::writeBytes(builder.PictureDir + "real.gif", MakeGif(3, 2, {0, 0xFFFFFF}, {0, 1, 0, 1, 0, 1}));
  kvtest::writeBytes(builder.PictureDir + "real.bmp", EncodeBmp(QImage(40, 30, QImage::Format_RGB32)));
  std::string text = "<PIC>real.jpg</PIC>";
  std::vector<std::string> lying;
  for (int i = 0; i < 24; ++i) {
    lying.push_back("lie" + std::to_string(i) + ".jpg");
    kvtest::writeBytes(builder.PictureDir + lying.back(), kvtest::hostileJpeg(8000, 8000));
    text += "<PIC>" + lying.back() + "</PIC>";
  }
  text += "<PIC>real.gif</PIC><PIC>real.bmp</PIC>";
  builder.ShowEntry("t", text, "d", false);
  EXPECT_EQ(shownPictures(doc), (Sizes{{300, 200}, {3, 2}, {40, 30}}));
  const Items shown = items();
  for (const std::string& name : lying)
    EXPECT_EQ(std::count(shown.begin(), shown.end(), std::pair<AnsiString, int>("[PIC:" + name + "]", D)), 1)
        << name;
  EXPECT_EQ(messages, (std::vector<AnsiString>{"Open Picture Error:" + builder.PictureDir + "lie0.jpg"}));
}

// The view holds at most 64 megapixels of pictures at once, the entries of
// append mode together: four real 4096 x 4096 pictures fill it. A fifth is
// refused (shown as a damaged one) until a new entry clears the view; a
// file shown again shares the pixels it already has.
TEST_F(EntryTest, TheViewHoldsPicturesUpToItsPixelBudgetAppendModeIncluded) {
  std::filesystem::create_directories(builder.PictureDir);
  const std::string quarter = kvtest::makeJpeg(4096, 4096);
  for (const char* name : {"p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg", "p5.jpg"})
    kvtest::writeBytes(builder.PictureDir + name, quarter);
  const std::pair q(4096, 4096);
  builder.ShowEntry("a", "<PIC>p1.jpg</PIC><PIC>p2.jpg</PIC><PIC>p3.jpg</PIC>", "d", false);
  EXPECT_EQ(shownPictures(doc), (Sizes{q, q, q}));
  EXPECT_TRUE(messages.empty());
  const qint64 first = builder.EntryPictures.front().cacheKey();

  builder.ShowEntry("b", "<PIC>p4.jpg</PIC><PIC>p5.jpg</PIC><PIC>p1.jpg</PIC>", "d", true);
  EXPECT_EQ(shownPictures(doc), (Sizes{q, q, q, q, q}));
  const Items shown = items();
  EXPECT_EQ(std::count(shown.begin(), shown.end(), std::pair<AnsiString, int>("[PIC:p5.jpg]", D)), 1);
  EXPECT_EQ(messages, (std::vector<AnsiString>{"Open Picture Error:" + builder.PictureDir + "p5.jpg"}));
  EXPECT_EQ(builder.EntryPictures.back().cacheKey(), first);

  messages.clear();
  builder.ShowEntry("c", "<PIC>p5.jpg</PIC>", "d", false);
  EXPECT_EQ(shownPictures(doc), (Sizes{q}));
  EXPECT_TRUE(messages.empty());
}

// The lines the items make: a line starts at each item that does not
// continue the one before, and at each empty text item, which the layout
// gives a line of its own (a blank one unless more follows on it).
std::vector<AnsiString> lines(const TRPDocument& doc) {
  std::vector<AnsiString> out;
  for (const TLineInfo& li : doc.Items()) {
    if (!li.IsText() && li.Kind != rpkQz) continue;
    if (!li.ContinuesLine || out.empty() || (li.IsText() && li.Text.empty())) out.emplace_back();
    out.back() += li.Text;
  }
  return out;
}

TEST_F(EntryTest, LineBreaksStayWhereverTheHighlightCutsTheText) {
  struct Case {
    std::string text;
    std::vector<AnsiString> want;
  } cases[] = {
      {"one\r\nkey two", {"one", "key two"}},
      {"one\nkey", {"one", "key"}},
      {"one\r\n\r\nkey", {"one", "", "key"}},
      {"a\r\nb\r\nkey\r\nkey", {"a", "b", "key", "key"}},
      {"a key\r\nkey b", {"a key", "key b"}},
      {"x\r\n[abc] key", {"x", "[abc] key"}},
      {"key\r\n<SEEALSO>y</SEEALSO>", {"key", "(" + g("参见:") + "y)"}},
      {"a key\r\nb\r\nc", {"a key", "b", "c"}},
      {"one key\r\n\r\nkey two", {"one key", "", "key two"}},
      {"<SEEALSO>y</SEEALSO>\r\nkey", {"(" + g("参见:") + "y)", "key"}},
      {"[abc]\r\nkey", {"[abc]", "key"}},
      {"key\r\n", {"key"}},
  };
  for (const Case& c : cases) {
    for (const char* key : {"", "key"}) {
      doc.Clear();
      builder.LastKey = key;
      builder.AddSeeAlsoText(c.text);
      EXPECT_EQ(lines(doc), c.want) << kvtest::toHex(c.text) << " key " << key;
    }
  }
  // The rare-character picture after a break opens its line.
  doc.Clear();
  builder.LastKey = "x";
  builder.AddSeeAlsoText("x\r\n[abc]");
  ASSERT_FALSE(doc.Items().empty());
  EXPECT_EQ(doc.Items().back().Kind, rpkQz);
  EXPECT_EQ(lines(doc), (std::vector<AnsiString>{"x", "[abc]"}));
}

TEST_F(EntryTest, MissingPictureIsReportedAndShownAsText) {
  builder.AddPicText("<PIC>x.gif</PIC>y");
  EXPECT_EQ(messages, (std::vector<AnsiString>{"Open Picture Error:" + builder.PictureDir + "x.gif"}));
  EXPECT_EQ(items(), (Items{{"[PIC:x.gif]", D}, {"y", D}}));
  messages.clear();
  doc.Clear();
  // A name that leads out of the folder counts as missing.
  builder.LoadPicture = [](const AnsiString&, PictureLimit) {
    return std::optional<QImage>(QImage(3, 3, QImage::Format_RGB32));
  };
  builder.AddPicText("<PIC>../x.gif</PIC><PIC>ok.gif</PIC>");
  EXPECT_EQ(items(), (Items{{"[PIC:../x.gif]", D}, {"", rpkPicture}}));
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(EntryTest, WholeEntryHasHeaderRulesAndFromLine) {
  builder.ShowEntry("t[abc]", "", "", false);
  EXPECT_EQ(items(), (Items{{g("【") + "t", D},
                            {"[abc]", rpkQz},
                            {g("】"), D},
                            {"FROM:" + g("【】"), kFromStyle},
                            {"", kRuleStyle},
                            {"", kRuleStyle}}));
  // Append mode keeps the earlier entry and its pictures.
  builder.ShowEntry("t[abc]", "", "", true);
  EXPECT_EQ(items().size(), 12u);
  EXPECT_EQ(builder.EntryPictures.size(), 2u);
  builder.ShowEntry("u", "", "", false);
  EXPECT_EQ(builder.EntryPictures.size(), 0u);
}

TEST(EntryHelpers, SafeFileNameKeepsDoubleByteCharactersWhole) {
  EXPECT_EQ(SafeFileName("a:b?c*/<>\\|"), "abc");
  EXPECT_EQ(SafeFileName("\x81\x5C\x81\x7C|"), "\x81\x5C\x81\x7C");
}

TEST(EntryHelpers, SplitTagAndNudgedColours) {
  AnsiString text = "x<PIC>p</PIC>y", before, content;
  EXPECT_TRUE(SplitTag(text, before, "PIC", content));
  EXPECT_EQ(before, "x");
  EXPECT_EQ(content, "p");
  EXPECT_EQ(text, "y");
  text = "</PIC>a<PIC>";
  EXPECT_FALSE(SplitTag(text, before, "PIC", content));
  EXPECT_EQ(before, "</PIC>a<PIC>");
  EXPECT_EQ(NudgeColor(0x80, 0x80, 0xFFFFFF), 0x81);
  EXPECT_EQ(NudgeColor(0xFFFFFF, 0, 0xFFFFFF), 0x1000000);
  EXPECT_EQ(NudgeColor(0x80, 0, 0xFFFFFF), 0x80);
}

// An entry's pictures are read below the dictionary's folder held open.
// Another user who owns that folder exchanges the picture, and the pictures'
// folder, with links to the user's own in a loop while entries are shown:
// none of the user's pictures is ever shown.
TEST_F(EntryTest, PicturesSwappedForLinksNeverShowTheUsersOwn) {
  const std::string dict = tmp.path() + "/dict/", mine = tmp.path() + "/mine/";
  std::filesystem::create_directories(dict + "images");
  std::filesystem::create_directories(mine);
  kvtest::writeBytes(dict + "images/p.gif", MakeGif(2, 2, {0, 0xFFFFFF}, {0, 1, 1, 0}));
  kvtest::writeBytes(mine + "p.gif", MakeGif(3, 5, {0xFF0000}, std::vector<std::uint8_t>(15, 0)));
  std::filesystem::create_symlink(mine + "p.gif", dict + "images/p.swap");
  std::filesystem::create_directory_symlink(mine, dict + "images.swap");
  builder.PictureDir = dict + "images/";
  builder.PictureFolder = SealedFolder::Open(dict);
  ASSERT_TRUE(builder.PictureFolder);

  struct Race {
    std::string a, b;
  } races[] = {{dict + "images/p.gif", dict + "images/p.swap"}, {dict + "images", dict + "images.swap"}};
  for (const Race& race : races) {
    kvtest::Exchanger swapper(race.a, race.b);
    int own = 0, theirs = 0;
    for (int i = 0; i < 3000; ++i) {
      builder.ShowEntry("t", "<PIC>p.gif</PIC><PIC>P.GIF</PIC>", "d", false);
      for (const QImage& picture : builder.EntryPictures) (picture.width() == 2 ? own : theirs)++;
    }
    EXPECT_GT(swapper.Stop(), 0) << race.a;
    EXPECT_GT(own, 0) << race.a;
    EXPECT_EQ(theirs, 0) << race.a;
  }
}

// Waits until the folder's last change lies well in the past, where any
// later change shows in its stamps.
void waitUntilSettled(const std::string& dir) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    struct stat st;
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto ns = [](const struct timespec& t) {
      return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
    };
    if (ns(now) - std::max(ns(st.st_mtim), ns(st.st_ctim)) > 1'000'000'000) return;
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// An entry naming hundreds of pictures that are missing, or written in
// another letter case than their files, lists the pictures' folder once,
// not once a name; a file added later is still found by the next entry.
// Where the folder's stamps cannot be trusted (set ahead), a listing is kept
// only a while, but still serves many names.
TEST_F(EntryTest, AnEntryListsThePicturesFolderOnce) {
  const std::string dict = tmp.path() + "/dict/", images = dict + "images";
  std::filesystem::create_directories(images);
  const std::string gif = MakeGif(2, 2, {0, 0xFFFFFF}, {0, 1, 1, 0});
  constexpr int kFiles = 3000, kNamed = 300;
  for (int i = 0; i < kFiles; ++i) kvtest::writeBytes(images + "/p" + std::to_string(i) + ".gif", gif);
  std::string text;
  for (int i = 0; i < kNamed; ++i)
    text += "<PIC>P" + std::to_string(i) + ".GIF</PIC><PIC>missing" + std::to_string(i) + ".gif</PIC>";
  builder.PictureDir = dict + "images/";
  builder.PictureFolder = SealedFolder::Open(dict);
  ASSERT_TRUE(builder.PictureFolder);
  waitUntilSettled(images);
  // How often the folder is read (listed): its own access events. Its
  // opens and closes are watched too, so that the reads of two listings are
  // never merged into one event.
  kvtest::FolderEvents reads(images, IN_ACCESS, IN_OPEN | IN_CLOSE_NOWRITE);

  for (int round = 0; round < 2; ++round) {
    builder.ShowEntry("t", text, "d", false);
    EXPECT_EQ(builder.EntryPictures.size(), std::size_t{kNamed});
    EXPECT_LE(reads.take(), 1) << round;
  }
  kvtest::writeBytes(images + "/late.gif", gif);
  builder.ShowEntry("t", "<PIC>LATE.GIF</PIC>", "d", false);
  EXPECT_EQ(builder.EntryPictures.size(), 1u);
  reads.take();

  struct timespec ahead[2] = {{4102444800, 0}, {4102444800, 0}};  // 2100
  ASSERT_EQ(::utimensat(AT_FDCWD, images.c_str(), ahead, 0), 0);
  builder.ShowEntry("t", text, "d", false);
  EXPECT_EQ(builder.EntryPictures.size(), std::size_t{kNamed});
  EXPECT_LT(reads.take(), kNamed / 4);
}

TEST(EntryHelpers, FindWrapsRoundTheDrawLines) {
  std::vector<TDrawLineInfo> lines(6);
  lines[2].Text = "axb";
  lines[5].Text = "xx";
  int pos = 0;
  EXPECT_EQ(FindLineWithKey(lines, "x", -1, pos), 2);
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(FindLineWithKey(lines, "x", 2, pos), 5);
  EXPECT_EQ(pos, 1);
  EXPECT_EQ(FindLineWithKey(lines, "x", 5, pos), 2);
  EXPECT_EQ(FindLineWithKey(lines, "y", 5, pos), -1);
  EXPECT_EQ(FindLineWithKey({}, "x", 9, pos), -1);
}

TEST(EntryHelpers, HistorySteps) {
  int pos = 1;
  EXPECT_TRUE(StepHistory(pos, 3, +1));
  EXPECT_EQ(pos, 2);
  EXPECT_FALSE(StepHistory(pos, 3, +1));
  EXPECT_TRUE(StepHistory(pos, 3, -1));
  EXPECT_EQ(pos, 1);
  pos = 1;
  EXPECT_FALSE(StepHistory(pos, 0, +1));
  EXPECT_FALSE(StepHistory(pos, 0, -1));
}

TEST(EntryHelpers, FavouritesAppendLines) {
  kvtest::TempDir tmp;
  const std::string file = tmp.file("ReUse.txt");
  EXPECT_TRUE(AddFavouriteTo(file, "abc"));
  EXPECT_TRUE(AddFavouriteTo(file, "abc"));
  EXPECT_EQ(readBytes(file), "abc\r\nabc\r\n");
  EXPECT_FALSE(AddFavouriteTo(tmp.file("no/such/ReUse.txt"), "abc"));
}

// A title that would push the file past what the list reads (4 MiB) is
// refused: the list would never show it.
TEST(EntryHelpers, AFavouriteNeverGrowsTheFilePastWhatTheListReads) {
  kvtest::TempDir tmp;
  const std::string file = tmp.file("ReUse.txt");
  std::string bytes;
  const std::string line = std::string(98, 'x') + "\r\n";
  while (bytes.size() + line.size() <= (4u << 20) - 100) bytes += line;
  bytes += "last\r\n";
  kvtest::writeBytes(file, bytes);
  const std::size_t room = (4u << 20) - bytes.size() - 2;
  EXPECT_FALSE(AddFavouriteTo(file, std::string(room + 1, 'y')));
  EXPECT_TRUE(readBytes(file) == bytes);
  ASSERT_TRUE(AddFavouriteTo(file, std::string(room, 'z')));
  const auto lines = LoadFavourites(file);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), std::string(room, 'z'));
  EXPECT_FALSE(AddFavouriteTo(file, "one more"));
}

}  // namespace
