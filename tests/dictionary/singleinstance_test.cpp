// The dictionary as a single instance: the block with the first instance's
// handle, a second start handing its word over, the word message, and the
// raw first argument; in one process with a fake sender, then with real
// processes.
#include "singleinstance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "gbk.h"
#include "sharedblock.h"
#include "sharemem.h"
#include "test_support.h"

using namespace kv;
using kvtest::Child;
using kvtest::ScopedEnv;

namespace {

std::string uniqueBlock() {
  static std::atomic<int> counter{0};
  return "kvtest_inst_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
}

struct Sent {
  WindowToken target, sender;
  std::uint32_t dwData;
  std::string bytes;
};

class FakeSender : public MessageSender {
 public:
  std::vector<Sent> sent;
  std::optional<std::int32_t> answer = 1;  // nothing: the window did not answer
  bool HandOverCopyData(WindowToken target, std::uint32_t dwData, WindowToken sender,
                        std::string_view bytes) override {
    sent.push_back({target, sender, dwData, std::string(bytes)});
    return answer.has_value();
  }
  void BringWindowToTop(WindowToken) override {}
};

// The window's side: what reached the look-up box and the button.
struct Window {
  std::vector<std::string> texts;
  int lookUps = 0;
  bool searching = false;
  void attach(SingleInstance& inst) {
    inst.OnSetLookUpText = [this](const AnsiString& w) { texts.push_back(w); };
    inst.OnSearching = [this] { return searching; };
    inst.OnLookUp = [this] { ++lookUps; };
  }
};

WindowToken blockToken(const std::string& name, int* status = nullptr) {
  TShareMem mem;
  mem.ShareMemName = name;
  mem.ShareMemSize = 4;
  int s = mem.OpenShareMem();
  if (status) *status = s;
  unsigned char b[4] = {};
  if (s == SM_OK) {
    EXPECT_TRUE(mem.Read(b, 0, 4));
  }
  return TokenFromBlock(b);
}

// Our own session folder in the user's cache, one for each machine.
std::string ownCacheIn(const std::string& cache) {
  char host[256] = {};
  EXPECT_EQ(::gethostname(host, sizeof host - 1), 0);
  return cache + "/kvsession-" + host;
}

std::string systemRuntime() {
  return "/run/user/" + std::to_string(::geteuid());
}

bool isSocket(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// A socket file at path; listening, the descriptor stays open, else it is
// closed and the file refuses connections as a socket not yet listening does.
int bindSocket(const std::string& path, bool listening) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  EXPECT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  EXPECT_LT(path.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
  if (listening) {
    EXPECT_EQ(::listen(fd, 4), 0);
    return fd;
  }
  ::close(fd);
  return -1;
}

bool accepts(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

TEST(CommandLineWord, FirstRawArgumentOnly) {
  std::string gbkBytes = gbk::lit("中文");  // not UTF-8: kept as it is
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    std::optional<std::string> word;
  } cases[] = {
      {"no argument", {"zanpel"}, std::nullopt},
      {"a word", {"zanpel", "word"}, "word"},
      {"blanks and quotes", {"zanpel", "two \"quoted\" words "}, "two \"quoted\" words "},
      {"UTF-8 becomes GBK", {"zanpel", "中文 字"}, gbk::lit("中文 字")},
      {"GBK bytes stay", {"zanpel", gbkBytes}, gbkBytes},
      {"an option of the toolkit is a word here", {"zanpel", "-style", "x"}, "-style"},
      {"empty argument", {"zanpel", ""}, ""},
      {"further arguments ignored", {"zanpel", "a", "b"}, "a"},
  };
  for (auto& c : cases) {
    std::vector<char*> argv;
    for (auto& a : c.argv) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(CommandLineWord(static_cast<int>(c.argv.size()), argv.data()), c.word) << c.what;
  }
}

TEST(SingleInstanceMessage, CopiesTheTextAnswersOneAndLooksUpUnlessBusy) {
  struct Case {
    const char* what;
    std::string bytes;
    bool searching;
    std::string text;
    int lookUps;
  } cases[] = {
      {"a word", gbk::lit("般若 波羅蜜"), false, gbk::lit("般若 波羅蜜"), 1},
      {"cbData 0: an empty box, and the button tells why", "", false, "", 1},
      {"up to the first NUL", std::string("ab\0cd", 5), false, "ab", 1},
      {"during a look-up only the box changes", "next", true, "next", 0},
  };
  for (const auto& c : cases) {
    SingleInstance inst(uniqueBlock());
    Window w;
    w.attach(inst);
    w.searching = c.searching;
    EXPECT_EQ(inst.WMCopyData(CopyDataMessage{123, 0, c.bytes}), 1) << c.what;
    EXPECT_EQ(w.texts, std::vector<std::string>{c.text}) << c.what;
    EXPECT_EQ(w.lookUps, c.lookUps) << c.what;
  }
}

TEST(SingleInstanceStart, FirstRegistersLaterStartsForwardTheirWord) {
  const std::string block = uniqueBlock();
  auto sender = std::make_shared<FakeSender>();

  SingleInstance first(block);
  first.Handle = 0x01020304;
  first.SetSender(sender);
  Window w;
  w.attach(first);
  ASSERT_TRUE(first.Start(std::string("own word")));
  EXPECT_EQ(blockToken(block), 0x01020304u);
  EXPECT_TRUE(w.texts.empty()) << "the own word waits for the end of the start-up";

  // The end of the start-up: a direct call, not a message.
  first.Ready();
  EXPECT_EQ(w.texts, std::vector<std::string>{"own word"});
  EXPECT_EQ(w.lookUps, 1);
  EXPECT_TRUE(sender->sent.empty());

  struct Case {
    const char* what;
    std::optional<std::string> word;
    bool sends;
  } cases[] = {
      {"with a word", std::string("two words"), true},
      {"with an empty word", std::string(""), true},
      {"without an argument: only quits", std::nullopt, false},
  };
  for (const auto& c : cases) {
    sender->sent.clear();
    SingleInstance second(block);
    second.Handle = 77;
    second.SetSender(sender);
    Window w2;
    w2.attach(second);
    EXPECT_FALSE(second.Start(c.word)) << c.what;
    ASSERT_EQ(sender->sent.size(), c.sends ? 1u : 0u) << c.what;
    if (c.sends) {
      EXPECT_EQ(sender->sent[0].target, 0x01020304u);
      EXPECT_EQ(sender->sent[0].sender, 77u);
      EXPECT_EQ(sender->sent[0].dwData, 0u);
      EXPECT_EQ(sender->sent[0].bytes, *c.word);
    }
    EXPECT_TRUE(w2.texts.empty()) << c.what;
  }
  EXPECT_EQ(blockToken(block), 0x01020304u) << "a second start leaves the block alone";

  // Closing frees the name: the next start is a first instance.
  first.CloseInstance();
  int status = SM_OK;
  blockToken(block, &status);
  EXPECT_EQ(status, SM_ERR_OPEN);
  SingleInstance next(block);
  next.Handle = 5;
  EXPECT_TRUE(next.Start(std::nullopt));
  EXPECT_EQ(blockToken(block), 5u);
}

// A notice of the start-up runs a loop that takes words from other
// programs while the window is still being built: each is answered at
// once and waits; the end of the start-up looks up the newest, and from
// then on words are looked up as they come.
TEST(SingleInstanceStart, WordsHandedOverDuringTheStartUpWaitForItsEnd) {
  struct Case {
    const char* what;
    std::optional<std::string> own;
    std::vector<std::string> handed;
    std::vector<std::string> texts;
  } cases[] = {
      {"one word handed over", std::nullopt, {"lotus"}, {"lotus"}},
      {"the newest of several", std::nullopt, {"lotus", "lily"}, {"lily"}},
      {"one handed over after the own", std::string("own"), {"lotus"}, {"lotus"}},
      {"the own word alone", std::string("own"), {}, {"own"}},
      {"nothing", std::nullopt, {}, {}},
      {"an empty word: the button tells why", std::nullopt, {""}, {""}},
  };
  for (const auto& c : cases) {
    SingleInstance inst(uniqueBlock());
    inst.Handle = 9;
    Window w;
    w.attach(inst);
    ASSERT_TRUE(inst.Start(c.own)) << c.what;
    EXPECT_TRUE(inst.Starting()) << c.what;
    for (const std::string& word : c.handed)
      EXPECT_EQ(inst.WMCopyData(CopyDataMessage{123, 0, word}), 1) << c.what;
    EXPECT_TRUE(w.texts.empty()) << c.what << ": the window is not whole yet";
    EXPECT_EQ(w.lookUps, 0) << c.what;
    inst.Ready();
    EXPECT_FALSE(inst.Starting()) << c.what;
    EXPECT_EQ(w.texts, c.texts) << c.what;
    EXPECT_EQ(w.lookUps, static_cast<int>(c.texts.size())) << c.what;
    // From now on a word is looked up as it comes.
    EXPECT_EQ(inst.WMCopyData(CopyDataMessage{123, 0, "next"}), 1) << c.what;
    EXPECT_EQ(w.texts.back(), "next") << c.what;
    EXPECT_EQ(w.lookUps, static_cast<int>(c.texts.size()) + 1) << c.what;
    inst.CloseInstance();
  }
}

TEST(SingleInstanceStart, AnUnreachableWindowLeavesTheNameToLaterStarts) {
  const std::string block = uniqueBlock();
  SingleInstance first(block);
  first.Handle = 9;
  first.Reachable = false;  // its message window could not listen
  EXPECT_TRUE(first.Start(std::nullopt));
  int status = SM_OK;
  blockToken(block, &status);
  EXPECT_EQ(status, SM_ERR_OPEN);
  SingleInstance next(block);
  next.Handle = 10;
  EXPECT_TRUE(next.Start(std::string("word")));  // runs itself, the word is not lost
  EXPECT_EQ(blockToken(block), 10u);
}

// A block as a first instance leaves it between making it and writing its
// handle.
class MadeBlock {
 public:
  explicit MadeBlock(const std::string& name) {
    mem_.ShareMemName = name;
    mem_.ShareMemSize = 4;
    mem_.AccessMode = AM_RDWR;
    EXPECT_EQ(mem_.CreateShareMem(1), SM_OK);
    EXPECT_EQ(mem_.OpenShareMem(), SM_OK);
  }
  void write(WindowToken token) {
    unsigned char b[4];
    TokenToBlock(token, b);
    EXPECT_TRUE(mem_.Write(b, 0, 4));
  }

 private:
  TShareMem mem_;
};

TEST(SingleInstanceStart, AWordWaitsForTheHandleOfABlockJustMade) {
  auto sender = std::make_shared<FakeSender>();
  const std::string block = uniqueBlock();
  MadeBlock maker(block);
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    maker.write(0x0A0B0C0D);
  });
  SingleInstance inst(block);
  inst.Handle = 9;
  inst.SetSender(sender);
  EXPECT_FALSE(inst.Start(std::string("word")));
  late.join();
  ASSERT_EQ(sender->sent.size(), 1u);
  EXPECT_EQ(sender->sent[0].target, 0x0A0B0C0Du);
  EXPECT_EQ(sender->sent[0].bytes, "word");
}

TEST(SingleInstanceStart, AWordNobodyTakesIsLookedUpByThisStart) {
  // A maker that never writes its handle, or a window that never answers:
  // once the limit has passed the start runs on its own with its word.
  for (bool handle : {false, true}) {
    auto sender = std::make_shared<FakeSender>();
    sender->answer = std::nullopt;
    const std::string block = uniqueBlock();
    MadeBlock maker(block);
    if (handle) maker.write(0x0A0B0C0D);
    SingleInstance inst(block);
    inst.Handle = 9;
    inst.HandOffLimit = std::chrono::milliseconds(200);
    inst.SetSender(sender);
    EXPECT_FALSE(inst.Start(std::nullopt)) << "without a word a later start only quits";
    EXPECT_TRUE(inst.Start(std::string("word"))) << handle;
    EXPECT_EQ(sender->sent.empty(), !handle);
    EXPECT_EQ(blockToken(block), handle ? 0x0A0B0C0Du : 0u) << "the block stays its maker's";
  }
}

TEST(SingleInstanceStart, NoBlockAtAllRunsUnregistered) {
  // A name the system refuses, and no session folder (a runtime folder that
  // others may enter): the start runs on its own instead of quitting.
  kvtest::TempDir loose;
  ::chmod(loose.path().c_str(), 0755);
  struct Case {
    const char* what;
    std::string name;
    std::optional<std::string> runtime;
  } cases[] = {
      {"name refused", std::string(300, 'n'), std::nullopt},
      {"no session folder", uniqueBlock(), loose.path()},
  };
  for (const auto& c : cases) {
    ScopedEnv env;
    if (c.runtime) env.set("XDG_RUNTIME_DIR", *c.runtime);
    auto sender = std::make_shared<FakeSender>();
    SingleInstance inst(c.name);
    inst.Handle = 9;
    inst.SetSender(sender);
    EXPECT_TRUE(inst.Start(std::string("word"))) << c.what;
    EXPECT_TRUE(sender->sent.empty()) << c.what;
  }
  EXPECT_TRUE(std::filesystem::is_empty(loose.path())) << "a refused folder is never used";
}

// With real processes: the stand-in program (tests/dictionary/helpers).
class Instances : public ::testing::Test {
 protected:
  kvtest::TempDir runtime, dir;
  ScopedEnv env;
  std::string block = uniqueBlock();
  std::string log = dir.file("log");
  void SetUp() override {
    env.set("XDG_RUNTIME_DIR", runtime.path());
    env.set("KV_CHILD_BLOCK", block);
    env.set("KV_CHILD_LOG", log);
  }
  std::unique_ptr<Child> start(const QStringList& args = {}) {
    return std::make_unique<Child>(KV_ZANPEL_CHILD, args);
  }
  // The log's lines of one process, without the process id.
  std::vector<std::string> linesOf(qint64 pid) {
    std::vector<std::string> out;
    std::istringstream in(kvtest::readBytes(log));
    std::string line, prefix = std::to_string(pid) + " ";
    while (std::getline(in, line))
      if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
    return out;
  }
  static std::string hexWord(const std::string& bytes) {
    std::string out = kvtest::toHex(bytes);
    std::erase(out, ' ');
    return out;
  }
};

TEST_F(Instances, SecondStartHandsItsWordToTheFirstAndExits) {
  auto first = start();
  const std::string firstLine = "first " + std::to_string(first->pid());
  ASSERT_TRUE(kvtest::waitForText(log, std::to_string(first->pid()) + " first"));
  EXPECT_EQ(linesOf(first->pid()), std::vector<std::string>{firstLine}) << "no word, no look-up";
  EXPECT_EQ(blockToken(block), static_cast<WindowToken>(first->pid()));

  // The word, blanks and quotes included, is one argument; UTF-8 on the
  // command line, GBK in the dictionary.
  const std::string word = "two words \"quoted\" 中文";
  auto second = start({QString::fromStdString(word)});
  EXPECT_EQ(second->finished(), 0);
  EXPECT_EQ(linesOf(second->pid()), std::vector<std::string>{"second"});
  // The send waited for the handler: the first has handled it already.
  EXPECT_EQ(linesOf(first->pid()),
            (std::vector<std::string>{firstLine, "text " + hexWord(gbk::lit(word)), "lookup"}));

  // Without an argument the second start only quits.
  auto third = start();
  EXPECT_EQ(third->finished(), 0);
  EXPECT_EQ(linesOf(third->pid()), std::vector<std::string>{"second"});
  EXPECT_EQ(linesOf(first->pid()).size(), 3u);

  ::kill(static_cast<pid_t>(first->pid()), SIGTERM);
  EXPECT_EQ(first->finished(), 0);
  EXPECT_EQ(linesOf(first->pid()).back(), "closed");
}

TEST_F(Instances, FirstStartWithAWordLooksItUp) {
  auto first = start({"-style"});
  ASSERT_TRUE(kvtest::waitForText(log, std::to_string(first->pid()) + " lookup"));
  EXPECT_EQ(linesOf(first->pid()), (std::vector<std::string>{"first " + std::to_string(first->pid()),
                                                             "text " + hexWord("-style"), "lookup"}));
}

TEST_F(Instances, KilledFirstInstanceLeavesNoBlockAndTheNextStartIsFirst) {
  auto first = start();
  ASSERT_TRUE(kvtest::waitForText(log, std::to_string(first->pid()) + " first"));
  first->kill();  // no close handler runs
  int status = SM_OK;
  blockToken(block, &status);
  EXPECT_EQ(status, SM_ERR_OPEN) << "the block died with its maker";

  auto next = start({"word"});
  ASSERT_TRUE(kvtest::waitForText(log, std::to_string(next->pid()) + " lookup"));
  EXPECT_EQ(linesOf(next->pid()).front(), "first " + std::to_string(next->pid()));
  EXPECT_EQ(blockToken(block), static_cast<WindowToken>(next->pid()));
}

TEST_F(Instances, ManyStartsAtOnceLeaveOneInstanceHoldingEveryWord) {
  const std::string gate = dir.file("gate");
  env.set("KV_CHILD_GATE", gate);
  constexpr int kStarts = 20;
  for (int round = 0; round < 10; ++round) {
    std::filesystem::remove(gate);
    std::filesystem::remove(log);
    std::vector<std::unique_ptr<Child>> starts;
    for (int i = 0; i < kStarts; ++i) starts.push_back(start({QString("w%1").arg(i)}));
    kvtest::writeBytes(gate, "");  // all of them race from here

    // Every later start ends once the first has handled its word.
    auto ended = [&] {
      return std::count_if(starts.begin(), starts.end(),
                           [](auto& c) { return c->process().state() == QProcess::NotRunning; });
    };
    ASSERT_TRUE(kvtest::spinUntil([&] { return ended() >= kStarts - 1; })) << "round " << round;
    auto first = std::find_if(starts.begin(), starts.end(),
                              [](auto& c) { return c->process().state() != QProcess::NotRunning; });
    ASSERT_NE(first, starts.end()) << "round " << round << ": none stays";
    ASSERT_TRUE(kvtest::waitForText(log, std::to_string((*first)->pid()) + " lookup"));
    std::multiset<std::string> words;
    for (int i = 0; i < kStarts; ++i) {
      if (starts[i].get() == first->get()) {
        EXPECT_EQ(linesOf(starts[i]->pid()).front(), "first " + std::to_string(starts[i]->pid()));
        continue;
      }
      EXPECT_EQ(starts[i]->finished(), 0);
      EXPECT_EQ(linesOf(starts[i]->pid()), std::vector<std::string>{"second"}) << "round " << round;
    }
    // The first looked up every word, its own included, each once.
    ASSERT_TRUE(kvtest::spinUntil([&] {
      auto lines = linesOf((*first)->pid());
      return std::count(lines.begin(), lines.end(), "lookup") == kStarts;
    })) << "round "
        << round;
    for (const std::string& line : linesOf((*first)->pid()))
      if (line.rfind("text ", 0) == 0) words.insert(line);
    std::multiset<std::string> expected;
    for (int i = 0; i < kStarts; ++i) expected.insert("text " + hexWord("w" + std::to_string(i)));
    EXPECT_EQ(words, expected) << "round " << round;
    // Once it has looked up every word, the first is still the one that stays.
    EXPECT_EQ(ended(), kStarts - 1) << "round " << round << ": exactly one stays";
    EXPECT_NE((*first)->process().state(), QProcess::NotRunning) << "round " << round;

    ::kill(static_cast<pid_t>((*first)->pid()), SIGTERM);
    EXPECT_EQ((*first)->finished(), 0);
  }
}

TEST_F(Instances, AStartWithAnotherSessionFolderLosesNoWord) {
  kvtest::TempDir otherRuntime, tmp, cache;
  env.set("TMPDIR", tmp.path());
  env.set("XDG_CACHE_HOME", cache.path());
  auto first = start();
  ASSERT_TRUE(kvtest::waitForText(log, std::to_string(first->pid()) + " first"));
  struct Case {
    const char* what;
    std::function<void()> arrange;
  } cases[] = {
      {"another runtime folder", [&] { ::setenv("XDG_RUNTIME_DIR", otherRuntime.path().c_str(), 1); }},
      {"no runtime folder", [] { ::unsetenv("XDG_RUNTIME_DIR"); }},
  };
  int n = 0;
  for (const auto& c : cases) {
    ScopedEnv keep("XDG_RUNTIME_DIR", runtime.path());
    c.arrange();
    const std::string word = "word" + std::to_string(n++);
    auto second = start({QString::fromStdString(word)});
    // The two cannot see each other: the second runs on its own, its word
    // looked up there, once.
    ASSERT_TRUE(kvtest::waitForText(log, std::to_string(second->pid()) + " lookup")) << c.what;
    EXPECT_EQ(linesOf(second->pid()), (std::vector<std::string>{"first " + std::to_string(second->pid()),
                                                                "text " + hexWord(word), "lookup"}))
        << c.what;
    EXPECT_EQ(linesOf(first->pid()).size(), 1u) << c.what;
    ::kill(static_cast<pid_t>(second->pid()), SIGTERM);
    EXPECT_EQ(second->finished(), 0) << c.what;
  }
}

TEST_F(Instances, RefusedSessionFolderIsToldOnceAndNeverUsed) {
  kvtest::TempDir tmp, cache, places;
  env.set("TMPDIR", tmp.path());
  env.set("XDG_CACHE_HOME", cache.path());
  const std::string loose = places.file("loose"), target = places.file("target"), link = places.file("link"),
                    file = places.file("file"), theirs = places.file("theirs");
  std::filesystem::create_directory(loose);
  ::chmod(loose.c_str(), 0755);
  std::filesystem::create_directory(target);
  ::chmod(target.c_str(), 0700);
  std::filesystem::create_directory_symlink(target, link);
  kvtest::writeBytes(file, "x");
  std::vector<std::pair<const char*, std::string>> cases = {
      {"open to others", loose}, {"a link to a private folder", link}, {"a file", file}};
  if (::geteuid() == 0) {  // only root can hand a folder to someone else
    std::filesystem::create_directory(theirs);
    ::chmod(theirs.c_str(), 0700);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    cases.emplace_back("another user's", theirs);
  }
  for (const auto& [what, folder] : cases) {
    ScopedEnv keep("XDG_RUNTIME_DIR", folder);
    // Both starts run, each with its word, each told once; neither hands
    // anything over.
    auto a = start({"alpha"});
    ASSERT_TRUE(kvtest::waitForText(log, std::to_string(a->pid()) + " lookup")) << what;
    auto b = start({"beta"});
    ASSERT_TRUE(kvtest::waitForText(log, std::to_string(b->pid()) + " lookup")) << what;
    for (auto* c : {a.get(), b.get()}) {
      std::vector<std::string> lines = linesOf(c->pid());
      ASSERT_EQ(lines.size(), 4u) << what;
      EXPECT_EQ(lines[0].rfind("notice ", 0), 0u) << what;
      EXPECT_NE(lines[0].find(folder), std::string::npos) << what << ": the message names the folder";
      EXPECT_EQ(lines[1], "first " + std::to_string(c->pid())) << what;
      EXPECT_EQ(lines[3], "lookup") << what;
    }
    for (const std::string& untouched : {loose, target, tmp.path(), cache.path()})
      EXPECT_TRUE(std::filesystem::is_empty(untouched)) << what << ": " << untouched;
    if (::geteuid() == 0) {
      EXPECT_TRUE(std::filesystem::is_empty(theirs)) << what;
    }
    ::kill(static_cast<pid_t>(a->pid()), SIGTERM);
    ::kill(static_cast<pid_t>(b->pid()), SIGTERM);
    EXPECT_EQ(a->finished(), 0);
    EXPECT_EQ(b->finished(), 0);
  }
}

TEST_F(Instances, ARuntimeFolderTooLongForASocketLeavesItToTheNextCandidate) {
  kvtest::TempDir deep, cache, tmp;
  // A real folder of ours, private, but too long for "kvwin-<token>".
  const std::string longRuntime = kvtest::makeFolderOfLength(deep.path(), 100);
  env.set("XDG_RUNTIME_DIR", longRuntime);
  env.set("XDG_CACHE_HOME", cache.path());
  env.set("TMPDIR", tmp.path());
  const std::string meeting =
      std::filesystem::exists(systemRuntime()) ? systemRuntime() : ownCacheIn(cache.path());

  auto first = start();
  ASSERT_TRUE(kvtest::waitForText(log, std::to_string(first->pid()) + " first"));
  auto second = start({"word"});
  ASSERT_TRUE(kvtest::spinUntil([&] { return !linesOf(second->pid()).empty(); }));
  ASSERT_EQ(linesOf(second->pid()), std::vector<std::string>{"second"}) << "one instance";
  EXPECT_EQ(second->finished(), 0);
  // No notice: the next candidate served without a word to the user.
  EXPECT_EQ(linesOf(first->pid()), (std::vector<std::string>{"first " + std::to_string(first->pid()),
                                                             "text " + hexWord("word"), "lookup"}));
  EXPECT_TRUE(isSocket(meeting + "/kvwin-" + std::to_string(first->pid()))) << meeting;
  EXPECT_TRUE(std::filesystem::is_empty(longRuntime)) << "neither block nor socket in the long folder";
  ::kill(static_cast<pid_t>(first->pid()), SIGTERM);
  EXPECT_EQ(first->finished(), 0);
}

TEST_F(Instances, NoFolderThatCanHoldASocketRunsAloneAndSaysWhy) {
  if (std::filesystem::exists(systemRuntime())) GTEST_SKIP() << "the machine's runtime folder serves";
  kvtest::TempDir deep;
  // Every candidate too long: the runtime folder, the cache's and the
  // temporary folder's own.
  const std::string longRuntime = kvtest::makeFolderOfLength(deep.file("r"), 100);
  const std::string longCache = kvtest::makeFolderOfLength(deep.file("c"), 90);
  const std::string longTmp = kvtest::makeFolderOfLength(deep.file("t"), 90);
  env.set("XDG_RUNTIME_DIR", longRuntime);
  env.set("XDG_CACHE_HOME", longCache);
  env.set("TMPDIR", longTmp);

  auto a = start({"alpha"});
  ASSERT_TRUE(kvtest::waitForText(log, std::to_string(a->pid()) + " lookup"));
  auto b = start({"beta"});
  ASSERT_TRUE(kvtest::waitForText(log, std::to_string(b->pid()) + " lookup"));
  for (auto* c : {a.get(), b.get()}) {
    std::vector<std::string> lines = linesOf(c->pid());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("notice ", 0), 0u) << "told once, before the start";
    EXPECT_NE(lines[0].find(longRuntime), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("太长"), std::string::npos) << lines[0] << ": the reason";
    EXPECT_EQ(lines[1], "first " + std::to_string(c->pid()));
    EXPECT_EQ(lines[3], "lookup");
  }
  for (const std::string& unused : {longRuntime, longCache, longTmp})
    EXPECT_TRUE(std::filesystem::is_empty(unused)) << unused;
  ::kill(static_cast<pid_t>(a->pid()), SIGTERM);
  ::kill(static_cast<pid_t>(b->pid()), SIGTERM);
  EXPECT_EQ(a->finished(), 0);
  EXPECT_EQ(b->finished(), 0);
}

TEST_F(Instances, AStartRemovesTheSocketsOfKilledInstancesOnly) {
  namespace fs = std::filesystem;
  auto socketOf = [&](qint64 pid) { return runtime.file("kvwin-" + std::to_string(pid)); };
  // Instances of their own blocks, all running, then killed: nothing of
  // theirs runs to remove their sockets.
  std::vector<std::unique_ptr<Child>> killed;
  for (int i = 0; i < 5; ++i) {
    ScopedEnv own("KV_CHILD_BLOCK", uniqueBlock());
    killed.push_back(start());
  }
  std::vector<qint64> dead;
  for (auto& c : killed) {
    ASSERT_TRUE(kvtest::waitForText(log, std::to_string(c->pid()) + " first"));
    dead.push_back(c->pid());
  }
  for (auto& c : killed) c->kill();
  for (qint64 pid : dead) ASSERT_TRUE(isSocket(socketOf(pid))) << pid;

  // What stays although nobody runs under the name: a plain file, a link to
  // a socket nobody listens on, a socket someone still listens on (a process
  // we cannot see); and a running process's socket that does not listen yet,
  // as a start between binding and listening has it; and names not ours.
  kvtest::TempDir elsewhere;
  fs::remove(socketOf(dead[2]));
  kvtest::writeBytes(socketOf(dead[2]), "x");
  fs::remove(socketOf(dead[3]));
  bindSocket(elsewhere.file("refusing"), false);
  fs::create_symlink(elsewhere.file("refusing"), socketOf(dead[3]));
  fs::remove(socketOf(dead[4]));
  int listening = bindSocket(socketOf(dead[4]), true);
  Child starting("/bin/sleep", {"60"});
  bindSocket(socketOf(starting.pid()), false);
  const std::string notOurs[] = {runtime.file("kvwin-0" + std::to_string(dead[0])),
                                 runtime.file("kvwin-" + std::to_string(dead[0]) + "x"),
                                 runtime.file("other-" + std::to_string(dead[0]))};
  for (const std::string& path : notOurs) bindSocket(path, false);

  auto next = start();
  ASSERT_TRUE(kvtest::waitForText(log, std::to_string(next->pid()) + " first"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(socketOf(dead[0]))));
  EXPECT_FALSE(fs::exists(fs::symlink_status(socketOf(dead[1]))));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(socketOf(dead[2]))));
  EXPECT_TRUE(fs::is_symlink(socketOf(dead[3])));
  EXPECT_TRUE(isSocket(elsewhere.file("refusing"))) << "a link is never followed";
  EXPECT_TRUE(isSocket(socketOf(dead[4])));
  EXPECT_TRUE(accepts(socketOf(dead[4])));
  EXPECT_TRUE(isSocket(socketOf(starting.pid()))) << "a live process's socket";
  for (const std::string& path : notOurs) EXPECT_TRUE(isSocket(path)) << path;
  EXPECT_TRUE(isSocket(socketOf(next->pid())));
  ::close(listening);
  ::kill(static_cast<pid_t>(next->pid()), SIGTERM);
  EXPECT_EQ(next->finished(), 0);
}

TEST_F(Instances, AnotherUsersBlockUnderOurNameIsNeverALiveInstance) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
  // A live block (its maker holds the lock) with a handle, but not ours.
  const std::string path = *SharedBlock::filePath(block);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 4), 0);
  unsigned char b[4];
  TokenToBlock(static_cast<WindowToken>(::getpid()), b);
  ASSERT_EQ(::pwrite(fd, b, 4, 0), 4);
  ASSERT_EQ(::fchown(fd, 65534, 65534), 0);
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &fl), 0);

  auto first = start({"word"});
  ASSERT_TRUE(kvtest::waitForText(log, std::to_string(first->pid()) + " lookup"));
  EXPECT_EQ(linesOf(first->pid()).front(), "first " + std::to_string(first->pid()));
  EXPECT_EQ(blockToken(block), static_cast<WindowToken>(first->pid()));
  // And the block it made in its place works: a later start hands over.
  auto second = start({"next"});
  EXPECT_EQ(second->finished(), 0);
  EXPECT_EQ(linesOf(second->pid()), std::vector<std::string>{"second"});
  EXPECT_EQ(linesOf(first->pid()).back(), "lookup");
  EXPECT_EQ(linesOf(first->pid()).size(), 5u);
  ::close(fd);
}
