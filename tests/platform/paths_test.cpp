#include "paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "file.h"
#include "gbk.h"
#include "heldfolder.h"
#include "sealedfolder.h"
#include "test_support.h"

using namespace kv;
using kvtest::hex;

TEST(Paths, BackslashOnlyAsSingleByte) {
  // 5C after a lead byte is the second byte of a character, not a separator.
  EXPECT_EQ(path::slashes(hex("61 5C 62 C4 5C 63")), hex("61 2F 62 C4 5C 63"));
}

// Two texts of one place: either separator, runs of them as one, letters in
// either case; a 5C that ends a character is no separator, and the bytes
// of double-byte characters compare exactly.
TEST(Paths, SameNoCaseComparesPlaces) {
  const struct {
    std::string a, b;
    bool same;
  } cases[] = {
      {"/lib/sub\\deep.txt", "/lib/sub/deep.txt", true},
      {"/lib/a\\b\\/c.txt", "/lib/a/b/c.txt", true},
      {"/lib//a///b/c.txt", "/lib\\a\\b\\c.txt", true},
      {"/LIB/Sub/DEEP.TXT", "/lib/sub/deep.txt", true},
      {"/lib/sub/", "/lib/sub\\", true},
      {"/lib/sub/", "/lib/sub", false},
      {"/lib/sub/deep.txt", "/lib/subdeep.txt", false},
      {"/lib/sub/deep.txt", "/lib/sub/deep.tx", false},
      {"", "", true},
      {"/", "", false},
      {hex("61 C4 5C 62"), hex("61 C4 2F 62"), false},  // the 5C is part of its character
      {hex("61 C4 5C 62"), hex("61 C4 5C 62"), true},
      {hex("61 5C 5C 62"), hex("61 2F 62"), true},
      {hex("C4 E3 2F 61"), hex("C4 C3 2F 61"), false},
      {hex("C4 61"), hex("C4 41"), false},  // a trail byte is no letter
      {hex("41 C4"), hex("61 C4"), true},   // a lone lead byte at the end
      // A "/" after a lead byte (a UTF-8 folder name below a raw-GBK one) is
      // still a separator, and runs of separators after it count as one.
      {hex("E7 BB 8F 2F 2F 61"), hex("E7 BB 8F 2F 61"), true},
      {hex("E7 BB 8F 2F 61"), hex("E7 BB 8F 2F 5C 61"), true},
      {hex("8F 2F 2F 61 2E 74 78 74"), hex("8F 2F 41 2E 54 58 54"), true},
      {hex("8F 2F 61"), hex("8F 5C 61"), false},  // here the 5C ends a character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path::sameNoCase(c.a, c.b), c.same) << c.a << " | " << c.b;
    EXPECT_EQ(path::sameNoCase(c.b, c.a), c.same) << c.b << " | " << c.a;
  }
}

TEST(Paths, ResolvesUtf8RawAndCaseInsensitive) {
  kvtest::TempDir dir;
  std::string gbkName = gbk::lit("经/中文.TXT");
  std::filesystem::create_directories(dir.path() + "/" + gbk::toUtf8(gbk::lit("经")));
  kvtest::writeBytes(dir.path() + "/" + gbk::toUtf8(gbkName), "x");
  std::string base = gbk::fromQString(QString::fromStdString(dir.path()));
  // Exact, with backslashes, and with other letter case.
  EXPECT_TRUE(path::fileExists(base + "/" + gbkName));
  EXPECT_TRUE(path::fileExists(base + "\\" + gbk::lit("经\\中文.TXT")));
  EXPECT_TRUE(path::fileExists(base + "/" + gbk::lit("经/中文.txt")));
  EXPECT_FALSE(path::fileExists(base + "/" + gbk::lit("经")));  // a folder is no file
  EXPECT_TRUE(path::dirExists(base + "/" + gbk::lit("经")));
  // A name stored on disk as raw GBK bytes.
  kvtest::writeBytes(dir.path() + "/" + hex("D6 D0"), "y");
  EXPECT_TRUE(path::fileExists(base + "/" + hex("D6 D0")));
  EXPECT_EQ(readWholeFile(path::toFs(base + "/" + hex("D6 D0"))).bytes, "y");
  EXPECT_FALSE(path::fileExists(""));
}

// A file not written yet goes below its folder as found on disk (raw GBK,
// or another letter case), its own name in UTF-8; with its folder missing
// too, the path stays in UTF-8.
TEST(Paths, ANewFileGoesBelowItsFolderAsFound) {
  kvtest::TempDir dir;
  std::filesystem::create_directories(dir.path() + "/" + gbk::lit("下载"));
  std::filesystem::create_directories(dir.path() + "/Lib");
  const std::string base = dir.path() + "/";
  EXPECT_EQ(path::toFs(base + gbk::lit("下载/新.txt")), base + gbk::lit("下载") + "/新.txt");
  EXPECT_EQ(path::toFs(base + gbk::lit("lib\\新.txt")), base + "Lib/新.txt");
  EXPECT_EQ(path::toFs(base + gbk::lit("无/新.txt")), base + "无/新.txt");
  EXPECT_EQ(path::toFs(base + gbk::lit("下载/")), base + gbk::lit("下载") + "/");
}

// Every way of finding a GBK name on disk (the path helper, a folder held
// with links followed inside it, a sealed folder) finds the same name: its
// UTF-8 form, its raw bytes, else a name equal to it ignoring case, letters
// beyond ASCII too; of several such names the first in name order, in
// whichever order they were made.
TEST(Paths, EveryLookupFindsTheSameName) {
  kvtest::TempDir dir;
  struct Case {
    std::vector<std::string> made;  // on disk, in this order
    std::string written;            // GBK
    std::string found;              // on disk
  } cases[] = {
      {{"Lotus.GIF"}, "lotus.gif", "Lotus.GIF"},
      {{gbk::toUtf8(gbk::lit("经卷.TXT"))}, gbk::lit("经卷.txt"), gbk::toUtf8(gbk::lit("经卷.TXT"))},
      {{gbk::lit("经卷.txt")}, gbk::lit("经卷.TXT"), gbk::lit("经卷.txt")},  // raw GBK on disk
      {{"\xCE\x91.txt"}, gbk::lit("α.TXT"), "\xCE\x91.txt"},                 // Greek capital alpha
      {{"b.txt", "B.txt"}, "B.TXT", "B.txt"},
      {{"B.txt", "b.txt"}, "B.TXT", "B.txt"},
      {{"ab.txt", "AB.txt", "Ab.txt"}, "aB.txt", "AB.txt"},
      {{"Ab.txt", "AB.txt", "ab.txt"}, "aB.txt", "AB.txt"},
  };
  const std::string base = path::fromFs(dir.path()) + "/";
  auto held = HeldFolder::Open(base);
  auto sealed = SealedFolder::Open(base);
  ASSERT_TRUE(held && sealed);
  int n = 0;
  for (const Case& c : cases) {
    // A folder of its own, so that no listing is shared between cases.
    const std::string sub = "c" + std::to_string(n++);
    std::filesystem::create_directory(dir.path() + "/" + sub);
    for (const std::string& m : c.made) kvtest::writeBytes(dir.path() + "/" + sub + "/" + m, m);
    const std::string rel = sub + "/" + c.written;
    SCOPED_TRACE(gbk::toUtf8(rel));
    EXPECT_EQ(path::toFs(base + rel), dir.path() + "/" + sub + "/" + c.found);
    ReadFile f = held->OpenFile(rel);
    ASSERT_TRUE(f.isOpen());
    EXPECT_EQ(readWhole(f).bytes, c.found);
    EXPECT_EQ(sealed->Find(rel), sub + "/" + c.found);
  }
}

// A batch of look-ups through one cache finds what single look-ups find,
// and each folder is listed once: a name added to a folder after it was
// listed stays unseen by the batch, while a fresh look-up finds it.
TEST(Paths, BatchOfLookupsListsEachFolderOnce) {
  kvtest::TempDir dir;
  const std::string hz = gbk::toUtf8(gbk::lit("经"));
  std::filesystem::create_directories(dir.path() + "/Images/Sub");
  std::filesystem::create_directories(dir.path() + "/" + hz);
  for (const char* f : {"Images/Lotus.GIF", "Images/Sub/Deep.gif", "Images/a.gif", "Images/A.GIF"})
    kvtest::writeBytes(dir.path() + "/" + f, "x");
  kvtest::writeBytes(dir.path() + "/" + hz + "/Ab.txt", "x");
  kvtest::writeBytes(dir.path() + "/" + hex("D6 D0"), "y");
  const std::string base = gbk::fromQString(QString::fromStdString(dir.path()));
  const std::string names[] = {
      "/Images/Lotus.GIF",
      "/images/lotus.gif",
      "\\IMAGES\\LOTUS.gif",
      "/images/sub/DEEP.GIF",
      "/images/a.gif",
      "/images/A.GIF",
      "/images/missing.gif",
      "/nofolder/x.gif",
      "/images/./lotus.gif",
      "/images/sub/../lotus.gif",
      "/images/",
      "/IMAGES/SUB/",
      "/" + gbk::lit("经") + "/aB.TXT",
      "/" + hex("D6 D0"),
      "/" + gbk::lit("经") + "/none",
  };
  path::FolderCache cache;
  for (const std::string& n : names) EXPECT_EQ(path::toFs(base + n, cache), path::toFs(base + n)) << n;
  EXPECT_EQ(path::toFs(base + "/images/sub/deep.gif", cache), dir.path() + "/Images/Sub/Deep.gif");
  // A missing name goes below its folder as found, as a file to be written.
  EXPECT_EQ(path::toFs(base + "/images/missing.gif", cache), dir.path() + "/Images/missing.gif");

  kvtest::writeBytes(dir.path() + "/Images/Late.gif", "x");
  EXPECT_EQ(path::toFs(base + "/images/late.gif", cache), dir.path() + "/Images/late.gif");  // not seen
  EXPECT_EQ(path::toFs(base + "/images/late.gif"), dir.path() + "/Images/Late.gif");
  path::FolderCache fresh;
  EXPECT_EQ(path::toFs(base + "/images/late.gif", fresh), dir.path() + "/Images/Late.gif");
}

// A batch finds the folder of its missing files once, as it does for the
// files that exist: a toc listing thousands of documents the disk lacks
// asks the disk about their folder only for the first. Seen here by a
// rename of that folder during the batch, which the batch does not see.
TEST(Paths, ABatchFindsTheFolderOfMissingFilesOnce) {
  kvtest::TempDir dir;
  std::filesystem::create_directories(dir.path() + "/lib/Juan");
  const std::string base = gbk::fromQString(QString::fromStdString(dir.path()));
  path::FolderCache cache;
  for (int i = 0; i < 3000; ++i) {
    const std::string name = "/doc" + std::to_string(i) + ".txt";
    ASSERT_EQ(path::toFs(base + "/lib/Juan" + name, cache), dir.path() + "/lib/Juan" + name) << i;
    ASSERT_TRUE(path::isInside(base + "/lib/", base + "/lib/Juan" + name, &cache)) << i;
    if (i == 0) std::filesystem::rename(dir.path() + "/lib/Juan", dir.path() + "/lib/JUAN");
  }
  EXPECT_EQ(path::toFs(base + "/lib/Juan/doc1.txt"), dir.path() + "/lib/JUAN/doc1.txt");
}

TEST(Paths, RelativePathsStayInside) {
  struct Case {
    const char* rel;
    bool inside;
  } cases[] = {
      {"a.gif", true}, {"sub/a.gif", true}, {"sub\\..\\a.gif", true},
      {"./a", true},   {"../a.gif", false}, {"/etc/passwd", false},
      {"\\x", false},  {"C:\\x", false},    {"a/../../b", false},
      {"", true},
  };
  for (const auto& c : cases) EXPECT_EQ(path::staysInside(c.rel), c.inside) << c.rel;
  EXPECT_EQ(path::joinInside("dir/", "a.gif").value(), "dir/a.gif");
  EXPECT_EQ(path::joinInside("dir", "x\\a.gif").value(), "dir/x/a.gif");
  EXPECT_FALSE(path::joinInside("dir", "../a").has_value());
}

TEST(Paths, InsideIsDecidedOnResolvedPaths) {
  namespace fs = std::filesystem;
  kvtest::TempDir tmp;
  const std::string lib = tmp.path() + "/lib/";
  fs::create_directories(lib + "sub/deep");
  fs::create_directories(tmp.path() + "/outside");
  kvtest::writeBytes(lib + "a.gif", "a");
  kvtest::writeBytes(tmp.path() + "/outside/o.gif", "o");
  fs::create_symlink(lib + "a.gif", lib + "sub/in.gif");               // stays inside
  fs::create_symlink(tmp.path() + "/outside/o.gif", lib + "out.gif");  // leads out
  fs::create_symlink(tmp.path() + "/outside", lib + "outdir");         // a folder leading out
  fs::create_symlink("../../a.gif", lib + "sub/deep/rel.gif");         // relative, inside
  fs::create_symlink("../../outside/o.gif", lib + "sub/rel-out.gif");  // relative, out
  struct Case {
    const char* rel;
    bool inside;
  } cases[] = {
      {"a.gif", true},
      {"sub/in.gif", true},
      {"sub/deep/rel.gif", true},
      {"sub/deep/../../a.gif", true},
      {"missing/new.gif", true},
      {"out.gif", false},
      {"outdir/o.gif", false},
      {"outdir/missing.gif", false},
      {"sub/rel-out.gif", false},
      {"outdir/../a.gif", false},  // ".." after a link climbs from where the link leads
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path::isInside(lib, lib + c.rel), c.inside) << c.rel;
    EXPECT_EQ(path::joinInside(lib, c.rel).has_value(), c.inside) << c.rel;
  }
  EXPECT_TRUE(path::isInside(lib, lib));
  EXPECT_FALSE(path::isInside(lib, tmp.path() + "/lib2/x"));  // a longer name is no sub-folder
  EXPECT_FALSE(path::isInside(lib, tmp.path() + "/outside/o.gif"));
  EXPECT_FALSE(path::isInside("", lib + "a.gif"));
}

// A file read from a folder is opened once and judged by where the open
// file really lies, so that a link swapped in after the path was judged
// cannot lead the read out.
TEST(Paths, OpenInsideJudgesTheOpenFile) {
  namespace fs = std::filesystem;
  kvtest::TempDir tmp;
  const std::string lib = tmp.path() + "/lib/";
  fs::create_directories(lib + "sub");
  fs::create_directories(lib + gbk::toUtf8(gbk::lit("经")));
  fs::create_directories(tmp.path() + "/outside");
  kvtest::writeBytes(lib + "a.txt", "A");
  kvtest::writeBytes(lib + "sub/Mixed.TXT", "M");
  kvtest::writeBytes(lib + gbk::lit("经卷.txt"), "G");  // a GBK name, raw bytes on disk
  kvtest::writeBytes(lib + gbk::toUtf8(gbk::lit("经/中文.txt")), "U");
  kvtest::writeBytes(tmp.path() + "/outside/o.txt", "SECRET");
  fs::create_symlink("a.txt", lib + "in.txt");
  fs::create_symlink("../a.txt", lib + "sub/up.txt");
  fs::create_symlink(tmp.path() + "/outside/o.txt", lib + "out.txt");
  fs::create_symlink(tmp.path() + "/outside", lib + "outdir");
  fs::create_symlink("sub", lib + "alias");
  ASSERT_EQ(::mkfifo((lib + "fifo.txt").c_str(), 0600), 0);
  struct Case {
    std::string rel;    // GBK
    std::string bytes;  // what is read; empty: refused
  } cases[] = {
      {"a.txt", "A"},
      {"in.txt", "A"},
      {"sub/up.txt", "A"},
      {"SUB\\mixed.txt", "M"},  // written on Windows, in another case
      {"alias/mixed.txt", "M"},
      {gbk::lit("经卷.txt"), "G"},
      {gbk::lit("经/中文.TXT"), "U"},
      {"out.txt", ""},
      {"outdir/o.txt", ""},
      {"sub/../outdir/o.txt", ""},
      {"missing.txt", ""},
      {"sub", ""},       // a folder
      {"fifo.txt", ""},  // refused at once, never waited on
  };
  const std::string base = path::fromFs(lib);
  for (const auto& c : cases) {
    ReadFile f = path::openInside(base, base + c.rel);
    ASSERT_EQ(f.isOpen(), !c.bytes.empty()) << c.rel;
    if (!f.isOpen()) continue;
    std::string got(8, '\0');
    got.resize(static_cast<std::size_t>(f.read(got.data(), got.size())));
    EXPECT_EQ(got, c.bytes) << c.rel;
  }
  // The folder itself reached through a link; no folder: the file's own.
  fs::create_symlink(lib, tmp.path() + "/libalias");
  EXPECT_TRUE(path::openInside(path::fromFs(tmp.path() + "/libalias/"), base + "a.txt").isOpen());
  EXPECT_FALSE(path::openInside("", base + "sub/up.txt").isOpen());  // leads out of sub
  EXPECT_TRUE(path::openInside("", base + "a.txt").isOpen());

  // A file judged inside, then swapped for a link out: the open refuses it.
  ASSERT_TRUE(path::isInside(base, base + "sub/mixed.txt"));
  fs::remove(lib + "sub/Mixed.TXT");
  fs::create_symlink(tmp.path() + "/outside/o.txt", lib + "sub/Mixed.TXT");
  EXPECT_FALSE(path::openInside(base, base + "sub/mixed.txt").isOpen());
  EXPECT_EQ(errno, EACCES);
}

// A document outside the library (a bookmark) is read from its own folder.
// The other user who owns that folder points the document at a private file
// of the user's and exchanges the folder with a link to the user's folder
// that holds it, in a loop: the folder that judges the file must be the one
// it is read from, so the secret is never read. Likewise a library's
// sub-folder exchanged with a link out.
TEST(Paths, OpenInsideJudgesAndReadsThroughOneFolder) {
  namespace fs = std::filesystem;
  kvtest::TempDir tmp;
  const std::string other = tmp.path() + "/other/", mine = tmp.path() + "/mine/";
  fs::create_directories(other + "lib/d");
  fs::create_directories(mine + "d");
  kvtest::writeBytes(mine + "hidden.txt", "SECRET");
  kvtest::writeBytes(mine + "d/a.txt", "SECRET");
  kvtest::writeBytes(other + "lib/d/plain.txt", "PUBLIC");
  // Leads out of its folder, unless the folder were judged as the user's.
  fs::create_symlink(mine + "hidden.txt", other + "lib/a.txt");
  kvtest::writeBytes(other + "lib/d/a.txt", "PUBLIC");
  fs::create_directory_symlink(mine, other + "lib.swap");
  fs::create_directory_symlink(mine + "d", other + "lib/d.swap");
  const std::string lib = path::fromFs(other + "lib/");
  struct Race {
    std::string a, b;      // exchanged again and again
    std::string dir, doc;  // what is opened
  } races[] = {{other + "lib", other + "lib.swap", "", lib + "a.txt"},
               {other + "lib/d", other + "lib/d.swap", lib, lib + "d/a.txt"}};
  for (const Race& race : races) {
    kvtest::Exchanger swapper(race.a, race.b);
    long secret = 0;
    for (int i = 0; i < 20000; ++i) {
      ReadFile f = path::openInside(race.dir, race.doc);
      if (!f.isOpen()) continue;
      std::string got(16, '\0');
      got.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, f.read(got.data(), got.size()))));
      if (got == "SECRET") ++secret;
    }
    EXPECT_GT(swapper.Stop(), 0) << race.doc;
    EXPECT_EQ(secret, 0) << race.doc;
  }
  EXPECT_TRUE(path::openInside("", lib + "d/plain.txt").isOpen());
}

TEST(Paths, NameParts) {
  EXPECT_EQ(path::dirOf("a/b\\c.txt"), "a/b\\");
  EXPECT_EQ(path::nameOf("a/b\\c.txt"), "c.txt");
  EXPECT_EQ(path::extOf("a.b/c.HTML"), ".HTML");
  EXPECT_EQ(path::extOf("a.b/c"), "");
}

// A NUL byte ends a name for the kernel: "..\0" would pass every check of
// the text as a name and then climb as "..". Every level refuses such a path.
TEST(Paths, ANulByteAnywhereInAPathRefusesIt) {
  namespace fs = std::filesystem;
  kvtest::TempDir dir;
  const std::string lib = dir.path() + "/shelf/lib/";
  fs::create_directories(lib + "sub");
  fs::create_directories(dir.path() + "/secret");
  kvtest::writeBytes(dir.path() + "/secret/private.txt", "SECRET");
  kvtest::writeBytes(lib + "a.txt", "A");
  kvtest::writeBytes(lib + "sub/b.txt", "B");
  const std::string base = path::fromFs(lib);
  const std::string nul(1, '\0');
  const std::string climb = ".." + nul + "/.." + nul + "/secret/private.txt";
  const std::string rels[] = {
      climb,
      ".." + nul + "\\.." + nul + "\\secret\\private.txt",
      "sub/.." + nul + "/.." + nul + "/.." + nul + "/secret/private.txt",
      "a.txt" + nul + ".gif",  // names a.txt to the kernel
      "sub" + nul + "/b.txt",
      nul,
      "a.txt" + nul,
  };
  HeldFolderPtr held = HeldFolder::Open(base);
  auto sealed = SealedFolder::Open(base);
  ASSERT_TRUE(held && sealed);
  // Without the NUL byte the same places are found.
  EXPECT_TRUE(held->OpenFile("sub/b.txt").isOpen());
  EXPECT_EQ(sealed->Find("sub/b.txt"), "sub/b.txt");
  for (const std::string& rel : rels) {
    SCOPED_TRACE(kvtest::toHex(rel));
    const std::string full = base + rel;
    EXPECT_FALSE(path::staysInside(rel));
    EXPECT_EQ(path::toFs(full), "");
    path::FolderCache cache;
    EXPECT_EQ(path::toFs(full, cache), "");
    EXPECT_FALSE(path::fileExists(full));
    EXPECT_FALSE(path::isInside(base, full));
    EXPECT_FALSE(path::joinInside(base, rel).has_value());
    errno = 0;
    EXPECT_FALSE(path::openInside(base, full).isOpen());
    EXPECT_EQ(errno, EACCES);
    EXPECT_FALSE(path::openInside("", full).isOpen());
    for (const std::string& p : {rel, full}) {
      errno = 0;
      EXPECT_FALSE(held->OpenFile(p).isOpen());
      EXPECT_EQ(errno, EACCES);
      EXPECT_FALSE(held->FileExists(p));
      EXPECT_FALSE(held->DirExists(p));
      EXPECT_FALSE(held->OpenOrCreateFile(p).isOpen());
      EXPECT_FALSE(sealed->Find(p).has_value());
    }
    // What the sealed folder takes as a file-system name.
    EXPECT_FALSE(sealed->OpenRead(rel).isOpen());
    EXPECT_FALSE(sealed->Exists(rel));
    EXPECT_FALSE(sealed->WriteWhole(rel, "X"));
    EXPECT_FALSE(sealed->Remove(rel));
  }
  // A name with a NUL byte has no form on disk.
  EXPECT_TRUE(path::diskForms(".." + nul).empty());
  EXPECT_TRUE(path::diskForms(gbk::lit("经") + nul).empty());
  EXPECT_FALSE(path::isInside(base + nul + "/..", base + "a.txt"));
  // A folder named with a NUL byte is none.
  for (const std::string& folder : {base + nul, base + "sub" + nul + "/x", nul}) {
    EXPECT_FALSE(HeldFolder::Open(folder)) << kvtest::toHex(folder);
    EXPECT_FALSE(SealedFolder::Open(folder)) << kvtest::toHex(folder);
    EXPECT_FALSE(path::dirExists(folder)) << kvtest::toHex(folder);
  }
  // Nothing was written or removed in their place.
  EXPECT_EQ(readWholeFile(lib + "a.txt").bytes, "A");
  EXPECT_EQ(readWholeFile(lib + "sub/b.txt").bytes, "B");
  EXPECT_EQ(readWholeFile(dir.path() + "/secret/private.txt").bytes, "SECRET");
}

// A "/" is a separator wherever it stands. A name on disk in UTF-8 below a
// folder in raw GBK keeps its bytes in the path text, and read as GBK such
// a name may end on a lead byte: the "/" after it still ends the name. A
// "\" after a lead byte stays the second byte of a character.
TEST(Paths, ASlashAfterALeadByteIsASeparator) {
  namespace fs = std::filesystem;
  kvtest::TempDir dir;
  // Each in a folder of its own: a raw GBK name and its UTF-8 form side by
  // side would both answer to the same text.
  const std::string parents[] = {"raw/" + gbk::lit("下载"), "utf8/" + gbk::toUtf8(gbk::lit("下载"))};
  const std::string names[] = {"经", "经文库", "论", "经文", "佛经文库", "论.d"};
  for (const std::string& parent : parents) {
    for (const std::string& name : names) {
      const std::string folder = dir.path() + "/" + parent + "/" + name + "/";
      fs::create_directories(folder);
      kvtest::writeBytes(folder + "a.txt", "A:" + parent + name);
      const std::string text = path::fromFs(folder);
      SCOPED_TRACE(kvtest::toHex(text));
      EXPECT_TRUE(path::endsWithSep(text));
      EXPECT_EQ(path::withTrailingSep(text), text);
      EXPECT_EQ(path::join(text, "a.txt"), text + "a.txt");
      EXPECT_EQ(path::dirOf(text + "a.txt"), text);
      EXPECT_EQ(path::nameOf(text + "a.txt"), "a.txt");
      EXPECT_EQ(path::extOf(text + "a"), "");
      EXPECT_EQ(path::extOf(text + "a.txt"), ".txt");
      EXPECT_EQ(path::slashes(text + "x\\a.txt"), text + "x/a.txt");
      EXPECT_TRUE(path::fileExists(text + "a.txt"));
      HeldFolderPtr held = HeldFolder::Open(text);
      ASSERT_TRUE(held);
      EXPECT_EQ(held->Text(), text);
      EXPECT_TRUE(held->Holds(text + "a.txt"));
      ReadFile f = held->OpenFile(text + "a.txt");
      ASSERT_TRUE(f.isOpen());
      EXPECT_EQ(readWhole(f).bytes, "A:" + parent + name);
      auto sealed = SealedFolder::Open(text);
      ASSERT_TRUE(sealed);
      EXPECT_EQ(sealed->Text(), text);
      EXPECT_EQ(sealed->Find(text + "a.txt"), "a.txt");
      EXPECT_TRUE(path::openInside(text, text + "a.txt").isOpen());
    }
  }
  // A backslash after a lead byte is read as before: the second byte of a
  // character, even at the end.
  EXPECT_FALSE(path::endsWithSep(kvtest::hex("61 C4 5C")));
  EXPECT_FALSE(path::endsWithSep(kvtest::hex("E7 BB 8F 5C")));
  EXPECT_TRUE(path::endsWithSep(kvtest::hex("E7 BB 8F 2F")));
  EXPECT_TRUE(path::endsWithSep(kvtest::hex("E7 BB 5C")));
  EXPECT_EQ(path::dirOf(kvtest::hex("61 C4 5C 62")), "");
  EXPECT_EQ(path::dirOf(kvtest::hex("61 8F 2F 62")), kvtest::hex("61 8F 2F"));
  EXPECT_EQ(path::slashes(kvtest::hex("8F 2F 5C 61 8F 5C 62")), kvtest::hex("8F 2F 2F 61 8F 5C 62"));
}

TEST(Files, ReadWholeAndAtomicWrite) {
  kvtest::TempDir dir;
  std::string p = dir.file("f.bin");
  std::string data("a\0b\xFF", 4);
  ASSERT_TRUE(writeFileAtomic(p, data));
  FileData r = readWholeFile(p);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.bytes, data);
  ASSERT_TRUE(writeFileAtomic(p, "new"));
  EXPECT_EQ(readWholeFile(p).bytes, "new");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // no temporary left
  EXPECT_FALSE(readWholeFile(dir.file("missing")).ok);
  EXPECT_FALSE(readWholeFile(dir.path()).ok);  // a folder
  EXPECT_FALSE(readWholeFile(p, 2).ok);        // over the bound
  std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(readWholeFile(fifo).ok);  // refused at once, never waits for a writer
}

// A new file follows the user's mask (a private one keeps history private);
// a replaced file keeps its own mode.
TEST(Files, AtomicWriteModes) {
  kvtest::TempDir dir;
  const mode_t old = ::umask(077);
  const bool made = writeFileAtomic(dir.file("new"), "x");
  ::umask(022);
  const bool made2 = writeFileAtomic(dir.file("new2"), "x");
  ::umask(old);
  ASSERT_TRUE(made && made2);
  struct stat st;
  ASSERT_EQ(::stat(dir.file("new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(dir.file("new2").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(::chmod(dir.file("new2").c_str(), 0640), 0);
  ASSERT_TRUE(writeFileAtomic(dir.file("new2"), "y"));
  ASSERT_EQ(::stat(dir.file("new2").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// ":" is an ordinary character of a name here: only "/" (and "\" written on
// Windows) separates. A drive written at the front keeps its backslashes.
TEST(Paths, AColonIsPartOfAName) {
  namespace fs = std::filesystem;
  struct Case {
    const char* path;
    const char* dir;
    const char* name;
    const char* ext;
  } const cases[] = {
      {"/lib/chap:1.txt", "/lib/", "chap:1.txt", ".txt"},
      {"/lib/a:b", "/lib/", "a:b", ""},
      {"/lib/a.b:c", "/lib/", "a.b:c", ".b:c"},
      {"lib:x/a:b.txt", "lib:x/", "a:b.txt", ".txt"},
      {"bg:1.gif", "", "bg:1.gif", ".gif"},
      {"C:\\lib\\a.txt", "C:\\lib\\", "a.txt", ".txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(path::dirOf(c.path), c.dir);
    EXPECT_EQ(path::nameOf(c.path), c.name);
    EXPECT_EQ(path::extOf(c.path), c.ext);
  }
  for (const char* rel : {"a:b.txt", "sub:2/c:d.txt", "x/C:a"}) EXPECT_TRUE(path::staysInside(rel)) << rel;
  for (const char* rel : {"C:\\x.txt", "c:/x.txt", "C:", "C:\\"}) EXPECT_FALSE(path::staysInside(rel)) << rel;
  kvtest::TempDir dir;
  const std::string lib = dir.path() + "/lib:1/";
  fs::create_directories(lib + "sub:2");
  kvtest::writeBytes(lib + "a:b.txt", "AB");
  kvtest::writeBytes(lib + "sub:2/c:d.txt", "CD");
  for (const char* rel : {"a:b.txt", "sub:2/c:d.txt"}) {
    SCOPED_TRACE(rel);
    const std::string full = path::fromFs(lib) + rel;
    EXPECT_TRUE(path::fileExists(full));
    for (const std::string& folder : {std::string(), path::fromFs(lib)}) {
      ReadFile f = path::openInside(folder, full);
      ASSERT_TRUE(f.isOpen()) << "folder '" << folder << "': " << std::strerror(errno);
      EXPECT_EQ(readWhole(f).bytes.size(), 2u);
    }
    HeldFolderPtr held = HeldFolder::Open(path::dirOf(full));
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->OpenFile(path::nameOf(full)).isOpen());
  }
}

// A name that ends on a byte GBK reads as a lead byte (a raw GBK name cut
// by the archive, a Latin-1 "caf\xe9") is followed by a "/" that still
// separates, and its own bytes are found before any lossy form of it: a
// decoy named as the lossy conversion reads ("lib?toc.xml" beside the
// folder, "lib?/toc.xml") is never opened in its place.
TEST(Paths, ALeadByteBeforeASlashNeverLeadsToAnotherFile) {
  namespace fs = std::filesystem;
  const std::string folders[] = {"lib\x81", "caf\xe9", gbk::lit("经文") + "\xfe", "\x81"};
  enum Decoys { None = 0, Flat = 1, Folder = 2, Both = 3 };
  for (const std::string& name : folders) {
    for (int decoys : {None, Flat, Folder, Both}) {
      SCOPED_TRACE(kvtest::toHex(name) + " decoys " + std::to_string(decoys));
      kvtest::TempDir dir;
      const std::string shelf = dir.path() + "/shelf/";
      fs::create_directories(shelf + name);
      kvtest::writeBytes(shelf + name + "/toc.xml", "REAL");
      kvtest::writeBytes(shelf + name + "/caf\xe9", "REAL2");
      // What the whole path's conversion made of the name and its separator.
      const std::string lossy = gbk::toUtf8(name + "/toc.xml");
      const std::string lossyName = gbk::toUtf8(name);
      if (decoys & Flat) kvtest::writeBytes(shelf + lossy, "DECOY");
      if (decoys & Folder) {
        fs::create_directories(shelf + lossyName);
        kvtest::writeBytes(shelf + lossyName + "/toc.xml", "DECOY");
        kvtest::writeBytes(shelf + lossyName + "/" + gbk::toUtf8("caf\xe9"), "DECOY");
      }
      const std::string base = path::fromFs(shelf);
      const std::string lib = base + name + "/";
      for (const auto& [file, want] :
           {std::pair<std::string, std::string>{"toc.xml", "REAL"}, {"caf\xe9", "REAL2"}}) {
        SCOPED_TRACE(kvtest::toHex(file));
        const std::string p = lib + file;
        EXPECT_EQ(readWholeFile(path::toFs(p)).bytes, want);
        path::FolderCache cache;
        EXPECT_EQ(readWholeFile(path::toFs(p, cache)).bytes, want);
        EXPECT_TRUE(path::fileExists(p));
        HeldFolderPtr held = HeldFolder::Open(lib);
        ASSERT_TRUE(held);
        ReadFile f = held->OpenFile(p);
        EXPECT_EQ(f.isOpen() ? readWhole(f).bytes : "(not open)", want);
        HeldFolderPtr shelfHeld = HeldFolder::Open(base);
        ASSERT_TRUE(shelfHeld);
        ReadFile g = shelfHeld->OpenFile(p);
        EXPECT_EQ(g.isOpen() ? readWhole(g).bytes : "(not open)", want);
        for (const std::string& folder : {std::string(), lib, base}) {
          ReadFile h = path::openInside(folder, p);
          EXPECT_EQ(h.isOpen() ? readWhole(h).bytes : "(not open)", want)
              << "folder " << kvtest::toHex(folder);
        }
        auto sealed = SealedFolder::Open(base);
        ASSERT_TRUE(sealed);
        auto found = sealed->Find(p);
        ASSERT_TRUE(found);
        ReadFile s = sealed->OpenRead(*found);
        EXPECT_EQ(s.isOpen() ? readWhole(s).bytes : "(not open)", want) << kvtest::toHex(*found);
      }
      // Nothing was written to the decoys.
      if (decoys & Flat) EXPECT_EQ(kvtest::readBytes(shelf + lossy), "DECOY");
    }
  }
}
