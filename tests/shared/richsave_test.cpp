/*
 * Tests the saver that turns a rich document into plain text or into an HTML page with numbered
 * bitmap files beside it. Each test builds a Doc, wraps it in a TRPDocumentSaver, and fills the
 * saver's Context with what it needs: the style, a background, and callbacks for control text and
 * jump URLs. It then writes into a TempDir. Text output is compared byte for byte with golden
 * fixture files or literal strings. HTML output is checked through its head, body, font tags,
 * links and image file names. The failure tests require a false result and leave older files and
 * folders as they were.
 */
#include "richsave.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QObject>
#include <filesystem>
#include <memory>

#include "bmpfile.h"
#include "gbk.h"
#include "rpstyle.h"
#include "test_support.h"

using namespace kv;
using kvtest::readBytes;
using kvtest::TempDir;

namespace {

// A document that can hold control items as a view would.
struct Doc : TRPDocument {
  using TRPDocument::AddControlItem;
};

// One-colour RGB32 image, used both as document pictures and as the expected content of saved
// bitmaps through EncodeBmp.
QImage solid(int w, int h, QColor c) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(c);
  return img;
}

// Image list of n 4 x 3 images in which image i has red 10 * i, so the images differ while 10 * i
// stays within 255.
std::shared_ptr<TImageList> imageList(int n) {
  auto list = std::make_shared<TImageList>();
  list->Width = 4;
  list->Height = 3;
  for (int i = 0; i < n; ++i) list->Images.push_back(solid(4, 3, QColor(10 * i, 0, 0)));
  return list;
}

// Counts every entry of a folder, files and folders alike; the tests use it to prove that no
// temporary or extra image file was left behind.
int fileCount(const std::string& dir) {
  int n = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) (void)e, ++n;
  return n;
}

// ---------------------------------------------------------------- SaveText

struct TextCase {
  // Fixture file name under shared/data/richsave/; it also gives the test its name.
  const char* golden;
  // Width handed to SaveText; the centred and rule cases each run at two widths, one of them
  // narrower than the text or zero.
  int lineWidth;
  void (*build)(Doc&);
};

// Lets gtest print a case by its golden file name instead of its raw fields.
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.golden;
}

class SaveTextGolden : public ::testing::TestWithParam<TextCase> {};

TEST_P(SaveTextGolden, MatchesByteForByte) {
  const TextCase& c = GetParam();
  Doc doc;
  c.build(doc);
  TRPDocumentSaver saver(doc);
  TempDir dir;
  const std::string out = dir.file("out.txt");
  // The output is written into a fresh folder, so nothing from another case can be read back.
  ASSERT_TRUE(saver.SaveText(out, c.lineWidth));
  // Both sides are compared as hex, so a mismatch shows the differing bytes, including CR LF pairs
  // and double-byte characters.
  EXPECT_EQ(kvtest::toHex(readBytes(out)),
            kvtest::toHex(readBytes(kvtest::fixture(std::string("shared/data/richsave/") + c.golden))));
}

// Test names are the golden name up to its first dot, for example "one_item.txt" becomes
// "one_item"; the names must stay unique.
INSTANTIATE_TEST_SUITE_P(Files, SaveTextGolden,
                         ::testing::Values(
                             // One item that starts a line: an empty first line, no final line end.
                             TextCase{"one_item.txt", 100, [](Doc& d) { d.AddFromNewLine("abc", 0); }},
                             // A cell between two runs stays on their line; one after a rule
                             // starts its own line.
                             TextCase{"text_cell_text.txt", 4,
                                      [](Doc& d) {
                                        d.AddFromNewLine(gbk::lit("字典"), 0);
                                        // A cell given a null image, so only its bracketed text
                                        // can reach the text file.
                                        d.AddQz("[A1]", QImage());
                                        d.Add(" end", 0);
                                        d.AddBreak();
                                        d.AddQz("[B2]", QImage());
                                        d.Add("x", 0);
                                      }},
                             TextCase{"centred_30.txt", 30, [](Doc& d) { d.AddCenterLine("0123456789", 0); }},
                             TextCase{"centred_5.txt", 5, [](Doc& d) { d.AddCenterLine("0123456789", 0); }},
                             TextCase{"rule.txt", 10,
                                      [](Doc& d) {
                                        d.AddFromNewLine("a", 0);
                                        d.AddBreak();
                                        d.AddFromNewLine("b", 0);
                                      }},
                             TextCase{"rule_0.txt", 0,
                                      [](Doc& d) {
                                        d.AddFromNewLine("a", 0);
                                        d.AddBreak();
                                        d.AddFromNewLine("b", 0);
                                      }}),
                         [](const ::testing::TestParamInfo<TextCase>& i) {
                           std::string n = i.param.golden;
                           return n.substr(0, n.find('.'));
                         });

TEST(SaveText, PicturesBulletsAndControlsBreakLinesAndControlsWriteTheirText) {
  Doc doc;
  QObject control;
  auto list = imageList(1);
  doc.AddFromNewLine("a", 0);
  doc.AddPicture(solid(2, 2, Qt::red));  // starts a line
  doc.AddPicture(solid(2, 2, Qt::red));  // beside the first
  doc.AddBullet(0, list, false);         // continues
  doc.AddHotSpot(0, list, true);         // starts a line
  doc.AddNamedCheckPoint("cp");          // nothing
  doc.AddControlItem(&control, false);
  doc.Add("b", 0);
  TRPDocumentSaver saver(doc);
  std::vector<std::string> seen;
  // The callback gets the output file's folder with a trailing slash, the control and rpsfText;
  // whatever it puts in out is written where the control stands.
  saver.Context.SaveComponentToFile = [&](const AnsiString& path, QObject* me, TRPSaveFormat fmt,
                                          AnsiString& out) {
    EXPECT_EQ(me, &control);
    EXPECT_EQ(fmt, rpsfText);
    seen.push_back(path);
    out = "<ctl>";
  };
  TempDir dir;
  ASSERT_TRUE(saver.SaveText(dir.file("t.txt"), 10));
  // Line ends are CR LF, each line-starting item writes its line end before itself, and the file
  // has no final line end.
  EXPECT_EQ(readBytes(dir.file("t.txt")), "\r\na\r\n\r\n\r\n<ctl>b");
  ASSERT_EQ(seen.size(), 1u);
  // The path is the folder of t.txt, not the file itself.
  EXPECT_EQ(seen[0], dir.path() + "/");
}

TEST(SaveText, AFailedSaveReportsFalseAndLeavesTheOldFileWhole) {
  Doc doc;
  doc.AddFromNewLine("new", 0);
  TRPDocumentSaver saver(doc);
  TempDir dir;
  // The parent folder does not exist: the save fails and must not create it.
  EXPECT_FALSE(saver.SaveText(dir.file("missing/t.txt"), 10));
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));

  const std::string ro = dir.file("ro.txt");
  kvtest::writeBytes(ro, "old");
  ::chmod(ro.c_str(), 0444);
  // A read-only target: the save fails and the old bytes stay.
  EXPECT_FALSE(saver.SaveText(ro, 10));
  EXPECT_EQ(readBytes(ro), "old");
  // Only ro.txt is in the folder, so the failed write removed any temporary file it made.
  EXPECT_EQ(fileCount(dir.path()), 1);  // no temporary left behind

  const std::string rw = dir.file("rw.txt");
  kvtest::writeBytes(rw, "a much longer old content");
  // The new content is shorter than the old, and the check below proves the file is replaced
  // whole, with no tail of the old bytes left.
  EXPECT_TRUE(saver.SaveText(rw, 10));
  EXPECT_EQ(readBytes(rw), "\r\nnew");
}

// ---------------------------------------------------------------- HTML helpers

TEST(HtmlEscape, Table) {
  // Entities are written without semicolons. In a run of blanks all but the last become &nbsp, and
  // a single blank stays. Double-byte text passes through unchanged. Only the ampersand of an
  // existing entity is escaped.
  struct {
    std::string in, out;
  } cases[] = {
      {"<", "&lt"},
      {">", "&gt"},
      {"&", "&amp"},
      {"&amp", "&ampamp"},  // inserted entities are not escaped again
      {"a<b>&c", "a&ltb&gt&ampc"},
      {" ", " "},
      {"  ", "&nbsp "},
      {"   ", "&nbsp&nbsp "},
      {"a    b", "a&nbsp&nbsp&nbsp b"},
      {gbk::lit("字 典"), gbk::lit("字 典")},
      {"", ""},
  };
  for (auto& c : cases) EXPECT_EQ(HtmlEscape(c.in), c.out) << c.in;
}

// Points map to the seven HTML sizes in bands: up to 8 is 1, 9–10 is 2, 11–12 is 3, 13–14 is 4,
// 15–18 is 5, 19–24 is 6, and 25 or more is 7. Zero and negative points give 1.
TEST(HtmlFontSize, Table) {
  struct {
    int points, size;
  } cases[] = {{-3, 1}, {0, 1},  {8, 1},  {9, 2},  {10, 2}, {11, 3}, {12, 3}, {13, 4},
               {14, 4}, {15, 5}, {18, 5}, {19, 6}, {24, 6}, {25, 7}, {72, 7}};
  for (auto& c : cases) EXPECT_EQ(HtmlFontSize(c.points), c.size) << c.points;
}

TEST(HtmlColor, IsRedGreenBlueInUpperCaseHex) {
  EXPECT_EQ(HtmlColor(clRed), "\"#FF0000\"");
  EXPECT_EQ(HtmlColor(clNavy), "\"#000080\"");
  // The colour keeps red in its low byte, so 0x00ABCDEF reads back as #EFCDAB, and the quotes are
  // part of the result.
  EXPECT_EQ(HtmlColor(0x00ABCDEF), "\"#EFCDAB\"");
  EXPECT_EQ(HtmlColor(clWhite), "\"#FFFFFF\"");
}

TEST(HtmlFont, AbsoluteAndRelativeTags) {
  TFontInfo f;
  f.FontName = "Arial";
  f.Size = 12;
  f.Color = clBlue;
  f.Style = fsBold | fsUnderline;
  const std::string open = "<FONT size=3 color=\"#0000FF\" face=\"Arial\">";
  EXPECT_EQ(HtmlFontOpen(f, 0, false), open + "<B><U>");
  EXPECT_EQ(HtmlFontClose(f, 0, false), "</B></U></FONT>");
  // Base italic and bold: italic is switched off, underline on.
  EXPECT_EQ(HtmlFontOpen(f, fsItalic | fsBold, true), open + "</I><U>");
  EXPECT_EQ(HtmlFontClose(f, fsItalic | fsBold, true), "</U><I></FONT>");
  // A face name cannot end the attribute early.
  f.FontName = "A\"B";
  // Inside the attribute the quote becomes &quot; with its semicolon, unlike body text escaping.
  EXPECT_NE(HtmlFontOpen(f, 0, true).find("face=\"A&quot;B\">"), std::string::npos);
}

// ---------------------------------------------------------------- SaveHTML

struct HtmlFixture : ::testing::Test {
  TRPStyle style;
  Doc doc;
  TRPDocumentSaver saver{doc};
  TempDir dir;
  std::string file = dir.file("page.htm");

  void SetUp() override {
    // The style's colour becomes the page's bgcolor, #FFFFFF here.
    style.Color = clWhite;
    // SaveHTML needs a style; without one it writes nothing (see WithoutStyleNothingIsWritten).
    saver.Context.Style = &style;
  }
  // Image files are named from the prefix "img" plus a number and ".bmp", next to the page; the
  // page's bytes are returned for checking.
  std::string save(TRPSaveOptions o = 0, const std::string& title = "T") {
    EXPECT_TRUE(saver.SaveHTML(file, title, "img", o));
    return readBytes(file);
  }
  // The body between the head and the closing lines.
  std::string body(const std::string& html) {
    // The body starts after "Arial\">\r\n", which is 9 bytes, hence the + 9 and - 9 below. It ends
    // before the last CR LF and closing FONT tag. If either mark is missing, the whole page is
    // returned so the failure message shows it.
    auto a = html.find("Arial\">\r\n");
    auto b = html.rfind("\r\n</FONT>");
    return a == std::string::npos || b == std::string::npos ? html : html.substr(a + 9, b - a - 9);
  }
};

TEST_F(HtmlFixture, WholePage) {
  std::vector<std::int32_t> asked;
  saver.Context.URLNeeded = [&](std::int32_t id, AnsiString& url) {
    asked.push_back(id);
    // Jump 7 gets a URL whose & and quotes must be escaped in the attribute; jump 8 gets an empty
    // URL, and its text is written with no link around it.
    url = id == 7 ? "a.htm?x=1&y=\"2\"" : "";
  };
  // Jump ids are numbered from FirstJumpNo in document order, so "jump" is 7 and "end" is 8.
  doc.FirstJumpNo = 7;
  doc.AddFromNewLine("one  <two>", 0);
  doc.Add("jump", 4);
  doc.AddQz("[X]", QImage());
  doc.AddFromNewLine("bold", 1);
  doc.AddCenterLine("mid", 0);
  doc.AddFromNewLine("after", 0);
  doc.AddBreak();
  doc.AddNamedCheckPoint("c");
  doc.AddFromNewLine("end", 5);
  // The title is escaped like body text: "<" becomes "&lt", "&" becomes "&amp", and single blanks
  // stay.
  const std::string html = save(0, "a<b & c");
  EXPECT_EQ(html,
            "<HTML><HEAD><TITLE>a&ltb &amp c</TITLE></HEAD>\r\n"
            "<BODY bgcolor=\"#FFFFFF\"\r\n"
            "      leftmargin=5>\r\n"
            "<FONT size=2 color=\"#000000\" face=\"Arial\">\r\n"
            "one&nbsp &lttwo&gt"
            "<A href=\"a.htm?x=1&amp;y=&quot;2&quot;\"><FONT size=2 color=\"#008000\" "
            "face=\"Arial\"><U>jump</U></FONT></A>"
            "[X]<BR>\r\n"
            "<FONT size=2 color=\"#0000FF\" face=\"Arial\"><B>bold</B></FONT>"
            "<CENTER>mid</CENTER>"
            "after<HR noshade size=1>\r\n"
            "\r\n<A name=RichPaneCheckPoint0></A>\r\n"
            "<FONT size=2 color=\"#008000\" face=\"Arial\"><U>end</U></FONT>\r\n"
            "</FONT>\r\n"
            "</BODY></HTML>\r\n");
  // URLNeeded is asked once for each jump, in order, even when it returns no URL.
  EXPECT_EQ(asked, (std::vector<std::int32_t>{7, 8}));
}

TEST_F(HtmlFixture, JumpsAndHotSpotsAreNumberedFromFirstJumpNo) {
  std::vector<std::int32_t> asked;
  saver.Context.URLNeeded = [&](std::int32_t id, AnsiString& url) {
    asked.push_back(id);
    url = "u" + std::to_string(id);
  };
  doc.FirstJumpNo = 100;
  auto list = imageList(1);
  doc.AddFromNewLine("j", 5);
  // The hot spot comes after the jump, so its id is 101; its image becomes img1.bmp wrapped in a
  // link to u101.
  doc.AddHotSpot(0, list, false);
  const std::string b = body(save());
  EXPECT_EQ(asked, (std::vector<std::int32_t>{100, 101}));
  EXPECT_NE(b.find("<A href=\"u101\"><IMG src=\"img1.bmp\"></A>"), std::string::npos) << b;
}

TEST_F(HtmlFixture, BulletsShareAFilePicturesDoNot) {
  auto list = imageList(2);
  // Bullets with the same list index share one file (index 0 is img1 both times). Each picture
  // gets its own file even when its pixels match another's.
  doc.AddBullet(0, list, true);
  doc.AddBullet(1, list, false);
  doc.AddBullet(0, list, false);
  doc.AddPicture(solid(3, 2, Qt::green));
  doc.AddPicture(solid(3, 2, Qt::green));
  const std::string b = body(save());
  EXPECT_EQ(b,
            "<IMG src=\"img1.bmp\"><IMG src=\"img2.bmp\"><IMG src=\"img1.bmp\">"
            "<BR>\r\n<IMG src=\"img3.bmp\"><IMG src=\"img4.bmp\">")
      << b;
  // Five entries: the page plus four bitmaps.
  EXPECT_EQ(fileCount(dir.path()), 5);
  // A bullet file holds the image on the background colour, a picture its
  // own pixels.
  EXPECT_EQ(readBytes(dir.file("img2.bmp")), EncodeBmp(list->Images[1]));
  EXPECT_EQ(readBytes(dir.file("img3.bmp")), EncodeBmp(solid(3, 2, Qt::green)));
}

TEST_F(HtmlFixture, NumberingSkipsExistingFilesUnlessTheyMayBeOverwritten) {
  // img1 is writable, img2 read-only and img3 a folder, so without overriding the picture's file
  // becomes img4.
  kvtest::writeBytes(dir.file("img1.bmp"), "keep");
  kvtest::writeBytes(dir.file("img2.bmp"), "ro");
  ::chmod(dir.file("img2.bmp").c_str(), 0444);
  std::filesystem::create_directory(dir.file("img3.bmp"));
  doc.AddPicture(solid(1, 1, Qt::blue));
  EXPECT_NE(save().find("<IMG src=\"img4.bmp\">"), std::string::npos);
  EXPECT_EQ(readBytes(dir.file("img1.bmp")), "keep");
  // The counter holds the last number used.
  EXPECT_EQ(saver.ImageCounter, 4);

  // Overriding reuses a writable file, never a read-only one or a folder.
  EXPECT_NE(save(rpsoOverrideImages).find("<IMG src=\"img1.bmp\">"), std::string::npos);
  EXPECT_EQ(readBytes(dir.file("img1.bmp")), EncodeBmp(solid(1, 1, Qt::blue)));
  EXPECT_EQ(readBytes(dir.file("img2.bmp")), "ro");
}

TEST_F(HtmlFixture, BackgroundPictureIsSavedAndNamedInTheBody) {
  saver.Context.BackgroundBitmap = solid(8, 8, Qt::yellow);
  saver.Context.BackgroundStyle = bsTiled;
  // A fixed tiled background adds background and bgproperties=fixed lines to the BODY tag, and the
  // picture is saved as the first image file.
  std::string html = save();
  EXPECT_NE(
      html.find("<BODY bgcolor=\"#FFFFFF\"\r\n      background=\"img1.bmp\"\r\n      bgproperties=fixed\r\n"),
      std::string::npos)
      << html;
  saver.Context.BackgroundStyle = bsTiledAndScrolled;
  // img1.bmp now exists and is not overridden, so the second save names img2.bmp.
  html = save();
  // The first run's file is kept; scrolled tiles are not fixed.
  EXPECT_NE(html.find("background=\"img2.bmp\"\r\n      leftmargin=5>"), std::string::npos) << html;
}

TEST_F(HtmlFixture, ControlsWriteTheirTextAsALine) {
  QObject control;
  doc.AddFromNewLine("a", 0);
  doc.AddControlItem(&control, false);
  doc.AddControlItem(&control, false);
  doc.AddFromNewLine("b", 0);
  int calls = 0;
  saver.Context.SaveComponentToFile = [&](const AnsiString&, QObject* me, TRPSaveFormat f, AnsiString& out) {
    EXPECT_EQ(me, &control);
    EXPECT_EQ(f, rpsfHTML);
    // The first call returns "<X>" and the second returns nothing; the expected body holds the
    // first control's text followed by the line ends around the second.
    out = calls++ == 0 ? "<X>" : "";
  };
  EXPECT_EQ(body(save()), "a<X>\r\n<BR>\r\nb");
}

TEST_F(HtmlFixture, WithoutStyleNothingIsWritten) {
  saver.Context.Style = nullptr;
  doc.AddFromNewLine("a", 0);
  // With no style the save reports false before creating the page file.
  EXPECT_FALSE(saver.SaveHTML(file, "t", "img", 0));
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(HtmlFixture, AFailedSaveLeavesNoPage) {
  doc.AddPicture(solid(2, 2, Qt::red));
  doc.AddPicture(solid(2, 2, Qt::red));
  const std::string dirPath = dir.file("pages");
  std::filesystem::create_directory(dirPath);
  // The page's name is taken by a folder: the pictures are written whole,
  // then the page fails.
  std::filesystem::create_directory(dirPath + "/page.htm");
  // The two pictures are written before the page, which then fails because its name is a folder.
  EXPECT_FALSE(saver.SaveHTML(dirPath + "/page.htm", "t", "img", 0));
  // Three entries: the two bitmaps and the folder named page.htm.
  EXPECT_EQ(fileCount(dirPath), 3);
  EXPECT_EQ(readBytes(dirPath + "/img2.bmp"), EncodeBmp(solid(2, 2, Qt::red)));
  // A picture that cannot be written fails the save before the page.
  EXPECT_FALSE(saver.SaveHTML(dir.file("none/page.htm"), "t", "img", 0));
  EXPECT_FALSE(std::filesystem::exists(dir.file("none")));
  // A read-only page is not replaced.
  kvtest::writeBytes(file, "old");
  ::chmod(file.c_str(), 0444);
  // A read-only page makes the save fail and keeps its old bytes.
  EXPECT_FALSE(saver.SaveHTML(file, "t", "img", 0));
  EXPECT_EQ(readBytes(file), "old");
}

}  // namespace
