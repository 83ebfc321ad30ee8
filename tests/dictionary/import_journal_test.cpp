// The import's journal met by other processes: a second start of the
// dictionary, a second import, a journal taken away under a running import,
// another edition of the dictionary copied over the files of a killed one,
// and things at the journal's name that no import made.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <sstream>

#include "fzd.h"
#include "gbk.h"
#include "paths.h"
#include "test_support.h"
#include "zd_fixture.h"
#include "zdexport.h"
#include "zdimport.h"
#include "zdlist.h"

using namespace kv;
using kvtest::Entries;
using kvtest::readBytes;
using kvtest::writeBytes;
namespace fs = std::filesystem;

namespace {

ImportTarget targetOf(const kvtest::DictFiles& f) {
  return ImportTarget{f.idx, f.tit, f.nr, path::dirOf(f.idx)};
}

std::string dictBytes(const kvtest::DictFiles& f) {
  return readBytes(f.idx) + "|" + readBytes(f.tit) + "|" + readBytes(f.nr);
}

// The three files' sizes, for a failure's message (their bytes would fill
// screens).
std::string sizesOf(const std::string& bytes) {
  std::string out;
  std::size_t from = 0;
  for (int i = 0; i < 3; ++i) {
    const std::size_t bar = i < 2 ? bytes.find('|', from) : bytes.size();
    out += (i ? " " : "") + std::to_string(bar - from);
    from = bar + 1;
  }
  return out;
}

// Whether the files hold these bytes.
::testing::AssertionResult holds(const kvtest::DictFiles& f, const std::string& want) {
  const std::string now = dictBytes(f);
  if (now == want) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "the files' sizes are " << sizesOf(now) << ", not " << sizesOf(want);
}

// The entries as the files hold them, read without the store.
Entries readBack(const kvtest::DictFiles& f) {
  const std::string idx = readBytes(f.idx), tit = readBytes(f.tit), nr = readBytes(f.nr);
  Entries out;
  for (std::size_t at = 0; at + 12 <= idx.size(); at += 12) {
    const IndexRecord r = DecodeIndexRecord(idx.data() + at);
    const auto text = [](const std::string& file, std::int64_t offset, std::size_t length) {
      return offset >= 0 && static_cast<std::size_t>(offset) + length <= file.size()
                 ? file.substr(static_cast<std::size_t>(offset), length)
                 : std::string("<out of the file>");
    };
    out.emplace_back(text(tit, r.TitleOffset, r.TitleLength), text(nr, r.NrOffset, r.NrLength));
  }
  return out;
}

Entries numbered(const std::string& prefix, int count, std::size_t explanationBytes) {
  Entries e;
  for (int i = 0; i < count; ++i)
    e.emplace_back(prefix + std::to_string(i), std::string(explanationBytes, 'e'));
  return e;
}

std::string sourceOf(const Entries& entries) {
  std::string text;
  for (const auto& [title, explanation] : entries)
    text += "<#BLOCK>" + title + "<#NR>" + explanation + "\r\n";
  return text + "<#BLOCK><#NR>";
}

// How many of the entries read back differ from those meant.
int wrongEntries(const Entries& got, const Entries& want) {
  int wrong = std::abs(static_cast<int>(got.size()) - static_cast<int>(want.size()));
  for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) wrong += got[i] != want[i];
  return wrong;
}

std::uintmax_t inodeOf(const std::string& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// An import in a process of its own, as another program's (a forked copy of
// the test): it writes each entry at once and, when its entry number stopAt
// comes, raises sig (SIGSTOP: it is held there until resumed; SIGKILL: it
// dies there). Its result goes to a file when it ends.
class ImportProcess {
 public:
  ImportProcess(const ImportTarget& t, const std::string& source, int stopAt, int sig, std::string resultFile)
      : resultFile_(std::move(resultFile)) {
    pid_ = ::fork();
    if (pid_ != 0) return;
    ImportOptions o;
    o.WriteBuffer = 0;
    int entries = 0;
    o.OnProgress = [&](std::int64_t, std::int64_t) {
      if (++entries == stopAt) ::raise(sig);
      return true;
    };
    const ImportResult r = ImportEntries(t, source, o);
    std::ostringstream out;
    out << static_cast<int>(r.Stop) << ' ' << r.UiText << ' ' << r.Entries << ' ' << r.Kept << ' ';
    writeBytes(resultFile_, out.str() + ImportMessage(r));
    ::_exit(0);
  }
  ~ImportProcess() {
    if (!running_) return;
    ::kill(pid_, SIGKILL);
    ::kill(pid_, SIGCONT);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  ImportProcess(const ImportProcess&) = delete;
  ImportProcess& operator=(const ImportProcess&) = delete;

  // Whether it is held (by SIGSTOP) half-way.
  bool Held() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WUNTRACED) != pid_) return false;
    if (WIFSTOPPED(status)) return true;
    running_ = false;
    return false;
  }
  // Whether it was killed (by SIGKILL) half-way.
  bool Killed() {
    if (pid_ <= 0) return false;
    int status = 0;
    const bool ended = ::waitpid(pid_, &status, 0) == pid_;
    running_ = !ended;
    return ended && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  struct Result {
    int stop = -1, uiText = 0, entries = 0;
    bool kept = false;
    std::string message;  // GBK
  };
  // Lets it go on and waits for its end.
  std::optional<Result> ResumeToTheEnd() {
    if (::kill(pid_, SIGCONT) != 0) return std::nullopt;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0)
      if (errno != EINTR) return std::nullopt;
    running_ = false;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    std::istringstream in(readBytes(resultFile_));
    Result r;
    int kept = 0;
    if (!(in >> r.stop >> r.uiText >> r.entries >> kept)) return std::nullopt;
    r.kept = kept != 0;
    in.get();
    r.message.assign(std::istreambuf_iterator<char>(in), {});
    return r;
  }

 private:
  pid_t pid_ = -1;
  bool running_ = true;
  std::string resultFile_;
};

// Copies the three files over the dictionary's with the real cp and flags;
// whether every copy succeeded.
bool copyWithCp(const kvtest::DictFiles& from, const kvtest::DictFiles& to, const std::vector<std::string>& flags) {
  const std::pair<const std::string*, const std::string*> pairs[] = {
      {&from.idx, &to.idx}, {&from.tit, &to.tit}, {&from.nr, &to.nr}};
  for (const auto& [src, dst] : pairs) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      std::vector<const char*> argv{"cp"};
      for (const std::string& f : flags) argv.push_back(f.c_str());
      argv.push_back(src->c_str());
      argv.push_back(dst->c_str());
      argv.push_back(nullptr);
      ::execvp("cp", const_cast<char* const*>(argv.data()));
      ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return false;
  }
  return true;
}

class ImportJournalProcesses : public ::testing::Test {
 protected:
  kvtest::TempDir dir;
  const Entries old = {{"a", "one"}, {"b", "two"}};
  kvtest::DictFiles files = kvtest::writeDictionary(dir.path(), "d", old);
  const std::string journal = ImportJournalPath(targetOf(files));
  const Entries added = numbered("t", 2000, 100);
  const std::string source = dir.file("source.txt");
  const std::string result = dir.file("result.txt");

  void SetUp() override { writeBytes(source, sourceOf(added)); }
  // The dictionary registered as the window's start registers it.
  Fzd* registered(FDictionaryList& list) {
    return list.RegisterDictionary("d", files.idx, files.tit, files.nr, false, dir.file("d.ini"));
  }
};

}  // namespace

// Another process of the user's starts the dictionary (and tries an import
// of its own) while an import runs, held half-way: the start leaves the
// files and the journal as they are and shows the dictionary as it was
// before the import, the second import is refused with a message, and the
// first one then ends as if alone, every entry as written.
TEST_F(ImportJournalProcesses, ASecondStartLeavesARunningImportAlone) {
  ImportProcess importer(targetOf(files), source, 1001, SIGSTOP, result);
  ASSERT_TRUE(importer.Held());
  ASSERT_TRUE(fs::exists(journal));
  const std::string halfWay = dictBytes(files);
  ASSERT_EQ(readBack(files).size(), 1002u);

  FDictionaryList list;
  Fzd* dict = registered(list);
  EXPECT_TRUE(holds(files, halfWay)) << "the start cut the running import's files";
  EXPECT_TRUE(fs::exists(journal)) << "the start removed the running import's journal";
  EXPECT_TRUE(list.SetAsideJournals().empty());
  // Seen as it was before the import, and told so.
  ASSERT_TRUE(dict->Opened());
  EXPECT_EQ(dict->RecordCount(), 2);
  EXPECT_EQ(dict->GetExplanation(1), "two");
  ASSERT_EQ(list.JournalNotes().size(), 1u);
  EXPECT_EQ(list.JournalNotes()[0].What, SetAsideJournal::Running);

  writeBytes(dir.file("mine.txt"), sourceOf({{"mine", "x"}}));
  const ImportResult second = ImportEntries(targetOf(files), dir.file("mine.txt"), ImportOptions());
  EXPECT_EQ(second.UiText, 34);
  EXPECT_EQ(second.Entries, 0);
  EXPECT_NE(ImportMessage(second).find(gbk::lit("另一个程序正在向这部辞典导入")), std::string::npos)
      << gbk::toUtf8(ImportMessage(second));
  EXPECT_TRUE(holds(files, halfWay));
  EXPECT_TRUE(fs::exists(journal));

  const auto r = importer.ResumeToTheEnd();
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->uiText, 35) << gbk::toUtf8(r->message);
  EXPECT_EQ(r->entries, 2000);
  Entries want = old;
  want.insert(want.end(), added.begin(), added.end());
  const Entries got = readBack(files);
  EXPECT_EQ(wrongEntries(got, want), 0) << got.size() << " records";
  EXPECT_FALSE(fs::exists(journal));
}

// The journal taken away, or replaced, under a running import (by a program
// that does not ask for the import's lock, or by hand): the import fails,
// says so, and the dictionary is as it was.
TEST_F(ImportJournalProcesses, AJournalTakenAwayUnderAnImportFailsIt) {
  struct Case {
    const char* label;
    std::optional<std::string> replacement;  // nothing: removed
  };
  const Case cases[] = {{"removed", std::nullopt},
                        {"replaced by another file", std::string("someone else's file")},
                        {"replaced by a journal", std::string("ZanpelImport\r\n0\r\n0\r\n0\r\n")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    files = kvtest::writeDictionary(dir.path(), "d", old);
    const std::string before = dictBytes(files);
    ImportProcess importer(targetOf(files), source, 700, SIGSTOP, result);
    ASSERT_TRUE(importer.Held());
    ASSERT_TRUE(fs::exists(journal));
    if (c.replacement) {
      writeBytes(journal + ".new", *c.replacement);
      fs::rename(journal + ".new", journal);
    } else {
      fs::remove(journal);
    }
    const auto r = importer.ResumeToTheEnd();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->uiText, 34) << gbk::toUtf8(r->message);
    EXPECT_FALSE(r->kept);
    EXPECT_NE(r->message.find(gbk::lit("辞典没有改动")), std::string::npos) << gbk::toUtf8(r->message);
    EXPECT_TRUE(holds(files, before));
    // What another put there stays.
    EXPECT_EQ(fs::exists(journal), c.replacement.has_value());
    if (c.replacement) {
      EXPECT_EQ(readBytes(journal), *c.replacement);
    }
    fs::remove(journal);
  }
}

// An import killed half-way leaves its journal; before the next start the
// user copies another edition of the dictionary over its files (the copy
// keeps the files themselves). The start cuts nothing, sets the journal
// aside and tells of it once.
TEST_F(ImportJournalProcesses, AJournalIsNotAppliedToAnotherEditionCopiedIn) {
  struct Case {
    const char* label;
    Entries edition;
  };
  const Case cases[] = {{"a larger edition", numbered("new", 1000, 30)},
                        {"a smaller edition", numbered("new", 1, 30)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    files = kvtest::writeDictionary(dir.path(), "d", old);
    {
      ImportProcess importer(targetOf(files), source, 1200, SIGKILL, result);
      ASSERT_TRUE(importer.Killed());
    }
    ASSERT_TRUE(fs::exists(journal));
    const std::string leftJournal = readBytes(journal);
    const auto inode = inodeOf(files.idx);
    kvtest::writeDictionary(dir.path(), "d", c.edition);
    ASSERT_EQ(inodeOf(files.idx), inode) << "a copy over a file keeps the file";
    const std::string edition = dictBytes(files);

    {
      FDictionaryList list;
      Fzd* dict = registered(list);
      EXPECT_TRUE(holds(files, edition)) << "the journal cut the edition copied in";
      ASSERT_TRUE(dict->Opened());
      EXPECT_EQ(dict->RecordCount(), static_cast<int>(c.edition.size()));
      EXPECT_FALSE(fs::exists(journal));
      EXPECT_EQ(readBytes(journal + ".aside"), leftJournal) << "the journal is not set aside";
      ASSERT_EQ(list.SetAsideJournals().size(), 1u);
      EXPECT_EQ(list.SetAsideJournals()[0].Name, "d");
      EXPECT_EQ(list.SetAsideJournals()[0].Journal, journal + ".aside");
      const AnsiString told = SetAsideJournalsMessage(list.SetAsideJournals());
      EXPECT_NE(told.find(journal + ".aside"), std::string::npos) << gbk::toUtf8(told);
    }
    // The next start finds nothing to do, and tells nothing.
    FDictionaryList again;
    registered(again);
    EXPECT_TRUE(again.SetAsideJournals().empty());
    EXPECT_TRUE(holds(files, edition));
    EXPECT_EQ(readBytes(journal + ".aside"), leftJournal);
    fs::remove(journal + ".aside");
  }
}

// A journal of the older form, which gives the three sizes only, as an
// earlier version of the program left it: it cannot tell another edition
// from the files it was written for, so it is applied only where it cuts
// nothing, and set aside (and told) where it would cut.
TEST(ImportJournal, AJournalOfSizesOnlyNeverCuts) {
  struct Case {
    const char* label;
    std::string sizes;
    const char* setAsideAs;  // none: removed
  };
  kvtest::TempDir dir;
  const kvtest::DictFiles files = kvtest::writeDictionary(dir.path(), "d", {{"a", "one"}, {"bb", "two"}});
  const std::string journal = ImportJournalPath(targetOf(files));
  const Case cases[] = {
      {"the sizes the files have", "24\r\n5\r\n8", nullptr},
      {"sizes the files have grown past", "12\r\n2\r\n4", ".aside"},
      // Never over the one set aside before.
      {"sizes larger than the files", "36\r\n5\r\n8", ".2.aside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string before = dictBytes(files);
    const std::string text = "ZanpelImport\r\n" + c.sizes + "\r\n";
    writeBytes(journal, text);
    FDictionaryList list;
    Fzd* dict = list.RegisterDictionary("d", files.idx, files.tit, files.nr, false, dir.file("d.ini"));
    EXPECT_TRUE(holds(files, before));
    ASSERT_TRUE(dict->Opened());
    EXPECT_EQ(dict->RecordCount(), 2);
    EXPECT_FALSE(fs::exists(journal));
    ASSERT_EQ(list.SetAsideJournals().size(), c.setAsideAs ? 1u : 0u);
    if (c.setAsideAs) {
      EXPECT_EQ(list.SetAsideJournals()[0].Journal, journal + c.setAsideAs);
      EXPECT_EQ(readBytes(journal + c.setAsideAs), text);
    }
  }
  EXPECT_EQ(readBytes(journal + ".aside"), "ZanpelImport\r\n12\r\n2\r\n4\r\n");
}

// Anything at the journal's name that no import made: a link (to a file, or
// to nothing), a FIFO, a folder. The start leaves it and opens the
// dictionary; an import is refused with the message that names it.
TEST(ImportJournal, ALinkPipeOrFolderAtTheJournalsNameIsNamed) {
  enum Kind { LinkToFile, DanglingLink, Fifo, Folder };
  const std::pair<Kind, const char*> kinds[] = {
      {LinkToFile, "link to a file"}, {DanglingLink, "link to nothing"}, {Fifo, "FIFO"}, {Folder, "folder"}};
  for (const auto& [kind, label] : kinds) {
    SCOPED_TRACE(label);
    kvtest::TempDir prog;
    const std::string d = prog.file("d");
    fs::create_directories(d);
    const kvtest::DictFiles files = kvtest::writeDictionary(d, "m", {{"t1", "e1"}});
    writeBytes(d + "/m.ini", "[Zanpel]\r\nNAME=m\r\nINDEXFILE=m.idx\r\nTITLEFILE=m.tit\r\nNRFILE=m.nr\r\n");
    const std::string journal = ImportJournalPath(targetOf(files));
    writeBytes(prog.file("elsewhere.txt"), "the user's own file");
    switch (kind) {
      case LinkToFile:
        fs::create_symlink(prog.file("elsewhere.txt"), journal);
        break;
      case DanglingLink:
        fs::create_symlink(prog.file("nothing.txt"), journal);
        break;
      case Fifo:
        ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0);
        break;
      case Folder:
        fs::create_directories(journal);
        writeBytes(journal + "/inside.txt", "kept");
        break;
    }
    kvtest::FifoWatch watch(journal);
    const kvtest::PathSnapshot snapshot(journal);
    const std::string before = dictBytes(files);

    FDictionaryList list;
    ASSERT_EQ(list.LoadDictionaries({prog.path() + "/"}), 0);
    ASSERT_EQ(list.Count(), 1);
    Fzd& dict = *list.At(0);
    ASSERT_TRUE(dict.Opened());
    snapshot.expectSame();

    writeBytes(prog.file("src.txt"), "<#BLOCK>x<#NR>y<#BLOCK><#NR>");
    const ImportResult r = ImportFile(dict, prog.file("src.txt"), ImportOptions());
    EXPECT_EQ(r.Stop, ImportStop::JournalTaken);
    EXPECT_EQ(r.UiText, 34);
    EXPECT_NE(ImportMessage(r).find(journal), std::string::npos) << gbk::toUtf8(ImportMessage(r));
    EXPECT_TRUE(holds(files, before));
    ASSERT_TRUE(dict.Opened());
    EXPECT_EQ(dict.RecordCount(), 1);
    snapshot.expectSame();
    EXPECT_EQ(readBytes(prog.file("elsewhere.txt")), "the user's own file");
    if (kind == Folder) {
      EXPECT_EQ(readBytes(journal + "/inside.txt"), "kept");
    }
    EXPECT_FALSE(watch.stop()) << "something waited on the FIFO";
  }
}

// An import killed half-way, then another edition of the same dictionary
// (the entries the journal's prefix holds, and others after them) copied
// over its files with cp, as a colleague restores a backup: in place (the
// files stay the same files), or removing the files first (their inode
// numbers may come back), over a dictionary that had entries or none. The
// start keeps every record of the edition, sets the journal aside and says
// so; with nothing copied, the interrupted append is undone exactly.
TEST_F(ImportJournalProcesses, AnEditionSharingThePrefixIsKept) {
  struct Case {
    const char* label;
    Entries base;                      // the dictionary before the import
    std::optional<Entries> edition;    // copied in after the kill
    std::vector<std::string> cpFlags;
  };
  auto extended = [](const Entries& base, int more) {
    Entries e = base;
    const Entries tail = numbered("ed", more, 40);
    e.insert(e.end(), tail.begin(), tail.end());
    return e;
  };
  const Case cases[] = {
      {"cp, a larger edition", old, extended(old, 3000), {}},
      {"cp, an edition shorter than the import got", old, extended(old, 10), {}},
      {"cp --remove-destination", old, extended(old, 3000), {"--remove-destination"}},
      {"cp over an empty dictionary", {}, extended({}, 500), {}},
      {"cp --remove-destination over an empty dictionary", {}, extended({}, 500), {"--remove-destination"}},
      {"nothing copied", old, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    kvtest::TempDir elsewhere;
    files = kvtest::writeDictionary(dir.path(), "d", c.base);
    const std::string before = dictBytes(files);
    {
      ImportProcess importer(targetOf(files), source, 1200, SIGKILL, result);
      ASSERT_TRUE(importer.Killed());
    }
    ASSERT_TRUE(fs::exists(journal));
    ASSERT_GT(readBack(files).size(), c.base.size() + 1000);
    std::string want = before;
    if (c.edition) {
      const kvtest::DictFiles copy = kvtest::writeDictionary(elsewhere.path(), "d", *c.edition);
      ASSERT_TRUE(copyWithCp(copy, files, c.cpFlags));
      want = dictBytes(copy);
    }

    FDictionaryList list;
    Fzd* dict = registered(list);
    EXPECT_TRUE(holds(files, want));
    ASSERT_TRUE(dict->Opened() || (c.base.empty() && !c.edition));
    EXPECT_EQ(dict->RecordCount(), static_cast<int>(c.edition ? c.edition->size() : c.base.size()));
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_EQ(fs::exists(journal + ".aside"), c.edition.has_value());
    EXPECT_EQ(list.SetAsideJournals().size(), c.edition ? 1u : 0u);
    if (c.edition) {
      EXPECT_EQ(wrongEntries(readBack(files), *c.edition), 0);
      EXPECT_NE(SetAsideJournalsMessage(list.JournalNotes()).find(journal + ".aside"), std::string::npos);
    }
    fs::remove(journal + ".aside");
  }
}

// A colleague starts the dictionary while an import is held half-way: the
// start sees it as it was before the import, and says so. The import is then
// killed and undone by its owner's next start, in a process of its own; the
// colleague's export writes exactly the entries it showed, every
// explanation with them.
TEST_F(ImportJournalProcesses, AStartDuringAnImportSeesWhatWasThereBefore) {
  FDictionaryList colleague;
  Fzd* dict = nullptr;
  {
    ImportProcess importer(targetOf(files), source, 1001, SIGSTOP, result);
    ASSERT_TRUE(importer.Held());
    dict = registered(colleague);
    ASSERT_TRUE(dict->Opened());
    EXPECT_EQ(dict->RecordCount(), 2);
    EXPECT_NE(SetAsideJournalsMessage(colleague.JournalNotes()).find(journal), std::string::npos);
  }  // killed here
  ASSERT_TRUE(fs::exists(journal));

  const pid_t owner = ::fork();
  if (owner == 0) {
    FDictionaryList list;
    Fzd* d = registered(list);
    ::_exit(d->Opened() && d->RecordCount() == 2 && !fs::exists(journal) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(owner, &status, 0), owner);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the owner's start did not undo the import";

  const std::string out = dir.file("export.txt");
  const ExportResult r = ExportFile(*dict, out);
  EXPECT_TRUE(r.ok) << gbk::toUtf8(ExportMessage(r, out));
  EXPECT_EQ(readBytes(out), ExportEntry("a", "one") + ExportEntry("b", "two") + std::string(kExportEnd));
}

// A dictionary open in one process whose files another process cuts (an
// older, smaller edition copied over them with cp): its export finds the
// explanations gone, says so and writes no file, never entries with empty
// explanations.
TEST_F(ImportJournalProcesses, AnExportOfFilesCutUnderItIsRefused) {
  files = kvtest::writeDictionary(dir.path(), "d", added);
  FDictionaryList list;
  Fzd* dict = registered(list);
  ASSERT_EQ(dict->RecordCount(), 2000);
  kvtest::TempDir elsewhere;
  ASSERT_TRUE(copyWithCp(kvtest::writeDictionary(elsewhere.path(), "d", old), files, {}));

  const std::string out = dir.file("export.txt");
  const ExportResult r = ExportFile(*dict, out);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(fs::exists(out));
  EXPECT_NE(ExportMessage(r, out).find(gbk::lit("解释")), std::string::npos) << gbk::toUtf8(ExportMessage(r, out));
}
