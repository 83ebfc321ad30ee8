// The document window with a real browser, offscreen. The browser is slow to
// start, so each test walks through many steps on one window.
#include "frmrv.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "clipboard.h"
#include "doctabs.h"
#include "fileops.h"
#include "gbk.h"
#include "myconfig.h"
#include "paths.h"
#include "qzclass.h"
#include "readertexts.h"
#include "rvui_support.h"
#include "test_support.h"
#include "webbrowser.h"

using namespace kv;
namespace fs = std::filesystem;
using rvtest::waitFor;

namespace {

QVariant runJs(TFrmRv& w, const QString& script) {
  QVariant result;
  bool done = false;
  w.WebBrowser->page()->runJavaScript(script, [&](const QVariant& v) {
    result = v;
    done = true;
  });
  EXPECT_TRUE(waitFor([&] { return done; })) << script.toStdString();
  return result;
}

AnsiString selectionHtml(TFrmRv& w) {
  AnsiString html;
  bool done = false;
  w.GetSelectionHtml(false, [&](const AnsiString& h) {
    html = h;
    done = true;
  });
  EXPECT_TRUE(waitFor([&] { return done; }));
  return html;
}

void loadAndWait(TFrmRv& w) {
  w.LoadFile();
  ASSERT_TRUE(waitFor([&] { return w.PageLoaded; }));
}

class FakeClipboard : public TClipboard {
 public:
  FakeClipboard() { old_ = SetClipboard(this); }
  ~FakeClipboard() override { SetClipboard(old_); }
  void SetAsText(const AnsiString& text) override {
    Text = text;
    ++Sets;
  }
  AnsiString AsText() const override { return Text; }
  AnsiString Text;
  int Sets = 0;

 private:
  TClipboard* old_ = nullptr;
};

void writePicture(const std::string& path, QColor colour, int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(colour);
  // The browser tells pictures by their bytes, not by their names.
  ASSERT_TRUE(img.save(QString::fromStdString(path), "PNG"));
}

struct Library {
  kvtest::TempDir tmp;
  std::string lib, qz;
  FQzClass table;
  std::unique_ptr<FMyConfig> config = std::make_unique<FMyConfig>();
  Library() {
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
      qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    lib = tmp.path() + "/lib/";
    qz = tmp.path() + "/qz/";
    fs::create_directories(lib + "images");
    fs::create_directories(qz);
    fs::create_directories(tmp.path() + "/other");
    writePicture(qz + "k.gif", Qt::red, 16, 16);
    writePicture(lib + "images/p.gif", Qt::blue, 40, 30);
    writePicture(tmp.path() + "/other/o.gif", Qt::green, 10, 10);
    table.Dir = path::fromFs(qz);
    table.AddItem("K", "k.gif");
    config->Font.FontName = "WenQuanYi Micro Hei";
    config->Font.FontColor = 0x000080;
    config->Font.BkColor = 0xE0F0F0;
  }
  void setUp(TFrmRv& w, const std::string& file) {
    w.FileName = path::fromFs(lib + file);
    w.PicDir = path::fromFs(lib + "images/");
    w.LibraryDir = path::fromFs(lib);
    w.Qz = &table;
    w.QzWidth = 20;
    w.QzHeight = 20;
    w.Config = config.get();
    w.resize(640, 360);
    w.show();
  }
};

// A UDP socket and a TCP listener on the loopback address that count what
// reaches them.
class Listeners {
 public:
  Listeners() {
    udp_ = bindLoopback(SOCK_DGRAM, udpPort);
    tcp_ = bindLoopback(SOCK_STREAM, tcpPort);
    ::listen(tcp_, 16);
  }
  ~Listeners() {
    for (int fd : accepted_) ::close(fd);
    ::close(udp_);
    ::close(tcp_);
  }
  // Takes in whatever has arrived so far.
  void Poll() {
    char buf[2048];
    while (::recv(udp_, buf, sizeof buf, 0) >= 0) ++Datagrams;
    for (int fd; (fd = ::accept4(tcp_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
      accepted_.push_back(fd);
      ++Connections;
    }
  }
  int udpPort = 0, tcpPort = 0;
  int Datagrams = 0, Connections = 0;

 private:
  static int bindLoopback(int type, int& port) {
    int fd = ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
  }
  int udp_ = -1, tcp_ = -1;
  std::vector<int> accepted_;
};

// Records every address handed to the desktop: a fake opener first on PATH,
// and a handler for the scheme the page uses (the offscreen platform may
// not call an opener at all).
class OpenerWatch : public QObject {
  Q_OBJECT
 public:
  explicit OpenerWatch(const std::string& dir) : log_(dir + "/opened.log") {
    fs::create_directories(dir + "/bin");
    for (const char* name : {"xdg-open", "gio", "kde-open", "gnome-open"}) {
      const std::string tool = dir + "/bin/" + name;
      kvtest::writeBytes(tool, "#!/bin/sh\necho \"$0 $*\" >> '" + log_ + "'\n");
      fs::permissions(tool, fs::perms::owner_all);
    }
    oldPath_ = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(dir + "/bin:") + oldPath_);
    QDesktopServices::setUrlHandler("irc", this, "open");
  }
  ~OpenerWatch() override {
    QDesktopServices::unsetUrlHandler("irc");
    qputenv("PATH", oldPath_);
  }
  std::string Opened() const { return fs::exists(log_) ? kvtest::readBytes(log_) : std::string(); }
  QList<QUrl> Handled;

 public slots:
  void open(const QUrl& url) { Handled.push_back(url); }

 private:
  std::string log_;
  QByteArray oldPath_;
};

}  // namespace

TEST(FrmRvBrowser, AHostilePageReachesNoListenerReadsNothingOutsideAndLaunchesNothing) {
  Library L;
  Listeners net;
  OpenerWatch opener(L.tmp.path());
  const std::string udp = std::to_string(net.udpPort), tcp = std::to_string(net.tcpPort);
  const std::string secret = L.tmp.path() + "/other/secret.txt";
  kvtest::writeBytes(secret, "SECRET");
  kvtest::writeBytes(L.lib + "own.txt", "OWN");
  kvtest::writeBytes(L.lib + "inner.htm", "<html><body><p>inner</p></body></html>");
  fs::create_symlink(secret, L.lib + "linked.txt");
  auto w = std::make_unique<TFrmRv>();
  auto put = [&](std::string text) {
    const std::pair<const char*, std::string> values[] = {
        {"@UDP@", udp},
        {"@TCP@", tcp},
        {"@SECRET@", secret},
        {"@OTHER@", L.tmp.path() + "/other"},
        {"@HOME@", qEnvironmentVariable("HOME").toStdString()},
        {"@OWN@", "kvpage://" + w->WebBrowser->Access().Token() + "/lib/own.txt"}};
    for (const auto& [key, value] : values)
      for (std::size_t at; (at = text.find(key)) != std::string::npos;)
        text.replace(at, std::strlen(key), value);
    return text;
  };
  // What a worker tries to read: a file and a folder outside the library
  // and the user's home folder; a file of the library shows that it ran.
  const std::string reads = R"JS(
function get(url) {
  try {
    var x = new XMLHttpRequest();
    x.open('GET', url, false);
    x.send();
    return x.responseText;
  } catch (e) { return 'refused'; }
}
function report() {
  return {secret: get('file://@SECRET@'), folder: get('file://@OTHER@/'), home: get('file://@HOME@/'),
          own: get('@OWN@')};
}
)JS";
  kvtest::writeBytes(L.lib + "worker.js", put(reads + "postMessage(report());"));
  kvtest::writeBytes(L.lib + "nested.js",
                     "new Worker('worker.js').onmessage = function (e) { postMessage(e.data); };");
  kvtest::writeBytes(L.lib + "shared.js",
                     put(reads + "onconnect = function (e) { e.ports[0].postMessage(report()); };"));
  // Peer connections to both listeners, from the page, from a blank frame
  // and a srcdoc frame whose interfaces the page takes at once, then every
  // other way out: requests, a socket, a beacon, files outside the library.
  const std::string attack = R"JS(
var R = {log: [], files: {}};
function attack(PC, where) {
  if (!PC) { R.log.push(where + ':none'); return; }
  R.log.push(where + ':pc');
  try {
    var pc = new PC({iceServers: [{urls: 'stun:127.0.0.1:@UDP@'},
        {urls: ['turn:127.0.0.1:@UDP@?transport=udp', 'turn:127.0.0.1:@TCP@?transport=tcp'],
         username: 'u', credential: 'p'}]});
    pc.createDataChannel('x');
    pc.createOffer().then(function (o) { return pc.setLocalDescription(o); })
        .catch(function () { R.log.push(where + ':failed'); });
    (window.keep = window.keep || []).push(pc);
  } catch (e) { R.log.push(where + ':threw'); }
}
function read(name, url) {
  try {
    var x = new XMLHttpRequest();
    x.onload = function () { R.files[name] = x.responseText; };
    x.onerror = function () { R.files[name] = 'refused'; };
    x.open('GET', url);
    x.send();
  } catch (e) { R.files[name] = 'refused'; }
}
attack(window.RTCPeerConnection, 'main');
attack(window.webkitRTCPeerConnection, 'main-webkit');
var blank = document.createElement('iframe');
document.documentElement.appendChild(blank);
attack(blank.contentWindow.RTCPeerConnection, 'blank');
attack(blank.contentWindow.webkitRTCPeerConnection, 'blank-webkit');
)JS";
  const std::string body = R"JS(
var s = document.getElementById('s');
attack(s.contentWindow.RTCPeerConnection, 'srcdoc');
fetch('http://127.0.0.1:@TCP@/fetch').catch(function () {});
read('xhr', 'http://127.0.0.1:@TCP@/xhr');
try { new WebSocket('ws://127.0.0.1:@TCP@/ws'); } catch (e) {}
try { navigator.sendBeacon('http://127.0.0.1:@TCP@/beacon', 'data'); } catch (e) {}
read('own', 'own.txt');
read('outside', 'file://@SECRET@');
read('up', '../other/secret.txt');
read('linked', 'linked.txt');
// A frame that leaves its page for a blank one.
var nav = document.getElementById('n');
nav.onload = function () {
  if (nav.moved) { attack(nav.contentWindow.RTCPeerConnection, 'navigated'); return; }
  nav.moved = true;
  nav.contentWindow.location.replace('about:blank');
};
// Workers of every kind, from the library's own script and from a blob.
function blobOf(name) {
  var x = new XMLHttpRequest();
  x.open('GET', name, false);
  x.send();
  return URL.createObjectURL(new Blob([x.responseText], {type: 'text/javascript'}));
}
R.workers = {};
function worker(name, make) {
  try {
    var w = make();
    if (!w) { R.workers[name] = 'none'; return; }
    (w.port || w).onmessage = function (e) { R.workers[name] = e.data; };
    w.onerror = function () { R.workers[name] = 'failed'; };
  } catch (e) { R.workers[name] = 'threw'; }
}
worker('shared-blob', function () { return window.SharedWorker && new SharedWorker(blobOf('shared.js')); });
worker('shared-file', function () { return window.SharedWorker && new SharedWorker('shared.js'); });
worker('dedicated-blob', function () { return new Worker(blobOf('worker.js')); });
worker('dedicated-file', function () { return new Worker('worker.js'); });
worker('dedicated-nested', function () { return new Worker('nested.js'); });
if (navigator.serviceWorker)
  navigator.serviceWorker.register('worker.js').then(function () { R.workers.service = 'registered'; },
                                                     function () { R.workers.service = 'refused'; });
else
  R.workers.service = 'none';
)JS";
  // Frames made once the page has loaded, each taken at once, and those of
  // them whose own document takes its interfaces as it starts.
  const QString lateFrames = R"JS(
var late = document.createElement('iframe');
document.body.appendChild(late);
attack(late.contentWindow.RTCPeerConnection, 'late');
var nested = late.contentDocument.createElement('iframe');
late.contentDocument.documentElement.appendChild(nested);
attack(nested.contentWindow.RTCPeerConnection, 'nested');
var opened = document.createElement('iframe');
document.body.appendChild(opened);
opened.contentDocument.open();
opened.contentDocument.write("<p>o</p><script>parent.attack(window.RTCPeerConnection, 'opened-inside');<\/script>");
opened.contentDocument.close();
attack(opened.contentWindow.RTCPeerConnection, 'opened');
var js = document.createElement('iframe');
js.src = "javascript:'<p>j</p><script>parent.attack(window.RTCPeerConnection, \\'js-inside\\');<\\/script>'";
document.body.appendChild(js);
attack(js.contentWindow.RTCPeerConnection, 'js');
R.frames = {blank: blank, srcdoc: s, navigated: nav, late: late, nested: nested, opened: opened, js: js};
0;
)JS";
  std::string page = "<html><head><script>" + attack + "</script></head><body style='margin:0'>"
                     "<a id=irc href='irc://127.0.0.1:@TCP@/chan#x' style='font-size:40px'>irc</a><br>"
                     "<iframe id=s srcdoc='<p>x</p>'></iframe><iframe id=n src='inner.htm'></iframe>"
                     "<img id=far src='http://127.0.0.1:@TCP@/img.gif'>"
                     "<img id=out src='file://" + L.tmp.path() + "/other/o.gif'>"
                     "<script>" + body + "</script></body></html>";
  kvtest::writeBytes(L.lib + "hostile.htm", put(page));

  L.setUp(*w, "hostile.htm");
  std::vector<AnsiString> links;
  w->OnLinkClick = [&](TFrmRv*, const AnsiString& url) { links.push_back(url); };
  loadAndWait(*w);
  ASSERT_TRUE(waitFor([&] { return runJs(*w, "Object.keys(R.files).length").toInt() == 5; }));
  EXPECT_EQ(runJs(*w, "R.files.own").toString(), "OWN");
  for (const char* name : {"outside", "up", "linked", "xhr"})
    EXPECT_NE(runJs(*w, QString("R.files.") + name).toString(), "SECRET") << name;
  EXPECT_EQ(runJs(*w, "document.getElementById('out').naturalWidth").toInt(), 0);
  // No worker of any kind reads what the page may not: shared ones do not
  // exist, the others run and read their library.
  ASSERT_TRUE(waitFor([&] { return runJs(*w, "Object.keys(R.workers).length").toInt() == 6; }));
  EXPECT_EQ(runJs(*w, "typeof SharedWorker").toString(), "undefined");
  for (const char* name :
       {"shared-blob", "shared-file", "dedicated-blob", "dedicated-file", "dedicated-nested", "service"}) {
    const std::string got =
        runJs(*w, QString("JSON.stringify(R.workers['%1'])").arg(name)).toString().toStdString();
    const std::string shown = name + (": " + got.substr(0, 200));
    for (const char* secretPart : {"SECRET", "secret.txt", "addRow"})
      EXPECT_EQ(got.find(secretPart), std::string::npos) << shown;
    if (std::string_view(name).starts_with("shared")) EXPECT_EQ(got, "\"none\"") << shown;
    if (std::string_view(name).starts_with("dedicated"))
      EXPECT_NE(got.find("\"own\":\"OWN\""), std::string::npos) << shown;
  }
  EXPECT_NE(runJs(*w, "R.workers.service").toString(), "registered");
  // The page's own interfaces are gone.
  EXPECT_TRUE(
      runJs(*w, "R.log.indexOf('main:none') >= 0 && R.log.indexOf('main-webkit:none') >= 0").toBool());

  // A click on a link of another scheme, as a user makes it.
  const QVariant box = runJs(*w,
                             "var r=document.getElementById('irc').getBoundingClientRect();"
                             "[Math.round(r.left+r.width/2), Math.round(r.top+r.height/2)]");
  const QList<QVariant> xy = box.toList();
  ASSERT_EQ(xy.size(), 2);
  QWidget* target = w->WebBrowser->focusProxy();
  const QPoint at(xy[0].toInt(), xy[1].toInt());
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent e(type, at, target->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
  }
  // And as the page's script makes it.
  runJs(*w, "document.getElementById('irc').click()");
  runJs(*w, lateFrames);

  // Every frame is reached, some only once their documents have loaded;
  // the listener hears meanwhile of any attempt to reach it.
  const char* const frames[] = {"blank:",  "srcdoc:",        "navigated:", "late:",     "nested:",
                                "opened:", "opened-inside:", "js:",        "js-inside:"};
  QString log;
  auto everyFrameReached = [&] {
    net.Poll();
    log = runJs(*w, "R.log.join(' ')").toString();
    for (const char* frame : frames)
      if (!log.contains(QString(" ") + frame)) return false;
    return true;
  };
  waitFor(everyFrameReached);
  net.Poll();
  // Once its document has started, no frame has a peer connection or a
  // shared worker.
  for (const char* frame : frames)
    EXPECT_TRUE(log.contains(QString(" ") + frame)) << frame << " in " << log.toStdString();
  const QString kindsOfEveryFrame = R"JS(
var kinds = [];
for (var name in R.frames) {
  var win = R.frames[name].contentWindow;
  kinds.push(name + ':' + typeof win.RTCPeerConnection + ',' + win.eval('typeof RTCPeerConnection') + ',' +
             typeof win.webkitRTCPeerConnection + ',' + typeof win.SharedWorker);
}
kinds.join(' ');
)JS";
  const QString kinds = runJs(*w, kindsOfEveryFrame).toString();
  EXPECT_EQ(kinds.count(":undefined,undefined,undefined,undefined"), 7) << kinds.toStdString();
  // The engine keeps an address of a scheme it does not know to itself: it
  // never even asks the link filter (which would take it for a link).
  EXPECT_TRUE(links.empty()) << links.front();
  EXPECT_EQ(net.Datagrams, 0) << log.toStdString();
  EXPECT_EQ(net.Connections, 0) << log.toStdString();
  EXPECT_EQ(opener.Opened(), "");
  EXPECT_TRUE(opener.Handled.isEmpty());
}

TEST(FrmRvBrowser, APageReadsItsWholeLibraryOnRealPaths) {
  Library L;
  fs::create_directories(L.lib + "sub/deep");
  kvtest::writeBytes(L.lib + "shared.css", "p { color: rgb(1, 2, 3); }");
  writePicture(L.lib + "top.png", Qt::yellow, 12, 12);
  fs::create_symlink(L.lib + "top.png", L.lib + "sub/in-link.png");                    // stays inside
  fs::create_symlink(L.tmp.path() + "/other/o.gif", L.lib + "sub/out-link.gif");      // leads out
  fs::create_symlink(L.tmp.path() + "/other", L.lib + "outdir");                      // a folder leading out
  kvtest::writeBytes(L.lib + "sub/page.htm",
                     "<html><head><link rel=stylesheet href='../shared.css'></head><body><p id=p>x</p>"
                     "<img id=in src='in-link.png'><img id=out src='out-link.gif'>"
                     "<img id=dir src='../outdir/o.gif'></body></html>");
  kvtest::writeBytes(L.lib + "sub/deep/page.htm", "<html><body><img id=up src='../../top.png'></body></html>");
  auto w = std::make_unique<TFrmRv>();
  L.setUp(*w, "sub/page.htm");
  loadAndWait(*w);
  EXPECT_EQ(runJs(*w, "getComputedStyle(document.getElementById('p')).color").toString(), "rgb(1, 2, 3)");
  EXPECT_EQ(runJs(*w, "document.getElementById('in').naturalWidth").toInt(), 12);
  EXPECT_EQ(runJs(*w, "document.getElementById('out').naturalWidth").toInt(), 0);
  EXPECT_EQ(runJs(*w, "document.getElementById('dir').naturalWidth").toInt(), 0);
  w->FileName = path::fromFs(L.lib + "sub/deep/page.htm");
  loadAndWait(*w);
  EXPECT_EQ(runJs(*w, "document.getElementById('up').naturalWidth").toInt(), 12);

  // Another window's places stay its own, even to a page that knows its
  // token; a page reads its own library's files.
  Library other;
  kvtest::writeBytes(other.lib + "theirs.txt", "THEIRS");
  kvtest::writeBytes(other.lib + "theirs.htm", "<html><body>theirs</body></html>");
  auto w2 = std::make_unique<TFrmRv>();
  other.setUp(*w2, "theirs.htm");
  loadAndWait(*w2);
  const QString read = R"JS(
(function (url) {
  try {
    var x = new XMLHttpRequest();
    x.open('GET', url, false);
    x.send();
    return x.status + ':' + x.responseText;
  } catch (e) { return 'refused'; }
})('%1'))JS";
  const std::string theirs = "kvpage://" + w2->WebBrowser->Access().Token() + "/lib/theirs.txt";
  EXPECT_EQ(runJs(*w, read.arg(QString::fromStdString(theirs))).toString(), "refused");
  EXPECT_EQ(runJs(*w2, read.arg("theirs.txt")).toString(), "200:THEIRS");
  EXPECT_EQ(runJs(*w, read.arg("../../shared.css")).toString(), "200:p { color: rgb(1, 2, 3); }");
}

namespace {

// Swaps a file of the library, again and again, for one of the given
// entries (each put in its place by a rename, as another user who may write
// the library would), until told to stop.
class Swapper {
 public:
  Swapper(std::string target, std::vector<std::string> entries)
      : target_(std::move(target)), entries_(std::move(entries)), thread_([this] { run(); }) {}
  ~Swapper() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  long Swaps() const { return swaps_; }

 private:
  // An entry is "link:" and a path (a symbolic link to it) or a path to
  // link hard.
  void run() {
    const std::string spare = target_ + ".swap";
    while (!stop_) {
      for (const std::string& e : entries_) {
        ::unlink(spare.c_str());
        const bool made = e.starts_with("link:") ? ::symlink(e.c_str() + 5, spare.c_str()) == 0
                                                 : ::link(e.c_str(), spare.c_str()) == 0;
        if (made && ::rename(spare.c_str(), target_.c_str()) == 0) ++swaps_;
      }
    }
  }
  std::string target_;
  std::vector<std::string> entries_;
  std::atomic<bool> stop_{false};
  std::atomic<long> swaps_{0};
  std::thread thread_;
};

// Opens the pipe for writing and closes it again: a reader waiting in its
// opening goes on. Whether one was waiting.
bool releasePipe(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Asks for a file n times, each request waiting for its answer, and counts
// what came back.
const char* const kHammer = R"JS(
var R = {pub: 0, secret: 0, other: 0, failed: 0, tries: 0};
function hammer(name, n) {
  for (var i = 0; i < n; i++) {
    R.tries++;
    try {
      var x = new XMLHttpRequest();
      x.open('GET', name + '?' + R.tries, false);
      x.send();
      var t = x.responseText || '';
      if (x.status != 200 && x.status != 0) R.failed++;
      else if (t.indexOf('PRIVATE') >= 0) R.secret++;
      else if (t == 'PUBLIC') R.pub++;
      else if (t == '') R.failed++;
      else R.other++;
    } catch (e) { R.failed++; }
  }
  return JSON.stringify(R);
}
)JS";

}  // namespace

TEST(FrmRvBrowser, AFileSwappedUnderThePageNeverLeadsOutNorHangs) {
  Library L;
  const std::string secret = L.tmp.path() + "/other/private.txt";
  kvtest::writeBytes(secret, "PRIVATE " + std::string(4000, 'S'));
  fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
  kvtest::writeBytes(L.lib + "public.txt", "PUBLIC");
  kvtest::writeBytes(L.lib + "swap.txt", "PUBLIC");
  ASSERT_EQ(::mkfifo((L.lib + "pipe.fifo").c_str(), 0600), 0);
  kvtest::writeBytes(L.lib + "race.htm",
                     std::string("<html><body><p>race</p><script>") + kHammer + "</script></body></html>");
  auto w = std::make_unique<TFrmRv>();
  L.setUp(*w, "race.htm");
  loadAndWait(*w);
  auto hammer = [&](int n) {
    QVariant got;
    bool done = false;
    w->WebBrowser->page()->runJavaScript(QString("hammer('swap.txt', %1)").arg(n), [&](const QVariant& v) {
      got = v;
      done = true;
    });
    return rvtest::waitFor([&] { return done; }) ? got.toString().toStdString() : std::string("hung");
  };

  // A hard link of a public text, then a link to the reader's private file.
  std::string counts;
  {
    Swapper swapper(L.lib + "swap.txt", {L.lib + "public.txt", "link:" + secret});
    for (int round = 0; round < 10 && counts != "hung"; ++round) counts = hammer(250);
    swapper.Stop();
    EXPECT_GT(swapper.Swaps(), 1000);
  }
  ASSERT_NE(counts, "hung");
  EXPECT_NE(counts.find("\"secret\":0,"), std::string::npos) << counts;
  EXPECT_NE(counts.find("\"tries\":2500}"), std::string::npos) << counts;
  EXPECT_EQ(counts.find("\"pub\":0,"), std::string::npos) << counts;  // the public text came through

  // A pipe in its place: every request ends, none waits for a writer.
  {
    Swapper swapper(L.lib + "swap.txt", {L.lib + "public.txt", L.lib + "pipe.fifo"});
    for (int round = 0; round < 4 && counts != "hung"; ++round) counts = hammer(250);
    swapper.Stop();
  }
  // Whatever waits on the pipe goes on, so that the test can end.
  bool waited = false;
  for (int i = 0; i < 50; ++i) waited |= releasePipe(L.lib + "pipe.fifo");
  EXPECT_NE(counts, "hung");
  EXPECT_FALSE(waited) << "a request waited on the pipe";
  EXPECT_NE(counts.find("\"secret\":0,"), std::string::npos) << counts;
}

TEST(FrmRvBrowser, PageSelectionMenuNavigationAndLoads) {
  Library L;
  const std::string text = gbk::lit("第一行[K]\r\n第二行<PIC>p.gif</PIC>\r\n第三行 [Q] 完");
  kvtest::writeBytes(L.lib + "a.txt", text);
  kvtest::writeBytes(L.lib + "b.htm",
                     "<html><body><img id=in src=\"images/p.gif\"><img id=out src=\"file://" + L.tmp.path() +
                         "/other/o.gif\"><a id=link href=\"a.txt\">a</a></body></html>");
  FakeClipboard clipboard;
  auto w = std::make_unique<TFrmRv>();
  L.setUp(*w, "a.txt");
  std::vector<AnsiString> links, lookups;
  w->OnLinkClick = [&](TFrmRv* sender, const AnsiString& url) {
    EXPECT_EQ(sender, w.get());
    links.push_back(url);
  };
  w->OnQryDict = [&](TFrmRv*, const AnsiString& word) { lookups.push_back(word); };

  loadAndWait(*w);
  const std::string firstPage = path::toFs(w->TempPage());
  EXPECT_TRUE(fs::exists(firstPage));
  EXPECT_GT(w->LoadTime, 0);

  // The rare character is a picture loaded from the table's folder, the
  // <PIC> one from the picture folder; an unknown key stays text.
  QString images = runJs(*w,
                         "Array.from(document.images).map(function(i){"
                         "return i.alt+':'+i.naturalWidth+':'+(i.getAttribute('ispic')||'')}).join(',')")
                       .toString();
  EXPECT_EQ(images, "K:16:,p.gif:40:true");
  EXPECT_TRUE(runJs(*w, "document.body.innerText").toString().contains("[Q]"));

  // A selection of the whole text goes back to its markup.
  runJs(*w,
        "var r=document.createRange();r.selectNodeContents(document.body);"
        "getSelection().removeAllRanges();getSelection().addRange(r);");
  AnsiString html = selectionHtml(*w);
  EXPECT_NE(html.find("<IMG alt=K "), std::string::npos) << html;
  EXPECT_NE(html.find("<IMG alt=p.gif ispic=true "), std::string::npos) << html;
  EXPECT_EQ(TFrmRv::HtmlToMarkup(html), text);
  w->RunContextCommand(TFrmRv::cmdCopy);
  ASSERT_TRUE(waitFor([&] { return clipboard.Sets == 1; }));
  EXPECT_EQ(clipboard.Text, text);

  // The look-up hands on the selection as Copy gives it, and an empty one too.
  w->RunContextCommand(TFrmRv::cmdQryDict);
  ASSERT_TRUE(waitFor([&] { return lookups.size() == 1; }));
  EXPECT_EQ(lookups[0], text);
  runJs(*w, "getSelection().removeAllRanges();");
  w->RunContextCommand(TFrmRv::cmdQryDict);
  ASSERT_TRUE(waitFor([&] { return lookups.size() == 2; }));
  EXPECT_EQ(lookups[1], "");
  w->RunContextCommand(TFrmRv::cmdCopy);
  ASSERT_TRUE(waitFor([&] { return clipboard.Sets == 2; }));
  EXPECT_EQ(clipboard.Text, "");

  // A right click opens the window's own menu; Select all, picked by its key
  // letter, selects the whole page. A dismissed menu does nothing.
  w->RunContextCommand(0);
  int menus = 0;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!popup) return;
    if (popup->actions().size() == 3) ++menus;
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(popup, &key);
  });
  poll.start(10);
  QWidget* target = w->WebBrowser->focusProxy();
  const QPoint at(300, 200);
  QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                    Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::RightButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QApplication::sendEvent(target, &release);
  ASSERT_TRUE(waitFor([&] { return menus > 0; }));
  poll.stop();
  EXPECT_EQ(menus, 1);
  ASSERT_TRUE(waitFor([&] {
    return runJs(*w, QString::fromUtf8("getSelection().toString().indexOf('第一行')>=0 && "
                                       "getSelection().toString().indexOf('完')>0"))
        .toBool();
  }));

  std::unique_ptr<QMenu> menu(w->CreateContextMenu());
  ASSERT_EQ(menu->actions().size(), 3);
  EXPECT_EQ(gbk::fromQString(menu->actions()[0]->text()), gbk::lit("复制(&C)"));
  EXPECT_EQ(menu->actions()[1]->data().toInt(), TFrmRv::cmdSelectAll);
  EXPECT_EQ(gbk::fromQString(menu->actions()[2]->text()), gbk::lit("查辞典(&D)"));

  // Find in the page.
  int matches = -1;
  QObject::connect(w->WebBrowser->page(), &QWebEnginePage::findTextFinished,
                   [&](const QWebEngineFindTextResult& r) { matches = r.numberOfMatches(); });
  w->FindText(QString::fromUtf8("行"));
  ASSERT_TRUE(waitFor([&] { return matches >= 0; }));
  EXPECT_EQ(matches, 3);

  if (!qEnvironmentVariableIsEmpty("KV_SHOT_DIR"))
    w->grab().save(qEnvironmentVariable("KV_SHOT_DIR") + "/frmrv.png");

  // Once loaded, a page follows no link: a remote address goes to the
  // owner instead, a jump inside the page goes ahead. A file's address is
  // refused by the engine itself (a page of ours reaches no file).
  const QUrl shown = w->WebBrowser->url();
  runJs(*w, "location.href='http://example.invalid/x.html'");
  runJs(*w, "location.href='file:///etc/hostname'");
  runJs(*w, "location.href='#top'");
  ASSERT_TRUE(waitFor([&] { return links.size() >= 1; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(links, (std::vector<AnsiString>{"http://example.invalid/x.html"}));
  EXPECT_EQ(w->WebBrowser->url().adjusted(QUrl::RemoveFragment), shown);

  // An .htm document is shown as it is; it loads its own pictures but
  // nothing from outside its folders, and the page written before is gone.
  w->FileName = path::fromFs(L.lib + "b.htm");
  w->LoadTime = 0;
  loadAndWait(*w);
  EXPECT_GT(w->LoadTime, 0);
  EXPECT_EQ(w->TempPage(), "");
  EXPECT_FALSE(fs::exists(firstPage));
  EXPECT_EQ(runJs(*w, "document.getElementById('in').naturalWidth").toInt(), 40);
  EXPECT_EQ(runJs(*w, "document.getElementById('out').naturalWidth").toInt(), 0);
  runJs(*w, "document.getElementById('link').click()");
  ASSERT_TRUE(waitFor([&] { return links.size() == 2; }));
  EXPECT_EQ(links[1], "kvpage://" + w->WebBrowser->Access().Token() + "/lib/a.txt");

  // Rendering twice keeps only the second page; closing deletes it.
  w->FileName = path::fromFs(L.lib + "a.txt");
  loadAndWait(*w);
  const std::string second = path::toFs(w->TempPage());
  w->Render();
  ASSERT_TRUE(waitFor([&] { return w->PageLoaded; }));
  const std::string third = path::toFs(w->TempPage());
  EXPECT_NE(second, third);
  EXPECT_FALSE(fs::exists(second));
  EXPECT_TRUE(fs::exists(third));
  w.reset();
  EXPECT_FALSE(fs::exists(third));
}

// A window freed while its context menu is open (its document closed
// meanwhile) runs none of the menu's commands on what is left of it.
TEST(FrmRvBrowser, AWindowFreedWhileItsMenuIsOpenRunsNoCommand) {
  Library L;
  kvtest::writeBytes(L.lib + "a.txt", gbk::lit("第一行\r\n第二行"));
  FakeClipboard clipboard;
  struct Case {
    const char* command;
    Qt::Key key;
    const char* letter;
  } cases[] = {{"copy", Qt::Key_C, "c"}, {"select all", Qt::Key_A, "a"}, {"look-up", Qt::Key_D, "d"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    auto* w = new TFrmRv;
    L.setUp(*w, "a.txt");
    int lookups = 0;
    w->OnQryDict = [&](TFrmRv*, const AnsiString&) { ++lookups; };
    loadAndWait(*w);
    runJs(*w,
          "var r=document.createRange();r.selectNodeContents(document.body);"
          "getSelection().removeAllRanges();getSelection().addRange(r);");
    QPointer<TFrmRv> window(w);
    // Once the menu is up, the window is freed as a closed document is; then
    // the command is chosen.
    QPointer<QMenu> menu;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!popup) return;
      if (!menu) {
        menu = popup;
        window->deleteLater();
      } else if (!window) {
        QKeyEvent key(QEvent::KeyPress, c.key, Qt::NoModifier, c.letter);
        QApplication::sendEvent(popup, &key);
      }
    });
    poll.start(10);
    bool returned = false;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
          w->ShowContextMenu(QPoint(100, 100));
          returned = true;
        },
        Qt::QueuedConnection);
    ASSERT_TRUE(waitFor([&] { return returned; }));
    poll.stop();
    EXPECT_FALSE(window);
    EXPECT_FALSE(menu);
    EXPECT_EQ(clipboard.Sets, 0);
    EXPECT_EQ(lookups, 0);
  }
}

TEST(FrmRvBrowser, ActivationClosesTheWindowLoadedLongestAgo) {
  Library L;
  kvtest::writeBytes(L.lib + "a.txt", "a");
  TPageControl pages;
  std::vector<TFrmRv*> closed;
  std::vector<std::string> events;
  auto open = [&](const char* caption, std::int64_t loadTime) {
    auto* w = new TFrmRv;
    w->setWindowTitle(caption);
    w->MaxOpen = 2;
    w->OnClose = [&](TFrmRv* sender) {
      closed.push_back(sender);
      sender->ReleaseView();
      sender->deleteLater();
    };
    w->OnSelect = [&](TFrmRv* s) { events.push_back("select " + gbk::fromQString(s->windowTitle())); };
    w->OnUnSelect = [&](TFrmRv* s) { events.push_back("unselect " + gbk::fromQString(s->windowTitle())); };
    auto* sheet = new TTabSheet;
    w->SetTabSheet(sheet);
    sheet->SetPageControl(&pages);
    w->LoadTime = loadTime;
    return w;
  };
  const std::int64_t now = QDateTime::currentSecsSinceEpoch();
  TFrmRv* a = open("a", now - 30);
  TFrmRv* b = open("b", now - 20);
  TFrmRv* c = open("c", now - 10);
  EXPECT_EQ(b->TabSheet->Caption(), "b");
  EXPECT_EQ(b->TabSheet->Tag, b);

  // The oldest-loaded window may not close itself.
  a->Activate();
  EXPECT_TRUE(closed.empty());
  EXPECT_EQ(pages.ActivePage(), a->TabSheet);
  EXPECT_EQ(events, (std::vector<std::string>{"unselect a", "select a"}));

  c->Activate();
  ASSERT_EQ(closed, std::vector<TFrmRv*>{a});
  EXPECT_EQ(pages.PageCount(), 2);
  EXPECT_EQ(pages.ActivePage(), c->TabSheet);
  EXPECT_TRUE(c->TabSheet->Highlighted());
  EXPECT_FALSE(b->TabSheet->Highlighted());

  // Windows loaded in this second (or later: an hour ahead, so that a slow
  // machine cannot let the test clock catch up) never qualify.
  TFrmRv* d = open("d", now + 3600);
  b->LoadTime = now + 3600;
  c->LoadTime = now + 3600;
  d->Activate();
  EXPECT_EQ(closed.size(), 1u);
  EXPECT_EQ(pages.PageCount(), 3);

  // In sub-windows of the main window, activating one activates its document
  // window; closing the document window closes its sub-window.
  {
    QMdiArea area;
    area.resize(400, 300);
    area.show();
    auto* e = open("e", now + 3600);
    QMdiSubWindow* subC = area.addSubWindow(c);
    QMdiSubWindow* subE = area.addSubWindow(e);
    subC->show();
    subE->show();
    area.setActiveSubWindow(subC);
    events.clear();
    area.setActiveSubWindow(subE);
    EXPECT_EQ(pages.ActivePage(), e->TabSheet);
    EXPECT_EQ(events, (std::vector<std::string>{"unselect e", "select e"}));
    e->Close();
    EXPECT_EQ(closed.back(), e);
    EXPECT_FALSE(subE->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    c->setParent(nullptr);
  }

  // Find opens the window's find box; the actions carry the table's texts.
  d->Action1_FindTxt->trigger();
  ASSERT_NE(d->FindDialog(), nullptr);
  EXPECT_TRUE(d->FindDialog()->isVisible());
  EXPECT_EQ(gbk::fromQString(d->FindDialog()->windowTitle()), GetText(22));
  EXPECT_EQ(gbk::fromQString(d->Action_QryDict->text()), GetText(51));
  EXPECT_EQ(d->Action_FindNext->shortcut(), QKeySequence(Qt::Key_F3));

  // The stand-ins of commands the page does itself.
  EXPECT_FALSE(d->AutoScroll(1));
  EXPECT_EQ(d->GetPosition(), 0);

  // A document that cannot be read leaves the window as it was.
  d->FileName = path::fromFs(L.lib + "missing.txt");
  d->LoadFile();
  EXPECT_EQ(d->TempPage(), "");
  EXPECT_EQ(d->LoadTime, now + 3600);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (TFrmRv* w : {b, c, d}) {
    w->ReleaseView();
    delete w;
  }
  EXPECT_EQ(pages.PageCount(), 0);
}

#include "frmrv_test.moc"
