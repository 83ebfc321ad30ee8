// Window tokens and WM_COPYDATA between processes: the frames, their limits, and a hung or foreign peer; the detached start of a
// program with its argument list.
#include "msgwindow.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "gbk.h"
#include "startprocess.h"
#include "test_support.h"

using namespace kv;
using namespace std::chrono_literals;
using kvtest::Child;
using kvtest::ScopedEnv;

namespace {

constexpr WindowToken kSender = 77;

// Sends from another thread while this one, the window's GUI thread, runs
// its event loop.
std::optional<std::int32_t> sendFromThread(WindowToken target, std::uint32_t dwData, const std::string& bytes,
                                           std::chrono::milliseconds timeout = kSendTimeout) {
  std::optional<std::int32_t> result;
  std::atomic<bool> done{false};
  std::thread sender([&] {
    result = SendCopyData(target, dwData, kSender, bytes, timeout);
    done = true;
  });
  EXPECT_TRUE(kvtest::spinUntil([&] { return done.load(); }, 60000));
  sender.join();
  return result;
}

// A client that writes whatever bytes it is given to the window's socket.
class RawClient {
 public:
  explicit RawClient(WindowToken token) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = *WindowSocketPath(token);
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  }
  ~RawClient() { close(); }
  void write(const std::string& bytes) {
    EXPECT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Whether the window closed the connection without an answer.
  bool closedWithoutAnswer() {
    char c;
    bool ended = false;
    kvtest::spinUntil([&] {
      ssize_t r = ::recv(fd_, &c, 1, MSG_DONTWAIT);
      if (r >= 0) ended = r == 0;
      return r >= 0;
    });
    return ended;
  }

 private:
  int fd_ = -1;
};

std::string header(std::uint32_t magic, std::uint32_t msg, std::uint32_t cbData) {
  std::string h;
  for (std::uint32_t v : {magic, msg, 0u, kSender, cbData})
    for (int i = 0; i < 4; ++i) h += static_cast<char>(v >> (8 * i));
  return h;
}
constexpr std::uint32_t kMagic = 0x314D564B;

// The child's hex of one argument: upper-case digits, no blanks.
std::string hexWord(const std::string& bytes) {
  std::string out = kvtest::toHex(bytes);
  std::erase(out, ' ');
  return out;
}

// Each test gets its own runtime and temporary folders.
class Messages : public ::testing::Test {
 protected:
  kvtest::TempDir runtime, tmp;
  ScopedEnv env;
  void SetUp() override {
    env.set("XDG_RUNTIME_DIR", runtime.path());
    env.set("TMPDIR", tmp.path());
  }
};

struct Received {
  std::vector<CopyDataMessage> frames;
  MessageWindow::CopyDataHandler handler(std::int32_t result = 1) {
    return [this, result](const CopyDataMessage& m) {
      frames.push_back(m);
      return result;
    };
  }
};

}  // namespace

TEST_F(Messages, FramesReachTheHandlerWholeAndTheResultComesBack) {
  MessageWindow window;
  ASSERT_TRUE(window.IsListening());
  EXPECT_EQ(window.Handle(), CurrentWindowToken());
  Received got;
  window.OnCopyData = got.handler(-5);

  const std::string payloads[] = {
      "",
      "word",
      std::string("a\0b\xFF", 4),
      gbk::lit("中文 \"引号\" 字"),
      std::string(300000, 'x'),  // more than a socket buffer holds at once
  };
  for (const std::string& bytes : payloads) {
    got.frames.clear();
    EXPECT_EQ(sendFromThread(window.Handle(), 3, bytes), -5);
    ASSERT_EQ(got.frames.size(), 1u);
    EXPECT_EQ(got.frames[0].dwData, 3u);
    EXPECT_EQ(got.frames[0].sender, kSender);
    EXPECT_EQ(got.frames[0].bytes, bytes);
  }

  // A window without a handler answers 0; asking it to come up reaches it.
  window.OnCopyData = nullptr;
  EXPECT_EQ(sendFromThread(window.Handle(), 0, "x"), 0);
  int raised = 0;
  window.OnBringToTop = [&] { ++raised; };
  bool reached = false;
  std::thread t([&] { reached = BringWindowToTop(window.Handle()); });
  kvtest::spinUntil([&] { return raised == 1; });
  t.join();
  EXPECT_TRUE(reached);
  EXPECT_EQ(raised, 1);
}

TEST_F(Messages, OwnWindowOnItsThreadIsCalledDirectly) {
  MessageWindow window;
  Received got;
  window.OnCopyData = got.handler(1);
  // No event loop runs here: only a direct call can answer.
  EXPECT_EQ(SendCopyData(window.Handle(), 0, window.Handle(), "self", 100ms), 1);
  ASSERT_EQ(got.frames.size(), 1u);
  EXPECT_EQ(got.frames[0].bytes, "self");
}

TEST_F(Messages, SizeCapRefusesALargerFrame) {
  MessageWindow window(nullptr, 1000);
  Received got;
  window.OnCopyData = got.handler();
  EXPECT_EQ(sendFromThread(window.Handle(), 0, std::string(1000, 'a')), 1);
  EXPECT_EQ(sendFromThread(window.Handle(), 0, std::string(1001, 'b')), std::nullopt);
  EXPECT_EQ(sendFromThread(window.Handle(), 0, std::string(5000000, 'c')), std::nullopt);
  EXPECT_EQ(sendFromThread(window.Handle(), 0, "after"), 1);
  ASSERT_EQ(got.frames.size(), 2u);
  EXPECT_EQ(got.frames[1].bytes, "after");
}

TEST_F(Messages, MalformedOrCutFramesAreDropped) {
  MessageWindow window;
  Received got;
  window.OnCopyData = got.handler();
  {
    RawClient c(window.Handle());
    c.write(header(0xDEADBEEF, WM_COPYDATA, 0));
    EXPECT_TRUE(c.closedWithoutAnswer()) << "wrong magic";
  }
  {
    RawClient c(window.Handle());
    c.write(header(kMagic, WM_COPYDATA, 0xFFFFFFFF));
    EXPECT_TRUE(c.closedWithoutAnswer()) << "cbData 4 GiB";
  }
  for (std::string cut :
       {header(kMagic, WM_COPYDATA, 10).substr(0, 7), header(kMagic, WM_COPYDATA, 10) + "abc"}) {
    RawClient c(window.Handle());
    c.write(cut);
    c.close();
  }
  EXPECT_EQ(sendFromThread(window.Handle(), 0, "whole"), 1);
  ASSERT_EQ(got.frames.size(), 1u);
  EXPECT_EQ(got.frames[0].bytes, "whole");
}

TEST_F(Messages, NoWindowNoAnswer) {
  EXPECT_EQ(SendCopyData(0, 0, kSender, "x"), std::nullopt);
  EXPECT_FALSE(BringWindowToTop(0));
  // No socket of that token; and a socket file nobody listens on.
  EXPECT_EQ(SendCopyData(0x7FFFFFF0, 0, kSender, "x", 1000ms), std::nullopt);
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = *WindowSocketPath(0x7FFFFFF1);
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
  EXPECT_EQ(SendCopyData(0x7FFFFFF1, 0, kSender, "x", 1000ms), std::nullopt);
}

TEST_F(Messages, LeftOverSocketIsTakenALiveOneIsNot) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = *WindowSocketPath(CurrentWindowToken());
  std::strcpy(addr.sun_path, path.c_str());
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
  {
    MessageWindow window;
    EXPECT_FALSE(window.IsListening()) << "someone answers on that socket";
  }
  ::close(fd);  // the file stays, as after a crash
  ASSERT_TRUE(std::filesystem::exists(path));
  {
    MessageWindow window;
    ASSERT_TRUE(window.IsListening());
    window.OnCopyData = [](const CopyDataMessage&) { return 9; };
    EXPECT_EQ(sendFromThread(window.Handle(), 0, "x"), 9);
  }
  EXPECT_FALSE(std::filesystem::exists(path)) << "the window removes its socket";
}

TEST_F(Messages, OnlyOneWindowAProcess) {
  MessageWindow first;
  MessageWindow second;
  EXPECT_TRUE(first.IsListening());
  EXPECT_FALSE(second.IsListening());
  EXPECT_EQ(MessageWindow::LocalWindow(first.Handle()), &first);
}

TEST_F(Messages, AnotherProcessTalksToAWindow) {
  Child child(KV_MSGWIN_CHILD, {"serve"});
  std::string ready = child.line();
  ASSERT_EQ(ready.rfind("ready ", 0), 0u) << ready;
  auto token = static_cast<WindowToken>(std::stoul(ready.substr(6)));
  EXPECT_EQ(token, static_cast<WindowToken>(child.pid()));

  EXPECT_EQ(SendCopyData(token, 5, kSender, "a b"), 1003);
  EXPECT_EQ(child.line(), "frame 5 77 612062");
  EXPECT_TRUE(BringWindowToTop(token));
  EXPECT_EQ(child.line(), "raise");

  // The receiver's cap: a frame of exactly 1 MiB passes, one byte more is
  // refused, and the window goes on.
  EXPECT_EQ(SendCopyData(token, 0, kSender, std::string(kMaxCopyData + 1, 'x')), std::nullopt);
  EXPECT_EQ(SendCopyData(token, 0, kSender, std::string(kMaxCopyData, 'y')), kMaxCopyData + 1000);
  EXPECT_EQ(child.line(), "frame 0 77 1048576 bytes");

  child.closeInput();
  EXPECT_EQ(child.finished(), 0);
  EXPECT_EQ(SendCopyData(token, 0, kSender, "gone", 1000ms), std::nullopt);
}

TEST_F(Messages, HungReceiverMakesTheSenderGiveUp) {
  Child child(KV_MSGWIN_CHILD, {"hang"});
  std::string ready = child.line();
  ASSERT_EQ(ready.rfind("ready ", 0), 0u) << ready;
  auto token = static_cast<WindowToken>(std::stoul(ready.substr(6)));
  EXPECT_EQ(SendCopyData(token, 0, kSender, "first", 300ms), std::nullopt);
  EXPECT_EQ(child.line(), "hanging");
  // Its GUI thread is stuck: the next sender gives up as well.
  EXPECT_EQ(SendCopyData(token, 0, kSender, "second", 300ms), std::nullopt);
  child.kill();
}

// A hand-over counts once the window has taken the frame, however long its
// handler then waits for its user; a window that takes nothing (its GUI
// thread stuck) lets the sender go at its time limit, or at once when its
// cancel descriptor becomes readable.
TEST_F(Messages, AHandOverEndsAtTheReceiptNotTheHandler) {
  Child child(KV_MSGWIN_CHILD, {"hang"});
  std::string ready = child.line();
  ASSERT_EQ(ready.rfind("ready ", 0), 0u) << ready;
  auto token = static_cast<WindowToken>(std::stoul(ready.substr(6)));
  EXPECT_TRUE(HandOverCopyData(token, 0, kSender, "first", 60s)) << "the frame taken was not counted";
  EXPECT_EQ(child.line(), "hanging");
  EXPECT_FALSE(HandOverCopyData(token, 0, kSender, "second", 300ms));

  int cancel[2];
  ASSERT_EQ(::pipe(cancel), 0);
  std::atomic<bool> done{false};
  bool taken = true;
  std::thread sender([&] {
    taken = HandOverCopyData(token, 0, kSender, "third", 600s, cancel[0]);
    done = true;
  });
  ASSERT_EQ(::write(cancel[1], "x", 1), 1);
  EXPECT_TRUE(kvtest::spinUntil([&] { return done.load(); }, 60000)) << "the cancel did not end the wait";
  sender.join();
  EXPECT_FALSE(taken);
  ::close(cancel[0]);
  ::close(cancel[1]);
  child.kill();
}

TEST_F(Messages, FramesOfAnotherUserAreRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  MessageWindow window;
  Received got;
  window.OnCopyData = got.handler();
  // Let the other user reach the socket, so that only the peer check stands.
  const std::string path = *WindowSocketPath(window.Handle());
  ::chmod(runtime.path().c_str(), 0711);
  ::chmod(path.c_str(), 0777);
  Child child(KV_MSGWIN_CHILD, {"send-as", QString::fromStdString(path), "65534"});
  ASSERT_TRUE(kvtest::spinUntil([&] { return child.process().canReadLine(); }));
  EXPECT_EQ(child.line(), "refused");
  EXPECT_TRUE(got.frames.empty());
}

TEST_F(Messages, DetachedStartHandsEachArgumentWhole) {
  kvtest::TempDir dir;
  // A program path with blanks, as under a folder named with two words.
  std::filesystem::create_directory(dir.file("two words"));
  std::filesystem::create_symlink(KV_MSGWIN_CHILD, dir.file("two words/msg child"));
  const AnsiString program = dir.file("two words/msg child");

  struct Case {
    const char* what;
    std::vector<AnsiString> args;
    std::vector<std::string> argv;  // what the program finds after its name
  } cases[] = {
      {"no argument", {}, {}},
      {"blanks", {"two  words "}, {"two  words "}},
      {"quotes and backslashes", {"say \"hi\\\" \\\\\""}, {"say \"hi\\\" \\\\\""}},
      {"option-like", {"-style"}, {"-style"}},
      {"GBK becomes UTF-8", {gbk::lit("中文 字")}, {"中文 字"}},
      {"cut at a NUL", {std::string("ab\0cd", 5)}, {"ab"}},
      {"empty argument", {""}, {""}},
  };
  DetachedProcessStarter starter;
  int n = 0;
  for (const auto& c : cases) {
    std::string out = dir.file("args" + std::to_string(n++));
    ScopedEnv env("KV_ARGS_OUT", out);
    ASSERT_TRUE(starter.StartDetached(program, c.args)) << c.what;
    auto written = kvtest::waitForFile(out);
    ASSERT_TRUE(written) << c.what;
    std::string expected;
    for (const std::string& a : c.argv) expected += (a.empty() ? "-" : hexWord(a)) + "\n";
    EXPECT_EQ(*written, expected) << c.what;
  }
  EXPECT_FALSE(starter.StartDetached(dir.file("missing program"), {"x"}));
}

TEST_F(Messages, DetachedStartPassesOnNoDescriptorOfOurs) {
  kvtest::TempDir dir;
  // A descriptor without close-on-exec, as the embedded browser holds them.
  // Numbered high, clear of whatever the listing itself opens.
  const int null = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(null, 0);
  const int fd = ::fcntl(null, F_DUPFD, 100);
  ::close(null);
  ASSERT_GE(fd, 100);
  const std::string out = dir.file("fds");
  DetachedProcessStarter starter;
  ASSERT_TRUE(starter.StartDetached("/bin/sh", {"-c", "ls /proc/self/fd > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"", out}));
  auto listed = kvtest::waitForFile(out);
  ::close(fd);
  ASSERT_TRUE(listed);
  std::vector<std::string> fds;
  std::istringstream lines(*listed);
  for (std::string l; std::getline(lines, l);) fds.push_back(l);
  EXPECT_FALSE(fds.empty());
  EXPECT_EQ(std::count(fds.begin(), fds.end(), std::to_string(fd)), 0) << *listed;
}
