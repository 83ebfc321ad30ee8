/*
 * Checks ExportFile, which writes an open dictionary's records to a text file in the
 * <#BLOCK>/<#NR> format, and ExportMessage, which turns its result into a user text. Each test
 * writes a dictionary with kvtest::writeDictionary, opens it through openDict, exports into a
 * temporary folder and checks the bytes, the record count, the progress calls or the refusal text.
 * The round trip feeds the export to ImportEntries and then exports the copy again. The failure
 * test forks a child that runs under a file-size limit.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "fzd.h"
#include "gbk.h"
#include "paths.h"
#include "test_support.h"
#include "uitexts.h"
#include "zd_fixture.h"
#include "zdexport.h"
#include "zdimport.h"

using namespace kv;
using kvtest::Entries;
using kvtest::readBytes;
using kvtest::writeBytes;
namespace fs = std::filesystem;

namespace {

std::unique_ptr<Fzd> openDict(const kvtest::DictFiles& f) {
  return std::make_unique<Fzd>(f.idx, f.tit, f.nr);
}

// Counts the folder's entries of any kind; the comma operator adds one per entry, and the cast
// keeps the unused loop variable quiet.
int filesIn(const std::string& dir) {
  int n = 0;
  for (auto& e : fs::directory_iterator(dir)) n += 1, (void)e;
  return n;
}

}  // namespace

TEST(Export, ExactBytes) {
  kvtest::TempDir dir;
  auto dict = openDict(kvtest::writeDictionary(dir.path(), "d", {{"a", "x"}, {"b", "y</P>z"}}));
  std::vector<std::pair<int, int>> progress;
  ExportOptions o;
  o.OnProgress = [&](int pos, int max) {
    progress.emplace_back(pos, max);
    return true;
  };
  ExportResult r = ExportFile(*dict, dir.file("out.txt"), o);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.Records, 2);
  // Each record is <#BLOCK>title, CRLF, <#NR>explanation, then two CRLFs; the file ends with an
  // empty block and no line end after it.
  EXPECT_EQ(readBytes(dir.file("out.txt")),
            "<#BLOCK>a\r\n<#NR>x\r\n\r\n<#BLOCK>b\r\n<#NR>y\r\n\r\nz\r\n\r\n<#BLOCK><#NR>");
  // Progress is reported once before each record as (record number, total): two records give (0,2)
  // and (1,2), with no call at the end.
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}}));
}

TEST(Export, OpenDictionaryWithoutRecords) {
  kvtest::TempDir dir;
  kvtest::DictFiles f = kvtest::writeDictionary(dir.path(), "d", {{"a", "x"}});
  writeBytes(f.idx, "");
  auto dict = openDict(f);
  ASSERT_TRUE(dict->Opened());
  bool progress = false;
  ExportOptions o;
  o.OnProgress = [&](int, int) {
    progress = true;
    return true;
  };
  writeBytes(dir.file("out.txt"), "old content");
  ASSERT_TRUE(ExportFile(*dict, dir.file("out.txt"), o).ok);
  EXPECT_EQ(readBytes(dir.file("out.txt")), "<#BLOCK><#NR>");
  EXPECT_FALSE(progress);
}

TEST(Export, Refusals) {
  kvtest::TempDir dir;
  kvtest::DictFiles empty = kvtest::writeDictionary(dir.path(), "new", {});
  // Three empty files make a dictionary that is not open, which the export refuses with text 38
  // without creating the target.
  auto closed = openDict(empty);
  ExportResult r = ExportFile(*closed, dir.file("out.txt"));
  EXPECT_EQ(r.UiText, 38);
  EXPECT_FALSE(fs::exists(dir.file("out.txt")));
  EXPECT_EQ(ExportMessage(r, dir.file("out.txt")), GetUiText(38));

  kvtest::DictFiles f = kvtest::writeDictionary(dir.path(), "d", {{"a", "x"}});
  auto dict = openDict(f);
  // Setting IniFileName makes the description file one of the dictionary's own files, so it is
  // refused as a target too.
  dict->IniFileName = dir.file("d.ini");
  const std::string before = readBytes(f.idx) + readBytes(f.tit) + readBytes(f.nr);
  for (const std::string& target :
       {f.idx, f.tit, dir.path() + "/./d.nr", dir.path() + "/sub/../d.nr", dir.file("d.ini")}) {
    SCOPED_TRACE(target);
    r = ExportFile(*dict, target);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.UiText, 31);
    EXPECT_FALSE(r.Detail.empty());
    EXPECT_EQ(readBytes(f.idx) + readBytes(f.tit) + readBytes(f.nr), before);
  }
  EXPECT_FALSE(fs::exists(dir.file("d.ini")));

  // A target in a missing folder fails with text 31 too, and the message fills the target's path
  // into that text.
  r = ExportFile(*dict, dir.file("missing/out.txt"));
  EXPECT_EQ(r.UiText, 31);
  EXPECT_EQ(ExportMessage(r, dir.file("missing/out.txt")),
            FormatUiText(GetUiText(31), {dir.file("missing/out.txt")}));
}

// A look-up's stop flag belongs to the look-up: the export walks every record.
TEST(Export, NotCutShortByALookupStop) {
  kvtest::TempDir dir;
  auto dict = openDict(kvtest::writeDictionary(dir.path(), "d", {{"a", "x"}, {"b", "y"}, {"c", "z"}}));
  std::atomic<bool> stop{true};
  dict->SearchFirst("", 0, false, &stop);
  ExportResult r = ExportFile(*dict, dir.file("out.txt"));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.Records, 3);
}

TEST(Export, RoundTripThroughImport) {
  kvtest::TempDir dir;
  Entries entries;
  // 3000 entries with GBK titles, explanations of 0 to 699 x's, a line end inside, and markup-like
  // text that must pass the export and import unchanged.
  for (int i = 0; i < 3000; ++i)
    entries.emplace_back(gbk::lit("词条") + std::to_string(i),
                         gbk::lit("解释") + std::string(static_cast<std::size_t>(i % 700), 'x') + "\r\n" +
                             std::to_string(i) + "<PIC>p.gif</PIC>[a1]");
  entries.emplace_back("", "");
  entries.emplace_back("item == " + gbk::lit("词条"), "\r\nleading line end");
  auto dict = openDict(kvtest::writeDictionary(dir.path(), "src", entries));
  ASSERT_TRUE(ExportFile(*dict, dir.file("out.txt")).ok);

  kvtest::DictFiles target = kvtest::writeDictionary(dir.path(), "dst", {});
  // The import reads out.txt into a fresh, empty dictionary; ImportStop::End says it read the file
  // to its end.
  ImportResult r = ImportEntries(ImportTarget{target.idx, target.tit, target.nr, kv::path::dirOf(target.idx)}, dir.file("out.txt"), {});
  EXPECT_EQ(r.Stop, ImportStop::End);
  ASSERT_EQ(r.Entries, static_cast<int>(entries.size()));
  auto back = openDict(target);
  for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
    ASSERT_EQ(back->GetTitle(i), entries[static_cast<std::size_t>(i)].first) << i;
    ASSERT_EQ(back->GetExplanation(i), entries[static_cast<std::size_t>(i)].second) << i;
  }
  // And the same bytes again once exported from the copy.
  ASSERT_TRUE(ExportFile(*back, dir.file("again.txt")).ok);
  EXPECT_EQ(readBytes(dir.file("again.txt")), readBytes(dir.file("out.txt")));
}

// A write that fails half-way (the file-size limit stands in for a full
// disk) leaves an existing target as it was, and no temporary file.
TEST(Export, ExistingTargetSurvivesAFailure) {
  kvtest::TempDir dir;
  Entries entries;
  for (int i = 0; i < 200; ++i) entries.emplace_back("t" + std::to_string(i), std::string(500, 'e'));
  kvtest::DictFiles f = kvtest::writeDictionary(dir.path(), "d", entries);
  auto dict = openDict(f);
  writeBytes(dir.file("out.txt"), "precious");
  const int before = filesIn(dir.path());
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Ignoring SIGXFSZ turns a write past the limit into a failed write instead of killing the
    // child.
    signal(SIGXFSZ, SIG_IGN);
    rlimit lim{20000, 20000};
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(10);
    ExportResult r = ExportFile(*dict, dir.file("out.txt"));
    // The exit status carries the result: 0 only for a failure with text 31, 10 if the limit could
    // not be set, 11 otherwise.
    _exit(!r.ok && r.UiText == 31 ? 0 : 11);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(readBytes(dir.file("out.txt")), "precious");
  EXPECT_EQ(filesIn(dir.path()), before);
}
