#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>

#include "doctabs.h"
#include "file.h"
#include "gbk.h"
#include "heldfolder.h"
#include "htmltomarkup.h"
#include "pageaccess.h"
#include "pageurl.h"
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
  const std::string page = "kvpage://0f1e/page/kirvan_0.html";
  struct Case {
    bool loaded;
    std::string url;
    std::string page;
    bool allowed;
  } cases[] = {
      {false, "http://example.org/", page, true},
      {false, "file:///etc/passwd", page, true},
      {true, "kvpage://0f1e/page/kirvan_0.html#x", page, true},
      {true, "kvpage://0f1e/page/kirvan_0.html#y", page + "#x", true},  // from one part to another
      {true, "#", page, false},                                         // one byte is no jump
      {true, "javascript:", page, false},
      {true, "javascript:x", page, true},
      {true, "http://example.org/", page, false},
      {true, "kvpage://0f1e/lib/b.txt", page, false},
      {true, "file:///lib/b.txt", page, false},
      // A "#" of another document or another scheme is a link, not a jump.
      {true, "kvpage://0f1e/lib/other.htm#sec", page, false},
      {true, "kvpage://0f1e/page/kirvan_0.html.x#a", page, false},
      {true, "kvpage://2d3c/page/kirvan_0.html#x", page, false},  // another view's
      {true, "irc://127.0.0.1/chan#x", page, false},
      {true, "kvpage://0f1e/page/kirvan_0.html#x", "", false},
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

// What a reply read: the file's bytes, the page held, or why nothing.
std::string served(const FPageAccess& access, const std::string& url) {
  FPageReply r = access.Open(QUrl(QString::fromStdString(url)));
  switch (r.kind) {
    case FPageReply::File: {
      FileData d = readWhole(r.file);
      return d.ok ? d.bytes : "unreadable";
    }
    case FPageReply::Bytes:
      return "page:" + *r.bytes;
    case FPageReply::Missing:
      return "missing";
    case FPageReply::Refused:
      break;
  }
  return "refused";
}

TEST(PageAccess, AViewsAddressesReachItsPlacesOnly) {
  kvtest::TempDir tmp;
  const std::string lib = tmp.path() + "/lib/", qz = tmp.path() + "/qz/", other = tmp.path() + "/other/";
  fs::create_directories(lib + "images");
  fs::create_directories(qz);
  fs::create_directories(other);
  kvtest::writeBytes(lib + "images/a.gif", "A");
  kvtest::writeBytes(lib + "Case.TXT", "CASE");
  kvtest::writeBytes(lib + "\xBE\xAD.txt", "RAW-GBK");  // a raw GBK name, as an archive unpacks it
  kvtest::writeBytes(lib + gbk::toUtf8("\xCE\xC4") + ".txt", "UTF8");
  kvtest::writeBytes(qz + "k.gif", "K");
  kvtest::writeBytes(other + "b.gif", "B");
  kvtest::writeBytes(other + "bk.jpg", "BK");
  fs::create_symlink(other, lib + "images/out");
  fs::create_symlink(lib + "images/a.gif", lib + "in.gif");
  FPageAccess access, stranger;
  EXPECT_NE(access.Token(), stranger.Token());
  access.AllowLibrary(HeldFolder::Open(lib));
  access.AllowQz(HeldFolder::Open(qz));
  access.AllowBackground(other + "bk.jpg");
  access.SetPage("kirvan_7.html", std::make_shared<const std::string>("<p>page</p>"));
  const std::string own = "kvpage://" + access.Token() + "/";

  // The addresses of the places' files, and none for what lies elsewhere.
  EXPECT_EQ(access.Address(lib + "images/a.gif"), own + "lib/images/a.gif");
  EXPECT_EQ(access.Address(lib + "images\\a.gif"), own + "lib/images/a.gif");
  EXPECT_EQ(access.Address(qz + "k.gif"), own + "qz/k.gif");
  EXPECT_EQ(access.Address(other + "bk.jpg"), own + "bk/bk.jpg");
  EXPECT_EQ(access.Address(lib + "\xBE\xAD.txt"), own + "lib/%E7%BB%8F.txt");
  EXPECT_EQ(access.PageAddress(), own + "page/kirvan_7.html");
  for (const std::string& p : {other + "b.gif", lib + "../other/b.gif", tmp.path() + "/libx/a.gif", qz})
    EXPECT_EQ(access.Address(p), "") << p;

  // Replies: what lies in a place, read from the file opened there; every
  // other address of the view refused, another view's addresses too.
  const struct {
    std::string url, got;
  } cases[] = {
      {own + "lib/images/a.gif", "A"},
      {own + "lib/in.gif", "A"},  // a link that stays inside
      {own + "lib/case.txt", "CASE"},
      {own + "lib/%E7%BB%8F.txt", "RAW-GBK"},  // as its own address writes it
      {own + "lib/%BE%AD.txt", "RAW-GBK"},     // its raw bytes, as a page may write them
      {own + "lib/%E6%96%87.txt", "UTF8"},     // a relative link as the engine writes it
      {own + "qz/k.gif", "K"},
      {own + "bk/bk.jpg", "BK"},
      {own + "page/kirvan_7.html", "page:<p>page</p>"},
      {own + "lib/missing.gif", "missing"},
      {own + "lib/images/out/b.gif", "refused"},  // a link leading out
      {own + "lib/../other/b.gif", "refused"},
      {own + "lib/images%2F..%2F..%2Fother/b.gif", "refused"},
      {own + "lib/%2Fetc/hostname", "refused"},
      {own + "bk/b.gif", "refused"},  // the background's folder is not a place
      {own + "page/kirvan_6.html", "refused"},
      {own + "images/a.gif", "refused"},
      {own + "qz/../lib/images/a.gif", "refused"},
      {"kvpage://" + stranger.Token() + "/lib/images/a.gif", "refused"},
      {"file://" + lib + "images/a.gif", "refused"},
  };
  for (const auto& c : cases) EXPECT_EQ(served(access, c.url), c.got) << c.url;

  // The interceptor's side: the view's own addresses, and addresses that
  // read nothing; never a file's, another scheme's or another view's.
  EXPECT_TRUE(access.Allows(QUrl(QString::fromStdString(own + "lib/images/a.gif"))));
  EXPECT_TRUE(access.Allows(QUrl(QString::fromStdString(own + "anything"))));
  EXPECT_TRUE(access.Allows(QUrl("about:blank")));
  EXPECT_TRUE(access.Allows(QUrl("data:text/plain,x")));
  for (const std::string& u : {"kvpage://" + stranger.Token() + "/lib/images/a.gif",
                               "file://" + lib + "images/a.gif", std::string("file:///etc/hostname"),
                               std::string("http://example.org/a.gif"), std::string("https://example.org/"),
                               std::string("file://server/share/a.gif"), std::string("blob:null/x")})
    EXPECT_FALSE(access.Allows(QUrl(QString::fromStdString(u)))) << u;

  access.Clear();
  EXPECT_EQ(access.Address(lib + "images/a.gif"), "");
  EXPECT_EQ(served(access, own + "lib/images/a.gif"), "refused");
  EXPECT_EQ(served(access, own + "page/kirvan_7.html"), "refused");
}

// "%00" decodes to a NUL byte, which ends a name for the kernel: "..%00"
// would pass as a name and then climb as "..". No such address reads.
TEST(PageAccess, AnAddressWithANulByteReadsNothing) {
  kvtest::TempDir tmp;
  const std::string lib = tmp.path() + "/shelf/lib/";
  fs::create_directories(lib + "sub");
  fs::create_directories(tmp.path() + "/secret");
  kvtest::writeBytes(tmp.path() + "/secret/private.txt", "SECRET");
  kvtest::writeBytes(lib + "a.txt", "A");
  kvtest::writeBytes(lib + "sub/b.gif", "B");
  FPageAccess access;
  access.AllowLibrary(HeldFolder::Open(lib));
  access.AllowQz(HeldFolder::Open(lib + "sub/"));
  const std::string own = "kvpage://" + access.Token() + "/";
  EXPECT_EQ(served(access, own + "lib/a.txt"), "A");
  EXPECT_EQ(served(access, own + "qz/b.gif"), "B");
  const std::string addresses[] = {
      own + "lib/..%00/..%00/secret/private.txt",
      own + "lib/sub/..%00/..%00/..%00/secret/private.txt",
      own + "qz/..%00/..%00/..%00/secret/private.txt",
      own + "lib/..%00%2F..%00%2Fsecret/private.txt",
      own + "lib/a.txt%00.gif",
      own + "lib/sub%00/b.gif",
      own + "lib/%00",
      own + "li%00b/a.txt",
      own + "lib%00/a.txt",
  };
  for (const std::string& a : addresses) {
    const QUrl url(QString::fromStdString(a));
    EXPECT_FALSE(pageurl::Parse(url).has_value()) << a;
    EXPECT_EQ(served(access, a), "refused") << a;
  }
  // Every other byte still comes through as written.
  auto parts = pageurl::Parse(QUrl(QString::fromStdString(own + "lib/%01x/%7F%25.txt")));
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->Path, "\x01x/\x7F%.txt");
}

// An address handed on as text keeps its fragment as written; the path
// reads as from the address itself.
TEST(PageAddress, AFragmentKeepsItsEscapes) {
  const struct {
    const char* address;
    std::optional<std::string> fragment;
  } cases[] = {
      {"kvpage://t/lib/c.htm#x%41", "x%41"},
      {"kvpage://t/lib/c.htm#xA", "xA"},
      {"kvpage://t/lib/c.htm#%E4%B8%AD", "%E4%B8%AD"},
      {"kvpage://t/lib/c.htm#a%2523", "a%2523"},
      {"kvpage://t/lib/c.htm#", ""},
      {"kvpage://t/lib/c.htm", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<pageurl::Parts> parts = pageurl::Parse(std::string_view(c.address));
    ASSERT_TRUE(parts) << c.address;
    EXPECT_EQ(parts->Path, "c.htm") << c.address;
    EXPECT_EQ(parts->Fragment, c.fragment) << c.address;
  }
}

TEST(PageAccess, OnlyRegularFilesNeverPipesSocketsOrDevices) {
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
  access.AllowLibrary(HeldFolder::Open(lib));
  access.AllowBackground(tmp.path() + "/bk.jpg");  // a background that is a pipe
  const std::string own = "kvpage://" + access.Token() + "/";
  // Each is answered at once: a pipe is refused, never waited on.
  const struct {
    std::string url;
    bool served;
  } cases[] = {
      {own + "lib/page.css", true},  {own + "lib/sub/linked.css", true}, {own + "lib/sub/", false},
      {own + "lib/sub", false},      {own + "lib/fifo.txt", false},      {own + "lib/sub/pipe.gif", false},
      {own + "lib/sock.htm", false}, {own + "lib/zero.gif", false},      {own + "lib/null.css", false},
      {own + "bk/bk.jpg", false},
  };
  for (const auto& c : cases) {
    const std::string got = served(access, c.url);
    if (c.served)
      EXPECT_EQ(got, "p {}") << c.url;
    else
      EXPECT_TRUE(got == "refused" || got == "missing") << c.url << ": " << got;
  }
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
