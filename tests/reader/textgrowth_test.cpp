// A text that another program grows after the reader opened it (to a huge
// sparse file, or by appending) is read by every reader of texts as it was
// when opened: the document read, the page build, the whole-text search and
// the library page served to the page engine all end at the size measured
// then, in bounded time and memory.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "filedevice.h"
#include "gbk.h"
#include "heldfolder.h"
#include "pageaccess.h"
#include "pagebuilder.h"
#include "paths.h"
#include "test_support.h"
#include "textdecode.h"
#include "textscan.h"

using namespace kv;

namespace {

const std::string kWord = gbk::lit("般若");
const std::string kTailWord = "appended";

// A text of realistic size; the tail another program adds holds a word the
// text does not.
std::string sampleText() {
  const std::string line = gbk::lit("观自在菩萨，行深般若波罗蜜多时，照见五蕴皆空。\r\n");
  std::string text;
  while (text.size() < (std::size_t(256) << 10)) text += line;
  return text;
}

std::string tail() {
  std::string t;
  for (int i = 0; i < 4096; ++i) t += kTailWord + " by another program\r\n";
  return t;
}

// One reader of texts: how it opens the file (a GBK path below the library
// folder) and what it makes of it.
struct Reader {
  const char* name;
  std::function<ReadFile(const HeldFolderPtr& lib, const std::string& name)> open;
  std::function<std::string(ReadFile& file, const std::string& fsPath)> read;
};

ReadFile openBelow(const HeldFolderPtr& lib, const std::string& name) {
  return lib->OpenFile(name);
}

std::string documentText(ReadFile& file, const std::string&) {
  std::int32_t encoding = encDefault;
  std::int64_t loaded = 0;
  AnsiString text;
  if (!TextDecoder::ReadDocument(file, encoding, loaded, text)) return "refused";
  return text;
}

std::string search(ReadFile& file, FDocumentScan::Way way) {
  std::string out;
  for (const std::string& w : {kWord, kTailWord})
    out +=
        FDocumentScan(w, way).Run(file, encDefault, nullptr) == FDocumentScan::Match ? "found " : "missed ";
  return out;
}

const Reader kReaders[] = {
    {"document read", openBelow, documentText},
    {"page build", openBelow,
     [](ReadFile& file, const std::string& fsPath) {
       kvtest::TempDir pages;
       FPageFile page(pages.path());
       FPageAccess access;
       FPageBuilder builder;
       builder.Access = &access;
       std::int32_t encoding = encDefault;
       std::int64_t loaded = 0;
       Render(builder, path::fromFs(fsPath), file, encoding, loaded, page, access);
       return page.TempPage().empty() ? std::string("no page") : kvtest::readBytes(page.TempPage());
     }},
    {"whole-text search in the file's bytes", openBelow,
     [](ReadFile& file, const std::string&) { return search(file, FDocumentScan::Fastest); }},
    {"whole-text search in the decoded text", openBelow,
     [](ReadFile& file, const std::string&) { return search(file, FDocumentScan::DecodeOnly); }},
    {"library page served",
     [](const HeldFolderPtr& lib, const std::string& name) {
       FPageAccess access;
       access.AllowLibrary(lib);
       FPageReply r = access.Open(QUrl(QString::fromStdString(access.Address(lib->Text() + name))));
       return std::move(r.file);
     },
     [](ReadFile& file, const std::string&) {
       // As the engine reads: blocks until the device gives no more (here
       // no further than 64 MiB, past which the read has gone wrong anyway).
       TFileDevice device(std::move(file));
       std::string out;
       char block[65536];
       while (out.size() < (std::size_t(64) << 20)) {
         const qint64 n = device.read(block, sizeof block);
         if (n <= 0) break;
         out.append(block, static_cast<std::size_t>(n));
       }
       return out;
     }},
};

// A read run in a child process, so that one that does not end can be
// stopped: its result comes back through a pipe.
class BoundedRead {
 public:
  explicit BoundedRead(const std::function<std::string()>& work) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      const std::string out = work();
      std::size_t done = 0;
      while (done < out.size()) {
        const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
        if (n <= 0) ::_exit(2);
        done += static_cast<std::size_t>(n);
      }
      ::_exit(0);
    }
    ::close(fds[1]);
    fd_ = fds[0];
  }
  ~BoundedRead() {
    if (fd_ >= 0) ::close(fd_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // The child's result; nothing when it has not ended by the deadline.
  std::optional<std::string> result(std::chrono::steady_clock::time_point deadline) {
    std::string out;
    char buf[65536];
    while (fd_ >= 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
    return out;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
};

}  // namespace

// Each reader, on a text grown between its open and its read, gives what it
// gives for the text as it was: nothing of the tail, no endless read of the
// sparse part.
TEST(TextGrowth, EveryReaderOfTextsStopsAtTheSizeMeasuredAtTheOpen) {
  const std::string text = sampleText(), grown = tail();
  kvtest::TempDir dir;
  kvtest::writeBytes(dir.file("as-it-was.txt"), text);
  HeldFolderPtr lib = HeldFolder::Open(path::fromFs(dir.path()));
  ASSERT_TRUE(lib);

  struct Run {
    std::string what, expected;
    std::unique_ptr<BoundedRead> read;
  };
  std::vector<Run> runs;
  int n = 0;
  for (const Reader& r : kReaders) {
    ReadFile same = r.open(lib, "as-it-was.txt");
    ASSERT_TRUE(same.isOpen()) << r.name;
    const std::string expected = r.read(same, dir.file("as-it-was.txt"));
    for (kvtest::Growth how : {kvtest::Growth::Sparse, kvtest::Growth::Appended}) {
      const std::string name = "t" + std::to_string(n++) + ".txt";
      kvtest::writeBytes(dir.file(name), text);
      // Every read at once, each in a child of its own: a read that does not
      // end is stopped at the deadline.
      auto work = [&, name, how] {
        ReadFile file = r.open(lib, name);
        if (!file.isOpen()) return std::string("not opened");
        kvtest::growFile(dir.file(name), how, grown);
        return r.read(file, dir.file(name));
      };
      runs.push_back({std::string(r.name) + ", " + kvtest::growthName(how), expected,
                      std::make_unique<BoundedRead>(work)});
    }
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  for (Run& run : runs) {
    SCOPED_TRACE(run.what);
    const std::optional<std::string> got = run.read->result(deadline);
    ASSERT_TRUE(got.has_value()) << "the read had not ended after 90 seconds";
    EXPECT_EQ(got->size(), run.expected.size());
    EXPECT_TRUE(*got == run.expected) << got->substr(0, 200);
  }
}
