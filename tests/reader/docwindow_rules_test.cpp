#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>

#include "doctabs.h"
#include "htmltomarkup.h"
#include "pageaccess.h"
#include "test_support.h"

using namespace kv;
namespace fs = std::filesystem;

TEST(HtmlToMarkup, TagsLineEndsAndPictures) {
  const std::string zhong = gbk::lit("中");
  struct Case {
    std::string html, markup;
  } cases[] = {
      {"a<BR>b", "a\r\nb"},
      {"x\r\ny", "xy"},
      {"a<BR>\r\nb<BR/>c", "a\r\nb\r\nc"},
      {"<IMG height=16 alt=K src=S width=16>", "[K]"},
      {"<IMG alt=P src=D ISPIC=true>", "<PIC>P</PIC>"},
      {"<IMG alt=P src=D ispic=true>", "<PIC>P</PIC>"},
      {"<IMG src=D alt=K>", "[K]"},
      {"<IMG src=D ALT=K>", "[K]"},
      {"<IMG src=D alt=\"K\" border=0>", "[\"K\"]"},
      {"<IMG src=D>", "[]"},
      {"<FONT color=red>z</FONT>", "z"},
      {"a<b", "a"},
      {"a<br>b", "ab"},  // upper case only, as the browser writes tags
      {"<B>x</B>&amp;&nbsp;", "x&amp;&nbsp;"},
      {zhong + "<BR>" + zhong, zhong + "\r\n" + zhong},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlToMarkup(c.html), c.markup) << c.html;
}

TEST(HtmlToMarkup, MarkupInsideACharacterIsNotSought) {
  // 0x81 0x41 is one character whose second byte is "A": no "ALT=" starts there.
  std::string html =
      "<IMG src=\x81"
      "ALT=x alt=K>";
  EXPECT_EQ(HtmlToMarkup(html), "[K]");
}

// What a look-up hands on: the markup with the page's character references
// read once, so that a reference written as text stays one.
TEST(HtmlToLookupText, MarkupWithItsReferencesRead) {
  const std::string zhong = gbk::lit("中");
  struct Case {
    std::string html, text;
  } cases[] = {
      {zhong + "&amp;" + zhong + "&lt;&gt;&quot;&nbsp;x", zhong + "&" + zhong + "<>\" x"},
      {"a<BR><BR>b<IMG alt=K src=S>", "a\r\n\r\nb[K]"},
      {"&amp;lt;", "&lt;"},
      {"&copy; &amp", "&copy; &amp"},
      // 0x81 0x26 is one character whose second byte is "&".
      {"\x81&amp;", "\x81&amp;"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlToLookupText(c.html), c.text) << c.html;
}

TEST(NavigationFilter, OwnPageThenOnlyJumpsInsideItAndScript) {
  const std::string page = "file:///tmp/kirvan_0.html";
  struct Case {
    bool loaded;
    std::string url;
    std::string page;
    bool allowed;
  } cases[] = {
      {false, "http://example.org/", page, true},
      {false, "file:///etc/passwd", page, true},
      {true, "file:///tmp/kirvan_0.html#x", page, true},
      {true, "file:///tmp/kirvan_0.html#y", page + "#x", true},  // from one part to another
      {true, "#", page, false},  // one byte is no jump
      {true, "javascript:", page, false},
      {true, "javascript:x", page, true},
      {true, "http://example.org/", page, false},
      {true, "file:///lib/b.txt", page, false},
      // A "#" of another document or another scheme is a link, not a jump.
      {true, "file:///lib/other.htm#sec", page, false},
      {true, "file:///tmp/kirvan_0.html.x#a", page, false},
      {true, "irc://127.0.0.1/chan#x", page, false},
      {true, "file:///tmp/kirvan_0.html#x", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(NavigationAllowed(c.loaded, c.url, c.page), c.allowed) << c.url;
}

TEST(ActivationRule, TheWindowLoadedLongestAgo) {
  using L = std::vector<std::optional<std::int64_t>>;
  EXPECT_EQ(OldestLoaded(L{}, 100), -1);
  EXPECT_EQ(OldestLoaded(L{90, 80, 95}, 100), 1);
  EXPECT_EQ(OldestLoaded(L{80, 80}, 100), 0);          // the first on a tie
  EXPECT_EQ(OldestLoaded(L{100, 100, 100}, 100), -1);  // loaded this second
  EXPECT_EQ(OldestLoaded(L{std::nullopt, 99}, 100), 1);
  EXPECT_EQ(OldestLoaded(L{101, 99}, 100), 1);
}

TEST(PageAccess, LocalFilesInsideTheAllowedFoldersOnly) {
  kvtest::TempDir tmp;
  fs::create_directories(tmp.path() + "/lib/images");
  fs::create_directories(tmp.path() + "/other");
  kvtest::writeBytes(tmp.path() + "/lib/images/a.gif", "x");
  kvtest::writeBytes(tmp.path() + "/other/b.gif", "x");
  kvtest::writeBytes(tmp.path() + "/other/bk.jpg", "x");
  fs::create_symlink(tmp.path() + "/other", tmp.path() + "/lib/images/out");
  FPageAccess access;
  access.AllowFolder(tmp.path() + "/lib/");
  access.AllowFile(tmp.path() + "/other/bk.jpg");
  auto file = [&](const std::string& rel) {
    return QUrl::fromLocalFile(QString::fromStdString(tmp.path() + rel));
  };
  EXPECT_TRUE(access.Allows(file("/lib/images/a.gif")));
  EXPECT_TRUE(access.Allows(file("/lib/missing.gif")));
  EXPECT_TRUE(access.Allows(file("/other/bk.jpg")));
  EXPECT_FALSE(access.Allows(file("/other/b.gif")));
  EXPECT_FALSE(access.Allows(file("/lib/images/out/b.gif")));  // a link leading out
  EXPECT_FALSE(access.Allows(QUrl(QString::fromStdString("file://" + tmp.path() + "/lib/../other/b.gif"))));
  EXPECT_FALSE(access.Allows(file("/libx/a.gif")));  // a folder's name is no prefix
  EXPECT_FALSE(access.Allows(QUrl("http://example.org/a.gif")));
  EXPECT_FALSE(access.Allows(QUrl("https://example.org/")));
  EXPECT_FALSE(access.Allows(QUrl("file://server/share/a.gif")));
  EXPECT_TRUE(access.Allows(QUrl("about:blank")));
  EXPECT_TRUE(access.Allows(QUrl("data:text/plain,x")));
  access.Clear();
  EXPECT_FALSE(access.Allows(file("/lib/images/a.gif")));
}

TEST(PageAccess, OnlyFilesAndFoldersNeverPipesSocketsOrDevices) {
  kvtest::TempDir tmp;
  const std::string lib = tmp.path() + "/lib/";
  fs::create_directories(lib + "sub");
  kvtest::writeBytes(lib + "page.css", "p {}");
  fs::create_symlink(lib + "page.css", lib + "sub/linked.css");
  ASSERT_EQ(::mkfifo((lib + "fifo.txt").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((tmp.path() + "/bk.jpg").c_str(), 0600), 0);
  fs::create_symlink(lib + "fifo.txt", lib + "sub/pipe.gif");
  fs::create_symlink("/dev/zero", lib + "zero.gif");
  fs::create_symlink("/dev/null", lib + "null.css");
  // A socket, where a library may be shared.
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un at{};
  at.sun_family = AF_UNIX;
  const std::string sockPath = lib + "sock.htm";
  ASSERT_LT(sockPath.size(), sizeof at.sun_path);
  sockPath.copy(at.sun_path, sockPath.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  FPageAccess access;
  access.AllowFolder(lib);
  access.AllowFile(tmp.path() + "/bk.jpg");  // a background that is a pipe
  access.AllowFile("/dev/zero");
  auto file = [&](const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)); };
  const struct {
    std::string path;
    bool allowed;
  } cases[] = {
      {lib + "page.css", true},      {lib + "sub/linked.css", true},  {lib + "sub/", true},
      {lib + "sub", true},           {lib + "missing.gif", true},     {lib + "fifo.txt", false},
      {lib + "sub/pipe.gif", false}, {lib + "sock.htm", false},       {lib + "zero.gif", false},
      {lib + "null.css", false},     {tmp.path() + "/bk.jpg", false}, {"/dev/zero", false},
  };
  for (const auto& c : cases) EXPECT_EQ(access.Allows(file(c.path)), c.allowed) << c.path;
  ::close(sock);
}

namespace {
struct RecordingControl : TPageControl {
  std::vector<std::string> log;
  void PageInserted(TTabSheet* s, int i) override { log.push_back("+" + s->Caption() + std::to_string(i)); }
  void PageRemoved(TTabSheet* s, int i) override { log.push_back("-" + s->Caption() + std::to_string(i)); }
  void PageChanged(TTabSheet* s, int i) override { log.push_back("~" + s->Caption() + std::to_string(i)); }
  void ActivePageChanged(TTabSheet* s) override {
    log.push_back("*" + (s ? s->Caption() : std::string("0")));
  }
};
}  // namespace

TEST(DocTabs, PagesMoveInAndOutAndTheActiveOneFollows) {
  RecordingControl pc;
  auto a = std::make_unique<TTabSheet>();
  auto b = std::make_unique<TTabSheet>();
  a->SetCaption("a");
  b->SetCaption("b");
  a->SetPageControl(&pc);
  b->SetPageControl(&pc);
  EXPECT_EQ(pc.PageCount(), 2);
  EXPECT_EQ(pc.Pages(1), b.get());
  EXPECT_EQ(pc.Pages(2), nullptr);
  pc.SetActivePage(a.get());
  b->SetHighlighted(true);
  b->SetHighlighted(true);  // no change, no notice
  a.reset();                // a freed tab leaves its control; the next one becomes active
  EXPECT_EQ(pc.PageCount(), 1);
  EXPECT_EQ(pc.ActivePage(), b.get());
  EXPECT_EQ(pc.log, (std::vector<std::string>{"+a0", "+b1", "*a", "~b1", "-a0", "*b"}));
  TTabSheet foreign;
  pc.SetActivePage(&foreign);
  EXPECT_EQ(pc.ActivePage(), b.get());
  {
    RecordingControl gone;
    b->SetPageControl(&gone);
    EXPECT_EQ(pc.PageCount(), 0);
    EXPECT_EQ(pc.ActivePage(), nullptr);
  }
  EXPECT_EQ(b->PageControl(), nullptr);
}
