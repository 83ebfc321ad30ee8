/*
 * Tests the import of tagged text into a dictionary's three files (index, titles, explanations)
 * and the journal that lets a later start undo an interrupted import. Each test builds a
 * dictionary in a temporary folder, writes a source, runs ImportEntries or ImportFile, and reads
 * the files back raw through readBack, or compares them byte for byte with dictBytes, so any trace
 * a failed import left would show. Forked children play processes that die mid-import or hit a
 * file-size limit. FDictionaryList registration or RecoverInterruptedImport then plays the next
 * start. Other tests put foreign files, links and temporaries at the journal's name and check that
 * they are left as they were.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "fzd.h"
#include "gbk.h"
#include "paths.h"
#include "test_support.h"
#include "uitexts.h"
#include "zd_fixture.h"
#include "zdimport.h"
#include "zdlist.h"

using namespace kv;
using kvtest::Entries;
using kvtest::readBytes;
using kvtest::writeBytes;
namespace fs = std::filesystem;

namespace {

// One index record with the text it points at; nrOffset and titleLength are kept so a test can see
// two records sharing one explanation.
struct RawRecord {
  std::string title;
  std::string explanation;
  std::int32_t nrOffset;
  std::uint16_t titleLength;
};

// The records as the files hold them, read without the store.
std::vector<RawRecord> readBack(const kvtest::DictFiles& f) {
  // Each index record is 12 bytes; a trailing part shorter than that is not read. Titles are read
  // from their offset up to the first NUL, so titleLength is not used to cut them.
  std::string idx = readBytes(f.idx), tit = readBytes(f.tit), nr = readBytes(f.nr);
  std::vector<RawRecord> out;
  for (std::size_t at = 0; at + 12 <= idx.size(); at += 12) {
    IndexRecord r = DecodeIndexRecord(idx.data() + at);
    std::string title = tit.substr(static_cast<std::size_t>(r.TitleOffset));
    title.resize(title.find('\0'));
    // Every explanation must be followed by a NUL in the explanations file; at() throws if the
    // offset and length run past its end.
    EXPECT_EQ(nr.at(static_cast<std::size_t>(r.NrOffset) + r.NrLength), '\0');
    out.push_back(
        {title, nr.substr(static_cast<std::size_t>(r.NrOffset), r.NrLength), r.NrOffset, r.TitleLength});
  }
  return out;
}

// Drops the raw offsets so results compare with Entries lists directly.
Entries pairs(const std::vector<RawRecord>& recs) {
  Entries e;
  for (const RawRecord& r : recs) e.emplace_back(r.title, r.explanation);
  return e;
}

ImportTarget targetOf(const kvtest::DictFiles& f) {
  return ImportTarget{f.idx, f.tit, f.nr, path::dirOf(f.idx)};
}

// The bar only separates the three files, so a change in any of them, or in where one ends, makes
// the strings differ.
std::string dictBytes(const kvtest::DictFiles& f) {
  return readBytes(f.idx) + "|" + readBytes(f.tit) + "|" + readBytes(f.nr);
}

// WriteBuffer 0 makes every entry reach the files at once, so a kill, a cancel or a size limit
// strikes in the middle of the import rather than before anything is written.
ImportOptions immediate() {
  ImportOptions o;
  o.WriteBuffer = 0;
  return o;
}

// Starts each test from an empty dictionary named d; run() rewrites the one source file before
// every import, so cases in a loop do not see each other's text.
class Import : public ::testing::Test {
 protected:
  kvtest::TempDir dir;
  kvtest::DictFiles files = kvtest::writeDictionary(dir.path(), "d", {});
  std::string source = dir.file("source.txt");

  ImportResult run(const std::string& text, const ImportOptions& o = ImportOptions()) {
    writeBytes(source, text);
    return ImportEntries(targetOf(files), source, o);
  }
};

// One tagged source, the entries it must leave in an empty dictionary (in file order) and why the
// import must stop.
struct FormatCase {
  const char* label;
  std::string source;
  Entries want;
  ImportStop stop;
};

// Cases for the tag rules. A tag standing at the very start of a title part is kept as text. With
// <#HZ>, both titles get one explanation made as "first == second\r\n" followed by the text after
// <#NR>. Trailing spaces and line ends are cut, tabs and leading blanks stay, and a block with no
// closing <#BLOCK> is dropped.
std::vector<FormatCase> formatCases() {
  const std::string item = "item", ci = gbk::lit("词条");
  const std::string both = item + " == " + ci + "\r\nx";
  return {
      {"one entry", "<#BLOCK>a<#NR>b<#BLOCK><#NR>", {{"a", "b"}}, ImportStop::End},
      {"no closing block", "<#BLOCK>a<#NR>b", {}, ImportStop::End},
      {"second title",
       "<#BLOCK>item<#HZ>" + ci + "<#NR>x<#BLOCK>",
       {{item, both}, {ci, both}},
       ImportStop::End},
      {"no explanation tag", "<#BLOCK>abc<#BLOCK><#NR>", {{"abc", ""}}, ImportStop::End},
      {"explanation tag first", "<#BLOCK><#NR>b<#BLOCK>", {{"<#NR>b", ""}}, ImportStop::End},
      {"second-title tag first", "<#BLOCK><#HZ>x<#NR>y<#BLOCK>", {{"<#HZ>x", "y"}}, ImportStop::End},
      {"empty second title",
       "<#BLOCK>a<#HZ><#NR>x<#BLOCK>",
       {{"a", "a == <#NR>x\r\n"}, {"<#NR>x", "a == <#NR>x\r\n"}},
       ImportStop::End},
      {"second-title tag in the explanation",
       "<#BLOCK>a<#NR>b<#HZ>c<#BLOCK>",
       {{"a<#NR>b", "a<#NR>b == c\r\n"}, {"c", "a<#NR>b == c\r\n"}},
       ImportStop::End},
      {"empty block ends",
       "<#BLOCK>a<#NR>x<#BLOCK><#BLOCK>b<#NR>y<#BLOCK><#NR>",
       {{"a", "x"}},
       ImportStop::EmptyBlock},
      {"line break is no empty block",
       "<#BLOCK>a<#NR>x<#BLOCK>\r\n<#BLOCK>b<#NR>y<#BLOCK><#NR>",
       {{"a", "x"}, {"", ""}, {"b", "y"}},
       ImportStop::End},
      {"lower-case tags are text",
       "<#BLOCK>a<#nr>b<#hz>c<#block>d<#BLOCK>",
       {{"a<#nr>b<#hz>c<#block>d", ""}},
       ImportStop::End},
      {"trailing blanks and line ends go",
       "<#BLOCK>a\t \r\n\r\n<#NR>\r\nb \r\n <#BLOCK>",
       {{"a\t", "\r\nb"}},
       ImportStop::End},
      {"leading blanks stay", "<#BLOCK>  a<#NR> b<#BLOCK>", {{"  a", " b"}}, ImportStop::End},
      {"text before the first block", "junk <#NR> x<#BLOCK>a<#NR>b<#BLOCK>", {{"a", "b"}}, ImportStop::End},
      {"text ends at a NUL",
       std::string("<#BLOCK>a<#NR>b<#BLOCK>c<#NR>d\0<#BLOCK>", 36),
       {{"a", "b"}},
       ImportStop::End},
      {"no tag at all", "plain text", {}, ImportStop::End},
      {"the export's form",
       "<#BLOCK>a\r\n<#NR>x\r\n\r\n<#BLOCK>b\r\n<#NR>y\r\n\r\n<#BLOCK><#NR>",
       {{"a", "x"}, {"b", "y"}},
       ImportStop::End},
  };
}

}  // namespace

// The dictionary is rewritten empty in each pass, since the import appends and would otherwise
// carry the last case's records into the next one.
TEST_F(Import, TaggedFormat) {
  for (const FormatCase& c : formatCases()) {
    SCOPED_TRACE(c.label);
    files = kvtest::writeDictionary(dir.path(), "d", {});
    ImportResult r = run(c.source);
    EXPECT_EQ(r.Stop, c.stop);
    EXPECT_EQ(r.UiText, 35);
    EXPECT_EQ(pairs(readBack(files)), c.want);
    // Records counts every record written, two for an entry with a second title, so it equals the
    // number of pairs read back.
    EXPECT_EQ(r.Records, static_cast<int>(c.want.size()));
    // An import that ends normally must not leave its journal behind.
    EXPECT_FALSE(fs::exists(ImportJournalPath(targetOf(files))));
  }
}

// Entries counts one for the block while two records are written; both point at the same
// explanation bytes, stored once and followed by one NUL.
TEST_F(Import, SecondTitleSharesOneExplanation) {
  ASSERT_EQ(run("<#BLOCK>item<#HZ>" + gbk::lit("词条") + "<#NR>x<#BLOCK>").Entries, 1);
  std::vector<RawRecord> recs = readBack(files);
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].nrOffset, recs[1].nrOffset);
  EXPECT_EQ(recs[0].titleLength, 4);
  EXPECT_EQ(recs[1].titleLength, 4);
  EXPECT_EQ(readBytes(files.nr), "item == " + gbk::lit("词条") + "\r\nx" + std::string(1, '\0'));
}

// Two runs of the same one-entry source add one record each after the existing one; nothing is
// replaced or merged.
TEST_F(Import, AppendsToWhatIsThereAndTwice) {
  files = kvtest::writeDictionary(dir.path(), "d", {{"old", "one"}});
  const std::string text = "<#BLOCK>a<#NR>b<#BLOCK><#NR>";
  EXPECT_EQ(run(text).Entries, 1);
  EXPECT_EQ(run(text).Entries, 1);
  EXPECT_EQ(pairs(readBack(files)), (Entries{{"old", "one"}, {"a", "b"}, {"a", "b"}}));
}

// A tag cut by the reader's piece boundary is still found.
TEST_F(Import, TagAcrossPieces) {
  // The reader's pieces are taken to be 1 MiB (1 << 20). With shift -9 the first 8-byte <#BLOCK>
  // ends just before that mark, with 1 it starts just after, and in between it straddles the mark.
  for (int shift = -9; shift <= 1; ++shift) {
    SCOPED_TRACE(shift);
    files = kvtest::writeDictionary(dir.path(), "d", {});
    std::string text(static_cast<std::size_t>((1 << 20) + shift), 'j');
    text += "<#BLOCK>a<#NR>b<#BLOCK>";
    ImportResult r = run(text);
    EXPECT_EQ(pairs(readBack(files)), (Entries{{"a", "b"}}));
    // StopPos is where the closing <#BLOCK> begins: the text's size minus its 8 bytes.
    EXPECT_EQ(r.StopPos, static_cast<std::int64_t>(text.size()) - 8);
  }
}

// A source that ends anywhere, even inside a tag, with no NUL after it.
TEST_F(Import, SourceWithoutNul) {
  // The unit is 21 bytes, so the 21 cuts start the 4096-byte window at each byte of the unit and
  // thus also end it at each byte, inside tags too. About 195 units fit, hence more than 150
  // entries.
  std::string unit = "<#BLOCK>t<#HZ>u<#NR>e";
  std::string text;
  while (text.size() < 4096) text += unit;
  for (std::size_t cut = 0; cut < unit.size(); ++cut) {
    SCOPED_TRACE(cut);
    files = kvtest::writeDictionary(dir.path(), "d", {});
    std::string source4096 = text.substr(cut, 4096);
    ASSERT_EQ(source4096.size(), 4096u);
    ImportResult r = run(source4096);
    EXPECT_EQ(r.UiText, 35);
    EXPECT_GT(r.Entries, 150);
  }
}

// Every refused source must leave the dictionary's bytes and the source file itself as they were,
// and still produce a message.
TEST_F(Import, SourcesRefused) {
  struct Case {
    const char* label;
    std::optional<std::string> text;  // nullopt: no file
    ImportStop stop;
  };
  const Case cases[] = {
      {"missing", std::nullopt, ImportStop::SourceError},
      {"empty", "", ImportStop::SourceError},
      {"utf-8 mark", "\xEF\xBB\xBF<#BLOCK>a<#NR>b<#BLOCK>", ImportStop::SourceHasBom},
      {"utf-16le mark", std::string("\xFF\xFE<\0#\0", 6), ImportStop::SourceHasBom},
      {"utf-16be mark", std::string("\xFE\xFF\0<\0#", 6), ImportStop::SourceHasBom},
  };
  const std::string before = dictBytes(files);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(source);
    if (c.text) writeBytes(source, *c.text);
    ImportResult r = ImportEntries(targetOf(files), source, ImportOptions());
    EXPECT_EQ(r.Stop, c.stop);
    EXPECT_EQ(r.UiText, 33);
    EXPECT_EQ(fs::exists(source), c.text.has_value());
    EXPECT_EQ(dictBytes(files), before);
    EXPECT_FALSE(ImportMessage(r).empty());
  }
  // A result built by hand, only to show that the message for a byte-order mark names UTF-8.
  EXPECT_NE(ImportMessage(ImportResult{ImportStop::SourceHasBom, false, 0, 0, 0, 33, {}, {}, {}, {}}).find("UTF-8"),
            std::string::npos);
}

// A UTF-8 text without a byte-order mark, as a Debian editor writes it, is
// refused before anything is written, wherever its first Chinese character
// stands; GBK text imports as it is, even words whose bytes also read as
// UTF-8 (two-byte sequences only: Latin, Greek, Cyrillic letters).
TEST_F(Import, Utf8TextIsRefusedAndGbkTextStillImports) {
  // 5 MiB of ASCII before the first block, so the first non-ASCII byte lies beyond what is read
  // first.
  const std::string far(5u << 20, 'a');  // past the first piece read
  struct Case {
    const char* label;
    std::string before;  // text before the first block, ignored
    std::string text;
  };
  // Each case must be refused as UTF-8 before anything is written, including text found after a
  // NUL and a four-byte sequence.
  const Case utf8[] = {
      {"utf-8 entry", "", "测试词条<#NR>这是一个测试。\n"},
      {"utf-8 after 5 MB of ASCII", far, "测试词条<#NR>x"},
      {"utf-8 cut at a NUL", "", "测试<#NR>x<#BLOCK><#NR>" + std::string(1, '\0') + "\xB2\xE2"},
      {"utf-8 four-byte character", "", "\xF0\x9F\x98\x80<#NR>x"},
  };
  const std::string before = dictBytes(files);
  for (const Case& c : utf8) {
    SCOPED_TRACE(c.label);
    ImportResult r = run(c.before + "<#BLOCK>" + c.text + "<#BLOCK><#NR>\n");
    EXPECT_EQ(r.Stop, ImportStop::SourceIsUtf8);
    EXPECT_EQ(r.UiText, 33);
    EXPECT_EQ(r.Entries, 0);
    EXPECT_EQ(dictBytes(files), before);
    EXPECT_NE(ImportMessage(r).find("UTF-8"), std::string::npos) << gbk::toUtf8(ImportMessage(r));
  }
  // Each GBK case goes into a dictionary of its own, named by its label, so a failure in one
  // leaves the others' expectations intact.
  const Case gbkSources[] = {
      {"common words", "", gbk::lit("测试词条")},
      {"bytes that read as Cyrillic", "", gbk::lit("谢谢")},
      {"one character that reads as a Latin letter", "", gbk::lit("楼")},
      {"characters that read as two-byte sequences", "", gbk::lit("隆垄拢陇")},
      {"a rare first character", "", gbk::lit("稹安静")},
      {"after 5 MB of ASCII", far, gbk::lit("般若")},
      {"GBK after a UTF-8 look-alike", "", gbk::lit("谢谢") + "\xE6\xB5\x8B" + gbk::lit("试")},
  };
  for (const Case& c : gbkSources) {
    SCOPED_TRACE(c.label);
    kvtest::DictFiles fresh = kvtest::writeDictionary(dir.path(), c.label, {});
    writeBytes(source, c.before + "<#BLOCK>" + c.text + "<#NR>" + c.text + "<#BLOCK><#NR>");
    ImportResult r = ImportEntries(targetOf(fresh), source, ImportOptions());
    EXPECT_EQ(r.Stop, ImportStop::End);
    EXPECT_EQ(r.UiText, 35);
    EXPECT_EQ(pairs(readBack(fresh)), (Entries{{c.text, c.text}}));
  }
}

TEST_F(Import, TargetsRefused) {
  files = kvtest::writeDictionary(dir.path(), "d", {{"a", "b"}});
  const std::string before = dictBytes(files);
  // Its own explanations file as the source.
  ImportResult own = ImportEntries(targetOf(files), files.nr, ImportOptions());
  EXPECT_EQ(own.Stop, ImportStop::SourceIsTarget);
  EXPECT_EQ(own.UiText, 34);
  // An index whose size is no whole number of records.
  writeBytes(files.idx, readBytes(files.idx) + "x");
  EXPECT_EQ(run("<#BLOCK>a<#NR>b<#BLOCK>").Stop, ImportStop::DamagedIndex);
  // Cutting back to 12 bytes restores the one record the dictionary had, so the final byte
  // comparison still holds.
  writeBytes(files.idx, readBytes(files.idx).substr(0, 12));
  // One file named twice.
  ImportTarget same{files.idx, files.nr, files.nr, path::dirOf(files.idx)};
  writeBytes(source, "<#BLOCK>a<#NR>b<#BLOCK>");
  EXPECT_EQ(ImportEntries(same, source, ImportOptions()).Stop, ImportStop::TargetError);
  // A missing data file.
  fs::remove(files.tit);
  EXPECT_EQ(run("<#BLOCK>a<#NR>b<#BLOCK>").Stop, ImportStop::TargetError);
  // Restores the removed titles file with the bytes the one-entry dictionary had, a title followed
  // by its NUL, so the comparison with before is meaningful.
  writeBytes(files.tit, std::string("a\0", 2));
  EXPECT_EQ(dictBytes(files), before);
}

TEST_F(Import, EntryLengthLimit) {
  const std::string ok = "<#BLOCK>ok<#NR>x<#BLOCK>";
  struct Case {
    const char* label;
    std::string block;
    bool fits;
  };
  // Titles and explanations may reach 65535 bytes. The joined case is "a == b\r\n" (8 bytes) plus
  // 65530, which is 65538, over the bound. The last case exceeds the reader's own block bound.
  const Case cases[] = {
      {"title of 65535", std::string(65535, 't') + "<#NR>y", true},
      {"title of 65536", std::string(65536, 't') + "<#NR>y", false},
      {"explanation of 65535", "y<#NR>" + std::string(65535, 'e'), true},
      {"explanation of 65536", "y<#NR>" + std::string(65536, 'e'), false},
      {"second title of 65536", "y<#HZ>" + std::string(65536, 's') + "<#NR>e", false},
      {"joined explanation over 65535", "a<#HZ>b<#NR>" + std::string(65530, 'e'), false},
      {"block over the reader's bound", std::string(FSourceReader::kMaxBlockBytes + 10, 'e') + "<#NR>x",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    files = kvtest::writeDictionary(dir.path(), "d", {});
    // The long block sits between two short ones, so a failure must keep the first entry and write
    // nothing of the long or the last one.
    ImportResult r = run(ok + c.block + "<#BLOCK>z<#NR>z<#BLOCK><#NR>");
    EXPECT_EQ(r.UiText, 35);
    if (c.fits) {
      EXPECT_EQ(r.Stop, ImportStop::End);
      EXPECT_EQ(r.Entries, 3);
    } else {
      EXPECT_EQ(r.Stop, ImportStop::EntryTooLong);
      EXPECT_EQ(r.Entries, 1);
      // The stop is reported at the <#BLOCK> that opens the long block, 8 bytes before the end of
      // ok.
      EXPECT_EQ(r.StopPos, static_cast<std::int64_t>(ok.size() - 8));
      EXPECT_EQ(pairs(readBack(files)), (Entries{{"ok", "x"}}));
      std::string msg = ImportMessage(r);
      EXPECT_NE(msg.find("65535"), std::string::npos);
      EXPECT_NE(msg.find(gbk::lit("已导入") + "1"), std::string::npos);
      EXPECT_NE(msg.find(std::to_string(r.StopPos)), std::string::npos);
    }
  }
}

TEST_F(Import, RecordLimit) {
  std::string text;
  // One entry more than MaxRecords; the import must write exactly MaxRecords records of 12 bytes
  // and stop there.
  for (int i = 0; i < MaxRecords + 1; ++i) text += "<#BLOCK>" + std::to_string(i) + "<#NR>e";
  text += "<#BLOCK><#NR>";
  ImportResult r = run(text);
  EXPECT_EQ(r.Stop, ImportStop::RecordLimit);
  EXPECT_EQ(r.Entries, MaxRecords);
  EXPECT_EQ(fs::file_size(files.idx), static_cast<std::uintmax_t>(MaxRecords) * 12);
  EXPECT_NE(ImportMessage(r).find("50000"), std::string::npos);

  // One slot left and an entry that needs two: nothing of it is written.
  writeBytes(files.idx, std::string(static_cast<std::size_t>(MaxRecords - 1) * 12, '\0'));
  const std::string before = dictBytes(files);
  r = run("<#BLOCK>a<#HZ>b<#NR>c<#BLOCK>");
  EXPECT_EQ(r.Stop, ImportStop::RecordLimit);
  EXPECT_EQ(r.Entries, 0);
  EXPECT_EQ(dictBytes(files), before);
}

TEST_F(Import, CancelLeavesFilesAsTheyWere) {
  files = kvtest::writeDictionary(dir.path(), "d", {{"a", "b"}, {"c", "d"}});
  const std::string before = dictBytes(files);
  std::string text;
  for (int i = 0; i < 20; ++i) text += "<#BLOCK>t" + std::to_string(i) + "<#NR>e";
  text += "<#BLOCK><#NR>";
  // The callback returns calls++ < k, so the import is cancelled on the first, second or eleventh
  // progress call; each time the files must be back as they were, journal gone.
  for (int k : {0, 1, 10}) {
    SCOPED_TRACE(k);
    ImportOptions o = immediate();
    int calls = 0;
    o.OnProgress = [&](std::int64_t, std::int64_t) { return calls++ < k; };
    ImportResult r = run(text, o);
    EXPECT_EQ(r.Stop, ImportStop::Cancelled);
    EXPECT_EQ(r.UiText, 34);
    EXPECT_EQ(r.Entries, 0);
    EXPECT_EQ(dictBytes(files), before);
    EXPECT_FALSE(fs::exists(ImportJournalPath(targetOf(files))));
  }
}

namespace {

// Entry i has title t<i> and explanationBytes 'e's.
std::string numberedSource(int count, std::size_t explanationBytes) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += "<#BLOCK>t" + std::to_string(i) + "<#NR>" + std::string(explanationBytes, 'e');
  return text + "<#BLOCK><#NR>";
}

// Returns the signal number if the child was killed by one, otherwise its exit status, and -1 if
// waiting fails.
int waitChild(pid_t pid, bool& signalled) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  signalled = WIFSIGNALED(status);
  return signalled ? WTERMSIG(status) : WEXITSTATUS(status);
}

}  // namespace

// A write that fails after k entries (the file-size limit stands in for a
// full disk): the three files are byte-identical afterwards.
TEST_F(Import, WriteFailureLeavesFilesAsTheyWere) {
  files = kvtest::writeDictionary(dir.path(), "d", {{"a", std::string(300, 'b')}});
  const std::string before = dictBytes(files);
  writeBytes(source, numberedSource(50, 99));
  for (int k : {0, 7}) {
    SCOPED_TRACE(k);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // With SIGXFSZ ignored, a write past the limit fails with an error the import can handle
      // instead of killing the child.
      signal(SIGXFSZ, SIG_IGN);
      // The explanations file grows by 100 bytes an entry.
      rlim_t limit = static_cast<rlim_t>(fs::file_size(files.nr)) + static_cast<rlim_t>(k) * 100 + 50;
      rlimit lim{limit, limit};
      // Distinct exit codes tell a failed setrlimit (10) from a wrong import result (11).
      if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(10);
      ImportResult r = ImportEntries(targetOf(files), source, immediate());
      // The parent sees only the exit code, so the child turns its checks into 0 or 11.
      _exit(r.Stop == ImportStop::TargetError && r.UiText == 34 ? 0 : 11);
    }
    bool signalled = false;
    EXPECT_EQ(waitChild(pid, signalled), 0);
    EXPECT_FALSE(signalled);
    EXPECT_EQ(dictBytes(files), before);
    EXPECT_FALSE(fs::exists(ImportJournalPath(targetOf(files))));
  }
}

// A process killed in the middle of an import: the next open finds the
// journal and the dictionary reads exactly as before.
TEST_F(Import, KilledImportIsUndoneAtTheNextOpen) {
  files = kvtest::writeDictionary(dir.path(), "d", {{"a", "b"}, {"c", "d"}});
  const std::string before = dictBytes(files);
  writeBytes(source, numberedSource(200, 50));
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ImportOptions o = immediate();
    int entries = 0;
    o.OnProgress = [&](std::int64_t, std::int64_t) {
      // The kill comes at the 120th entry of 200, with the journal written and many records
      // already appended.
      if (++entries == 120) raise(SIGKILL);
      return true;
    };
    ImportEntries(targetOf(files), source, o);
    _exit(0);
  }
  bool signalled = false;
  EXPECT_EQ(waitChild(pid, signalled), SIGKILL);
  ASSERT_TRUE(signalled);
  // The child got well into the import.
  EXPECT_GT(fs::file_size(files.idx), 100u * 12);
  ASSERT_TRUE(fs::exists(ImportJournalPath(targetOf(files))));

  // Opening goes through the window's registration.
  FDictionaryList list;
  // Registration must run the recovery before opening, so the dictionary reads the two old records
  // and the journal is gone.
  Fzd* dict = list.RegisterDictionary("d", files.idx, files.tit, files.nr, false, dir.file("d.ini"));
  EXPECT_EQ(dictBytes(files), before);
  ASSERT_TRUE(dict->Opened());
  ASSERT_EQ(dict->RecordCount(), 2);
  EXPECT_EQ(dict->GetTitle(1), "c");
  EXPECT_EQ(dict->GetExplanation(1), "d");
  EXPECT_FALSE(fs::exists(ImportJournalPath(targetOf(files))));
}

TEST(ImportJournal, DamagedOrForeignJournal) {
  kvtest::TempDir dir;
  kvtest::DictFiles files = kvtest::writeDictionary(dir.path(), "d", {{"a", "b"}});
  const ImportTarget t = targetOf(files);
  const std::string before = dictBytes(files);
  // A journal cut short, one without the leading line, and one with a negative size. Recovery
  // reports success and changes nothing.
  for (const std::string& junk : {std::string("ZanpelImport\r\n1\r\n"), std::string("hello"),
                                  std::string("ZanpelImport\r\n-1\r\n0\r\n0\r\n")}) {
    writeBytes(ImportJournalPath(t), junk);
    EXPECT_TRUE(RecoverInterruptedImport(t).Ok());
    EXPECT_EQ(dictBytes(files), before);
    // Not a journal of ours: it stays as it is, and an import refuses to
    // write over it.
    EXPECT_EQ(readBytes(ImportJournalPath(t)), junk);
    writeBytes(dir.file("src.txt"), "<#BLOCK>x<#NR>y<#BLOCK><#NR>");
    ImportResult r = ImportEntries(t, dir.file("src.txt"), immediate());
    EXPECT_EQ(r.Stop, ImportStop::JournalTaken);
    EXPECT_EQ(r.UiText, 34);
    EXPECT_NE(ImportMessage(r).find(ImportJournalPath(t)), std::string::npos);
    EXPECT_EQ(dictBytes(files), before);
    EXPECT_EQ(readBytes(ImportJournalPath(t)), junk);
    fs::remove(ImportJournalPath(t));
  }
  // Sizes larger than the files: nothing grows.
  writeBytes(ImportJournalPath(t), "ZanpelImport\r\n100\r\n100\r\n100\r\n");
  EXPECT_TRUE(RecoverInterruptedImport(t).Ok());
  EXPECT_EQ(dictBytes(files), before);
}

// A description may give a data file the name of the index file's import
// journal, or of the journal's temporary file, or the journal's name may be
// another name of a data file. Neither the recovery at start-up nor an
// import writes or removes such a file: the dictionary opens whole, and an
// import whose journal's name is taken is refused with a message naming the
// file.
TEST(ImportJournal, DataFilesNamedLikeTheJournalAreKept) {
  // Each case renames a data file or gives it a second name. The journal's name is the index
  // file's name with .import added, so m.idx.import collides with it, while a .tmp name does not.
  struct Case {
    bool titles;        // the titles file, else the explanations file
    const char* name;   // its name in the description
    const char* link;   // another name of it, or none
    const char* taken;  // the journal's name, when a data file has it
  } cases[] = {
      {false, "m.idx.import", nullptr, "m.idx.import"},
      {true, "m.idx.import", nullptr, "m.idx.import"},
      {false, "m.idx.import.tmpAb12Cd", nullptr, nullptr},
      {false, "m.nr", "m.idx.import", "m.idx.import"},
  };
  // Each case on its own: a failed assertion ends only its own.
  auto check = [](const Case& c) {
    kvtest::TempDir prog;
    const std::string dir = prog.file("a");
    fs::create_directories(dir);
    kvtest::DictFiles files = kvtest::writeDictionary(dir, "m", {{"t1", "e1"}, {"t2", "e2"}});
    // files must name the data file where it now is, so dictBytes reads the moved file.
    std::string& moved = c.titles ? files.tit : files.nr;
    fs::rename(moved, dir + "/" + c.name);
    moved = dir + "/" + c.name;
    // A hard link, so the explanations file is also reachable under the journal's name.
    if (c.link) fs::create_hard_link(moved, dir + "/" + c.link);
    writeBytes(dir + "/m.ini", std::string("[Zanpel]\r\nNAME=m\r\nINDEXFILE=m.idx\r\nTITLEFILE=") +
                                   (c.titles ? c.name : "m.tit") +
                                   "\r\nNRFILE=" + (c.titles ? "m.nr" : c.name) + "\r\nSELECTED=1\r\n");
    const std::string before = dictBytes(files);

    FDictionaryList list;
    ASSERT_EQ(list.LoadDictionaries({prog.path() + "/"}), 0);
    ASSERT_EQ(list.Count(), 1);
    Fzd& dict = *list.At(0);
    EXPECT_EQ(dictBytes(files), before);
    // The link must still exist and still be the same file as the moved data file.
    const auto linkKept = [&] {
      return !c.link || (fs::exists(dir + "/" + c.link) && fs::equivalent(moved, dir + "/" + c.link));
    };
    EXPECT_TRUE(linkKept());
    ASSERT_TRUE(dict.Opened());
    ASSERT_EQ(dict.RecordCount(), 2);
    EXPECT_EQ(dict.GetTitle(1), "t2");
    EXPECT_EQ(dict.GetExplanation(1), "e2");

    writeBytes(prog.file("src.txt"), "<#BLOCK>x<#NR>y<#BLOCK><#NR>");
    ImportResult r = ImportFile(dict, prog.file("src.txt"), immediate());
    ASSERT_TRUE(dict.Opened());
    // When the journal's name is held by a data file, the import is refused with that path in its
    // message and nothing is written; otherwise it appends as usual.
    if (c.taken) {
      EXPECT_EQ(r.UiText, 34);
      EXPECT_EQ(r.Entries, 0);
      EXPECT_NE(ImportMessage(r).find(dir + "/" + c.taken), std::string::npos) << ImportMessage(r);
      EXPECT_EQ(dictBytes(files), before);
      EXPECT_EQ(dict.RecordCount(), 2);
      EXPECT_TRUE(linkKept());
    } else {
      EXPECT_EQ(r.UiText, 35);
      ASSERT_EQ(dict.RecordCount(), 3);
      EXPECT_EQ(dict.GetExplanation(2), "y");
    }
    // The old entry must read the same either way after ImportFile reopens the dictionary.
    EXPECT_EQ(dict.GetExplanation(1), "e2");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.titles ? "titles " : "explanations ") + c.name);
    check(c);
  }
}

TEST(ImportJournal, LeftoverTemporaryFilesOfTheJournalGo) {
  kvtest::TempDir dir;
  kvtest::DictFiles files = kvtest::writeDictionary(dir.path(), "d", {{"a", "b"}});
  const ImportTarget t = targetOf(files);
  const std::string journal = ImportJournalPath(t);
  // Temporaries with six characters after .tmp are removed, whatever their content. The one with
  // five after it, and another dictionary's temporary, stay.
  writeBytes(journal + ".tmpAb12Cd", "ZanpelImport\r\n0\r\n");
  writeBytes(journal + ".tmpXyZ789", "");
  writeBytes(journal + ".tmpshort", "kept: not one of ours");
  writeBytes(dir.file("other.idx.import.tmpAb12Cd"), "kept: another dictionary's");
  EXPECT_TRUE(RecoverInterruptedImport(t).Ok());
  EXPECT_FALSE(fs::exists(journal + ".tmpAb12Cd"));
  EXPECT_FALSE(fs::exists(journal + ".tmpXyZ789"));
  EXPECT_TRUE(fs::exists(journal + ".tmpshort"));
  EXPECT_TRUE(fs::exists(dir.file("other.idx.import.tmpAb12Cd")));
}

// A data file that is a link, or a folder that leads out of the dictionary's
// folder, is never written through: not by the journal's recovery, not by an
// import, and a dangling one is not created either.
TEST(ImportJournal, DataFilesThatLeadOutAreNeverWritten) {
  // Three setups: a titles file that is a symlink to a file outside, a dictionary reached through
  // a linked folder, and a dangling symlink where the titles file should be.
  kvtest::TempDir dir, outside;
  const std::string victim = outside.file("victim.txt");
  writeBytes(victim, "the user's own file");
  const std::string source = dir.file("src.txt");
  writeBytes(source, "<#BLOCK>a<#NR>b<#BLOCK><#NR>");
  fs::create_directories(dir.file("linked"));
  kvtest::DictFiles linked = kvtest::writeDictionary(dir.file("linked"), "d", {{"a", "b"}});
  fs::remove(linked.tit);
  fs::create_symlink(victim, linked.tit);
  // Through a linked folder: the files themselves are plain.
  kvtest::writeDictionary(outside.path(), "e", {{"a", "b"}});
  fs::create_directories(dir.file("viafolder"));
  fs::create_symlink(outside.path(), dir.file("viafolder/sub"));
  const std::string sub = dir.file("viafolder/sub/");
  // A dangling link where the titles file should be.
  fs::create_directories(dir.file("dangling"));
  kvtest::DictFiles dangling = kvtest::writeDictionary(dir.file("dangling"), "f", {{"a", "b"}});
  fs::remove(dangling.tit);
  fs::create_symlink(outside.file("made.txt"), dangling.tit);

  // The second target repeats the first with no folder, so the link itself must be refused, not
  // only a path outside the folder.
  const ImportTarget targets[] = {
      {linked.idx, linked.tit, linked.nr, dir.file("linked/")},
      {linked.idx, linked.tit, linked.nr, ""},  // a link is refused even with no folder to check
      {sub + "e.idx", sub + "e.tit", sub + "e.nr", dir.file("viafolder/")},
      {dangling.idx, dangling.tit, dangling.nr, dir.file("dangling/")},
  };
  for (const ImportTarget& t : targets) {
    // The index and the outside dictionary's titles file are compared, as those are what a write
    // through the links would change.
    const std::string before = readBytes(path::toFs(t.IndexFile)) + "|" + readBytes(outside.file("e.tit"));
    // A journal that would cut what the links lead to.
    const std::string files[] = {path::toFs(t.IndexFile), path::toFs(t.TitleFile), path::toFs(t.NrFile)};
    std::vector<std::string> there;
    // A file that does not exist is replaced by the victim's path, so each of the three names
    // points at something real.
    for (const std::string& f : files) there.push_back(fs::exists(f) ? f : victim);
    writeBytes(ImportJournalPath(t), kvtest::zeroJournal(there));
    // Recovery reports failure here, but like the import it must write nothing.
    EXPECT_FALSE(RecoverInterruptedImport(t).Ok()) << t.IndexFile;
    ImportResult r = ImportEntries(t, source, immediate());
    EXPECT_EQ(r.Stop, ImportStop::TargetError) << t.IndexFile;
    EXPECT_EQ(r.UiText, 34);
    EXPECT_EQ(readBytes(path::toFs(t.IndexFile)) + "|" + readBytes(outside.file("e.tit")), before);
    EXPECT_EQ(readBytes(victim), "the user's own file");
    fs::remove(ImportJournalPath(t));
  }
  // Opening reads nothing through them either, and makes no file.
  Fzd d;
  d.Index_FileName = dangling.idx;
  d.Title_FileName = dangling.tit;
  d.Nr_FileName = dangling.nr;
  d.Dir = dir.file("dangling/");
  d.Open();
  EXPECT_FALSE(d.Opened());
  EXPECT_FALSE(fs::exists(outside.file("made.txt")));
}

TEST(ImportFile, ClosesAndReopensTheDictionary) {
  kvtest::TempDir dir;
  kvtest::DictFiles files = kvtest::writeDictionary(dir.path(), "d", {{"a", "b"}});
  Fzd dict(files.idx, files.tit, files.nr);
  ASSERT_TRUE(dict.Opened());
  // Counts pause calls; the dictionary must still be open when pause runs.
  int paused = 0;
  auto pause = [&] {
    ++paused;
    EXPECT_TRUE(dict.Opened());
  };

  // A source that cannot be used leaves the dictionary open and alone.
  ImportResult r = ImportFile(dict, dir.file("missing.txt"), ImportOptions(), pause);
  EXPECT_EQ(r.UiText, 33);
  EXPECT_EQ(paused, 0);
  EXPECT_TRUE(dict.Opened());

  writeBytes(dir.file("s.txt"), "<#BLOCK>x<#NR>y<#BLOCK><#NR>");
  ImportOptions o;
  // During the import the dictionary is closed, so progress sees it shut.
  o.OnProgress = [&](std::int64_t, std::int64_t) {
    EXPECT_FALSE(dict.Opened());
    return true;
  };
  r = ImportFile(dict, dir.file("s.txt"), o, pause);
  EXPECT_EQ(r.UiText, 35);
  EXPECT_EQ(paused, 1);
  ASSERT_TRUE(dict.Opened());
  ASSERT_EQ(dict.RecordCount(), 2);
  EXPECT_EQ(dict.GetTitle(1), "x");
  EXPECT_EQ(dict.GetExplanation(1), "y");
  // 15 is where the closing <#BLOCK> begins: 8 for <#BLOCK>, 1 for x, 5 for <#NR>, 1 for y.
  EXPECT_EQ(ImportMessage(r), GetUiText(35) + "\r\n" + gbk::lit("已导入") + "1" +
                                  gbk::lit("个词条，停止于源文件第") + "15" + gbk::lit("字节。"));
}
