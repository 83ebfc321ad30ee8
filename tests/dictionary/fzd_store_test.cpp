// The dictionary store: reading the three data files, including damaged ones.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "fzd.h"
#include "gbk.h"
#include "holding_process.h"
#include "zd_fixture.h"

using kv::Fzd;
using kvtest::hex;
using kvtest::indexRecord;
using kvtest::TempDir;
using kvtest::toHex;

namespace {

// One check of the table: the title and explanation expected for a record number, which may be out
// of range.
struct Expect {
  int record;
  std::string title;
  std::string explanation;
};

// One table row: the three files' bytes, whether the dictionary opens and how many records it
// reports.
struct StoreCase {
  const char* name;
  std::optional<std::string> idx, tit, nr;  // nullopt: the file is missing
  bool opened;
  int records;
  std::vector<Expect> expect;
};

// Builds n index records, each naming title AB at offset 0 and explanation q; 12 bytes are
// reserved per record.
std::string repeatRecords(int n) {
  std::string s;
  s.reserve(static_cast<std::size_t>(n) * 12);
  for (int i = 0; i < n; ++i) s += indexRecord(0, 2, 0, 1);
  return s;
}

// Two titles, AB at offset 0 and C at offset 3, each ended by a NUL.
const std::string kAbC = hex("41 42 00 43 00");

std::vector<StoreCase> storeCases() {
  // Rules the table pins down: the index yields at most 50000 records and ignores a trailing
  // partial record; offsets outside a file, negative or past its end, read empty; a length past
  // the end reads up to it; an explanation stops at a NUL; only the upper-case </P> becomes a
  // blank line; a missing explanations file leaves the dictionary open, while an empty titles file
  // leaves it shut.
  return {
      {"empty index, valid titles", "", kAbC, "x", true, 0, {}},
      {"missing index, valid titles", std::nullopt, kAbC, "x", true, 0, {}},
      {"25-byte index: two records, last byte ignored",
       indexRecord(0, 2, 0, 0) + indexRecord(3, 1, 0, 0) + "Z",
       kAbC,
       "",
       true,
       2,
       {{0, "AB", ""}, {1, "C", ""}}},
      {"50001 records: the first 50000",
       repeatRecords(50001),
       kAbC,
       "q",
       true,
       50000,
       {{49999, "AB", "q"}, {50000, "", ""}}},
      {"title offset at the file's end reads empty",
       indexRecord(0, 2, 0, 0) + indexRecord(3, 1, 0, 0) + indexRecord(5, 0, 0, 0),
       kAbC,
       "",
       true,
       3,
       {{0, "AB", ""}, {1, "C", ""}, {2, "", ""}}},
      {"title offsets negative or far past the end",
       indexRecord(-1, 2, 0, 0) + indexRecord(0x7FFFFFFF, 1, 0, 0) + indexRecord(-0x7FFFFFFF - 1, 1, 0, 0),
       kAbC,
       "",
       true,
       3,
       {{0, "", ""}, {1, "", ""}, {2, "", ""}}},
      {"a title without its NUL ends at the end of the file",
       indexRecord(2, 3, 0, 0),
       "ABCDE",
       "",
       true,
       1,
       {{0, "CDE", ""}}},
      {"paragraph mark becomes a blank line; lower case stays",
       indexRecord(0, 1, 0, 6) + indexRecord(0, 1, 7, 6),
       "T",
       std::string("a</P>b\0a</p>b\0", 14),
       true,
       2,
       {{0, "T", "a\r\n\r\nb"}, {1, "T", "a</p>b"}}},
      {"explanation length past the end: up to the end",
       indexRecord(0, 1, 2, 60000),
       "T",
       "xyabc",
       true,
       1,
       {{0, "T", "abc"}}},
      {"explanation offsets negative or past the end",
       indexRecord(0, 1, -5, 3) + indexRecord(0, 1, 99, 3) + indexRecord(0, 1, -0x7FFFFFFF - 1, 0xFFFF),
       "T",
       "abc",
       true,
       3,
       {{0, "T", ""}, {1, "T", ""}, {2, "T", ""}}},
      {"an explanation is cut at a NUL inside it",
       indexRecord(0, 1, 0, 5),
       "T",
       std::string("ab\0cd", 5),
       true,
       1,
       {{0, "T", "ab"}}},
      {"two records share one explanation",
       indexRecord(0, 1, 1, 3) + indexRecord(2, 1, 1, 3),
       hex("41 00 42 00"),
       "-xyz-",
       true,
       2,
       {{0, "A", "xyz"}, {1, "B", "xyz"}}},
      {"missing explanations file: open, explanations empty",
       indexRecord(0, 1, 0, 3),
       "T",
       std::nullopt,
       true,
       1,
       {{0, "T", ""}}},
      {"empty titles file: not open", indexRecord(0, 1, 0, 3), "", "abc", false, 1, {{0, "", ""}}},
      {"new dictionary, three empty files: not open", "", "", "", false, 0, {}},
      {"record numbers out of range read empty",
       indexRecord(0, 2, 0, 1),
       kAbC,
       "q",
       true,
       1,
       {{-1, "", ""}, {1, "", ""}, {0x7FFFFFFF, "", ""}}},
      {"records naming the inside of a title, or one title twice, share its bytes",
       indexRecord(3, 1, 0, 0) + indexRecord(0, 4, 0, 0) + indexRecord(2, 2, 0, 0) + indexRecord(0, 4, 0, 0),
       hex("41 42 43 44 00 45 00"),
       "",
       true,
       4,
       {{0, "D", ""}, {1, "ABCD", ""}, {2, "CD", ""}, {3, "ABCD", ""}}},
      {"a title longer than one read of the file",
       indexRecord(1, 40000, 0, 0) + indexRecord(40002, 1, 0, 0),
       "-" + std::string(40000, 'x') + std::string(1, '\0') + "y",
       "",
       true,
       2,
       {{0, std::string(40000, 'x'), ""}, {1, "y", ""}}},
      {"a trailing partial record is ignored",
       indexRecord(0, 2, 0, 1) + hex("00 00 00 00 00"),
       kAbC,
       "q",
       true,
       1,
       {{0, "AB", "q"}}},
  };
}

// Lets gtest name a failing case by its label instead of dumping its bytes.
void PrintTo(const StoreCase& c, std::ostream* os) {
  *os << c.name;
}

class StoreTable : public ::testing::TestWithParam<StoreCase> {};

TEST_P(StoreTable, ReadsAsExpected) {
  const StoreCase& c = GetParam();
  TempDir dir;
  // Writes a file only when the case gives bytes, but returns its path either way, so a nullopt
  // case hands Fzd a missing file.
  auto put = [&](const std::optional<std::string>& bytes, const char* name) {
    if (bytes) kvtest::writeBytes(dir.file(name), *bytes);
    return dir.file(name);
  };
  Fzd d(put(c.idx, "d.idx"), put(c.tit, "d.tit"), put(c.nr, "d.nr"));
  EXPECT_EQ(d.Opened(), c.opened);
  EXPECT_EQ(d.RecordCount(), c.records);
  for (const Expect& e : c.expect) {
    // Compared as hex so that NULs and GBK bytes show up in a failure.
    EXPECT_EQ(toHex(d.GetTitle(e.record)), toHex(e.title)) << "title of record " << e.record;
    EXPECT_EQ(toHex(d.GetExplanation(e.record)), toHex(e.explanation))
        << "explanation of record " << e.record;
  }
}

// Test names are built from the labels, with every character other than a letter or digit turned
// into an underscore, as gtest accepts only those.
INSTANTIATE_TEST_SUITE_P(Files, StoreTable, ::testing::ValuesIn(storeCases()), [](const auto& info) {
  std::string n;
  for (const char* p = info.param.name; *p; ++p)
    n.push_back(std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
  return n;
});

TEST(Store, MissingTitlesFileIsCreatedEmptyAndTheDictionaryIsNotOpen) {
  TempDir dir;
  auto f = kvtest::writeDictionary(dir.path(), "d", {{"a", "b"}});
  std::filesystem::remove(f.tit);
  Fzd d(f.idx, f.tit, f.nr);
  EXPECT_FALSE(d.Opened());
  ASSERT_TRUE(std::filesystem::is_regular_file(f.tit));
  EXPECT_EQ(std::filesystem::file_size(f.tit), 0u);
  // A dictionary that is not open answers a search with -2, apart from -1 for no match.
  EXPECT_EQ(d.SearchFirst("", kv::smNormal, false), -2);
}

TEST(Store, FixtureEntriesReadBackAndSurviveCloseAndReopen) {
  TempDir dir;
  const kvtest::Entries entries = {{kv::gbk::lit("中文"), kv::gbk::lit("解释</P>第二段")},
                                   {"apple", "fruit"},
                                   {"", "empty title"},
                                   {"last", ""}};
  auto f = kvtest::writeDictionary(dir.path(), "d", entries);
  Fzd d(f.idx, f.tit, f.nr);
  ASSERT_TRUE(d.Opened());
  ASSERT_EQ(d.RecordCount(), 4);
  EXPECT_EQ(d.GetTitle(0), entries[0].first);
  EXPECT_EQ(d.GetExplanation(0), kv::gbk::lit("解释\r\n\r\n第二段"));
  EXPECT_EQ(d.GetTitle(2), "");
  EXPECT_EQ(d.GetExplanation(2), "empty title");

  // Close drops the records: the count is zero and titles read empty until Open.
  d.Close();
  EXPECT_FALSE(d.Opened());
  EXPECT_EQ(d.RecordCount(), 0);
  EXPECT_EQ(d.GetTitle(1), "");
  // The import appends an entry while the dictionary is closed, then opens it.
  kvtest::Entries more = entries;
  more.push_back({"new", "entry"});
  // The files are rewritten while closed; Open reads them afresh and sees the fifth entry.
  kvtest::writeDictionary(dir.path(), "d", more);
  d.Open();
  ASSERT_TRUE(d.Opened());
  EXPECT_EQ(d.RecordCount(), 5);
  EXPECT_EQ(d.GetTitle(4), "new");
  EXPECT_EQ(d.GetExplanation(4), "entry");
}

TEST(Store, FilesTruncatedByAnotherProgramAfterOpening) {
  TempDir dir;
  auto f = kvtest::writeDictionary(dir.path(), "d", {{"alpha", "first explanation"}, {"beta", "second one"}});
  Fzd d(f.idx, f.tit, f.nr);
  ASSERT_TRUE(d.Opened());
  std::filesystem::resize_file(f.tit, 0);
  // Five bytes of explanations keep only the start of record 0's explanation, first; record 1's
  // begins past the new end.
  std::filesystem::resize_file(f.nr, 5);
  EXPECT_EQ(d.GetTitle(1), "beta");  // titles were taken in at open
  EXPECT_EQ(d.GetExplanation(0), "first");
  EXPECT_EQ(d.GetExplanation(1), "");
  // With true as the last argument the search meets the explanations as the file now holds them:
  // explanation is gone, fir remains in record 0.
  EXPECT_EQ(d.SearchFirst("explanation", kv::smNormal, true), -1);
  EXPECT_EQ(d.SearchFirst("fir", kv::smInclude, true), 0);
}

// A titles file of 2 GB with nothing on disk but a few titles: at its
// start, in its middle and at its very end, where the last one has no NUL.
// The dictionary opens and reads and finds its titles in a process that
// may not take more than 512 MB beyond what it holds already: what is read
// follows what the records name, not the largest offset.
TEST(Store, SparseTitlesFileOfTwoGigabytesOpensWithinModestMemory) {
  TempDir dir;
  // 2 GiB is 2147483648 bytes; size - 1 is 2147483647, the largest int, so every offset below fits
  // an index record.
  const std::int64_t size = std::int64_t(2) << 30;
  const struct {
    std::int64_t offset;
    std::string bytes;
  } written[] = {{0, std::string("alpha\0beta\0", 11)},
                 {size / 2, std::string("middle\0", 7)},
                 {size - 16, std::string("tail\0", 5)},
                 {size - 1, "z"}};
  // Offsets: the start, the middle and two bytes into it (ddle), 16 bytes before the end, the last
  // byte with no NUL after it, a hole at a quarter that reads as zeros, and a negative one.
  const std::string idx =
      indexRecord(0, 5, 0, 1) + indexRecord(6, 4, 0, 1) + indexRecord(static_cast<int>(size / 2), 6, 0, 1) +
      indexRecord(static_cast<int>(size / 2 + 2), 4, 0, 1) +
      indexRecord(static_cast<int>(size - 16), 4, 0, 1) + indexRecord(static_cast<int>(size - 1), 1, 0, 1) +
      indexRecord(static_cast<int>(size / 4), 0, 0, 1) + indexRecord(-6, 0, 0, 1);
  const std::vector<std::string> titles = {"alpha", "beta", "middle", "ddle", "tail", "z", "", ""};
  kvtest::writeBytes(dir.file("d.idx"), idx);
  kvtest::writeBytes(dir.file("d.nr"), std::string("x\0", 2));
  {
    kvtest::writeBytes(dir.file("d.tit"), "");
    // Resizing makes the file sparse; only the written pieces take space on disk.
    std::filesystem::resize_file(dir.file("d.tit"), static_cast<std::uintmax_t>(size));
    std::fstream f(dir.file("d.tit"), std::ios::in | std::ios::out | std::ios::binary);
    for (const auto& w : written) {
      f.seekp(w.offset);
      f.write(w.bytes.data(), static_cast<std::streamsize>(w.bytes.size()));
    }
    ASSERT_TRUE(f.good());
  }
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The first field of /proc/self/statm is the process's size in pages; the limit becomes that
    // size plus 512 MB (512u << 20 bytes). If statm cannot be opened, pages stays 0 and the limit
    // is 512 MB alone.
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld", &pages) != 1) _exit(90);
      std::fclose(statm);
    }
    const rlim_t limit =
        static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (512u << 20);
    rlimit lim{limit, limit};
    if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(91);
    Fzd d(dir.file("d.idx"), dir.file("d.tit"), dir.file("d.nr"));
    // Exit codes tell the parent what went wrong: 92 for not open or a wrong count, i + 1 for a
    // wrong title of record i, 93 and 94 for the searches.
    if (!d.Opened() || d.RecordCount() != static_cast<int>(titles.size())) _exit(92);
    for (int i = 0; i < d.RecordCount(); ++i)
      if (d.GetTitle(i) != titles[static_cast<std::size_t>(i)]) _exit(i + 1);
    // Only record 2 matches midd, so SearchNext has nothing more to give.
    if (d.SearchFirst("midd", kv::smNormal, false) != 2 || d.SearchNext() != -1) _exit(93);
    if (d.SearchFirst("tail", kv::smExact, false) != 4) _exit(94);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1..8: that record's title was wrong; 92: not open or records lost";
}

// Another process (the owner of a shared dictionary folder) holds a lease
// on one of the data files: that file is refused at once, as one that
// cannot be read is, instead of waiting until the kernel breaks the lease;
// once the holder lets go, the dictionary opens whole.
TEST(Store, AFileLeasedByAnotherProcessIsRefusedAsAnUnreadableOne) {
  kvtest::Entries entries;
  for (int i = 0; i < 2000; ++i)
    entries.push_back({"title" + std::to_string(i), "explanation of entry " + std::to_string(i)});
  // A leased index acts as a missing one: open with no records. A leased titles file keeps the
  // dictionary shut, though the 2000 index records are counted. A leased explanations file leaves
  // it open with empty explanations.
  const struct {
    const char* leased;
    bool opened;
    int records;
    const char* firstExplanation;
  } cases[] = {
      {"d.idx", true, 0, nullptr},  // as a missing index: open, with no records
      {"d.tit", false, 2000, nullptr},
      {"d.nr", true, 2000, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.leased);
    TempDir dir;
    auto f = kvtest::writeDictionary(dir.path(), "d", entries);
    // A separate process opens the file read-only and takes a lease on it.
    kvtest::HoldingProcess holder(dir.file(c.leased), O_RDONLY, kvtest::HoldingProcess::leaseFile);
    ASSERT_TRUE(holder.held()) << std::strerror(holder.error());
    {
      Fzd d(f.idx, f.tit, f.nr);
      EXPECT_EQ(d.Opened(), c.opened);
      EXPECT_EQ(d.RecordCount(), c.records);
      if (c.firstExplanation) {
        EXPECT_EQ(d.GetExplanation(0), c.firstExplanation);
      }
    }
    // The inner block has already destroyed the first Fzd; once the lease is released, a new one
    // reads all 2000 entries.
    holder.letGo();
    Fzd d(f.idx, f.tit, f.nr);
    ASSERT_TRUE(d.Opened());
    ASSERT_EQ(d.RecordCount(), 2000);
    EXPECT_EQ(d.GetTitle(1999), "title1999");
    EXPECT_EQ(d.GetExplanation(1999), "explanation of entry 1999");
  }
}

// Keeps the last values set on it; -1 means never called.
struct FakeMenu : kv::FzdMenuItem {
  int checked = -1, enabled = -1;
  void SetChecked(bool c) override { checked = c; }
  void SetEnabled(bool e) override { enabled = e; }
};

TEST(Store, MenuItemFollowsSelectedAndOpened) {
  TempDir dir;
  auto f = kvtest::writeDictionary(dir.path(), "d", {{"a", "b"}});
  Fzd open(f.idx, f.tit, f.nr);
  // A titles file in a folder that does not exist leaves this one not open.
  Fzd closed(f.idx, dir.file("none/x.tit"), f.nr);
  FakeMenu m1, m2;
  open.Menu = &m1;
  open.Selected = true;
  closed.Menu = &m2;
  open.UpdateMenuItem();
  closed.UpdateMenuItem();
  // Checked follows Selected and enabled follows Opened: the open, selected one gets 1 and 1, the
  // closed one 0 and 0.
  EXPECT_EQ(m1.checked, 1);
  EXPECT_EQ(m1.enabled, 1);
  EXPECT_EQ(m2.checked, 0);
  EXPECT_EQ(m2.enabled, 0);
}

TEST(Store, ResultRowPacksDictionaryAndRecord) {
  EXPECT_EQ(kv::ResultRowData(0, 0), 0u);
  // 255 shifted to the top byte gives 0xFF000000 and 49999 is 0xC34F, so the row packs the
  // dictionary index above the record number.
  EXPECT_EQ(kv::ResultRowData(255, 49999), 0xFF00C34Fu);
  EXPECT_EQ(kv::RowDictIndex(0xFF00C34Fu), 255);
  EXPECT_EQ(kv::RowRecord(0xFF00C34Fu), 49999);
}

}  // namespace
