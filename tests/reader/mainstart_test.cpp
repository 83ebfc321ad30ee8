// The reader's start-up decisions: the settings file of a user and the
// choice of the library folder.
#include "mainstart.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "myconfig.h"
#include "paths.h"
#include "test_support.h"

using namespace kv;
namespace fs = std::filesystem;

TEST(ReaderStart, VersionTextHasALeadingBlank) {
  EXPECT_EQ(ReaderVersionText(FRvFileVersion{1, 1, 12, 104}), " V1.1.12(build:104)");
  EXPECT_EQ(ReaderVersionText().substr(0, 2), " V");
}

TEST(ReaderStart, FilesBesideTheProgramAreNamedAfterIt) {
  const struct {
    const char* exe;
    const char* name;
  } cases[] = {
      {"/opt/kv/Kirvan", "Kirvan"}, {"/usr/bin/kirvan", "kirvan"}, {"/a.b/kirvan.bin", "kirvan"},
      {"/a/k.v.exe", "k.v"},        {"/a/.hidden", ".hidden"},     {"/a/", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ExeBaseName(c.exe), c.name) << c.exe;
}

TEST(ReaderStart, UserSettingsAreCopiedOnceAndNeverReplaced) {
  kvtest::TempDir tmp;
  const AnsiString config = path::fromFs(tmp.path() + "/config/");
  const AnsiString exeIni = path::fromFs(tmp.file("Kirvan.ini"));
  kvtest::writeBytes(tmp.file("Kirvan.ini"), "[SETUP]\r\nMaxOpen=3\r\n");

  AnsiString userDir;
  AnsiString ini = GetUserIniPath(config, exeIni, userDir);
  EXPECT_EQ(userDir, config + "Kirvan/");
  EXPECT_EQ(ini, config + "Kirvan/Kirvan.ini");
  EXPECT_EQ(kvtest::readBytes(path::toFs(ini)), "[SETUP]\r\nMaxOpen=3\r\n");

  // The user's own file wins from then on.
  kvtest::writeBytes(path::toFs(ini), "[SETUP]\r\nMaxOpen=7\r\n");
  GetUserIniPath(config, exeIni, userDir);
  EXPECT_EQ(kvtest::readBytes(path::toFs(ini)), "[SETUP]\r\nMaxOpen=7\r\n");

  // Without a file beside the program, an empty one.
  AnsiString other =
      GetUserIniPath(path::fromFs(tmp.path() + "/c2/"), path::fromFs(tmp.file("none.ini")), userDir);
  EXPECT_TRUE(path::fileExists(other));
  EXPECT_EQ(kvtest::readBytes(path::toFs(other)), "");

  EXPECT_THROW(GetUserIniPath("", exeIni, userDir), std::runtime_error);
}

TEST(ReaderStart, LibraryFolderChoice) {
  kvtest::TempDir tmp;
  const std::string p = tmp.path() + "/prog/";
  for (const char* d : {"prog/sub", "base", "last", "gone", "prog2"}) fs::create_directories(tmp.file(d));
  for (const char* f : {"prog/sub/toc.xml", "base/toc.xml", "last/toc.xml"})
    kvtest::writeBytes(tmp.file(f), "<TOC/>");
  const AnsiString prog = path::fromFs(p);
  const AnsiString cwd = path::fromFs(tmp.path());

  FMyConfig plain;
  // The argument names a sub-folder; without its separator it is ignored.
  EXPECT_EQ(ChooseTocDir(prog, "sub/", plain, cwd), prog + "sub/");
  EXPECT_EQ(ChooseTocDir(prog, "sub", plain, cwd), prog);
  EXPECT_EQ(ChooseTocDir(prog, "", plain, cwd), prog);

  // The program folder with its own "toc.xml" comes before the settings.
  FMyConfig both;
  both.BaseDir = "base/";
  both.LastToc = path::fromFs(tmp.path() + "/last/");
  kvtest::writeBytes(p + "toc.xml", "<TOC/>");
  EXPECT_EQ(ChooseTocDir(prog, "", both, cwd), prog);
  fs::remove(p + "toc.xml");
  EXPECT_EQ(ChooseTocDir(prog, "", both, cwd), both.LastToc);

  // A last folder whose "toc.xml" has gone: the base folder, relative to the
  // current folder, or absolute as given.
  both.LastToc = path::fromFs(tmp.path() + "/gone/");
  EXPECT_EQ(ChooseTocDir(prog, "", both, cwd), cwd + "/base/");
  both.BaseDir = path::fromFs(tmp.path() + "/prog2/");
  EXPECT_EQ(ChooseTocDir(prog, "", both, cwd), both.BaseDir);
}
