#include "registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "gbk.h"
#include "test_support.h"

using namespace kv;
using kvtest::hex;

namespace {

const char* kKey = "\\Software\\Torv\\Zanpel";

std::vector<std::string> regFiles(const std::string& root) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().filename() != ".lock") out.push_back(e.path().string());
  return out;
}

TEST(Registry, TypedValuesPersistAcrossInstances) {
  kvtest::TempDir root;
  {
    TRegistry reg(root.path());
    EXPECT_FALSE(reg.KeyExists(kKey));
    EXPECT_FALSE(reg.OpenKey(kKey, false));
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    EXPECT_TRUE(reg.KeyExists(kKey));
    EXPECT_TRUE(reg.KeyExists("software\\TORV"));  // a key with keys below it
    std::string bytes = gbk::lit("中文") + hex("00 09 0A 0D 25 7F FF") + "%41 end";
    ASSERT_TRUE(reg.WriteString("Path", bytes));
    ASSERT_TRUE(reg.WriteString("Empty", ""));
    ASSERT_TRUE(reg.WriteInteger("Count", -7));
    ASSERT_TRUE(reg.WriteInteger("Max", INT32_MAX));
    ASSERT_TRUE(reg.WriteString("", "default value"));
    ASSERT_TRUE(reg.WriteInteger("count", INT32_MIN));  // same value, other case
  }
  TRegistry reg(root.path());
  ASSERT_TRUE(reg.OpenKey("software\\torv\\ZANPEL", false));  // leading "\" optional, any case
  EXPECT_EQ(reg.ReadString("path"), gbk::lit("中文") + hex("00 09 0A 0D 25 7F FF") + "%41 end");
  EXPECT_EQ(reg.ReadString("Empty"), "");
  EXPECT_EQ(reg.ReadInteger("COUNT"), INT32_MIN);
  EXPECT_EQ(reg.ReadInteger("Max"), INT32_MAX);
  EXPECT_EQ(reg.ReadString(""), "default value");
  EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"Path", "Empty", "Count", "Max", ""}));
  EXPECT_EQ(regFiles(root.path()).size(), 1u);  // atomic replace leaves no temporary file
}

TEST(Registry, MissingOrWrongTypeReadsAsMissing) {
  kvtest::TempDir root;
  TRegistry reg(root.path());
  EXPECT_FALSE(reg.WriteString("x", "y"));  // no key open
  EXPECT_EQ(reg.ReadString("x"), std::nullopt);
  ASSERT_TRUE(reg.OpenKey(kKey, true));
  ASSERT_TRUE(reg.WriteString("S", "12"));
  ASSERT_TRUE(reg.WriteInteger("I", 12));
  EXPECT_EQ(reg.ReadInteger("S"), std::nullopt);
  EXPECT_EQ(reg.ReadString("I"), std::nullopt);
  EXPECT_EQ(reg.ReadString("none"), std::nullopt);
  EXPECT_TRUE(reg.ValueExists("s"));
  // A write of the other type replaces the value.
  ASSERT_TRUE(reg.WriteInteger("S", 5));
  EXPECT_EQ(reg.ReadString("S"), std::nullopt);
  EXPECT_EQ(reg.ReadInteger("S"), 5);
  EXPECT_TRUE(reg.DeleteValue("s"));
  EXPECT_FALSE(reg.DeleteValue("s"));
  EXPECT_FALSE(reg.ValueExists("S"));
  reg.CloseKey();
  EXPECT_FALSE(reg.IsOpen());
  EXPECT_EQ(reg.ReadInteger("I"), std::nullopt);
}

TEST(Registry, KeyNamesStayInsideTheRoot) {
  kvtest::TempDir root;
  std::string inner = root.file("reg");
  TRegistry reg(inner);
  EXPECT_FALSE(reg.OpenKey("\\", true));
  EXPECT_FALSE(reg.OpenKey("", true));
  ASSERT_TRUE(reg.OpenKey("\\..\\..\\a/b\\.", true));
  ASSERT_TRUE(reg.WriteInteger("v", 1));
  for (const auto& f : regFiles(root.path())) EXPECT_EQ(f.rfind(inner + "/", 0), 0u) << f;
  // A 0x5C second byte is no separator.
  ASSERT_TRUE(reg.OpenKey("\\K" + hex("C4 5C"), true));
  EXPECT_FALSE(reg.KeyExists("\\K" + hex("C4")));
}

TEST(Registry, DamagedFileReadsAsEmpty) {
  kvtest::TempDir root;
  TRegistry reg(root.path());
  ASSERT_TRUE(reg.OpenKey(kKey, true));
  ASSERT_TRUE(reg.WriteString("A", "value"));
  ASSERT_EQ(regFiles(root.path()).size(), 1u);
  std::string file = regFiles(root.path())[0];
  std::string good = kvtest::readBytes(file);
  const std::string damaged[] = {
      "",
      "garbage",
      good.substr(0, good.size() - 1),  // cut short
      "KVREG 1\nX\tA\tv\n",
      "KVREG 1\nS\tA\n",
      "KVREG 1\nS\tA\tv\tw\n",
      "KVREG 1\nS\tA\t%4\n",
      "KVREG 1\nS\tA\t%ZZ\n",
      "KVREG 1\nI\tA\t99999999999\n",
      "KVREG 1\nI\tA\t12x\n",
  };
  for (const std::string& bytes : damaged) {
    kvtest::writeBytes(file, bytes);
    EXPECT_FALSE(reg.ValueExists("A")) << kvtest::toHex(bytes);
    EXPECT_TRUE(reg.GetValueNames().empty());
  }
  // Writing over a damaged file starts it anew.
  ASSERT_TRUE(reg.WriteInteger("B", 2));
  EXPECT_EQ(reg.ReadInteger("B"), 2);
  // A file that is there but cannot be read (here: far too large) is never
  // replaced by a write: its values may be fine.
  std::filesystem::resize_file(file, std::uintmax_t(64) << 20);
  EXPECT_FALSE(reg.WriteString("C", "x"));
  EXPECT_FALSE(reg.DeleteValue("B"));
  EXPECT_EQ(std::filesystem::file_size(file), std::uintmax_t(64) << 20);
}

TEST(Registry, BadLinesAreSkippedAndTheRestKept) {
  kvtest::TempDir root;
  TRegistry reg(root.path());
  ASSERT_TRUE(reg.OpenKey(kKey, true));
  ASSERT_TRUE(reg.WriteInteger("HisNum", -7));
  ASSERT_EQ(regFiles(root.path()).size(), 1u);
  const std::string file = regFiles(root.path())[0];
  // Lines an editor or a damaged disk left: each bad one alone is dropped.
  kvtest::writeBytes(file,
                     "KVREG 1\r\n"
                     "I\tHisNum\t-7\r\n"
                     "garbage\n"
                     "I\tBroken\t12x\n"
                     "S\tName\tA%09B\n"
                     "S\tBadEscape\t%ZZ\n"
                     "X\tKind\t1\n"
                     "I\tDispType\t5\n" +
                         std::string(3, '\0') +
                         "\n"
                         "S\tCut\tvalu");
  EXPECT_EQ(reg.ReadInteger("HisNum"), -7);
  EXPECT_EQ(reg.ReadInteger("DispType"), 5);
  EXPECT_EQ(reg.ReadString("Name"), std::string("A\tB"));
  EXPECT_FALSE(reg.ValueExists("Broken"));
  EXPECT_FALSE(reg.ValueExists("BadEscape"));
  EXPECT_FALSE(reg.ValueExists("Cut"));
  // The next write keeps every value that read.
  ASSERT_TRUE(reg.WriteInteger("HisNum", 50));
  EXPECT_EQ(reg.ReadInteger("HisNum"), 50);
  EXPECT_EQ(reg.ReadInteger("DispType"), 5);
  EXPECT_EQ(reg.ReadString("Name"), std::string("A\tB"));
  const std::vector<std::string> names = {"HisNum", "Name", "DispType"};
  EXPECT_EQ(reg.GetValueNames(), names);
}

TEST(Registry, ReaderSeesOldOrNewFileWhole) {
  kvtest::TempDir root;
  // Values large enough that half a file would show.
  const std::string a(64 * 1024, 'a');
  const std::string b(64 * 1024, 'b');
  {
    TRegistry reg(root.path());
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    ASSERT_TRUE(reg.WriteString("Big", a));
    ASSERT_TRUE(reg.WriteInteger("Mark", 0));
  }
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::thread reader([&] {
    TRegistry reg(root.path());
    if (!reg.OpenKey(kKey, false)) {
      ++bad;
      return;
    }
    for (int i = 0; i < 100000 && !done; ++i) {
      auto v = reg.ReadString("Big");
      if (!v || (*v != a && *v != b) || !reg.ReadInteger("Mark")) ++bad;
    }
  });
  {
    TRegistry reg(root.path());
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    for (int i = 0; i < 60; ++i) {
      ASSERT_TRUE(reg.WriteString("Big", i % 2 ? a : b));
      ASSERT_TRUE(reg.WriteInteger("Mark", i));
    }
  }
  done = true;
  reader.join();
  EXPECT_EQ(bad, 0);
}

TEST(Registry, DefaultRootFollowsEnvironment) {
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  } saved[] = {{"KV_REGISTRY_ROOT", {}}, {"XDG_CONFIG_HOME", {}}, {"HOME", {}}};
  for (auto& s : saved)
    if (const char* v = std::getenv(s.name)) s.value = v;
  setenv("KV_REGISTRY_ROOT", "/x/reg", 1);
  EXPECT_EQ(TRegistry::DefaultRoot(), "/x/reg");
  unsetenv("KV_REGISTRY_ROOT");
  setenv("XDG_CONFIG_HOME", "/x/config", 1);
  EXPECT_EQ(TRegistry::DefaultRoot(), "/x/config/kv-registry");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", "/x/home", 1);
  EXPECT_EQ(TRegistry::DefaultRoot(), "/x/home/.config/kv-registry");
  for (auto& s : saved) {
    if (s.value)
      setenv(s.name, s.value->c_str(), 1);
    else
      unsetenv(s.name);
  }
}

}  // namespace
