#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "child_process.h"
#include "gbk.h"
#include "inifile.h"
#include "test_support.h"
#include "uitexts.h"
#include "zd_fixture.h"
#include "zdlist.h"

using namespace kv;
using kvtest::writeBytes;
namespace fs = std::filesystem;

using kvtest::modeOf;

namespace {

void placeDictionary(const std::string& prog, const std::string& folder, const std::string& name,
                     const kvtest::Entries& entries, bool selected) {
  fs::create_directories(prog + "/" + folder);
  kvtest::writeDictionary(prog + "/" + folder, name, entries);
  writeBytes(prog + "/" + folder + "/" + name + ".ini",
             "[Zanpel]\r\nNAME=" + name + "\r\nINDEXFILE=" + name + ".idx\r\nTITLEFILE=" + name +
                 ".tit\r\nNRFILE=" + name + ".nr\r\nSELECTED=" + (selected ? "1" : "0") + "\r\n");
}

std::string descriptionOf(const std::string& name) {
  return "[Zanpel]\r\nNAME=" + name + "\r\nINDEXFILE=" + name + ".idx\r\nTITLEFILE=" + name +
         ".tit\r\nNRFILE=" + name + ".nr\r\n";
}

// text with lines of prefix and x's (CR LF ended) added until it is exactly
// size bytes long.
std::string padTo(std::string text, std::size_t size, const std::string& prefix) {
  auto line = [&](std::size_t n) { return prefix + std::string(n - prefix.size() - 2, 'x') + "\r\n"; };
  while (size - text.size() >= 200) text += line(100);
  text += line(size - text.size());
  return text;
}

}  // namespace

// A downloaded dictionary folder whose titles file is a link to a file of
// the user's, with an import journal that would cut it to nothing.
TEST(DictionaryList, ADictionaryWithALinkedDataFileIsListedButNeverOpened) {
  kvtest::TempDir prog, outside;
  const std::string victim = outside.file("notes.txt");
  writeBytes(victim, "the user's notes");
  placeDictionary(prog.path(), "a", "Good", {{"g", "1"}}, true);
  placeDictionary(prog.path(), "b", "Evil", {{"e", "2"}}, true);
  fs::remove(prog.path() + "/b/Evil.tit");
  fs::create_symlink(victim, prog.path() + "/b/Evil.tit");
  writeBytes(prog.path() + "/b/Evil.idx.import",
             kvtest::zeroJournal({prog.path() + "/b/Evil.idx", victim, prog.path() + "/b/Evil.nr"}));
  const std::string index = kvtest::readBytes(prog.path() + "/b/Evil.idx");

  FDictionaryList list;
  EXPECT_EQ(list.LoadDictionaries({prog.path() + "/"}), 0);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_TRUE(list.At(0)->Opened());
  EXPECT_FALSE(list.At(1)->Opened());
  EXPECT_EQ(list.At(1)->ZdName, "Evil");
  EXPECT_EQ(kvtest::readBytes(victim), "the user's notes");
  EXPECT_EQ(kvtest::readBytes(prog.path() + "/b/Evil.idx"), index);
  EXPECT_TRUE(fs::exists(prog.path() + "/b/Evil.idx.import"));  // nothing written, nothing removed
  EXPECT_EQ(list.UnsafeDictionaries(), std::vector<AnsiString>{"Evil"});
  const AnsiString message = UnsafeDictionariesMessage(list.UnsafeDictionaries());
  EXPECT_NE(message.find("Evil"), std::string::npos);
  EXPECT_EQ(UnsafeDictionariesMessage({}), "");
  // Opening it again later reads nothing through the link either.
  list.At(1)->Open();
  EXPECT_FALSE(list.At(1)->Opened());
}

TEST(DictionaryList, LoadsNumbersAndSaves) {
  kvtest::TempDir prog, data;
  placeDictionary(prog.path(), "b", "Y", {{"y", "1"}}, true);
  placeDictionary(prog.path(), "a", "X", {}, false);  // empty titles: not open
  placeDictionary(data.path(), "c", "W", {{"w", "2"}}, false);

  FDictionaryList list;
  EXPECT_EQ(list.LoadDictionaries({prog.path() + "/", data.path() + "/"}), 0);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Names(), (std::vector<AnsiString>{"X", "Y", "W"}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list.At(i)->Index, i);
  EXPECT_EQ(DictionaryMenuCaption(*list.At(1)), "&2.Y");
  EXPECT_EQ(list.At(0)->Dir, prog.path() + "/a/");
  EXPECT_FALSE(list.At(0)->Opened());
  EXPECT_TRUE(list.At(1)->Opened());
  EXPECT_EQ(DictionaryCountText(list), FormatUiText(GetUiText(16), {2, 1}));

  list.At(0)->Selected = true;
  list.At(1)->Selected = false;
  ASSERT_TRUE(list.SaveDictionaryInis());
  EXPECT_EQ(TIniFile(prog.path() + "/a/X.ini").ReadString("Zanpel", "SELECTED", ""), "1");
  EXPECT_EQ(TIniFile(prog.path() + "/b/Y.ini").ReadString("Zanpel", "SELECTED", ""), "0");

  // A description file that cannot be written (a folder in its place) is
  // named; the files after it are written all the same.
  list.SelectionFile = data.file("Selected.txt");
  list.At(2)->IniFileName = data.path() + "/c";
  list.At(2)->Selected = true;
  list.At(1)->Selected = true;
  std::vector<AnsiString> failed;
  EXPECT_FALSE(list.SaveDictionaryInis(&failed));
  EXPECT_EQ(failed, std::vector<AnsiString>{data.path() + "/c"});
  EXPECT_EQ(TIniFile(prog.path() + "/b/Y.ini").ReadString("Zanpel", "SELECTED", ""), "1");
}

TEST(DictionaryList, AReadOnlyInstallKeepsTheSelectionForTheUser) {
  kvtest::TempDir prog, home;
  kvtest::ScopedEnv dataHome("XDG_DATA_HOME", home.path());  // as the program finds it
  const std::string user = home.file("Zanpel");
  placeDictionary(prog.path(), "b", "Bundled", {{"b", "1"}}, true);
  placeDictionary(user, "u", "Mine", {{"u", "2"}}, false);
  const std::string bundledIni = prog.path() + "/b/Bundled.ini";
  const std::string bundledBytes = kvtest::readBytes(bundledIni);
  const std::string kept = user + "/Selected.txt";
  kvtest::ReadOnlyFolder readOnly(prog.path());

  FDictionaryList list;
  list.LoadDictionaries({prog.path() + "/", user + "/"});
  ASSERT_EQ(list.Names(), (std::vector<AnsiString>{"Bundled", "Mine"}));
  // The user's own dictionary: written; the bundled one did not change and
  // is left alone.
  list.At(1)->Selected = true;
  std::vector<AnsiString> failed;
  EXPECT_TRUE(list.SaveDictionaryInis(&failed));
  EXPECT_TRUE(failed.empty());
  EXPECT_EQ(TIniFile(user + "/u/Mine.ini").ReadString("Zanpel", "SELECTED", ""), "1");
  EXPECT_FALSE(fs::exists(kept));

  // The bundled one: its selection kept for the user, so nothing is lost
  // and nothing named.
  list.At(0)->Selected = false;
  EXPECT_TRUE(list.SaveDictionaryInis(&failed));
  EXPECT_TRUE(failed.empty());
  EXPECT_EQ(kvtest::readBytes(bundledIni), bundledBytes);
  EXPECT_EQ(kvtest::readBytes(kept), "0\t" + bundledIni + "\r\n");
  list.At(1)->Selected = false;
  EXPECT_TRUE(list.SaveDictionaryInis(&failed));
  EXPECT_TRUE(failed.empty());
  EXPECT_EQ(TIniFile(user + "/u/Mine.ini").ReadString("Zanpel", "SELECTED", ""), "0");

  // A restart sees both choices.
  FDictionaryList again;
  again.LoadDictionaries({prog.path() + "/", user + "/"});
  ASSERT_EQ(again.Count(), 2);
  EXPECT_FALSE(again.At(0)->Selected);
  EXPECT_FALSE(again.At(1)->Selected);
  // Back to what the file says: nothing of it is kept any more.
  again.At(0)->Selected = true;
  EXPECT_TRUE(again.SaveDictionaryInis(&failed));
  EXPECT_EQ(kvtest::readBytes(kept), "");
  FDictionaryList third;
  third.LoadDictionaries({prog.path() + "/", user + "/"});
  EXPECT_TRUE(third.At(0)->Selected);

  // Where the user's record cannot take it either, the choice is lost:
  // named, once.
  kvtest::ReadOnlyFolder userReadOnly(user);
  third.At(0)->Selected = false;
  EXPECT_FALSE(third.SaveDictionaryInis(&failed));
  EXPECT_EQ(failed, std::vector<AnsiString>{bundledIni});
  failed.clear();
  EXPECT_FALSE(third.SaveDictionaryInis(&failed));
  EXPECT_TRUE(failed.empty());
}

TEST(DictionaryList, StopsAt256) {
  kvtest::TempDir prog;
  for (int i = 0; i < kMaxDictionaries + 2; ++i) {
    char folder[8];
    std::snprintf(folder, sizeof folder, "d%03d", i);
    fs::create_directories(prog.path() + "/" + folder);
    writeBytes(prog.path() + "/" + folder + "/x.ini",
               std::string("[Zanpel]\r\nNAME=") + folder +
                   "\r\nINDEXFILE=x.idx\r\nTITLEFILE=x.tit\r\nNRFILE=x.nr\r\n");
  }
  FDictionaryList list;
  EXPECT_EQ(list.LoadDictionaries({prog.path() + "/"}), 2);
  EXPECT_EQ(list.Count(), kMaxDictionaries);
  EXPECT_EQ(list.Last()->ZdName, "d255");
  EXPECT_EQ(list.Last()->Index, 255);
  NewDictionaryResult r = list.CreateDictionary(prog.path() + "/", "more", {prog.path() + "/"});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.UiText, 81);
  EXPECT_FALSE(fs::exists(prog.path() + "/more"));
}

TEST(DictionaryList, CreateRegistersAtTheEnd) {
  kvtest::TempDir prog;
  placeDictionary(prog.path(), "folder", "Abc", {{"a", "b"}}, true);
  FDictionaryList list;
  list.LoadDictionaries({prog.path() + "/"});

  // Taken by a registered dictionary's name, whatever its folder is called.
  NewDictionaryResult taken = list.CreateDictionary(prog.path() + "/", "ABC", {prog.path() + "/"});
  EXPECT_EQ(taken.UiText, 106);
  EXPECT_EQ(CreateMessage(taken), GetUiText(106));

  NewDictionaryResult r =
      list.CreateDictionary(prog.path() + "/", gbk::lit("自定义辞典"), {prog.path() + "/"});
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(list.Count(), 2);
  Fzd* d = list.Last();
  EXPECT_EQ(d->ZdName, gbk::lit("自定义辞典"));
  EXPECT_EQ(d->Index, 1);
  EXPECT_FALSE(d->Selected);
  EXPECT_FALSE(d->Opened());
  ASSERT_TRUE(list.SaveDictionaryInis());
  DictionaryDescription back;
  ASSERT_TRUE(ReadDictionaryDescription(d->IniFileName, back));
  EXPECT_EQ(back.IndexFile, d->Index_FileName);

  // A fresh start finds it too.
  FDictionaryList again;
  again.LoadDictionaries({prog.path() + "/"});
  EXPECT_EQ(again.Names(), list.Names());
}

TEST(DictionaryList, SearchDirsAndNewDictionaryFolder) {
  kvtest::TempDir prog, data;
  const char* old = std::getenv("XDG_DATA_HOME");
  std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", data.path().c_str(), 1);
  EXPECT_EQ(DictionarySearchDirs(prog.path() + "/"),
            (std::vector<AnsiString>{prog.path() + "/", data.path() + "/Zanpel/"}));
  EXPECT_EQ(NewDictionaryBaseDir(prog.path()), prog.path() + "/");
  if (old)
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
}

// Description files that start with a small program, then a valid section
// (lines the save does not know are kept byte for byte): one marked to run
// as its owner, one writable by all. Ticking the dictionaries keeps the
// bits to read and write, as a write in place would, and drops the ones to
// run it.
TEST(DictionaryList, ASavedDescriptionGetsNoBitsToRunAndKeepsItsWriteBits) {
  kvtest::TempDir prog, data;
  const std::string program = "#!/bin/sh\r\nid -u >&2\r\nexit 0\r\n";
  const struct {
    const char* name;
    mode_t mode;
  } cases[] = {{"Setuid", 06755}, {"Shared", 0666}};
  for (const auto& c : cases) {
    placeDictionary(prog.path(), c.name, c.name, {{"k", "v"}}, false);
    const std::string ini = prog.path() + "/" + c.name + "/" + c.name + ".ini";
    writeBytes(ini, program + descriptionOf(c.name));
    ASSERT_EQ(::chmod(ini.c_str(), c.mode), 0);
  }
  FDictionaryList list;
  list.SelectionFile = data.file("Selected.txt");
  bool saved = false;
  {
    const kvtest::ScopedUmask mask(022);
    list.LoadDictionaries({prog.path() + "/"});
    ASSERT_EQ(list.Count(), 2);
    for (Fzd* d : list.Dictionaries()) d->Selected = true;
    saved = list.SaveDictionaryInis();
  }
  ASSERT_TRUE(saved);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string ini = prog.path() + "/" + c.name + "/" + c.name + ".ini";
    EXPECT_EQ(modeOf(ini), c.mode & 0666) << std::oct << modeOf(ini);
    EXPECT_EQ(kvtest::readBytes(ini).substr(0, program.size()), program);
    EXPECT_EQ(TIniFile(ini).ReadString("Zanpel", "SELECTED", ""), "1");
  }
}

// A description just under what discovery reads (1 MiB), without a
// SELECTED line: the line would push it past, and the dictionary would be
// gone at the next start. The file stays as it was and the choice goes to
// the user's record; where the record is full too, the choice is named.
TEST(DictionaryList, ASelectionThatWouldOverfillItsDescriptionIsKeptForTheUser) {
  kvtest::TempDir prog, data;
  placeDictionary(prog.path(), "big", "Big", {{"k", "v"}}, false);
  const std::string ini = prog.path() + "/big/Big.ini";
  const std::string description = padTo(descriptionOf("Big"), 1048570, ";");
  writeBytes(ini, description);
  const std::string record = data.file("Selected.txt");

  FDictionaryList list;
  list.SelectionFile = record;
  list.LoadDictionaries({prog.path() + "/"});
  ASSERT_EQ(list.Count(), 1);
  EXPECT_FALSE(list.At(0)->Selected);
  list.At(0)->Selected = true;
  std::vector<AnsiString> failed;
  EXPECT_TRUE(list.SaveDictionaryInis(&failed));
  EXPECT_TRUE(failed.empty());
  EXPECT_EQ(fs::file_size(ini), 1048570u);
  EXPECT_TRUE(kvtest::readBytes(ini) == description);
  EXPECT_EQ(kvtest::readBytes(record), "1\t" + list.At(0)->IniFileName + "\r\n");

  FDictionaryList again;
  again.SelectionFile = record;
  again.LoadDictionaries({prog.path() + "/"});
  ASSERT_EQ(again.Count(), 1);
  EXPECT_TRUE(again.At(0)->Selected);

  // The record holds others' choices up to just under its own limit: the
  // line would push it past, and every choice in it would be lost.
  const std::string others = padTo("", (1u << 20) - 8, "0\t/elsewhere/");
  writeBytes(record, others);
  writeBytes(ini, description);
  FDictionaryList third;
  third.SelectionFile = record;
  third.LoadDictionaries({prog.path() + "/"});
  ASSERT_EQ(third.Count(), 1);
  EXPECT_FALSE(third.At(0)->Selected);
  third.At(0)->Selected = true;
  EXPECT_FALSE(third.SaveDictionaryInis(&failed));
  EXPECT_EQ(failed, std::vector<AnsiString>{third.At(0)->IniFileName});
  EXPECT_TRUE(kvtest::readBytes(ini) == description);
  EXPECT_TRUE(kvtest::readBytes(record) == others);
  FDictionaryList fourth;
  fourth.SelectionFile = record;
  fourth.LoadDictionaries({prog.path() + "/"});
  EXPECT_EQ(fourth.Count(), 1);
}
