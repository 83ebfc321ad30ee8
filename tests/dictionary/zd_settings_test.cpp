// The dictionary's registry settings, written with their defaults on first
// read, and the version block.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "registry.h"
#include "test_support.h"
#include "zdsettings.h"
#include "zdversion.h"

using kv::TRegistry;
using kv::ZdSettings;

namespace {

// open() opens the settings key without creating it, so it fails when loading wrote no key.
class Settings : public ::testing::Test {
 protected:
  kvtest::TempDir dir;
  std::string root = dir.file("reg");
  TRegistry open() {
    TRegistry r(root);
    EXPECT_TRUE(r.OpenKey(kv::kZanpelKey, false));
    return r;
  }
};

// VersionNumber is set from the compiled version before loading, so the Version value written on
// first start can be checked against it.
TEST_F(Settings, FirstStartWritesEveryValueWithItsDefaultAndType) {
  ZdSettings s(root);
  std::int32_t version = 0;
  kv::GetVersionText(version);
  s.VersionNumber = version;
  s.LoadSettings("/opt/zanpel/Zanpel");

  // These are 18 integer values with their defaults; 0x808040 is 8421440, as the JumpColor check
  // below confirms.
  const std::pair<const char*, std::int32_t> ints[] = {
      {"Language", 0},   {"Version", version},    {"SearchType", 0},    {"DispType", 0},
      {"FontSize", 9},   {"FontColor", 0},        {"FontCharset", 1},   {"BgColor", 0xFFFFFF},
      {"LvFontSize", 9}, {"LvFontColor", 0},      {"LvFontCharset", 1}, {"LvBgColor", 0xFFFFFF},
      {"KeyColor", 128}, {"JumpColor", 0x808040}, {"HisNum", 50},       {"AlwaysOnTop", 0},
      {"DispFw", 0},     {"SearchAll", 0}};
  const std::pair<const char*, const char*> strs[] = {
      {"ExeFile", "/opt/zanpel/Zanpel"}, {"FontName", "MS Sans Serif"}, {"LvFontName", "MS Sans Serif"}};
  TRegistry r = open();
  for (auto [name, value] : ints) {
    EXPECT_EQ(r.ReadInteger(name), std::optional<std::int32_t>(value)) << name;
    EXPECT_FALSE(r.ReadString(name)) << name << " is an integer";
  }
  for (auto [name, value] : strs) {
    EXPECT_EQ(r.ReadString(name), std::optional<std::string>(value)) << name;
    EXPECT_FALSE(r.ReadInteger(name)) << name << " is a string";
  }
  // The key holds exactly 21 values, 18 integers and 3 strings, and no others.
  EXPECT_EQ(r.GetValueNames().size(), std::size(ints) + std::size(strs));
  EXPECT_EQ(s.KeyColor, 128);
  EXPECT_EQ(s.JumpColor, 8421440);
  EXPECT_GT(version, 0x30000) << "the reader counts the dictionary as present only above 0x30000";
}

// Values of the wrong type fall back to their defaults and are rewritten with the right type,
// while values of the right type are used as stored.
TEST_F(Settings, StoredValuesAreReadAndWrongTypesReadAsMissing) {
  {
    TRegistry r(root);
    ASSERT_TRUE(r.OpenKey(kv::kZanpelKey, true));
    r.WriteString("FontSize", "12");  // wrong type
    r.WriteInteger("FontName", 5);    // wrong type
    r.WriteInteger("ExeFile", 7);     // rewritten at every start anyway
    r.WriteInteger("KeyColor", 0x123456);
    r.WriteInteger("AlwaysOnTop", 5);   // any non-zero integer is true
    // 258 is 0x102, so keeping the low 8 bits gives SearchType 2.
    r.WriteInteger("SearchType", 258);  // the low 8 bits
    r.WriteString("LvFontName", "SimSun");
  }
  ZdSettings s(root);
  s.LoadSettings("/new/place/Zanpel");
  EXPECT_EQ(s.FontSize, 9);
  EXPECT_EQ(s.FontName, "MS Sans Serif");
  EXPECT_EQ(s.KeyColor, 0x123456);
  EXPECT_TRUE(s.AlwaysOnTop);
  EXPECT_EQ(s.SearchType, 2);
  EXPECT_EQ(s.LvFontName, "SimSun");
  TRegistry r = open();
  EXPECT_EQ(r.ReadInteger("FontSize"), 9);
  EXPECT_EQ(r.ReadString("FontName"), "MS Sans Serif");
  EXPECT_EQ(r.ReadString("ExeFile"), "/new/place/Zanpel");
  // A value of the right type is only read, so the stored 5 stays instead of being normalised.
  EXPECT_EQ(r.ReadInteger("AlwaysOnTop"), 5) << "a value read is not rewritten";
}

// SaveSettings stores fonts, colours and SearchAll but not HisNum, Language or SearchType. Those
// three keep their stored defaults until their own save methods run.
TEST_F(Settings, CloseWritesFontsColoursAndOptionsOnly) {
  ZdSettings s(root);
  s.LoadSettings("x");
  s.FontName = "Noto Serif CJK SC";
  s.FontSize = 14;
  s.JumpColor = 0x00FF00;
  s.SearchAll = true;
  s.HisNum = 7;
  s.Language = 1;
  s.SearchType = 2;
  EXPECT_TRUE(s.SaveSettings());
  ZdSettings again(root);
  again.LoadSettings("x");
  EXPECT_EQ(again.FontName, "Noto Serif CJK SC");
  EXPECT_EQ(again.FontSize, 14);
  EXPECT_EQ(again.JumpColor, 0x00FF00);
  EXPECT_TRUE(again.SearchAll);
  EXPECT_EQ(again.HisNum, 50);
  EXPECT_EQ(again.Language, 0);
  EXPECT_EQ(again.SearchType, 0);
  // Each of these is written on its own.
  EXPECT_TRUE(s.SaveHisNum());
  EXPECT_TRUE(s.SaveLanguage());
  EXPECT_TRUE(s.SaveSearchType());
  again.LoadSettings("x");
  EXPECT_EQ(again.HisNum, 7);
  EXPECT_EQ(again.Language, 1);
  EXPECT_EQ(again.SearchType, 2);
}

// The root lies beneath a plain file, so no key can be made. Loading then replaces the 99 with
// defaults, and every save returns false.
TEST_F(Settings, AStoreThatCannotBeWrittenGivesDefaultsAndNeverStops) {
  kvtest::writeBytes(dir.file("file"), "not a folder");
  ZdSettings s(dir.file("file") + "/reg");
  // The 99 shows that a failed load still overwrites fields with defaults instead of leaving them
  // as they were.
  s.FontSize = 99;
  s.LoadSettings("x");
  EXPECT_EQ(s.FontSize, 9);
  EXPECT_EQ(s.HisNum, 50);
  EXPECT_FALSE(s.SaveSettings());
  EXPECT_FALSE(s.SaveHisNum());
}

// A writer thread saves alternating font values 40 times while this thread keeps reopening the
// key. Every read must find all 21 values and a font name from a single write, and at least 5
// reads happen even if the writer finishes first.
TEST_F(Settings, AConcurrentReaderSeesEveryWriteWhole) {
  ZdSettings s(root);
  s.LoadSettings("x");
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 40; ++i) {
      ZdSettings w(root);
      w.FontName = (i % 2) ? "odd" : "even";
      w.FontSize = (i % 2) ? 11 : 10;
      w.SaveSettings();
    }
    done = true;
  });
  int reads = 0;
  while (!done || reads < 5) {
    TRegistry r(root);
    ASSERT_TRUE(r.OpenKey(kv::kZanpelKey, false));
    // Every value of the key is there at every moment.
    ASSERT_EQ(r.GetValueNames().size(), 21u);
    auto name = r.ReadString("FontName");
    ASSERT_TRUE(name);
    EXPECT_TRUE(*name == "MS Sans Serif" || *name == "odd" || *name == "even") << *name;
    ASSERT_TRUE(r.ReadInteger("JumpColor"));
    ++reads;
  }
  writer.join();
}

TEST(Version, TextAndNumberOfTheVersionBlock) {
  // Number() is major times 65536 plus minor: 3*65536+2 = 196610. The third and fourth parts do
  // not enter it.
  const kv::ZdFileVersion v{3, 2, 22, 151};
  EXPECT_EQ(kv::VersionTextOf(v), " V3.2.22(build:151)");
  EXPECT_EQ(v.Number(), 196610);
  std::int32_t n = 0;
  const kv::ZdFileVersion c = kv::CompiledVersion();
  EXPECT_EQ(kv::GetVersionText(n), kv::VersionTextOf(c));
  // GetVersionText fills n with the same number Number() would give for the compiled version, and
  // returns the matching text.
  EXPECT_EQ(n, c.major * 65536 + c.minor);
}

}  // namespace
