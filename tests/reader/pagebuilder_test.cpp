#include "pagebuilder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "appdirs.h"
#include "fileops.h"
#include "heldfolder.h"
#include "htmlescape.h"
#include "myconfig.h"
#include "pageaccess.h"
#include "paths.h"
#include "qzclass.h"
#include "test_support.h"

using namespace kv;
using kvtest::toHex;

namespace {

// Puts CRLF after every line, the last one included, so join({"a","b"}) gives "a\r\nb\r\n" and an
// empty list gives an empty string.
std::string join(std::initializer_list<std::string> lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

// Rows 1 to 33 of every page.
const std::string kFixedHead = join({
    "<HTML>",
    "<HEAD>",
    "<META http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">",
    "<title>Qelmora</title>",
    "</HEAD>",
    "<script language=\"JavaScript\">",
    "    var currentpos,timer,speed,speedget=100;",
    "    function GetSpeed(selObj){",
    "        speed=selObj.options[selObj.selectedIndex].value;",
    "        if(speed==1) speedget=200;",
    "        if(speed==2) speedget=100;",
    "        if(speed==3) speedget=50;",
    "        if(speed==4) speedget=20;",
    "    }",
    "    function initialize()",
    "    {",
    "        timer=setInterval(\"scrollwindow()\",speedget);",
    "    }",
    "    function sc(){",
    "        clearInterval(timer);",
    "    }",
    "    function scrollwindow()",
    "    {",
    "        currentpos=document.body.scrollTop;",
    "        window.scroll(0,++currentpos);",
    "        if (currentpos != document.body.scrollTop)",
    "            sc();",
    "    }",
    "    document.onmousedown=sc;",
    "    document.ondblclick=initialize;",
    "    </script>",
    "<style type=text/css>",
    "body {",
});

// Starts with its own CRLF; body() requires every page to end with exactly these bytes.
const std::string kTail = "\r\n</table>\r\n</BODY>\r\n</HTML>";

// Each test gets a fresh temporary root, access, config and builder, so grants and settings never
// carry over between tests.
class PageBuilderTest : public ::testing::Test {
 protected:
  // The folders are created before HeldFolder::Open is called on them, so the library and qz areas
  // are granted over folders that already exist.
  PageBuilderTest() {
    std::filesystem::create_directories(root.path() + "/lib/images");
    std::filesystem::create_directories(root.path() + "/qz");
    std::filesystem::create_directories(root.path() + "/pics");
    access.AllowLibrary(HeldFolder::Open(lib));
    access.AllowQz(HeldFolder::Open(qzDir));
    // The three keys are a plain one, one holding a quote and one holding angle brackets; the
    // escaping tests rely on the last two. QzWidth and QzHeight of 16 and 18 appear as the width
    // and height of every expected key image.
    qz = {{"A1", qzDir + "a1.gif"}, {"a\"b", qzDir + "q.gif"}, {"<k>", qzDir + "k.gif"}};
    b.Access = &access;
    b.Config = &config;
    b.QzWidth = 16;
    b.QzHeight = 18;
    b.PicDir = lib + "images/";
    // Captures this rather than the map's contents, so a test that reassigns qz later is looked up
    // against the new map. An unknown key gives nullopt, and the builder then leaves the bracketed
    // text as it stands.
    b.Qz = [this](const AnsiString& key) -> std::optional<AnsiString> {
      auto it = qz.find(key);
      if (it == qz.end()) return std::nullopt;
      return it->second;
    };
  }
  // Converts into a fresh buffer and copies its bytes out, so each call is independent of earlier
  // ones.
  std::string page(const AnsiString& text) {
    FBuff buf;
    b.TextToHtml(text, buf);
    return std::string(buf.View());
  }
  // The body of the page, between the head and the tail.
  std::string body(const AnsiString& text) {
    // The expected head is whatever WritePageHead writes for the current settings, so body() stays
    // valid after a test changes fonts or colours. For example, head + "x" + kTail yields "x".
    std::string p = page(text);
    FBuff head;
    b.WritePageHead(head);
    EXPECT_EQ(p.compare(0, head.Length(), head.View()), 0);
    EXPECT_TRUE(p.ends_with(kTail));
    return p.substr(head.Length(), p.size() - head.Length() - kTail.size());
  }

  // The address of a place's file, as the page's view serves it.
  std::string url(const std::string& areaAndPath) const {
    return "kvpage://" + access.Token() + "/" + areaAndPath;
  }

  // Declared before lib and qzDir because their initialisers read root.path(); members are built
  // in declaration order.
  kvtest::TempDir root;
  // Both end in "/" so a file name can be appended directly, as in qzDir + "a1.gif".
  const std::string lib = path::fromFs(root.path()) + "/lib/";
  const std::string qzDir = path::fromFs(root.path()) + "/qz/";
  FPageAccess access;
  FMyConfig config;
  FPageBuilder b;
  std::map<AnsiString, AnsiString> qz;
};

// Defaults give the GBK font name, a size of 16px taken from QzWidth, an empty text-decoration, a
// black text colour and a white background. The CRLF in the input becomes "<BR>\r\n", and the GBK
// bytes pass through unchanged.
TEST_F(PageBuilderTest, GoldenPageWithDefaultSettings) {
  std::string expected = kFixedHead +
                         join({
                             "    font-family:\"" + gbk::lit("宋体") + "\";",
                             "    font-size:16px;",
                             "    text-decoration: ;",
                             "    color: #000000;",
                             "}",
                             "</style>",
                             "",
                             "<BODY bgcolor=\"#FFFFFF\" >",
                             "<table width=\"100%\">",
                         }) +
                         "ab<BR>\r\n" + gbk::lit("中文") + "cd" + kTail;
  EXPECT_EQ(page("ab\r\n" + gbk::lit("中文") + "cd"), expected);
}

// The font size follows QzWidth, so 20 gives 20px. Underline and strike-out share one
// text-decoration line. A FontColor of 255 prints as #FF0000 because its low byte is taken as red.
TEST_F(PageBuilderTest, GoldenPageWithEveryStyleAndPicture) {
  FFontSettings& f = config.Font;
  f.FontName = "Kai";
  f.FontItalic = f.FontBold = f.FontUnderline = f.FontStrikeOut = true;
  f.FontColor = 255;
  f.BkColor = 0x123456;  // ignored under a picture
  f.BkType = 1;
  f.BkFileName = path::fromFs(root.path()) + "/pics/bg.jpg";
  // Without this grant the background file has no address in the bk area.
  access.AllowBackground(f.BkFileName);
  b.QzWidth = 20;
  std::string expected = kFixedHead +
                         join({
                             "    font-family:\"Kai\";",
                             "    font-size:20px;",
                             "    font-style: italic;",
                             "    font-weight: bold;",
                             "    text-decoration:  underline  line-through ;",
                             "    color: #FF0000;",
                             "}",
                             "</style>",
                             "",
                             "<BODY bgcolor=\"#FFFFFF\"  background=\"" + url("bk/bg.jpg") + "\" >",
                             "<table width=\"100%\">",
                         }) +
                         "x" + kTail;
  EXPECT_EQ(page("x"), expected);
}

// Empty text yields exactly the head followed by the tail.
TEST_F(PageBuilderTest, EmptyTextAndColours) {
  FBuff head;
  b.WritePageHead(head);
  EXPECT_EQ(page(""), std::string(head.View()) + kTail);
  // ColorText reverses byte order: 0x00563412 has low-to-high bytes 12, 34, 56, so it prints
  // "123456". For -1, only the low three 0xFF bytes count.
  EXPECT_EQ(ColorText(255), "FF0000");
  EXPECT_EQ(ColorText(0xFF0000), "0000FF");
  EXPECT_EQ(ColorText(0xFFFFFF), "FFFFFF");
  EXPECT_EQ(ColorText(0x00563412), "123456");
  EXPECT_EQ(ColorText(-1), "FFFFFF");  // only the three low bytes count
  // 0x00FF00 reads the same in either byte order, so the bgcolor is "#00FF00".
  config.Font.BkColor = 0x00FF00;
  EXPECT_NE(page("").find("<BODY bgcolor=\"#00FF00\" >\r\n"), std::string::npos);
}

// Keys in brackets become images from the qz area, and PIC names become images from lib/images.
// LINK and other tags vanish together with what they enclose. A lone \n, \r or \r\n each gives one
// break, an LF after an LF adds none, and a line end at the very end stays raw. The lowercase pic
// tag is never closed, so it is escaped as text.
TEST_F(PageBuilderTest, WhatEachMarkupBecomes) {
  const std::string qzTag =
      "<IMG src=\"" + url("qz/a1.gif") + "\"  width=\"16\"  height=\"18\"  ALT=\"A1\" border=\"0\" >";
  const std::string picTag =
      "<IMG src=\"" + url("lib/images/p.gif") + "\"  alt=\"p.gif\"  ISPIC=\"true\"  border=\"0\" >";
  struct Case {
    std::string text, body;
  } cases[] = {
      {"x[A1]y", "x" + qzTag + "y"},
      {"[nokey]", "[nokey]"},
      {"[a[A1]", "[a" + qzTag},
      {"<PIC>p.gif</PIC>", picTag},
      {"t<PIC src=1>p.gif</PIC>", "t" + picTag},
      {"<LINK to=x>see</LINK>z", "z"},
      {"<A>1<B>2</B>3</A>.", "."},
      {"a\nb", "a<BR>\r\nb"},
      {"a\r\nb", "a<BR>\r\nb"},
      {"a\rb", "a<BR>\r\nb"},
      {"a\n\nb", "a<BR>\r\nb"},
      {"a\r\rb", "a<BR>\r\n<BR>\r\nb"},
      {"ab\n", "ab\n"},
      {"<pic>p.gif</pic>", "&lt;pic&gt;p.gif&lt;/pic&gt;"},  // never closes: plain text
      {gbk::lit("经[A1]文"), gbk::lit("经") + qzTag + gbk::lit("文")},
      // A picture outside its folder shows its name and is not loaded.
      {"<PIC>../x.gif</PIC>", "../x.gif"},
      {"<PIC>/etc/x.gif</PIC>", "/etc/x.gif"},
      {"<PIC>sub\\..\\..\\x.gif</PIC>", "sub\\..\\..\\x.gif"},
      {"<PIC>sub/p.gif</PIC>",
       "<IMG src=\"" + url("lib/images/sub/p.gif") + "\"  alt=\"sub/p.gif\"  ISPIC=\"true\"  border=\"0\" >"},
      // A GBK name goes in its UTF-8 form, percent-encoded; a picture the
      // page's places do not hold gets no address.
      {gbk::lit("<PIC>经/图.gif</PIC>"), "<IMG src=\"" + url("lib/images/%E7%BB%8F/%E5%9B%BE.gif") +
                                             "\"  alt=\"" + gbk::lit("经/图.gif") +
                                             "\"  ISPIC=\"true\"  border=\"0\" >"},
  };
  // On failure, the input is printed as hex so stray control and GBK bytes can be seen.
  for (const auto& c : cases) EXPECT_EQ(body(c.text), c.body) << toHex(c.text);
}

// A page naming many pictures that are missing shows each one's tag as a
// single look-up gives it; names written in another letter case keep their
// spelling (the file is found when it is asked for).
TEST_F(PageBuilderTest, ManyMissingPicturesEachShowAsBefore) {
  // A second folder is used whose real subfolder is "Images" while PicDir says "images", so names
  // that differ only in letter case must still produce the tags the test expects.
  kvtest::TempDir dir;
  std::filesystem::create_directories(dir.path() + "/Images/Sub");
  std::filesystem::create_directories(dir.path() + "/qz");
  for (int i = 0; i < 200; ++i)
    kvtest::writeBytes(dir.path() + "/Images/f" + std::to_string(i) + ".gif", "x");
  kvtest::writeBytes(dir.path() + "/Images/Lotus.GIF", "x");
  kvtest::writeBytes(dir.path() + "/Images/Sub/Deep.gif", "x");
  kvtest::writeBytes(dir.path() + "/qz/a1.gif", "x");
  const std::string base = path::fromFs(dir.path());
  // Re-granting the library and qz areas here makes this folder the one url() addresses point
  // into.
  access.AllowLibrary(HeldFolder::Open(base));
  access.AllowQz(HeldFolder::Open(base + "/qz/"));
  b.PicDir = base + "/images/";
  // The lookup lambda reads the reassigned map. A1 maps to "A1.GIF" although the file on disk is
  // "a1.gif", and the tag keeps that spelling.
  qz = {{"A1", base + "/qz/A1.GIF"}, {"B2", base + "/qz/b2.gif"}};

  auto picTag = [&](const std::string& name, const std::string& rel) {
    return "<IMG src=\"" + url("lib/" + rel) + "\"  alt=\"" + name + "\"  ISPIC=\"true\"  border=\"0\" >";
  };
  auto qzTag = [&](const std::string& key, const std::string& rel) {
    return "<IMG src=\"" + url("qz/" + rel) + "\"  width=\"16\"  height=\"18\"  ALT=\"" + key +
           "\" border=\"0\" >";
  };
  std::string text, want;
  // A thousand missing names, m0.gif to m999.gif, each still get a tag. At i = 0, 100, …, 900, ten
  // groups of case-shifted and backslashed names and both keys are added.
  for (int i = 0; i < 1000; ++i) {
    const std::string name = "m" + std::to_string(i) + ".gif";
    text += "<PIC>" + name + "</PIC>";
    want += picTag(name, "images/" + name);
    if (i % 100 == 0) {
      text += "<PIC>lotus.gif</PIC><PIC>sub\\DEEP.GIF</PIC>[A1][B2]";
      // The backslash of "sub\DEEP.GIF" becomes "/" in the address, while the alt text keeps it as
      // written.
      want += picTag("lotus.gif", "images/lotus.gif") + picTag("sub\\DEEP.GIF", "images/sub/DEEP.GIF") +
              qzTag("A1", "A1.GIF") + qzTag("B2", "b2.gif");
    }
  }
  EXPECT_EQ(body(text), want);
}

// Both links sit inside the images folder. in.gif leads to a file in the library and gets an
// address; out.gif leads outside, so only its name is shown.
TEST_F(PageBuilderTest, APictureLinkIsJudgedByWhereItLeads) {
  kvtest::TempDir tmp;
  namespace fs = std::filesystem;
  fs::create_directories(tmp.path() + "/lib/images");
  kvtest::writeBytes(tmp.path() + "/lib/images/p.gif", "p");
  kvtest::writeBytes(tmp.path() + "/o.gif", "o");
  fs::create_symlink(tmp.path() + "/lib/images/p.gif", tmp.path() + "/lib/images/in.gif");
  fs::create_symlink(tmp.path() + "/o.gif", tmp.path() + "/lib/images/out.gif");
  access.AllowLibrary(HeldFolder::Open(tmp.path() + "/lib/"));
  b.PicDir = tmp.path() + "/lib/images/";
  EXPECT_NE(body("<PIC>in.gif</PIC>").find("<IMG src=\"" + url("lib/images/in.gif")), std::string::npos);
  EXPECT_EQ(body("<PIC>out.gif</PIC>"), "out.gif");
}

// Text escaping covers only &, < and >. Quotes are escaped only inside attribute values such as
// ALT and alt, and a picture name goes into its address percent-encoded.
TEST_F(PageBuilderTest, EverythingPutIntoThePageIsEscaped) {
  struct Case {
    std::string text, body;
  } cases[] = {
      {"a<b", "a&lt;b"},
      {"&", "&amp;"},
      {"</script>", "&lt;/script&gt;"},
      {"a>b \"q\" 'r'", "a&gt;b \"q\" 'r'"},
      // A quote inside a key: in the ALT text of a known key, as text otherwise.
      {"[a\"b]",
       "<IMG src=\"" + url("qz/q.gif") + "\"  width=\"16\"  height=\"18\"  ALT=\"a&quot;b\" border=\"0\" >"},
      {"[x\"y]", "[x\"y]"},
      {"[<k>]", "[&lt;k&gt;]"},  // "<" inside a bracket starts a tag that never closes
      {"[&x]", "[&amp;x]"},
      {"<PIC>a\"b&.gif</PIC>", "<IMG src=\"" + url("lib/images/a%22b%26.gif") +
                                   "\"  alt=\"a&quot;b&amp;.gif\"  ISPIC=\"true\"  "
                                   "border=\"0\" >"},
      // A lead byte before "<" is not allowed to hide it.
      {"\x81<script>", "\x81&lt;script&gt;"},
  };
  for (const auto& c : cases) EXPECT_EQ(body(c.text), c.body) << c.text;
}

// The escaping changes exactly the bytes HTML gives a meaning, wherever they
// stand (after a lead byte, next to a NUL, in long plain runs), and nothing
// else.
TEST(HtmlEscape, TrickyInputs) {
  // A long run of one high byte checks that escaping holds across long plain stretches on both
  // sides of a special byte.
  const std::string run(5000, '\xB0');
  struct Case {
    std::string in, text, attr;
  } cases[] = {
      {"", "", ""},
      {"plain", "plain", "plain"},
      {"&<>\"'", "&amp;&lt;&gt;\"'", "&amp;&lt;&gt;&quot;&#39;"},
      {"<<&&>>", "&lt;&lt;&amp;&amp;&gt;&gt;", "&lt;&lt;&amp;&amp;&gt;&gt;"},
      {"\x81<\x81>\x81&\x81\"", "\x81&lt;\x81&gt;\x81&amp;\x81\"", "\x81&lt;\x81&gt;\x81&amp;\x81&quot;"},
      {std::string("a\0<b\0", 5), std::string("a\0&lt;b\0", 8), std::string("a\0&lt;b\0", 8)},
      {"&amp;", "&amp;amp;", "&amp;amp;"},
      {run + "<" + run, run + "&lt;" + run, run + "&lt;" + run},
      {"'" + run + "'", "'" + run + "'", "&#39;" + run + "&#39;"},
      {"\xFF\xFE\x7F\x01 ", "\xFF\xFE\x7F\x01 ", "\xFF\xFE\x7F\x01 "},
      {gbk::lit("经<文>") + "\xD0\x5C", gbk::lit("经&lt;文&gt;") + "\xD0\x5C",
       gbk::lit("经&lt;文&gt;") + "\xD0\x5C"},
  };
  for (const auto& c : cases) {
    FBuff text, attr;
    // Pre-filling with "x" checks that appendHtmlAttr adds to the end of the buffer instead of
    // replacing it.
    attr.Append("x");  // appends after what is there
    appendHtmlText(text, c.in);
    appendHtmlAttr(attr, c.in);
    EXPECT_EQ(std::string(text.View()), c.text) << toHex(c.in);
    EXPECT_EQ(std::string(attr.View()), "x" + c.attr) << toHex(c.in);
    EXPECT_EQ(htmlAttr(c.in), c.attr) << toHex(c.in);
  }
  // Every byte on its own, between two plain bytes.
  for (int byte = 0; byte < 256; ++byte) {
    const char ch = static_cast<char>(byte);
    std::string mid(1, ch);
    switch (ch) {
      case '&':
        mid = "&amp;";
        break;
      case '<':
        mid = "&lt;";
        break;
      case '>':
        mid = "&gt;";
        break;
      default:
        break;
    }
    // Quotes escape only in attributes; every other byte uses the same result as in text.
    std::string midAttr = ch == '"' ? "&quot;" : ch == '\'' ? "&#39;" : mid;
    FBuff text;
    appendHtmlText(text, std::string("a") + ch + "b");
    EXPECT_EQ(std::string(text.View()), "a" + mid + "b") << byte;
    EXPECT_EQ(htmlAttr(std::string("a") + ch + "b"), "a" + midAttr + "b") << byte;
  }
}

TEST_F(PageBuilderTest, FontNameAndPathsCannotLeaveTheirPlace) {
  // Each special character of the font name becomes a CSS hex escape followed by a space, e.g. '"'
  // becomes "\22 ", '}' becomes "\7D " and '\' becomes "\5C ", while letters stay as they are.
  config.Font.FontName = "x\"}</style><script>\\";
  std::string p = page("");
  EXPECT_NE(p.find("    font-family:\"x\\22 \\7D \\3C \\2F style\\3E \\3C script\\3E \\5C \";\r\n"),
            std::string::npos);
  EXPECT_EQ(p.find("</style><script>"), std::string::npos);
  // A GBK name keeps its characters, even one whose second byte is "\".
  config.Font.FontName = gbk::lit("宋体") + "\xD0\x5C";
  EXPECT_NE(page("").find("font-family:\"" + gbk::lit("宋体") + "\xD0\x5C\";"), std::string::npos);
  config.Font.BkType = 1;
  config.Font.BkFileName = path::fromFs(root.path()) + "/pics/a\" onload=\"x.jpg";
  access.AllowBackground(config.Font.BkFileName);
  // The background path is percent-encoded in its address: '"' becomes %22, a space %20 and '='
  // %3D, so the attribute value cannot be closed early.
  EXPECT_NE(page("").find(" background=\"" + url("bk/a%22%20onload%3D%22x.jpg") + "\" "), std::string::npos);
}

// Goes through QzLookupOf instead of the map. K1 gets an address, K2 is unknown and stays as text,
// and K3's file climbs out of its folder, so its tag has an empty src.
TEST_F(PageBuilderTest, KeysOfTheReadersTable) {
  FQzClass table;
  table.Dir = qzDir;
  table.AddItem("K1", "k1.gif");
  table.AddItem("K3", "..\\lib\\k3.gif");  // climbs out of its folder: no address
  b.Qz = QzLookupOf(table);
  EXPECT_EQ(body("[K1][K2][K3]"),
            "<IMG src=\"" + url("qz/k1.gif") +
                "\"  width=\"16\"  height=\"18\"  ALT=\"K1\" border=\"0\" >[K2]"
                "<IMG src=\"\"  width=\"16\"  height=\"18\"  ALT=\"K3\" border=\"0\" >");
}

// A new buffer owns no storage, and null or empty appends allocate nothing. The first real append
// reserves one DefaultStep, and growth past it adds another step. A NUL is always kept after the
// data.
TEST(FBuffTest, GrowsInStepsAndKeepsANul) {
  FBuff b;
  EXPECT_EQ(b.Data(), nullptr);
  EXPECT_EQ(b.Capacity, 0u);
  b.AppendStr(nullptr).AppendStr("").Append("");
  EXPECT_EQ(b.Capacity, 0u);
  b.Append("abc");
  EXPECT_EQ(b.Capacity, FBuff::DefaultStep);
  EXPECT_STREQ(b.Data(), "abc");
  b.Append(std::string(FBuff::DefaultStep, 'x'));
  EXPECT_EQ(b.Capacity, 2 * FBuff::DefaultStep);
  EXPECT_EQ(b.Length(), FBuff::DefaultStep + 3);
  EXPECT_EQ(b.Data()[b.Length()], '\0');
  // Truncating to a larger length leaves the content untouched.
  b.Truncate(b.Length() + 1);  // larger: nothing
  EXPECT_EQ(b.Length(), FBuff::DefaultStep + 3);
  b.Truncate(2);
  EXPECT_STREQ(b.Data(), "ab");
  b.Assign("z");
  EXPECT_STREQ(b.Data(), "z");
  // Truncating to zero releases storage, so Data() is null again. Free and a further Truncate(0)
  // on an empty buffer must both be harmless.
  b.Truncate(0);
  EXPECT_EQ(b.Data(), nullptr);
  b.Free();
  EXPECT_EQ(b.Capacity, 0u);
  b.Truncate(0);
}

// ---- temporary pages ----

std::size_t pageCount(const std::string& dir) {
  // The bool from starts_with adds 0 or 1, counting only the page files among the folder's
  // entries.
  std::size_t n = 0;
  for (auto& e : std::filesystem::directory_iterator(dir))
    n += e.path().filename().string().starts_with("kirvan_");
  return n;
}

// A second Write gets a new name and deletes the first file. The inner scope ends the holder so
// the test can check that its destructor removes the remaining page.
TEST(TempPages, RenderingTwiceLeavesOnlyTheSecondPage) {
  kvtest::TempDir dir;
  std::string first, second;
  {
    FPageFile page(dir.path());
    ASSERT_TRUE(page.Write("one"));
    first = page.TempPage();
    ASSERT_TRUE(page.Write("two"));
    second = page.TempPage();
    EXPECT_NE(first, second);
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_EQ(kvtest::readBytes(second), "two");
    EXPECT_EQ(pageCount(dir.path()), 1u);
    EXPECT_TRUE(std::filesystem::path(second).filename().string().starts_with("kirvan_"));
    EXPECT_TRUE(second.ends_with(".html"));
  }
  EXPECT_EQ(pageCount(dir.path()), 0u);  // the holder deletes its page at the end
}

// An empty folder argument sends pages to the process's private temporary folder, which must be
// readable only by its owner (0700).
TEST(TempPages, PagesGoToThePrivateFolderOfTheProcess) {
  FPageFile page("");
  ASSERT_TRUE(page.Write("x"));
  std::string folder = path::toFs(appdirs::privateTempDir());
  EXPECT_TRUE(page.TempPage().starts_with(folder)) << page.TempPage();
  struct stat st;
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Each holder deletes only the files it wrote: a's Delete leaves b's page and its bytes in place.
TEST(TempPages, TwoHoldersNeverTouchEachOthersPages) {
  kvtest::TempDir dir;
  FPageFile a(dir.path()), b(dir.path());
  ASSERT_TRUE(a.Write("a1"));
  ASSERT_TRUE(b.Write("b1"));
  std::string bPage = b.TempPage();
  ASSERT_TRUE(a.Write("a2"));
  a.Delete();
  EXPECT_EQ(kvtest::readBytes(bPage), "b1");
  EXPECT_EQ(pageCount(dir.path()), 1u);
}

// The number after the last '_' of a probe name is taken, and a foreign file is placed at the next
// number. The writer must pick another name, leave the foreign bytes alone and create its own page
// with mode 0600.
TEST(TempPages, ANameTakenBySomeoneElseIsSkipped) {
  kvtest::TempDir dir;
  std::string probe = MakeTempPageName(dir.path());
  auto counter = std::stoull(probe.substr(probe.rfind('_') + 1));
  std::string foreign = dir.file("kirvan_" + std::to_string(counter + 1) + ".html");
  kvtest::writeBytes(foreign, "foreign");
  FPageFile page(dir.path());
  ASSERT_TRUE(page.Write("mine"));
  EXPECT_NE(page.TempPage(), foreign);
  EXPECT_EQ(kvtest::readBytes(foreign), "foreign");
  EXPECT_EQ(kvtest::readBytes(page.TempPage()), "mine");
  struct stat st;
  ASSERT_EQ(::stat(page.TempPage().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(TempPages, APageThatCannotBeWrittenIsNoPage) {
  kvtest::TempDir dir;
  // The folder does not exist, so Write fails and the holder reports no page.
  FPageFile page(dir.file("missing-folder"));
  EXPECT_FALSE(page.Write("x"));
  EXPECT_EQ(page.TempPage(), "");

  FPageBuilder b;
  FPageAccess access;
  std::int32_t enc = 0;
  std::int64_t loaded = 0;
  kvtest::writeBytes(dir.file("a.txt"), "text");
  ReadFile a(dir.file("a.txt"));
  // Render with a page that cannot be written falls back to about:blank and registers no page
  // address.
  FRenderResult r = Render(b, dir.file("a.txt"), a, enc, loaded, page, access);
  EXPECT_EQ(r.Address, "about:blank");
  EXPECT_FALSE(r.Direct);
  EXPECT_EQ(access.PageAddress(), "");
}

TEST(TempPages, RenderBuildsAPageOrShowsHtmlDirectly) {
  kvtest::TempDir dir;
  kvtest::TempDir pages;
  FPageFile page(pages.path());
  FPageAccess access;
  access.AllowLibrary(HeldFolder::Open(dir.path()));
  FPageBuilder b;
  b.Access = &access;
  kvtest::writeBytes(dir.file("a.txt"), "hello\r\n[k]");
  kvtest::writeBytes(dir.file("b.Htm"), "<p>b</p>");
  std::int32_t enc = 0;
  std::int64_t loaded = 0;

  ReadFile a(dir.file("a.txt"));
  // A text file is converted, written as a temporary page and addressed in the page area under
  // that page's file name.
  FRenderResult r = Render(b, dir.file("a.txt"), a, enc, loaded, page, access);
  EXPECT_FALSE(r.Direct);
  const std::string name = std::filesystem::path(page.TempPage()).filename().string();
  EXPECT_EQ(r.Address, "kvpage://" + access.Token() + "/page/" + name);
  FBuff expected;
  b.TextToHtml("hello\r\n[k]", expected);
  EXPECT_EQ(kvtest::readBytes(page.TempPage()), expected.View());
  // The page is served from what was written, not from the file: a file
  // put in its place changes nothing.
  kvtest::writeBytes(page.TempPage(), "changed");
  FPageReply served = access.Open(QUrl(QString::fromStdString(r.Address)));
  ASSERT_EQ(served.kind, FPageReply::Bytes);
  EXPECT_EQ(*served.bytes, expected.View());
  EXPECT_GT(loaded, 0);

  ReadFile html(dir.file("b.Htm"));
  // The ".Htm" extension, in mixed case, makes Render show the document itself from the lib area.
  // The earlier temporary page is removed and the page address is cleared.
  r = Render(b, dir.file("b.Htm"), html, enc, loaded, page, access);
  EXPECT_TRUE(r.Direct);
  EXPECT_EQ(r.Address, "kvpage://" + access.Token() + "/lib/b.Htm");
  EXPECT_EQ(page.TempPage(), "");
  EXPECT_EQ(access.PageAddress(), "");
  EXPECT_EQ(pageCount(pages.path()), 0u);
  EXPECT_TRUE(std::filesystem::exists(dir.file("b.Htm")));  // the document itself is never deleted
}

// A long text's page goes to the engine in parts of whole runs, each a page
// with the head, a bar of links to the other parts, and the tail; together
// the parts hold the whole body, cut only between lines, or between
// characters of a line, key or picture name far longer than a run. A page of an ordinary size is
// served as it is.
TEST_F(PageBuilderTest, ALongTextIsServedInPartsThatHoldItWhole) {
  // Each cut case runs at least 12345 bytes past PagePartBytes. The cases cover short lines, a
  // single line with no line end, and that same line used as a key and as a picture name; every
  // one holds GBK characters and "&" escapes.
  const std::string line = gbk::lit("如是我闻一时佛在舍卫国&[A1]<PIC>p.gif</PIC>") + "\r\n";
  std::string oneLine;  // no line end at all: double-byte characters and escapes
  while (oneLine.size() < PagePartBytes + 12345) oneLine += gbk::lit("祇树给孤独园") + "&a";
  std::string lines;
  while (lines.size() < PagePartBytes + 12345) lines += line;
  const struct {
    const char* name;
    std::string text;
    bool cut;
  } cases[] = {
      {"ordinary", line + line, false},
      {"short lines", lines, true},
      {"one long line", oneLine, true},
      {"one long key", "[" + oneLine + "]", true},
      {"one long picture name", "<PIC>" + oneLine + "</PIC>", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FBuff buf;
    FPageCuts cuts;
    // Passing cuts makes TextToHtml record where the body starts and ends, and FPageFile splits
    // the page at those points.
    b.TextToHtml(c.text, buf, &cuts);
    const std::string page(buf.View());
    kvtest::TempDir dir;
    FPageFile file(dir.path());
    ASSERT_TRUE(file.Write(page, cuts));
    EXPECT_EQ(kvtest::readBytes(file.TempPage()), page);  // the page written is the whole page
    const auto& parts = file.Parts();
    // Only oversized texts yield more than one part; an ordinary page is served whole as its
    // single part.
    ASSERT_EQ(parts.size() > 1, c.cut) << parts.size();
    access.SetPage(file.PageName(), parts);
    if (!c.cut) {
      EXPECT_EQ(*parts[0], page);
      continue;
    }
    const std::string head = page.substr(0, cuts.BodyStart), tail = page.substr(cuts.BodyEnd);
    EXPECT_EQ(tail, kTail);
    std::string body;
    for (std::size_t k = 0; k < parts.size(); ++k) {
      SCOPED_TRACE(k);
      const std::string& part = *parts[k];
      const std::string name = PagePartName(file.PageName(), k);
      // Served under its name, which the view takes for its own page.
      const QUrl address(QString::fromStdString(url("page/" + name)));
      EXPECT_TRUE(access.IsPageAddress(address));
      FPageReply reply = access.Open(address);
      ASSERT_EQ(reply.kind, FPageReply::Bytes);
      EXPECT_EQ(reply.bytes, parts[k]);
      // A part may exceed PagePartBytes by at most two runs plus 4096 bytes for its head, bars and
      // tail.
      EXPECT_LE(part.size(), PagePartBytes + 2 * PageRunBytes + 4096);
      ASSERT_TRUE(part.starts_with(head));
      ASSERT_TRUE(part.ends_with(tail));
      // The bar, above and below: which part this is, and a link to each other.
      const std::size_t barEnd = part.find("</DIV>\r\n", head.size()) + 8;
      const std::string bar = part.substr(head.size(), barEnd - head.size());
      EXPECT_NE(bar.find(gbk::lit("这是第 ") + std::to_string(k + 1) + gbk::lit(" 部分")), std::string::npos);
      for (std::size_t other = 0; other < parts.size(); ++other)
        EXPECT_EQ(bar.find("href=\"" + PagePartName(file.PageName(), other) + "\"") != std::string::npos,
                  other != k);
      EXPECT_EQ(bar.find(gbk::lit("下一部分")) != std::string::npos, k + 1 < parts.size());
      EXPECT_EQ(bar.find(gbk::lit("上一部分")) != std::string::npos, k > 0);
      // The same bar is repeated just before the tail.
      ASSERT_TRUE(std::string_view(part).substr(0, part.size() - tail.size()).ends_with(bar));
      // The runs, each a block of its own.
      std::size_t at = barEnd;
      const std::size_t end = part.size() - tail.size() - bar.size();
      // Between the two bars, each run is its own <DIV> block. Walking it character by character
      // must land exactly on its end, and its last '&' must be followed by a ';'.
      while (at < end) {
        ASSERT_EQ(part.compare(at, 5, "<DIV>"), 0);
        const std::size_t close = part.find("</DIV>\r\n", at);
        const std::string run = part.substr(at + 5, close - at - 5);
        // Never within a character or an escape.
        std::size_t walk = 0;
        while (walk < run.size()) walk = gbk::nextChar(run, walk);
        EXPECT_EQ(walk, run.size());
        EXPECT_GT(run.find(';', run.rfind('&')), run.rfind('&'));
        body += run;
        at = close + 8;
      }
      EXPECT_EQ(at, end);
    }
    // Joined in order, the runs of all parts equal the body bytes between BodyStart and BodyEnd.
    EXPECT_EQ(body, page.substr(cuts.BodyStart, cuts.BodyEnd - cuts.BodyStart));
    // No other name of the page area is its.
    EXPECT_FALSE(access.IsPageAddress(QUrl(QString::fromStdString(
        url("page/" + PagePartName(file.PageName(), parts.size()))))));
    EXPECT_FALSE(access.IsPageAddress(QUrl(QString::fromStdString(url("lib/" + file.PageName())))));
  }
}

}  // namespace

// A background picture whose name holds ":" is given an address, and the
// page's view is served its bytes from it.
TEST_F(PageBuilderTest, ABackgroundNamedWithAColonIsShown) {
  // The second name makes a subfolder named "c:d", so a colon can appear in a folder as well as in
  // a file name.
  for (const char* name : {"bg:1.gif", "c:d/bg.gif"}) {
    SCOPED_TRACE(name);
    const std::string file = root.path() + "/pics/" + name;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    kvtest::writeBytes(file, std::string("GIF89a") + name);
    config.Font.BkType = 1;
    config.Font.BkFileName = path::fromFs(file);
    access.AllowBackground(config.Font.BkFileName);
    // The address comes from access itself and must not be empty. The page must use it, and
    // opening it must serve the file's own bytes.
    const std::string address = access.Address(config.Font.BkFileName);
    ASSERT_FALSE(address.empty());
    EXPECT_NE(page("").find(" background=\"" + address + "\" "), std::string::npos);
    FPageReply served = access.Open(QUrl(QString::fromStdString(address)));
    ASSERT_EQ(served.kind, FPageReply::File);
    EXPECT_EQ(readWhole(served.file).bytes, std::string("GIF89a") + name);
  }
}
