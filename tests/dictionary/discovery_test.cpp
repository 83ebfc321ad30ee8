#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>

#include "gbk.h"
#include "inifile.h"
#include "test_support.h"
#include "zddiscovery.h"

using namespace kv;
using kvtest::readBytes;
using kvtest::writeBytes;

namespace {

std::string desc(const std::string& name, const std::string& extra = "",
                 const std::string& section = "Zanpel") {
  return "[" + section + "]\r\nNAME=" + name + "\r\nINDEXFILE=" + name + ".idx\r\nTITLEFILE=" + name +
         ".tit\r\nNRFILE=" + name + ".nr\r\n" + extra;
}

struct Placed {
  const char* file;  // below the program folder
  std::string text;
  std::optional<bool> selected;  // nullopt: not a dictionary
};

// One program folder that holds every case at once, so that the order of
// the whole result is checked too.
std::vector<Placed> layout() {
  return {
      {"root.ini", desc("Root"), std::nullopt},                 // not in a sub-folder
      {"qz/q.ini", desc("Q1"), std::nullopt},                   // the rare-character folder
      {"Qz/q.ini", desc("Q2"), std::nullopt},                   // any case
      {"QZ2/q.ini", desc("Qz2", "SELECTED=1\r\n"), true},       // only "qz" itself is skipped
      {"Deep/sub/deep.ini", desc("Deep"), std::nullopt},        // two levels down
      {"bFolder/b.ini", desc("B", "SELECTED=2\r\n"), true},     // any integer but 0
      {"aFolder/z.ini", desc("Z", "SELECTED=yes\r\n"), false},  // no integer
      {"aFolder/Y.INI", desc("Y", "SELECTED=0\r\n"), false},    // upper-case extension
      {"aFolder/x.ini", desc("X", "", "zanpel"), false},        // lower-case section
      {"cFolder/missing.ini", "[Zanpel]\r\nNAME=M\r\nINDEXFILE=m.idx\r\nTITLEFILE=m.tit\r\n", std::nullopt},
      {"cFolder/empty.ini", desc("", ""), std::nullopt},
      {"cFolder/other.ini", "[Other]\r\nNAME=O\r\n", std::nullopt},
      {"cFolder/notini.txt", desc("T"), std::nullopt},
      {"cFolder/leave.ini", "[Zanpel]\r\nNAME=L\r\nINDEXFILE=..\\x.idx\r\nTITLEFILE=l.tit\r\nNRFILE=l.nr\r\n",
       std::nullopt},
      {"cFolder/abs.ini", "[Zanpel]\r\nNAME=A\r\nINDEXFILE=/etc/passwd\r\nTITLEFILE=a.tit\r\nNRFILE=a.nr\r\n",
       std::nullopt},
      {"dFolder/sub.ini",
       "[Zanpel]\r\nNAME=S\r\nINDEXFILE=sub\\s.idx\r\nTITLEFILE=s.tit\r\nNRFILE=s.nr\r\nSELECTED=1\r\n",
       true},
      {".hidden/h.ini", desc("H"), std::nullopt},
  };
}

}  // namespace

TEST(Discovery, FindsDescriptionsInNameOrder) {
  kvtest::TempDir prog;
  namespace fs = std::filesystem;
  for (const Placed& p : layout()) {
    fs::path file = fs::path(prog.path()) / p.file;
    fs::create_directories(file.parent_path());
    writeBytes(file.string(), p.text);
  }
  std::vector<DictionaryDescription> found = FindDictionaries({prog.path() + "/"});

  // Folder order aFolder, bFolder, dFolder, QZ2 (case ignored), files by name.
  std::vector<std::string> names;
  for (const auto& d : found) names.push_back(d.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"X", "Y", "Z", "B", "S", "Qz2"}));

  std::map<std::string, bool> want;
  for (const Placed& p : layout())
    if (p.selected) want[p.file] = *p.selected;
  for (const auto& d : found) {
    SCOPED_TRACE(d.Name);
    std::string rel = d.IniFile.substr(prog.path().size() + 1);
    ASSERT_TRUE(want.count(rel)) << rel;
    EXPECT_EQ(d.Selected, want[rel]);
    EXPECT_EQ(d.Dir, prog.path() + "/" + rel.substr(0, rel.find('/') + 1));
  }
  const DictionaryDescription& s = found[4];
  EXPECT_EQ(s.IndexFile, s.Dir + "sub\\s.idx");
  EXPECT_EQ(s.TitleFile, s.Dir + "s.tit");

  // The same folder named twice (once through another spelling) is read once.
  EXPECT_EQ(FindDictionaries({prog.path() + "/", prog.path() + "/./", prog.path() + "/missing/"}).size(),
            found.size());
}

TEST(Discovery, SaveKeepsOtherKeysAndRelativePaths) {
  kvtest::TempDir prog;
  std::filesystem::create_directories(prog.path() + "/D/sub");
  std::string ini = prog.path() + "/D/d.ini";
  writeBytes(ini,
             "; note\r\n[Other]\r\nk=v\r\n[zanpel]\r\nNAME=Old\r\nAUTHOR=someone\r\n"
             "INDEXFILE=sub\\d.idx\r\nTITLEFILE=d.tit\r\nNRFILE=d.nr\r\nSELECTED=2\r\n");
  DictionaryDescription d;
  ASSERT_TRUE(ReadDictionaryDescription(ini, d));
  d.Name = gbk::lit("新名");
  ASSERT_TRUE(SaveDictionaryIni(d));

  TIniFile back(ini);
  EXPECT_EQ(back.ReadString("Other", "k", ""), "v");
  EXPECT_EQ(back.ReadString("Zanpel", "AUTHOR", ""), "someone");
  EXPECT_EQ(back.ReadString("Zanpel", "NAME", ""), gbk::lit("新名"));
  EXPECT_EQ(back.ReadString("Zanpel", "INDEXFILE", ""), "sub\\d.idx");
  EXPECT_EQ(back.ReadString("Zanpel", "SELECTED", ""), "1");
  EXPECT_EQ(readBytes(ini).rfind("; note\r\n", 0), 0u);

  // A description file deleted meanwhile is made again with the five keys.
  std::filesystem::remove(ini);
  ASSERT_TRUE(SaveDictionaryIni(d));
  DictionaryDescription again;
  ASSERT_TRUE(ReadDictionaryDescription(ini, again));
  EXPECT_EQ(again.IndexFile, d.IndexFile);
  EXPECT_TRUE(again.Selected);
  // Nothing but the file itself is left in the folder (no temporary files).
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(prog.path() + "/D")) entries += e.is_regular_file();
  EXPECT_EQ(entries, 1);
}

TEST(Discovery, DescriptionValue) {
  EXPECT_EQ(DescriptionValue("/p/D/", "/p/D/x.idx"), "x.idx");
  EXPECT_EQ(DescriptionValue("/p/D/", "/p/D/sub\\x.idx"), "sub\\x.idx");
  EXPECT_EQ(DescriptionValue("/p/D/", "/q/E/x.idx"), "x.idx");
  EXPECT_EQ(DescriptionValue("", "/q/E/x.idx"), "x.idx");
}
