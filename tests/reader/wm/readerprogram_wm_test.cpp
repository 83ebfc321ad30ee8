// The reader as a user runs it: the real program in a process of its own, on
// the test program's display with its window manager, closed as a user
// closes it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <atomic>
#include <filesystem>
#include <thread>

#include "child_process.h"
#include "inifile.h"
#include "test_support.h"
#include "wm_session.h"

namespace fs = std::filesystem;
using kv::TIniFile;

namespace {

// Pixels of exactly this colour on the screen.
int pixelsOf(const QImage& shot, QRgb colour) {
  int n = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) n += (shot.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
  return n;
}

// Opens the pipe for writing and closes it again: a reader waiting in its
// opening goes on (and reads the end). Whether one was waiting.
bool releasePipe(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace

TEST(ReaderProgramWm, APageNamingAPipeASocketOrADeviceShowsAndTheProgramEndsWhenClosed) {
  KV_REQUIRE_WM();
  kvtest::TempDir tmp;
  const std::string lib = tmp.path() + "/lib/", home = tmp.path() + "/home";
  fs::create_directories(lib + "images");
  fs::create_directories(home + "/.config/Kirvan");
  kvtest::writeBytes(lib + "toc.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<TOC NAME=\"Pipes\" HOME=\"page.htm\" ENCODING=\"DEFAULT\">\n"
                     "  <ITEM FILE=\"page.htm\">Page</ITEM>\n"
                     "</TOC>\n");
  QImage picture(200, 120, QImage::Format_RGB32);
  picture.fill(QColor(255, 0, 255));
  ASSERT_TRUE(picture.save(QString::fromStdString(lib + "images/shown.png"), "PNG"));
  kvtest::writeBytes(lib + "page.css", "body { background: rgb(224, 240, 224); }");
  // Pictures, a style and requests naming a pipe of the library, the same
  // pipe through a link, a socket and a device through a link; and a text
  // that another user swaps for the pipe again and again while the page
  // asks for it.
  ASSERT_EQ(::mkfifo((lib + "fifo.txt").c_str(), 0600), 0);
  kvtest::writeBytes(lib + "public.txt", "PUBLIC");
  kvtest::writeBytes(lib + "swap.txt", "PUBLIC");
  fs::create_symlink("../fifo.txt", lib + "images/pipe.gif");
  fs::create_symlink("/dev/zero", lib + "images/zero.gif");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un at{};
  at.sun_family = AF_UNIX;
  const std::string sockPath = lib + "sock.css";
  ASSERT_LT(sockPath.size(), sizeof at.sun_path);
  sockPath.copy(at.sun_path, sockPath.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ::listen(sock, 4);
  kvtest::writeBytes(
      lib + "page.htm",
      "<html><head><link rel=stylesheet href='page.css'><link rel=stylesheet href='sock.css'>"
      "</head><body><img src='images/shown.png'><img src='fifo.txt'><img src='images/pipe.gif'>"
      "<img src='images/zero.gif'><script>"
      "for (const name of ['fifo.txt', 'images/pipe.gif', 'sock.css', 'images/zero.gif']) {"
      "  const x = new XMLHttpRequest(); x.open('GET', name); x.send(); }"
      "let n = 0;"
      "function next() {"
      "  const x = new XMLHttpRequest(); x.open('GET', 'swap.txt?' + n++);"
      "  x.onloadend = next; x.send(); }"
      "for (let i = 0; i < 8; i++) next();"
      "</script></body></html>");
  // The user's own settings name the library as the one read last.
  kvtest::writeBytes(home + "/.config/Kirvan/Kirvan.ini", "[LAST]\r\nTOC=" + lib + "\r\n");
  kvtest::ScopedEnv env;
  kvtest::setUserHome(env, home);

  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    const std::string target = lib + "swap.txt", spare = lib + "swap.txt.new";
    while (!stop) {
      for (const std::string& entry : {lib + "public.txt", lib + "fifo.txt"}) {
        ::unlink(spare.c_str());
        if (::link(entry.c_str(), spare.c_str()) == 0) ::rename(spare.c_str(), target.c_str());
      }
    }
  });
  struct Joined {
    std::atomic<bool>& stop;
    std::thread& thread;
    ~Joined() {
      stop = true;
      thread.join();
    }
  } joined{stop, swapper};

  kvtest::Child reader(KV_KIRVAN_EXE, {});
  // The page shows with its picture and its style.
  QImage shot;
  const bool shown = kvtest::waitUntil(
      [&] {
        shot = kvtest::screenshot();
        return pixelsOf(shot, qRgb(255, 0, 255)) == 200 * 120 && pixelsOf(shot, qRgb(224, 240, 224)) > 10000;
      },
      60000);
  EXPECT_TRUE(shown);
  // Alt+F4 on the window, as a user closes it.
  const unsigned long window = kvtest::windowOfProcess(reader.pid());
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(kvtest::activateAndClose(window)) << kvtest::processReport(reader.pid());
  const std::optional<int> ended = reader.finished(60000);
  EXPECT_TRUE(ended.has_value()) << "the program still runs after its window closed\n"
                                 << kvtest::processReport(reader.pid());
  // A crash ends it too.
  EXPECT_EQ(ended.value_or(0), 0) << "the program did not end cleanly";
  if (!ended) {
    // Let whatever waits on the pipe go, so that the program can be ended.
    EXPECT_TRUE(releasePipe(lib + "fifo.txt")) << "nothing waited on the pipe";
    reader.finished(5000);
  }
  ::close(sock);
}

namespace {

// A library whose start page is one colour, and a user whose settings a
// test writes: the reader started as a user starts it, on the test's
// display.
struct ReaderHome {
  kvtest::TempDir tmp;
  std::string lib = tmp.path() + "/lib/", home = tmp.path() + "/home";
  std::string ini = home + "/.config/Kirvan/Kirvan.ini";
  kvtest::ScopedEnv env;

  ReaderHome() {
    fs::create_directories(lib);
    fs::create_directories(home + "/.config/Kirvan");
    kvtest::writeBytes(lib + "toc.xml",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<TOC NAME=\"Start\" HOME=\"page.htm\" ENCODING=\"DEFAULT\">\n"
                       "  <ITEM FILE=\"page.htm\">Page</ITEM>\n"
                       "</TOC>\n");
    kvtest::writeBytes(lib + "page.htm",
                       "<html><body style='background: rgb(224, 240, 224)'>Page</body></html>");
    kvtest::setUserHome(env, home);
  }
  // The settings as the next start finds them: the library is the one read
  // last.
  void writeSettings(const std::string& more) const {
    kvtest::writeBytes(ini, "[LAST]\r\nTOC=" + lib + "\r\n" + more);
  }
  // Whether the start page is on the screen.
  static bool pageShown() { return pixelsOf(kvtest::screenshot(), qRgb(224, 240, 224)) > 10000; }
};

}  // namespace

// A main window left maximized (with the title bar, at the last run) or
// maximized by the user's setup comes up maximized and stays so once the
// first page has come, and the next close stores it maximized again.
TEST(ReaderProgramWm, AMaximizedWindowStaysMaximizedPastTheFirstPageAndIsStoredSo) {
  KV_REQUIRE_WM();
  const std::string bounds =
      "MainWinStateLeft=100\r\nMainWinStateTop=80\r\nMainWinStateWidth=700\r\nMainWinStateHeight=500\r\n";
  struct Case {
    const char* what;
    std::string settings;
    bool maximizeFirst;  // a run before, in which the user maximizes the window
  } cases[] = {
      {"maximized with the title bar at the last run", "MainWinState=0\r\n" + bounds, true},
      {"maximized by the setup", "MainWinState=0\r\n" + bounds + "[SETUP]\r\nMainWinState=1\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReaderHome r;
    r.writeSettings(c.settings);
    if (c.maximizeFirst) {
      kvtest::Child reader(KV_KIRVAN_EXE, {});
      ASSERT_TRUE(kvtest::waitUntil(ReaderHome::pageShown, 60000));
      const unsigned long window = kvtest::windowOfProcess(reader.pid());
      ASSERT_FALSE(kvtest::maximizedOnScreen(window));
      // A double click on the title bar maximizes it.
      const QPoint title = kvtest::titleBarOf(window);
      ASSERT_FALSE(title.isNull());
      ASSERT_TRUE(
          kvtest::xdotool({"mousemove", "--sync", std::to_string(title.x()), std::to_string(title.y()),
                           "click", "--repeat", "2", "--delay", "80", "1"}));
      ASSERT_TRUE(kvtest::waitUntil(
          [&] { return kvtest::maximizedOnScreen(kvtest::windowOfProcess(reader.pid())); }));
      ASSERT_EQ(kvtest::closeByKeys(reader), 0) << "the program did not end cleanly";
      ASSERT_EQ(TIniFile(r.ini).ReadInteger("LAST", "MainWinState", -1), 1);
    }
    kvtest::Child reader(KV_KIRVAN_EXE, {});
    ASSERT_TRUE(kvtest::waitUntil(ReaderHome::pageShown, 60000));
    // The page engine has made the window its surface by now.
    EXPECT_TRUE(kvtest::waitUntil([&] {
      return kvtest::maximizedOnScreen(kvtest::windowOfProcess(reader.pid()));
    })) << "the window is not maximized once the page has come";
    ASSERT_EQ(kvtest::closeByKeys(reader), 0) << "the program did not end cleanly";
    const TIniFile ini(r.ini);
    EXPECT_EQ(ini.ReadInteger("LAST", "MainWinState", -1), 1);
    // The bounds of the normal window are kept for the way back.
    EXPECT_EQ(ini.ReadInteger("LAST", "MainWinStateWidth", -1), 700);
    EXPECT_EQ(ini.ReadInteger("LAST", "MainWinStateHeight", -1), 500);
  }
}

// A signal while the open dialog waits for an answer: the dialog does not
// hold the close up, the window closes as a user's close does (the window
// and the open document stored) and the temporary pages go.
TEST(ReaderProgramWm, ASignalWithTheOpenDialogUpClosesAsTheUserWould) {
  KV_REQUIRE_WM();
  ReaderHome r;
  r.writeSettings("");
  const std::string tmp = r.tmp.path() + "/tmp";
  fs::create_directories(tmp);
  r.env.set("TMPDIR", tmp);
  kvtest::Child reader(KV_KIRVAN_EXE, {});
  ASSERT_TRUE(kvtest::waitUntil(ReaderHome::pageShown, 60000));
  const unsigned long window = kvtest::windowOfProcess(reader.pid());
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(kvtest::xdotool({"windowactivate", "--sync", std::to_string(window)}));
  ASSERT_TRUE(kvtest::waitUntil([&] { return kvtest::activeXWindow() == window; }, 60000));
  ASSERT_TRUE(kvtest::pressKeys("ctrl+o"));
  ASSERT_TRUE(kvtest::waitUntil(
      [&] {
        const unsigned long active = kvtest::activeXWindow();
        return active != 0 && active != window;
      },
      60000))
      << "no dialog came";
  ASSERT_EQ(::kill(static_cast<pid_t>(reader.pid()), SIGTERM), 0);
  const std::optional<int> ended = reader.finished(60000);
  ASSERT_TRUE(ended.has_value()) << "the program still runs\n" << kvtest::processReport(reader.pid());
  EXPECT_EQ(*ended, 0);
  const TIniFile ini(r.ini);
  EXPECT_GT(ini.ReadInteger("LAST", "MainWinStateWidth", 0), 0) << kvtest::readBytes(r.ini);
  EXPECT_NE(ini.ReadString("LAST", "ACTIVE", "").find("page.htm"), std::string::npos)
      << kvtest::readBytes(r.ini);
  EXPECT_TRUE(fs::is_empty(tmp)) << "a temporary folder stays behind";
}

// A start page whose script asks in a loop, as the reader reopens it at
// every start: one box, which leaves the window to the user. With the box
// waiting, the window closes and the program ends; answered, the page goes
// on without another box, and the program ends when closed.
TEST(ReaderProgramWm, AStartPageThatAsksInALoopHoldsNeitherTheWindowNorTheProgram) {
  KV_REQUIRE_WM();
  ReaderHome r;
  kvtest::writeBytes(r.lib + "page.htm",
                     "<html><body>Page<script>"
                     "for (let i = 0; i < 300; i++) {"
                     "  alert('alert ' + i); confirm('confirm ' + i); prompt('prompt ' + i, 'x'); }"
                     "document.body.style.background = 'rgb(224, 240, 224)';"
                     "</script></body></html>");
  r.writeSettings("");
  // The main window (its caption ends with its document's, in brackets)
  // and the boxes beside it.
  struct Shown {
    unsigned long main = 0;
    std::vector<unsigned long> boxes;
  };
  auto shown = [](const kvtest::Child& reader) {
    Shown s;
    for (const kvtest::ShownWindow& w : kvtest::windowsOfProcess(reader.pid())) {
      if (w.title.size() >= 7 && w.title.compare(w.title.size() - 7, 7, "[Start]") == 0)
        s.main = w.id;
      else
        s.boxes.push_back(w.id);
    }
    return s;
  };
  for (const bool answer : {false, true}) {
    SCOPED_TRACE(answer ? "the box answered" : "the box waiting");
    kvtest::Child reader(KV_KIRVAN_EXE, {});
    Shown s;
    ASSERT_TRUE(kvtest::waitUntil(
        [&] {
          s = shown(reader);
          return s.main != 0 && !s.boxes.empty();
        },
        60000))
        << kvtest::processReport(reader.pid());
    if (answer) {
      // Closed as a user closes a box: the page goes on to its end, and no
      // other box comes.
      ASSERT_TRUE(kvtest::activateAndClose(s.boxes.front())) << kvtest::processReport(reader.pid());
      EXPECT_TRUE(kvtest::waitUntil(ReaderHome::pageShown, 60000)) << "the page did not go on\n"
                                                                   << kvtest::processReport(reader.pid());
      EXPECT_TRUE(shown(reader).boxes.empty()) << kvtest::processReport(reader.pid());
    }
    EXPECT_EQ(kvtest::closeByKeys(reader, s.main), 0) << "the program did not end cleanly";
  }
}

namespace {

// The bounds on the screen of the pixels of exactly this colour.
QRect areaOf(const QImage& shot, QRgb colour) {
  QRect r;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if ((shot.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) r |= QRect(x, y, 1, 1);
  return r;
}

// A drag with the mouse through the X server, in steps, as a hand makes it.
bool dragWithMouse(QPoint from, QPoint to) {
  auto move = [](QPoint p) {
    return kvtest::xdotool({"mousemove", "--sync", std::to_string(p.x()), std::to_string(p.y())});
  };
  if (!move(from) || !kvtest::xdotool({"mousedown", "1"})) return false;
  for (int i = 1; i <= 6; ++i)
    if (!move(from + (to - from) * i / 6)) return false;
  return kvtest::xdotool({"mouseup", "1"});
}

}  // namespace

// A click into a document activates it whatever docking went before: the
// contents pane dragged out of the window by its caption and back to the
// window's left edge, a click into the document beside the active one
// makes it the active one (the one the program stores as active when it
// ends).
TEST(ReaderProgramWm, AClickActivatesADocumentAfterThePaneFloatedAndDockedBack) {
  KV_REQUIRE_WM();
  ReaderHome r;
  // The start page, a link along its top, opens the second.
  kvtest::writeBytes(r.lib + "toc.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<TOC NAME=\"Start\" HOME=\"a.htm\" ENCODING=\"DEFAULT\">\n"
                     "  <ITEM FILE=\"a.htm\">A</ITEM>\n"
                     "  <ITEM FILE=\"b.htm\">B</ITEM>\n"
                     "</TOC>\n");
  const QRgb green = qRgb(224, 240, 224), rose = qRgb(240, 224, 224);
  kvtest::writeBytes(r.lib + "a.htm",
                     "<html><body style='margin: 0; background: rgb(224, 240, 224)'>"
                     "<a href='b.htm' style='display: block; height: 40px'>B</a></body></html>");
  kvtest::writeBytes(r.lib + "b.htm", "<html><body style='background: rgb(240, 224, 224)'>B</body></html>");
  r.writeSettings(
      "MainWinStateLeft=40\r\nMainWinStateTop=40\r\nMainWinStateWidth=1100\r\n"
      "MainWinStateHeight=700\r\n");
  kvtest::Child reader(KV_KIRVAN_EXE, {});
  QRect a, b;
  ASSERT_TRUE(
      kvtest::waitUntil([&] { return (a = areaOf(kvtest::screenshot(), green)).width() > 200; }, 60000))
      << kvtest::processReport(reader.pid());
  const unsigned long window = kvtest::windowOfProcess(reader.pid());
  ASSERT_TRUE(kvtest::clickAt(QPoint(a.left() + 10, a.top() + 20)));
  ASSERT_TRUE(kvtest::waitUntil([&] { return areaOf(kvtest::screenshot(), rose).width() > 200; }, 60000))
      << "the second document did not open";
  // Window, Tile vertical, by its keys.
  ASSERT_TRUE(kvtest::pressKeys("alt+w"));
  ASSERT_TRUE(kvtest::pressKeys("v"));
  ASSERT_TRUE(kvtest::waitUntil(
      [&] {
        const QImage shot = kvtest::screenshot();
        a = areaOf(shot, green);
        b = areaOf(shot, rose);
        return a.width() > 200 && b.width() > 200 && !a.intersects(b);
      },
      60000))
      << "the documents are not side by side";
  const std::optional<kvtest::ManagedFrame> frame = kvtest::frameByManager(window);
  ASSERT_TRUE(frame.has_value());
  const QRect client = frame->client;

  // The pane's caption runs along the top of the work area, left of the
  // documents: level with the first document's title bar.
  const QPoint grip(client.left() + 40, a.top() - 12);
  const QPoint out(client.left() + client.width() / 2, client.top() + client.height() - 60);
  ASSERT_TRUE(dragWithMouse(grip, out));
  // Floating, its caption is where it was let go.
  ASSERT_TRUE(kvtest::waitUntil([&] { return areaOf(kvtest::screenshot(), green).left() < a.left() - 100; }))
      << "the pane did not float";
  ASSERT_TRUE(dragWithMouse(out, QPoint(client.left() + 2, client.top() + client.height() / 2)));
  ASSERT_TRUE(kvtest::waitUntil([&] {
    const QImage shot = kvtest::screenshot();
    a = areaOf(shot, green);
    return a.left() > client.left() + 150;
  })) << "the pane did not dock again";

  // Below the link.
  ASSERT_TRUE(kvtest::clickAt(QPoint(a.center().x(), a.bottom() - 20)));
  ASSERT_EQ(kvtest::closeByKeys(reader, window), 0) << "the program did not end cleanly";
  TIniFile ini(r.ini);
  EXPECT_EQ(ini.ReadString("LAST", "ACTIVE", ""), r.lib + "a.htm");
}
