// The dictionary as a single instance: the block with the first instance's
// handle, a second start handing its word over, the word message, and the
// raw first argument; in one process with a fake sender, then with real
// processes.
#include "singleinstance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <sstream>

#include "child_process.h"
#include "gbk.h"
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
  std::optional<std::int32_t> SendCopyData(WindowToken target, std::uint32_t dwData, WindowToken sender,
                                           std::string_view bytes) override {
    sent.push_back({target, sender, dwData, std::string(bytes)});
    return 1;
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
  first.SendWord(first.Handle, "own word");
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

TEST(SingleInstanceStart, NoHandleToSendToOnlyQuits) {
  auto sender = std::make_shared<FakeSender>();
  // A block whose maker has not written its handle yet.
  const std::string block = uniqueBlock();
  TShareMem maker;
  maker.ShareMemName = block;
  maker.ShareMemSize = 4;
  maker.AccessMode = AM_RDWR;
  ASSERT_EQ(maker.CreateShareMem(1), SM_OK);

  // And a block that cannot be made at all (a name the system refuses).
  for (const std::string& name : {block, std::string(300, 'n')}) {
    SingleInstance inst(name);
    inst.Handle = 9;
    inst.SetSender(sender);
    EXPECT_FALSE(inst.Start(std::string("word"))) << name.size();
  }
  EXPECT_TRUE(sender->sent.empty());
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
