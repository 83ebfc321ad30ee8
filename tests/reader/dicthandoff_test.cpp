// The hand-off of a word to the dictionary: the registry probe, the block
// with the running dictionary's handle, and the two roads of a word (a
// message to the running dictionary, or a start with the word); with fakes,
// then with the dictionary's stand-in as a real process.
#include "dicthandoff.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <filesystem>
#include <functional>
#include <sstream>

#include "child_process.h"
#include "gbk.h"
#include "registry.h"
#include "test_support.h"

using namespace kv;
using kvtest::ScopedEnv;

namespace {

std::string uniqueBlock() {
  static std::atomic<int> counter{0};
  return "kvtest_handoff_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
}

struct Call {
  std::string what;  // "send", "raise", "start"
  WindowToken target = 0, sender = 0;
  std::uint32_t dwData = 0;
  std::string bytes;              // send: the bytes; start: the program
  std::vector<std::string> args;  // start
  bool operator==(const Call&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Call& c) {
  os << c.what << "(" << c.target << "," << c.sender << "," << c.dwData << ",\"" << c.bytes << "\"";
  for (auto& a : c.args) os << ",\"" << a << "\"";
  return os << ")";
}

// Records the sends, raises and starts in their order.
class Fakes : public MessageSender, public ProcessStarter {
 public:
  std::vector<Call> calls;
  std::optional<std::int32_t> answer = 1;  // nothing: the dictionary did not answer
  std::function<void()> duringSend;
  bool HandOverCopyData(WindowToken target, std::uint32_t dwData, WindowToken sender,
                        std::string_view bytes) override {
    calls.push_back({"send", target, sender, dwData, std::string(bytes), {}});
    if (duringSend) duringSend();
    return answer.has_value();
  }
  void BringWindowToTop(WindowToken target) override { calls.push_back({"raise", target, 0, 0, "", {}}); }
  bool StartDetached(const AnsiString& program, const std::vector<AnsiString>& arguments) override {
    calls.push_back({"start", 0, 0, 0, program, arguments});
    return true;
  }
};

// A block as the dictionary leaves it, holding a handle.
class Block {
 public:
  Block(const std::string& name, std::optional<WindowToken> token) {
    mem_.ShareMemName = name;
    mem_.ShareMemSize = 4;
    mem_.AccessMode = AM_RDWR;
    EXPECT_EQ(mem_.CreateShareMem(1), SM_OK);
    EXPECT_EQ(mem_.OpenShareMem(), SM_OK);
    if (token) {
      unsigned char b[4];
      TokenToBlock(*token, b);
      EXPECT_TRUE(mem_.Write(b, 0, 4));
    }
  }
  void close() { mem_.CloseShareMem(); }

 private:
  TShareMem mem_;
};

void writeKey(const std::string& root, const std::function<void(TRegistry&)>& fill) {
  TRegistry reg(root);
  ASSERT_TRUE(reg.OpenKey(kDictRegistryKey, true));
  fill(reg);
}

}  // namespace

TEST(DictHandOffProbe, VersionAndTypesDecide) {
  using Fill = std::function<void(TRegistry&)>;
  auto version = [](std::int32_t v) { return Fill([v](TRegistry& r) { r.WriteInteger("Version", v); }); };
  auto both = [](std::int32_t v, const char* exe) {
    return Fill([v, exe](TRegistry& r) {
      r.WriteInteger("Version", v);
      r.WriteString("ExeFile", exe);
    });
  };
  struct Case {
    const char* what;
    std::optional<Fill> key;  // none: no key at all
    bool present;
    std::string exe;
  } cases[] = {
      {"no key", std::nullopt, false, ""},
      {"3.0 is too old", both(0x30000, "/opt/z/Zanpel"), false, "/opt/z/Zanpel"},
      {"one more counts", both(0x30001, "/opt/z/Zanpel"), true, "/opt/z/Zanpel"},
      {"largest", both(INT_MAX, "/opt/z/Zanpel"), true, "/opt/z/Zanpel"},
      {"negative is signed", both(-1, "/opt/z/Zanpel"), false, "/opt/z/Zanpel"},
      {"smallest", both(INT_MIN, "/opt/z/Zanpel"), false, "/opt/z/Zanpel"},
      {"ExeFile missing: present, empty path", version(0x30002), true, ""},
      {"Version missing", Fill([](TRegistry& r) { r.WriteString("ExeFile", "/z"); }), false, ""},
      {"Version a string", Fill([](TRegistry& r) {
         r.WriteString("Version", "999999");
         r.WriteString("ExeFile", "/z");
       }),
       false, ""},
      {"ExeFile an integer", Fill([](TRegistry& r) {
         r.WriteInteger("Version", 0x30002);
         r.WriteInteger("ExeFile", 5);
       }),
       false, ""},
      {"path with blanks and GBK", both(0x30002, "/opt/two words/\xD6\xD0"), true, "/opt/two words/\xD6\xD0"},
  };
  for (const auto& c : cases) {
    kvtest::TempDir dir;
    const std::string root = dir.file("reg");
    if (c.key) writeKey(root, *c.key);
    std::vector<std::string> before;
    if (c.key) before = TRegistry(root).GetValueNames();

    DictHandOff h(root);
    h.DictPresent = true;  // left from an earlier probe
    h.DictExeFile = "stale";
    h.ProbeDictionary();
    EXPECT_EQ(h.DictPresent, c.present) << c.what;
    if (c.present) {
      EXPECT_EQ(h.DictExeFile, c.exe) << c.what;
    }
    // Only read: no key made, no value added.
    EXPECT_EQ(TRegistry(root).KeyExists(kDictRegistryKey), c.key.has_value()) << c.what;
    if (c.key) {
      EXPECT_EQ(TRegistry(root).GetValueNames(), before) << c.what;
    }
  }
}

// The reader only reads the dictionary's key: a file an editor left with a
// byte-order mark and blanks is read, a damaged one counts as no dictionary
// and stays where it is (the dictionary, which writes the key, keeps it
// aside and tells the user).
TEST(DictHandOffProbe, AnEditedKeyIsReadAndADamagedOneLeftAlone) {
  kvtest::TempDir dir;
  const std::string root = dir.file("reg");
  writeKey(root, [](TRegistry& r) { r.WriteInteger("Version", 1); });
  const std::string file = root + "/software/torv/zanpel.reg";
  ASSERT_TRUE(std::filesystem::exists(file));
  std::vector<AnsiString> notices;
  SetRegistryNoticeHandler([&](const AnsiString& text) { notices.push_back(text); });
  const struct {
    std::string bytes;
    bool present;
  } cases[] = {
      {"\xEF\xBB\xBFKVREG 1 \r\nS\tExeFile\t/opt/two words/Zanpel \r\nI\tVersion\t196610 \r\n", true},
      {"garbage\nS\tExeFile\t/opt/z/Zanpel\nI\tVersion\t196610\n", false},
  };
  for (const auto& c : cases) {
    kvtest::writeBytes(file, c.bytes);
    DictHandOff h(root);
    h.ProbeDictionary();
    EXPECT_EQ(h.DictPresent, c.present) << c.bytes;
    if (c.present) EXPECT_EQ(h.DictExeFile, "/opt/two words/Zanpel ");
    EXPECT_EQ(kvtest::readBytes(file), c.bytes);
    EXPECT_FALSE(std::filesystem::exists(file + ".damaged"));
  }
  EXPECT_TRUE(notices.empty());
  SetRegistryNoticeHandler(nullptr);
}

class DictHandOffRoads : public ::testing::Test {
 protected:
  kvtest::TempDir dir;
  std::shared_ptr<Fakes> fakes = std::make_shared<Fakes>();
  std::string block = uniqueBlock();
  DictHandOff h{dir.file("reg")};
  void SetUp() override {
    h.SetSender(fakes);
    h.SetStarter(fakes);
    h.BlockName = block;
    h.MainWindow = 4242;
    h.DictPresent = true;
    h.DictExeFile = "/opt/two words/Zanpel";
  }
  Call send(WindowToken to, const std::string& word) { return {"send", to, 4242, 0, word, {}}; }
  Call raise(WindowToken to) { return {"raise", to, 0, 0, "", {}}; }
  Call start(std::vector<std::string> args) {
    return {"start", 0, 0, 0, "/opt/two words/Zanpel", std::move(args)};
  }
};

TEST_F(DictHandOffRoads, NothingWithoutADictionaryOrItsPath) {
  Block running(block, 0x1234);
  h.DictPresent = false;
  h.QryDict(nullptr, "word");
  h.DictPresent = true;
  h.DictExeFile = "";
  h.QryDict(nullptr, "word");
  EXPECT_TRUE(fakes->calls.empty());
}

TEST_F(DictHandOffRoads, NotRunningStartsTheDictionaryWithTheWord) {
  const std::string html = gbk::lit("<span class=\"x\">般若 心經</span>");
  h.QryDict(nullptr, "two words");
  h.QryDict(nullptr, html);
  h.QryDict(nullptr, "");  // an empty selection still starts it
  {
    Block between(block, std::nullopt);  // made, handle not written yet
    h.QryDict(nullptr, "again");
  }
  EXPECT_EQ(fakes->calls,
            (std::vector<Call>{start({"two words"}), start({html}), start({}), start({"again"})}));
}

TEST_F(DictHandOffRoads, RunningGetsTheWordAsAMessageThenComesUp) {
  Block running(block, 0xA1B2C3D4);
  EXPECT_EQ(h.GetDictWindow(), 0xA1B2C3D4u);
  h.QryDict(nullptr, gbk::lit(" 中文 \"字\" "));
  h.QryDict(nullptr, "");
  EXPECT_EQ(fakes->calls, (std::vector<Call>{send(0xA1B2C3D4, gbk::lit(" 中文 \"字\" ")), raise(0xA1B2C3D4),
                                             send(0xA1B2C3D4, ""), raise(0xA1B2C3D4)}));
  // Any answer will do; a dictionary that gave none is not raised.
  fakes->calls.clear();
  fakes->answer = 0;
  h.QryDict(nullptr, "a");
  fakes->answer = std::nullopt;
  h.QryDict(nullptr, "b");
  EXPECT_EQ(fakes->calls,
            (std::vector<Call>{send(0xA1B2C3D4, "a"), raise(0xA1B2C3D4), send(0xA1B2C3D4, "b")}));

  // The block is not kept open between look-ups.
  unsigned char b[4];
  EXPECT_FALSE(h.ShareMem1.Read(b, 0, 4));

  // The dictionary closed: the next word starts it again.
  running.close();
  fakes->calls.clear();
  EXPECT_EQ(h.GetDictWindow(), 0u);
  h.QryDict(nullptr, "w");
  EXPECT_EQ(fakes->calls, std::vector<Call>{start({"w"})});
}

TEST_F(DictHandOffRoads, ADictionaryThatClosedBeforeTheSendIsStartedWithTheWord) {
  Block running(block, 0x1234);
  fakes->answer = std::nullopt;
  fakes->duringSend = [&] { running.close(); };
  h.QryDict(nullptr, "w");
  EXPECT_EQ(fakes->calls, (std::vector<Call>{send(0x1234, "w"), start({"w"})}));
}

// The whole road with the dictionary's stand-in as the dictionary program.
TEST(DictHandOffProcesses, StartsTheDictionaryThenSendsToIt) {
  kvtest::TempDir runtime, dir;
  const std::string block = uniqueBlock(), log = dir.file("log");
  ScopedEnv env("XDG_RUNTIME_DIR", runtime.path());
  env.set("KV_CHILD_BLOCK", block);
  env.set("KV_CHILD_LOG", log);

  DictHandOff h(dir.file("reg"));
  h.BlockName = block;
  h.DictPresent = true;
  h.DictExeFile = KV_ZANPEL_CHILD;
  auto hex = [](const std::string& bytes) {
    std::string out = kvtest::toHex(bytes);
    std::erase(out, ' ');
    return out;
  };

  // Not running: started with the word, blanks and quotes and all.
  const std::string first = gbk::lit("two words \"quoted\" 中文");
  h.QryDict(nullptr, first);
  ASSERT_TRUE(kvtest::waitForText(log, " lookup"));
  WindowToken dict = h.GetDictWindow();
  ASSERT_NE(dict, 0u);
  const std::string pid = std::to_string(dict) + " ";
  EXPECT_EQ(kvtest::readBytes(log), pid + "first " + std::to_string(dict) + "\n" + pid + "text " +
                                        hex(first) + "\n" + pid + "lookup\n");

  // Running: the word arrives as a message, handled before the send returns.
  const std::string second = gbk::lit("第二 \"word\"");
  h.QryDict(nullptr, second);
  EXPECT_EQ(kvtest::readBytes(log), pid + "first " + std::to_string(dict) + "\n" + pid + "text " +
                                        hex(first) + "\n" + pid + "lookup\n" + pid + "text " + hex(second) +
                                        "\n" + pid + "lookup\n" + pid + "raise\n");

  ::kill(static_cast<pid_t>(dict), SIGTERM);  // the process the look-up started
  EXPECT_TRUE(kvtest::waitForText(log, pid + "closed"));
}
