// A file that another program grows after we opened it is read as it was
// when opened: every read through the file layer stops at the size measured
// then, whichever way the file was opened and whichever read is used.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "fdio.h"
#include "file.h"
#include "filedevice.h"
#include "gbk.h"
#include "heldfolder.h"
#include "test_support.h"

using namespace kv;

namespace {

// A text of realistic size, lines of GBK characters.
std::string sampleText() {
  std::string line = gbk::lit("观自在菩萨，行深般若波罗蜜多时，照见五蕴皆空。\r\n");
  std::string text;
  while (text.size() < (std::size_t(256) << 10)) text += line;
  return text;
}

const std::string kTail = [] {
  std::string t;
  for (int i = 0; i < 4096; ++i) t += "appended by another program\r\n";
  return t;
}();

struct Opening {
  const char* name;
  std::function<ReadFile(const kvtest::TempDir&)> open;
};

const Opening kOpenings[] = {
    {"by path", [](const kvtest::TempDir& d) { return ReadFile(d.file("t.txt")); }},
    {"adopted",
     [](const kvtest::TempDir& d) { return ReadFile::adopt(fdio::openRegular(d.file("t.txt"), O_RDONLY)); }},
    {"below a held folder",
     [](const kvtest::TempDir& d) {
       auto folder = HeldFolder::Open(d.path());
       return folder ? folder->OpenFile("t.txt") : ReadFile();
     }},
};

}  // namespace

TEST(ReadFile, AFileGrownAfterItWasOpenedReadsAsItWasOpened) {
  const std::string text = sampleText();
  const std::int64_t measured = static_cast<std::int64_t>(text.size());
  for (const Opening& o : kOpenings) {
    for (kvtest::Growth how : {kvtest::Growth::Sparse, kvtest::Growth::Appended}) {
      SCOPED_TRACE(std::string(o.name) + ", " + kvtest::growthName(how));
      kvtest::TempDir dir;
      kvtest::writeBytes(dir.file("t.txt"), text);
      ReadFile f = o.open(dir);
      ASSERT_TRUE(f.isOpen());
      kvtest::growFile(dir.file("t.txt"), how, kTail);
      EXPECT_EQ(f.size(), measured);

      // A read asking for more than was there gets what was there, then nothing.
      std::string got(text.size() + (std::size_t(1) << 20), '\0');
      const std::int64_t n = f.read(got.data(), got.size());
      ASSERT_EQ(n, measured) << "read " << n << " bytes of a file measured at " << measured;
      got.resize(static_cast<std::size_t>(n));
      EXPECT_TRUE(got == text);
      char more[64];
      EXPECT_EQ(f.read(more, sizeof more), 0);

      // Reads at a position stop there too.
      EXPECT_EQ(f.readAt(more, sizeof more, measured - 10), 10);
      EXPECT_EQ(f.readAt(more, sizeof more, measured), 0);
      EXPECT_EQ(f.readAt(more, sizeof more, kvtest::kHugeSparseSize - 64), 0);

      // The whole file, with room to spare under the limit.
      ASSERT_TRUE(f.seek(0));
      FileData whole = readWhole(f, std::uint64_t(16) << 20);
      EXPECT_TRUE(whole.ok) << whole.error;
      EXPECT_TRUE(whole.bytes == text) << whole.bytes.size() << " bytes";

      // What Qt reads by itself (a page engine serving the file) ends there too.
      TFileDevice device(std::move(f));
      ASSERT_TRUE(device.isOpen());
      EXPECT_EQ(device.size(), measured);
      const QByteArray all = device.readAll();
      EXPECT_EQ(all.size(), measured);
      EXPECT_TRUE(device.atEnd());
    }
  }
}

// A file cut short after it was opened gives what it still holds.
TEST(ReadFile, AFileCutShortAfterItWasOpenedGivesWhatIsLeft) {
  kvtest::TempDir dir;
  const std::string text = sampleText();
  kvtest::writeBytes(dir.file("t.txt"), text);
  ReadFile f(dir.file("t.txt"));
  ASSERT_EQ(::truncate(dir.file("t.txt").c_str(), 1000), 0);
  FileData whole = readWhole(f);
  EXPECT_TRUE(whole.ok);
  EXPECT_TRUE(whole.bytes == text.substr(0, 1000));
}

// What Qt reads by itself through the device (a page engine answering a
// request reads until the device is at its end) ends at the real end of a
// file cut shorter while it is read, wherever the cut falls; a file that
// grows is still read only as it was when opened.
namespace {

void cut(const std::string& path, std::int64_t size) {
  ASSERT_EQ(::truncate(path.c_str(), size), 0) << path;
}

}  // namespace

TEST(ReadFile, TheDeviceEndsWhereAFileChangedDuringTheReadEnds) {
  std::string text;
  for (std::string line = sampleText(); text.size() < (std::size_t(4) << 20);) text += line;
  const std::int64_t whole = static_cast<std::int64_t>(text.size());
  struct Case {
    const char* what;
    std::int64_t readFirst;  // read before the file changes
    std::function<void(const std::string& path)> change;
    std::int64_t expected;  // what the device gives in all
  } cases[] = {
      {"grows by appending", whole / 4,
       [](const std::string& p) { kvtest::growFile(p, kvtest::Growth::Appended, kTail); }, whole},
      {"grows sparse to terabytes", whole / 4,
       [](const std::string& p) { kvtest::growFile(p, kvtest::Growth::Sparse, kTail); }, whole},
      {"cut above the position", whole / 4, [&](const std::string& p) { cut(p, whole / 2); }, whole / 2},
      {"cut below the position", whole / 2, [&](const std::string& p) { cut(p, whole / 4); }, whole / 2},
      {"cut to nothing after a read", whole / 4, [](const std::string& p) { cut(p, 0); }, whole / 4},
      {"cut to nothing before any read", 0, [](const std::string& p) { cut(p, 0); }, 0},
      {"cut at the very position", whole / 4, [&](const std::string& p) { cut(p, whole / 4); }, whole / 4},
  };
  for (const Opening& o : kOpenings) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(o.name) + ", " + c.what);
      kvtest::TempDir dir;
      kvtest::writeBytes(dir.file("t.txt"), text);
      TFileDevice device(o.open(dir));
      ASSERT_TRUE(device.isOpen());
      ASSERT_EQ(device.size(), whole);
      QByteArray got = device.read(c.readFirst);
      ASSERT_EQ(got.size(), c.readFirst);
      c.change(dir.file("t.txt"));
      // As the engine reads: blocks until the device says it is at its end;
      // a read of nothing before that leaves it waiting for more.
      char block[65536];
      int reads = 0;
      while (!device.atEnd()) {
        const qint64 n = device.read(block, sizeof block);
        ASSERT_GE(n, 0);
        if (n == 0 && !device.atEnd()) {
          ADD_FAILURE() << "a read gave nothing at " << device.pos() << " and the device waits on, "
                        << device.bytesAvailable() << " bytes still available of " << device.size();
          break;
        }
        got.append(block, n);
        ASSERT_LT(++reads, 1000);
      }
      EXPECT_EQ(got.size(), c.expected);
      EXPECT_TRUE(got == QByteArray::fromStdString(text.substr(0, static_cast<std::size_t>(c.expected))));
      EXPECT_EQ(device.bytesAvailable(), 0);
      EXPECT_EQ(device.size(), c.expected);
    }
  }
}
