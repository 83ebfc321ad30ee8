/*
 * Exercises FMyConfig, the reader's settings, in two stores: an INI file, and a registry key
 * rooted in a folder named by KV_REGISTRY_ROOT. Standalone tests check how a bookmark and an
 * open-document record become comma-separated values and are read back. The file fixture builds a
 * fresh FMyConfig for each load, so tests run Load, change fields, Save, Load again and compare.
 * This covers defaults, number forms, clamping, line breaks in values and files that cannot be
 * written. The registry fixture does the same under a key, including a lock held by another
 * process; refused saves reach the notice handler once.
 */
#include "myconfig.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "holding_process.h"
#include "inifile.h"
#include "paths.h"
#include "registry.h"
#include "test_support.h"

using namespace kv;

namespace {

// A value is "path,position,title", and the title is everything after the second comma. The
// position must be a decimal integer in int range, otherwise it reads as 0. A value without a
// comma serves as both path and title, and with two fields the second is the title.
TEST(Settings, BookmarkValues) {
  struct Case {
    std::string value, path;
    int position;
    std::string title;
  } cases[] = {
      {"/a/b.txt", "/a/b.txt", 0, "/a/b.txt"},  // no comma: path and title
      {"P,12,a, b", "P", 12, "a, b"},
      {"P, 7 ,T", "P", 7, "T"},
      {"P,x,T", "P", 0, "T"},
      {"P,T", "P", 0, "T"},
      {",0,", "", 0, ""},  // an empty slot
      {"", "", 0, ""},
      {"P,,", "P", 0, ""},
      {"P,-3,T", "P", -3, "T"},
      {"P,99999999999,T", "P", 0, "T"},  // out of range
      {"P,12x,T", "P", 0, "T"},
      {"P,0x10,T", "P", 0, "T"},  // decimal only
  };
  for (const auto& c : cases) {
    FBookmark b = FMyConfig::ParseBookmark(c.value);
    EXPECT_EQ(b.Path, c.path) << c.value;
    EXPECT_EQ(b.Position, c.position) << c.value;
    EXPECT_EQ(b.Title, c.title) << c.value;
  }
  EXPECT_EQ(FMyConfig::BookmarkValue(FBookmark{}), ",0,");
  EXPECT_EQ(FMyConfig::BookmarkValue(FBookmark{"T", "P", 5}), "P,5,T");
  // A path holding a comma is cut at it when read back.
  FBookmark back = FMyConfig::ParseBookmark(FMyConfig::BookmarkValue(FBookmark{"T", "a,b", 1}));
  EXPECT_EQ(back.Path, "a");
}

// A record is "left,top,width,height,position,maximized" under the document's path. Fields fill
// from the front, except that the last number given goes into maximized, so "10,20" sets left and
// maximized. A field that is not an integer reads as 0, and fields past the sixth are ignored.
TEST(Settings, OpenDocumentValues) {
  struct Case {
    std::string value;
    int left, top, width, height, position, maximized;
  } cases[] = {
      {"1,2,3,4,5,1", 1, 2, 3, 4, 5, 1},
      {"10,20", 10, 0, 0, 0, 0, 20},  // the last number goes into maximized
      {"", 0, 0, 0, 0, 0, 0},
      {"7", 0, 0, 0, 0, 0, 7},
      {" 1 ,x,3,4,5,0", 1, 0, 3, 4, 5, 0},
      {"1,2,3,4,5,6,7,8", 1, 2, 3, 4, 5, 6},
      {"1,2,3,4,5,", 1, 2, 3, 4, 5, 0},
      {",,,,,", 0, 0, 0, 0, 0, 0},
      {"-5,-6,100,200,0,0", -5, -6, 100, 200, 0, 0},
  };
  FMyConfig c;
  for (const auto& k : cases) {
    // Each case starts from an empty list, so ParseLastFile yields exactly one record.
    c.ClearLastFiles();
    c.ParseLastFile("/doc", k.value);
    ASSERT_EQ(c.LastFiles.size(), 1u);
    const FLastFile& f = c.LastFiles[0];
    EXPECT_EQ(f.Path, "/doc");
    EXPECT_EQ((std::array{f.Left, f.Top, f.Width, f.Height, f.Position, f.Maximized}),
              (std::array{k.left, k.top, k.width, k.height, k.position, k.maximized}))
        << k.value;
  }
  // In the brace order the 7 follows the path, and it comes back as the sixth written field.
  FLastFile f{"/d", 7, 1, 2, 3, 4, 5};
  EXPECT_EQ(FMyConfig::LastFileValue(f), "1,2,3,4,5,1");  // maximized written as 1 or 0
}

// Each test gets its own temporary folder, holding the settings file under a fixed name.
class SettingsFile : public ::testing::Test {
 protected:
  std::string file() const { return dir.file("Kirvan.ini"); }
  void write(const std::string& text) { kvtest::writeBytes(file(), text); }
  FMyConfig& load() {
    // Replacing the pointer destroys the previous FMyConfig, so a reference from an earlier load()
    // must not be used after the next call; the tests read through config instead.
    config = std::make_unique<FMyConfig>();
    config->IniFileName = file();
    config->Load();
    return *config;
  }
  kvtest::TempDir dir;
  std::unique_ptr<FMyConfig> config;
};

// Loading a missing file in an existing folder creates the file but leaves it empty. Only Save
// writes, and it writes four sections in the order FONT, TOCFONT, BOOKMARK, LAST. Integers are
// written in decimal, booleans as 0 and 1, and lines end in CRLF.
TEST_F(SettingsFile, DefaultsFromAFreshFileWrittenBackOnlyBySave) {
  FMyConfig& c = load();
  ASSERT_TRUE(std::filesystem::exists(file()));
  EXPECT_EQ(kvtest::readBytes(file()), "");  // defaults are not written back
  EXPECT_EQ(c.Title, "Zeviroza");
  EXPECT_EQ(c.BaseDir, "");
  EXPECT_EQ(c.DefaultEncode, 0);
  EXPECT_EQ(c.HistroyNum, 50);
  EXPECT_EQ(c.MaxOpen, 10);
  EXPECT_EQ(c.LineSpace, 2);
  EXPECT_EQ(c.MainWinState, 2);
  EXPECT_EQ(c.LastOpenFile, 1);
  for (const FFontSettings* f : {&c.Font, &c.TocFont}) {
    EXPECT_EQ(f->FontName, gbk::lit("宋体"));
    EXPECT_EQ(f->FontSize, 10);
    EXPECT_EQ(f->FontCharset, 1);
    EXPECT_EQ(f->FontColor, 0);
    EXPECT_FALSE(f->FontBold || f->FontItalic || f->FontUnderline || f->FontStrikeOut);
    EXPECT_EQ(f->BkColor, 0xFFFFFF);
    EXPECT_EQ(f->BkType, 0);
    EXPECT_EQ(f->BkFileName, "");
    EXPECT_EQ(f->BkBmpMode, 1);
  }
  EXPECT_EQ(c.LastMainWinState, 0);
  EXPECT_EQ(c.LastMainWinLeft, -1);
  EXPECT_EQ(c.LastMainWinHeight, -1);
  EXPECT_EQ(c.LastToc, "");
  EXPECT_TRUE(c.LastFiles.empty());

  c.Save();
  TIniFile ini(file());
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"FONT", "TOCFONT", "BOOKMARK", "LAST"}));
  EXPECT_EQ(ini.ReadSection("FONT"),
            (std::vector<std::string>{"FontName", "FontSize", "FontCharset", "FontColor", "FontBold",
                                      "FontItalic", "FontUnderline", "FontStrikeOut", "BkColor", "BkType",
                                      "BkFileName", "FontSmoothing"}));
  EXPECT_EQ(ini.ReadSection("TOCFONT").size(), 11u);  // the switch is kept once
  EXPECT_EQ(ini.ReadString("FONT", "FontSmoothing", ""), "1");
  EXPECT_EQ(ini.ReadString("FONT", "BkColor", ""), "16777215");
  EXPECT_EQ(ini.ReadString("FONT", "FontBold", ""), "0");
  // Empty bookmark slots are written too, each as ",0,".
  EXPECT_EQ(ini.ReadString("BOOKMARK", "9", ""), ",0,");
  EXPECT_EQ(ini.ReadSection("LAST"),
            (std::vector<std::string>{"MainWinState", "MainWinStateLeft", "MainWinStateTop",
                                      "MainWinStateWidth", "MainWinStateHeight", "TOC", "ACTIVE"}));
  std::string bytes = kvtest::readBytes(file());
  EXPECT_NE(bytes.find("\r\n"), std::string::npos);
}

// Section and key names match regardless of case. Integers may be decimal or hex with "0x" or "$",
// and may carry blanks. BaseDir gains a trailing "/", quotes around BkFileName are stripped, a
// FontBold of 5 counts as true and "x" counts as false. Unlike ParseBookmark, this reader accepts
// hex.
TEST_F(SettingsFile, ValuesFormsAndCaseOfNames) {
  write(
      "[this]\r\nbasedir=/lib\r\nDefaultEncode=3\r\n"
      "[Setup]\r\nhistroynum=0x20\r\nMAXOPEN=$7\r\nLineSpace=-4\r\nMainWinState=abc\r\nLastOpenFile="
      "99999999999\r\n"
      "[font]\r\nfontname=" +
      gbk::lit("楷体") +
      "\r\nFontSize= 12 \r\nFontCharset=0x186\r\nFontColor=255\r\nFontBold=5\r\nFontItalic=0\r\n"
      "FontUnderline=x\r\nBkColor=0xFF00\r\nBkFileName=\"/p/bg.jpg\"\r\nBkBmpMode=2\r\n"
      "[TOCFONT]\r\nFontSize=14\r\nFontSize=15\r\n"
      "[last]\r\ntoc=/lib2/\r\nmainwinstateleft=30\r\n");
  FMyConfig& c = load();
  EXPECT_EQ(c.BaseDir, "/lib/");
  EXPECT_EQ(c.LastToc, "/lib2/");
  EXPECT_EQ(c.DefaultEncode, 3);
  EXPECT_EQ(c.HistroyNum, 32);
  EXPECT_EQ(c.MaxOpen, 7);
  EXPECT_EQ(c.LineSpace, -4);
  EXPECT_EQ(c.MainWinState, 2);  // not an integer: the default
  EXPECT_EQ(c.LastOpenFile, 1);  // out of range: the default
  EXPECT_EQ(c.Font.FontName, gbk::lit("楷体"));
  EXPECT_EQ(c.Font.FontSize, 12);
  EXPECT_EQ(c.Font.FontCharset, 0x86);  // low byte only
  EXPECT_EQ(c.Font.FontColor, 255);
  EXPECT_TRUE(c.Font.FontBold);
  EXPECT_FALSE(c.Font.FontItalic);
  EXPECT_FALSE(c.Font.FontUnderline);
  EXPECT_EQ(c.Font.BkColor, 0xFF00);
  EXPECT_EQ(c.Font.BkFileName, "/p/bg.jpg");
  EXPECT_EQ(c.Font.BkBmpMode, 2);
  EXPECT_EQ(c.TocFont.FontSize, 14);  // the first of two keys
  EXPECT_EQ(c.LastMainWinLeft, 30);
}

// Load keeps MaxOpen at 1 or more and sets a DefaultEncode outside 0 to 4 back to 0. A missing
// TOCFONT FontSize gives 10, while a stored size of 1 is kept.
TEST_F(SettingsFile, ValuesAreClampedOnLoad) {
  struct Case {
    std::string text;
    int maxOpen, encode, fontSize, tocFontSize;
  } cases[] = {
      // A font size of 0 or less is kept as stored (it is shown as 10 and 12).
      {"[SETUP]\nMaxOpen=0\n[THIS]\nDEFAULTENCODE=5\n[FONT]\nFontSize=0\n[TOCFONT]\nFontSize=-12\n", 1, 0, 0,
       -12},
      {"[SETUP]\nMaxOpen=-3\n[THIS]\nDEFAULTENCODE=-1\n[FONT]\nFontSize=1\n", 1, 0, 1, 10},
      {"[SETUP]\nMaxOpen=1\n[THIS]\nDEFAULTENCODE=4\n", 1, 4, 10, 10},
  };
  for (const auto& k : cases) {
    write(k.text);
    FMyConfig& c = load();
    EXPECT_EQ(c.MaxOpen, k.maxOpen) << k.text;
    EXPECT_EQ(c.DefaultEncode, k.encode) << k.text;
    EXPECT_EQ(c.Font.FontSize, k.fontSize) << k.text;
    EXPECT_EQ(c.TocFont.FontSize, k.tocFontSize) << k.text;
  }
}

// A font size of 0 or less goes back into the file as it was read; only a
// size the user picks replaces it.
TEST_F(SettingsFile, FontSizesOfZeroOrLessSurviveASave) {
  write("[FONT]\r\nFontSize=0\r\n[TOCFONT]\r\nFontSize=-12\r\n");
  // Saving straight after the load writes back what was read, including the zero and negative
  // sizes.
  load().Save();
  std::string bytes = kvtest::readBytes(file());
  EXPECT_NE(bytes.find("\r\nFontName="), std::string::npos) << bytes;  // the save did write
  EXPECT_NE(bytes.find("\r\nFontSize=0\r\n"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("\r\nFontSize=-12\r\n"), std::string::npos) << bytes;
  FMyConfig& again = load();
  EXPECT_EQ(again.Font.FontSize, 0);
  EXPECT_EQ(again.TocFont.FontSize, -12);
  // Changing TocFont alone must leave the stored 0 of Font in place after the reload.
  again.TocFont.FontSize = 14;
  again.Save();
  EXPECT_EQ(load().TocFont.FontSize, 14);
  // load() has replaced the config that again referred to, so this check reads through config.
  EXPECT_EQ(config->Font.FontSize, 0);
}

TEST_F(SettingsFile, BookmarksAndOpenDocumentsRoundTripInGbk) {
  write("[THIS]\r\nTitle=kept\r\n[SETUP]\r\nMaxOpen=3\r\n[LASTFILE]\r\n/old=1,1,1,1,1,1\r\n");
  FMyConfig& c = load();
  ASSERT_EQ(c.LastFiles.size(), 1u);
  // Titles and paths here are GBK bytes, which the file stores and returns unchanged.
  c.Bookmarks[0] = FBookmark{gbk::lit("大般若经 卷一"), "/lib/" + gbk::lit("经") + ".txt", 0};
  // Commas in a title survive because the title is the last field and takes the rest of the value.
  c.Bookmarks[9] = FBookmark{"t,with,commas", "/p", 42};
  c.Font.FontName = gbk::lit("黑体");
  c.TocFont.BkType = 1;
  c.TocFont.BkColor = -2147483643;  // a system colour
  c.LastToc = "/lib/";
  c.LastActive = "/lib/a.txt";
  c.LastMainWinWidth = 800;
  // Clearing the list first is what makes Save drop the /old record that was read from the file.
  c.ClearLastFiles();
  c.AddLastFile("/lib/a.txt", 1, 2, 3, 4, 0, 0);
  c.AddLastFile("/lib/" + gbk::lit("经") + ".txt", 5, 6, 7, 8, 0, 1);
  c.Save();

  FMyConfig& d = load();
  EXPECT_EQ(d.Bookmarks[0].Title, gbk::lit("大般若经 卷一"));
  EXPECT_EQ(d.Bookmarks[0].Path, "/lib/" + gbk::lit("经") + ".txt");
  EXPECT_EQ(d.Bookmarks[9].Title, "t,with,commas");
  EXPECT_EQ(d.Bookmarks[9].Position, 42);
  // Slots 1 to 8 were never set and come back with empty paths.
  for (int i = 1; i < 9; ++i) EXPECT_EQ(d.Bookmarks[static_cast<std::size_t>(i)].Path, "");
  EXPECT_EQ(d.Font.FontName, gbk::lit("黑体"));
  EXPECT_EQ(d.TocFont.BkType, 1);
  EXPECT_EQ(d.TocFont.BkColor, -2147483643);
  EXPECT_EQ(d.LastToc, "/lib/");
  EXPECT_EQ(d.LastActive, "/lib/a.txt");
  EXPECT_EQ(d.LastMainWinWidth, 800);
  EXPECT_EQ(d.Title, "kept");  // sections that are never saved stay as they were
  EXPECT_EQ(d.MaxOpen, 3);
  ASSERT_EQ(d.LastFiles.size(), 2u);  // the old record is gone
  EXPECT_EQ(d.LastFiles[0].Path, "/lib/a.txt");
  EXPECT_EQ(d.LastFiles[0].Height, 4);
  EXPECT_EQ(d.LastFiles[1].Path, "/lib/" + gbk::lit("经") + ".txt");
  EXPECT_EQ(d.LastFiles[1].Maximized, 1);
}

// Open-document keys are paths: two that differ only in case are two
// documents, read in file order and written back without merging.
TEST_F(SettingsFile, OpenDocumentsWhosePathsDifferInCaseStayApart) {
  write("[LASTFILE]\r\n/lib/A.txt=1,1,1,1,1,0\r\n/lib/a.txt=2,2,2,2,2,1\r\n/lib/A.TXT=3,3,3,3,3,0\r\n");
  FMyConfig& c = load();
  ASSERT_EQ(c.LastFiles.size(), 3u);
  EXPECT_EQ(c.LastFiles[0].Path, "/lib/A.txt");
  EXPECT_EQ(c.LastFiles[1].Path, "/lib/a.txt");
  EXPECT_EQ(c.LastFiles[1].Left, 2);
  EXPECT_EQ(c.LastFiles[2].Path, "/lib/A.TXT");
  c.ClearLastFiles();
  c.AddLastFile("/lib/b.txt", 10, 0, 0, 0, 0, 0);
  // Records are saved in the order added, so the reload sees b.txt before B.txt.
  c.AddLastFile("/lib/B.txt", 20, 0, 0, 0, 0, 1);
  c.Save();
  FMyConfig& d = load();
  ASSERT_EQ(d.LastFiles.size(), 2u) << kvtest::readBytes(file());
  EXPECT_EQ(d.LastFiles[0].Path, "/lib/b.txt");
  EXPECT_EQ(d.LastFiles[0].Left, 10);
  EXPECT_EQ(d.LastFiles[1].Path, "/lib/B.txt");
  EXPECT_EQ(d.LastFiles[1].Left, 20);
}

// Each CR or LF in a value becomes a blank, so a CRLF turns into two blanks and no value can start
// a line of its own. A record key holding "=" or starting with "[" is not written, and a break
// inside a key becomes a blank. That leaves two of the four records.
TEST_F(SettingsFile, NoValueCanInjectALineOrASection) {
  FMyConfig& c = load();
  c.Bookmarks[0] = FBookmark{"title\r\n[THIS]\r\nBASEDIR=/evil", "/p\n[SETUP]\nMaxOpen=1", 0};
  c.Font.FontName = "Song\r\n[LASTFILE]\r\n/x=1,1,1,1,1,1";
  c.LastActive = "a\rb";
  c.AddLastFile("/a=b.txt", 1, 1, 1, 1, 1, 1);          // "=" in a key: not written
  c.AddLastFile("/line\nbreak.txt", 1, 1, 1, 1, 1, 0);  // the break becomes a blank
  c.AddLastFile("[THIS]", 1, 1, 1, 1, 1, 0);            // would start a section
  c.AddLastFile("/ok.txt", 1, 1, 1, 1, 1, 0);
  c.Save();

  std::string bytes = kvtest::readBytes(file());
  FMyConfig& d = load();
  // BaseDir and MaxOpen keep their defaults, so no THIS or SETUP line was read from the saved
  // values.
  EXPECT_EQ(d.BaseDir, "");
  EXPECT_EQ(d.MaxOpen, 10);
  EXPECT_EQ(d.Bookmarks[0].Path, "/p [SETUP] MaxOpen=1");
  EXPECT_EQ(d.Bookmarks[0].Title, "title  [THIS]  BASEDIR=/evil");
  EXPECT_EQ(d.Font.FontName, "Song  [LASTFILE]  /x=1,1,1,1,1,1");
  EXPECT_EQ(d.LastActive, "a b");
  ASSERT_EQ(d.LastFiles.size(), 2u) << bytes;
  EXPECT_EQ(d.LastFiles[0].Path, "/line break.txt");
  EXPECT_EQ(d.LastFiles[1].Path, "/ok.txt");
  TIniFile ini(file());
  // LASTFILE appears now that records were saved, after the four sections Save writes.
  EXPECT_EQ(ini.ReadSections(),
            (std::vector<std::string>{"FONT", "TOCFONT", "BOOKMARK", "LAST", "LASTFILE"}));
}

// With the folder missing, Load gives the defaults without creating the file, and Save then
// creates no folder for it.
TEST_F(SettingsFile, AMissingFolderGivesDefaultsAndMakesNoFolder) {
  auto c = std::make_unique<FMyConfig>();
  c->IniFileName = dir.file("no/such/Kirvan.ini");
  c->Load();
  EXPECT_EQ(c->MaxOpen, 10);
  c->Bookmarks[0].Path = "/x";
  c->Save();
  EXPECT_FALSE(std::filesystem::exists(dir.file("no")));
}

// What may stand where the settings file or its folder goes. Reads give
// the defaults and say nothing; the first save that cannot be made is told
// once, naming the file; the settings stay in memory and what is in the way
// is left as it is. Each shape stops root too, except where said.
TEST_F(SettingsFile, AFileThatCannotBeWrittenIsToldOnceAndNothingInTheWayIsTouched) {
  namespace fs = std::filesystem;
  // Held outside the shapes so the undo step can release it by resetting the pointer.
  std::unique_ptr<kvtest::ReadOnlyFolder> readOnly;
  struct Shape {
    const char* name;
    std::string file;
    // Puts the shape in place; false when it cannot be made here (skipped).
    std::function<bool(const std::string& file)> make;
    std::function<void(const std::string& file)> undo;
  };
  // Each shape puts something in the way of the settings file. undo is set only where the shape
  // changes a permission or attribute that must be reverted.
  const Shape shapes[] = {
      {"a folder where the file goes",
       dir.file("a/Kirvan.ini"),
       [](const std::string& f) { return fs::create_directories(f); },
       {}},
      {"a FIFO as the file",
       dir.file("b/Kirvan.ini"),
       [](const std::string& f) {
         fs::create_directories(fs::path(f).parent_path());
         // A FIFO with no other end is where a read or write could wait; the watch set up later
         // deals with that.
         return ::mkfifo(f.c_str(), 0600) == 0;
       },
       {}},
      {"a plain file where its folder goes",
       dir.file("c/Kirvan.ini"),
       [](const std::string& f) {
         // A plain file takes the folder's name, so the settings path runs through a file.
         kvtest::writeBytes(fs::path(f).parent_path(), "not a folder");
         return true;
       },
       {}},
      {"a missing folder", dir.file("d/no/Kirvan.ini"), [](const std::string&) { return true; }, {}},
      {"its folder read-only", dir.file("e/Kirvan.ini"),
       [&](const std::string& f) {
         fs::create_directories(fs::path(f).parent_path());
         kvtest::writeBytes(f, "[FONT]\r\nFontSize=12\r\n");
         // The file is written before the folder is made read-only, so a read finds it while saves
         // are refused.
         readOnly = std::make_unique<kvtest::ReadOnlyFolder>(fs::path(f).parent_path().string());
         return true;
       },
       [&](const std::string&) { readOnly.reset(); }},
      {"its folder immutable (where chattr works)", dir.file("f/Kirvan.ini"),
       [&](const std::string& f) {
         fs::create_directories(fs::path(f).parent_path());
         kvtest::writeBytes(f, "[FONT]\r\nFontSize=12\r\n");
         // A false from chattr skips the shape.
         return kvtest::chattr("+i", fs::path(f).parent_path());
       },
       [&](const std::string& f) { kvtest::chattr("-i", fs::path(f).parent_path()); }},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    // A shape that cannot be made is reported and skipped rather than failed.
    if (!shape.make(shape.file)) {
      std::printf("[  SKIPPED ] %s: cannot be made here\n", shape.name);
      continue;
    }
    // A record of what stands at the path now; it is compared after the saves to show nothing in
    // the way was changed.
    const kvtest::PathSnapshot before(shape.file);
    // A FIFO never holds the settings up: should a read or write wait for
    // the other end, the watch gives it one and says so.
    kvtest::FifoWatch watch(shape.file);
    std::vector<AnsiString> told;
    // Notices are collected instead of shown, so their number and text can be checked.
    SetRegistryNoticeHandler([&](const AnsiString& text) { told.push_back(text); });
    {
      FMyConfig c;
      c.IniFileName = path::fromFs(shape.file);
      c.Load();
      EXPECT_EQ(c.MaxOpen, 10);
      EXPECT_TRUE(told.empty());
      c.Bookmarks[0] = FBookmark{"T", "/x", 3};
      // Two saves and a font smoothing save all fail, yet the count checked below allows one
      // notice.
      c.Save();
      c.Font.FontSize = 14;
      c.Save();
      c.SaveFontSmoothing();
      EXPECT_EQ(c.Bookmarks[0].Path, "/x");
      EXPECT_EQ(c.Font.FontSize, 14);
    }
    SetRegistryNoticeHandler(nullptr);
    // false means no read or write ever had to be released from the FIFO.
    EXPECT_FALSE(watch.stop());
    EXPECT_EQ(told.size(), 1u);
    for (const AnsiString& text : told) {
      // rfind from position 0 tests a prefix: the notice must begin with the fixed lead-in, the
      // file's path and its closing text.
      EXPECT_EQ(text.rfind(gbk::lit("设置无法保存到“") + path::fromFs(shape.file) + gbk::lit("”："), 0), 0u)
          << gbk::toUtf8(text);
    }
    before.expectSame();
    // Undo restores write access or clears the flag before the next shape is tried.
    if (shape.undo) shape.undo(shape.file);
  }
}

// Points the registry store at the test folder through KV_REGISTRY_ROOT. Teardown restores the
// previous value, or unsets the variable, so other tests see the environment as it was.
class SettingsRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("KV_REGISTRY_ROOT");
    if (old) saved = old;
    // A separate flag tells an unset variable from one set to an empty value.
    hadOld = old != nullptr;
    ::setenv("KV_REGISTRY_ROOT", dir.path().c_str(), 1);
  }
  void TearDown() override {
    if (hadOld)
      ::setenv("KV_REGISTRY_ROOT", saved.c_str(), 1);
    else
      ::unsetenv("KV_REGISTRY_ROOT");
  }
  kvtest::TempDir dir;
  std::string saved;
  bool hadOld = false;
};

// With Type 0 and RegKey set, the settings live in a registry key, and each value is named
// section, underscore, key. The first Load writes the defaults into the key, unlike the file
// store, which stays empty until Save.
TEST_F(SettingsRegistry, FirstLoadFillsTheKeyAndSaveWritesSectionUnderscoreKey) {
  FMyConfig c;
  c.Type = 0;
  c.RegKey = "\\Software\\Torv\\Kirvan";
  c.Load();
  EXPECT_EQ(c.MaxOpen, 10);
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Torv\\Kirvan", false));
    EXPECT_EQ(reg.ReadString("THIS_Title"), "Zeviroza");
    EXPECT_EQ(reg.ReadInteger("SETUP_HistroyNum"), 50);
    EXPECT_EQ(reg.ReadString("FONT_FontName"), gbk::lit("宋体"));
    EXPECT_EQ(reg.ReadInteger("TOCFONT_FontBold"), 0);
    EXPECT_EQ(reg.ReadString("BOOKMARK_0"), "");
    EXPECT_EQ(reg.ReadInteger("LAST_MainWinStateLeft"), -1);
    // Values present are read, not replaced.
    ASSERT_TRUE(reg.WriteInteger("SETUP_MaxOpen", 4));
    ASSERT_TRUE(reg.WriteString("THIS_BASEDIR", "/lib"));
  }
  c.Bookmarks[2] = FBookmark{gbk::lit("标题"), "/p", 3};
  c.AddLastFile("/a.txt", 1, 2, 3, 4, 5, 0);
  c.Save();
  FMyConfig d;
  d.Type = 0;
  d.RegKey = "\\Software\\Torv\\Kirvan";
  d.Load();
  // MaxOpen and BASEDIR come back as written by hand, so Save did not write THIS or SETUP here
  // either.
  EXPECT_EQ(d.MaxOpen, 4);
  EXPECT_EQ(d.BaseDir, "/lib/");
  EXPECT_EQ(d.Bookmarks[2].Title, gbk::lit("标题"));
  EXPECT_TRUE(d.LastFiles.empty());  // open documents are written there but never read
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Torv\\Kirvan", false));
  // The record is stored under LASTFILE_ plus the path, with the same six numbers as in the file.
  EXPECT_EQ(reg.ReadString("LASTFILE_/a.txt"), "1,2,3,4,5,0");
}

// Another process holds the registry's lock while the reader stores its
// settings there: the save is refused and told once, the settings stay in
// memory, and a save once the holder has let go stores them.
TEST_F(SettingsRegistry, AHeldLockKeepsTheSettingsInMemoryAndIsToldOnce) {
  const char* key = "\\Software\\Torv\\Kirvan";
  {
    FMyConfig first;
    first.Type = 0;
    first.RegKey = key;
    first.Load();
  }
  std::vector<AnsiString> told;
  SetRegistryNoticeHandler([&](const AnsiString& text) { told.push_back(text); });
  // Another process opens .lock in the registry folder, creating it if needed, and holds a lock on
  // it.
  kvtest::HoldingProcess holder(dir.file(".lock"), O_RDWR | O_CREAT, kvtest::HoldingProcess::lockFile, 60);
  ASSERT_TRUE(holder.held()) << std::strerror(holder.error());
  FMyConfig c;
  c.Type = 0;
  c.RegKey = key;
  c.Load();
  c.Bookmarks[1] = FBookmark{"Held", "/held", 7};
  c.Font.FontSize = 14;
  // Both saves are refused under the lock, but only one notice is sent, and its text holds the
  // message for EWOULDBLOCK.
  c.Save();
  c.Save();
  EXPECT_EQ(c.Bookmarks[1].Path, "/held");
  EXPECT_EQ(c.Font.FontSize, 14);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find(SettingsWriteErrorText(EWOULDBLOCK)), std::string::npos) << gbk::toUtf8(told[0]);
  // Once the lock is released, the next save stores the settings and adds no notice, and a fresh
  // load then sees them.
  holder.letGo();
  c.Save();
  SetRegistryNoticeHandler(nullptr);
  EXPECT_EQ(told.size(), 1u);
  FMyConfig d;
  d.Type = 0;
  d.RegKey = key;
  d.Load();
  EXPECT_EQ(d.Bookmarks[1].Path, "/held");
  EXPECT_EQ(d.Font.FontSize, 14);
}

// SetFontSmoothing(0) flips the program's switch and returns the new state. 2 switches it on and 1
// off, each returning the resulting state, and 7 returns false while the switch reads as off.
TEST(FontSmoothing, SwitchOfThisProgram) {
  bool first = GetFontSmoothing();
  EXPECT_EQ(SetFontSmoothing(0), !first);
  EXPECT_EQ(SetFontSmoothing(0), first);
  EXPECT_TRUE(SetFontSmoothing(2));
  EXPECT_TRUE(GetFontSmoothing());
  EXPECT_FALSE(SetFontSmoothing(1));
  EXPECT_FALSE(SetFontSmoothing(7));
  EXPECT_FALSE(GetFontSmoothing());
  // Restores the state found at the start, so later tests begin from it.
  SetFontSmoothing(first ? 2 : 1);
}

}  // namespace
