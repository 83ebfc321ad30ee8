#include "registry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "gbk.h"
#include "holding_process.h"
#include "paths.h"
#include "test_support.h"

using namespace kv;
using kvtest::hex;

namespace {

const char* kKey = "\\Software\\Torv\\Zanpel";

std::vector<std::string> regFiles(const std::string& root) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().filename() != ".lock") out.push_back(e.path().string());
  return out;
}

TEST(Registry, TypedValuesPersistAcrossInstances) {
  kvtest::TempDir root;
  {
    TRegistry reg(root.path());
    EXPECT_FALSE(reg.KeyExists(kKey));
    EXPECT_FALSE(reg.OpenKey(kKey, false));
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    EXPECT_TRUE(reg.KeyExists(kKey));
    EXPECT_TRUE(reg.KeyExists("software\\TORV"));  // a key with keys below it
    std::string bytes = gbk::lit("中文") + hex("00 09 0A 0D 25 7F FF") + "%41 end";
    ASSERT_TRUE(reg.WriteString("Path", bytes));
    ASSERT_TRUE(reg.WriteString("Empty", ""));
    ASSERT_TRUE(reg.WriteInteger("Count", -7));
    ASSERT_TRUE(reg.WriteInteger("Max", INT32_MAX));
    ASSERT_TRUE(reg.WriteString("", "default value"));
    ASSERT_TRUE(reg.WriteInteger("count", INT32_MIN));  // same value, other case
  }
  TRegistry reg(root.path());
  ASSERT_TRUE(reg.OpenKey("software\\torv\\ZANPEL", false));  // leading "\" optional, any case
  EXPECT_EQ(reg.ReadString("path"), gbk::lit("中文") + hex("00 09 0A 0D 25 7F FF") + "%41 end");
  EXPECT_EQ(reg.ReadString("Empty"), "");
  EXPECT_EQ(reg.ReadInteger("COUNT"), INT32_MIN);
  EXPECT_EQ(reg.ReadInteger("Max"), INT32_MAX);
  EXPECT_EQ(reg.ReadString(""), "default value");
  EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"Path", "Empty", "Count", "Max", ""}));
  EXPECT_EQ(regFiles(root.path()).size(), 1u);  // atomic replace leaves no temporary file
}

TEST(Registry, MissingOrWrongTypeReadsAsMissing) {
  kvtest::TempDir root;
  TRegistry reg(root.path());
  EXPECT_FALSE(reg.WriteString("x", "y"));  // no key open
  EXPECT_EQ(reg.ReadString("x"), std::nullopt);
  ASSERT_TRUE(reg.OpenKey(kKey, true));
  ASSERT_TRUE(reg.WriteString("S", "12"));
  ASSERT_TRUE(reg.WriteInteger("I", 12));
  EXPECT_EQ(reg.ReadInteger("S"), std::nullopt);
  EXPECT_EQ(reg.ReadString("I"), std::nullopt);
  EXPECT_EQ(reg.ReadString("none"), std::nullopt);
  EXPECT_TRUE(reg.ValueExists("s"));
  // A write of the other type replaces the value.
  ASSERT_TRUE(reg.WriteInteger("S", 5));
  EXPECT_EQ(reg.ReadString("S"), std::nullopt);
  EXPECT_EQ(reg.ReadInteger("S"), 5);
  EXPECT_TRUE(reg.DeleteValue("s"));
  EXPECT_FALSE(reg.DeleteValue("s"));
  EXPECT_FALSE(reg.ValueExists("S"));
  reg.CloseKey();
  EXPECT_FALSE(reg.IsOpen());
  EXPECT_EQ(reg.ReadInteger("I"), std::nullopt);
}

TEST(Registry, KeyNamesStayInsideTheRoot) {
  kvtest::TempDir root;
  std::string inner = root.file("reg");
  TRegistry reg(inner);
  EXPECT_FALSE(reg.OpenKey("\\", true));
  EXPECT_FALSE(reg.OpenKey("", true));
  ASSERT_TRUE(reg.OpenKey("\\..\\..\\a/b\\.", true));
  ASSERT_TRUE(reg.WriteInteger("v", 1));
  for (const auto& f : regFiles(root.path())) EXPECT_EQ(f.rfind(inner + "/", 0), 0u) << f;
  // A 0x5C second byte is no separator.
  ASSERT_TRUE(reg.OpenKey("\\K" + hex("C4 5C"), true));
  EXPECT_FALSE(reg.KeyExists("\\K" + hex("C4")));
}

// Collects the notices of kept-aside files instead of printing them.
struct Notices {
  Notices() {
    SetRegistryNoticeHandler([this](const AnsiString& text) { texts.push_back(text); });
  }
  ~Notices() { SetRegistryNoticeHandler(nullptr); }
  std::vector<AnsiString> texts;
};

TEST(Registry, DamagedFileReadsAsEmpty) {
  kvtest::TempDir root;
  TRegistry reg(root.path());
  ASSERT_TRUE(reg.OpenKey(kKey, true));
  ASSERT_TRUE(reg.WriteString("A", "value"));
  ASSERT_EQ(regFiles(root.path()).size(), 1u);
  std::string file = regFiles(root.path())[0];
  std::string good = kvtest::readBytes(file);
  const std::string damaged[] = {
      "",
      " \r\n\n",
      "garbage",
      "KVREG 2\nS\tA\tvalue\n",
      "x" + good,
      good.substr(0, good.size() - 1),  // cut short
      "KVREG 1\nX\tA\tv\n",
      "KVREG 1\nS\tA\n",
      "KVREG 1\nS\tA\tv\tw\n",
      "KVREG 1\nS\tA\t%4\n",
      "KVREG 1\nS\tA\t%ZZ\n",
      "KVREG 1\nI\tA\t99999999999\n",
      "KVREG 1\nI\tA\t12x\n",
      "KVREG 1\nI\tA\t1 2\n",
  };
  Notices notices;
  for (const std::string& bytes : damaged) {
    kvtest::writeBytes(file, bytes);
    EXPECT_FALSE(reg.ValueExists("A")) << kvtest::toHex(bytes);
    EXPECT_TRUE(reg.GetValueNames().empty());
    // Reading and a delete that finds nothing leave the file alone.
    EXPECT_FALSE(reg.DeleteValue("A"));
    EXPECT_EQ(kvtest::readBytes(file), bytes);
  }
  EXPECT_EQ(regFiles(root.path()).size(), 1u);
  EXPECT_TRUE(notices.texts.empty());
}

TEST(Registry, EditorsLeftoversAroundTheHeaderAndNumbersAreRead) {
  kvtest::TempDir root;
  TRegistry reg(root.path());
  ASSERT_TRUE(reg.OpenKey(kKey, true));
  ASSERT_TRUE(reg.WriteInteger("FontSize", 9));
  const std::string file = regFiles(root.path())[0];
  const std::string body =
      "S\tFontName\tSong \n"  // a blank in a string is data
      "S\t Name\tx\n"         // and in a name
      "I\tHisNum\t 20 \r\n"   // around a number an editor left it
      "I\tFontSize\t12\t\n"
      "I\tKeyColor\t\t-5\n";
  const std::string headers[] = {
      "KVREG 1\n",         "\xEF\xBB\xBFKVREG 1\n", "\xEF\xBB\xBFKVREG 1\r\n",     "KVREG 1 \n",
      " \tKVREG 1\t \r\n", "\n\r\nKVREG 1\n",       "\xEF\xBB\xBF  KVREG 1  \r\n",
  };
  Notices notices;
  for (const std::string& header : headers) {
    SCOPED_TRACE(kvtest::toHex(header));
    kvtest::writeBytes(file, header + body);
    EXPECT_EQ(reg.ReadString("FontName"), "Song ");
    EXPECT_EQ(reg.ReadString(" Name"), "x");
    EXPECT_FALSE(reg.ValueExists("Name"));
    EXPECT_EQ(reg.ReadInteger("HisNum"), 20);
    EXPECT_EQ(reg.ReadInteger("FontSize"), 12);
    EXPECT_EQ(reg.ReadInteger("KeyColor"), -5);
    // A write keeps every value, in our own form.
    ASSERT_TRUE(reg.WriteInteger("Language", 1));
    EXPECT_EQ(kvtest::readBytes(file),
              "KVREG 1\nS\tFontName\tSong \nS\t Name\tx\nI\tHisNum\t20\nI\tFontSize\t12\nI\tKeyColor\t-5\n"
              "I\tLanguage\t1\n");
  }
  EXPECT_TRUE(notices.texts.empty());
  EXPECT_EQ(regFiles(root.path()).size(), 1u);
}

TEST(Registry, AFileThatDoesNotReadIsKeptAsideByTheFirstWrite) {
  kvtest::TempDir root;
  const std::string big = "KVREG 1\n" + std::string(17 << 20, 'x');  // far larger than a key
  const std::string cases[] = {"garbage\nI\tFontSize\t12\n", "KVREG 2\nI\tFontSize\t12\n",
                               kvtest::hex("FF FE 4B 00 56 00 52 00 45 00 47 00"), big};
  int n = 0;
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(n);
    const std::string key = std::string(kKey) + std::to_string(++n);
    TRegistry reg(root.path());
    ASSERT_TRUE(reg.OpenKey(key, true));
    ASSERT_TRUE(reg.WriteInteger("HisNum", 20));
    const std::string file = root.path() + "/software/torv/zanpel" + std::to_string(n) + ".reg";
    ASSERT_TRUE(std::filesystem::exists(file));
    Notices notices;
    // Twice: an earlier damaged file is never written over.
    for (int round = 1; round <= 2; ++round) {
      kvtest::writeBytes(file, bytes);
      EXPECT_EQ(reg.ReadInteger("HisNum"), std::nullopt);
      EXPECT_EQ(reg.ReadInteger("FontSize"), std::nullopt);
      ASSERT_TRUE(reg.WriteInteger("HisNum", 30));
      const std::string aside = file + (round == 1 ? "" : ".2") + ".damaged";
      EXPECT_EQ(kvtest::readBytes(aside), bytes);
      EXPECT_EQ(kvtest::readBytes(file), "KVREG 1\nI\tHisNum\t30\n");
      ASSERT_EQ(notices.texts.size(), static_cast<std::size_t>(round));
      EXPECT_EQ(notices.texts.back(), RegistryKeptAsideText(file, aside));
      // Once aside, the key is good again: no more notices.
      ASSERT_TRUE(reg.WriteInteger("FontSize", 12));
      EXPECT_EQ(notices.texts.size(), static_cast<std::size_t>(round));
    }
  }
  const AnsiString text = RegistryKeptAsideText("/home/u/a.reg", "/home/u/a.reg.damaged");
  EXPECT_NE(text.find("/home/u/a.reg.damaged"), std::string::npos);
  EXPECT_NE(text.find(gbk::lit("已损坏")), std::string::npos);
}

// Folders and files in the way of a key's file, as a user, a backup tool or
// another program may leave them: every write is refused (false) and the
// first refusal of a run is told once, naming the key's file; what is in
// the way is left as it is. Each shape stops root too, except where said.
TEST(Registry, WritesThatCannotBeMadeSafelyAreRefusedAndToldOnce) {
  namespace fs = std::filesystem;
  struct Shape {
    const char* name;
    // Puts the shape in place; false when it cannot be made here (skipped).
    std::function<bool(const std::string& root, const std::string& keyFile)> make;
    std::function<void(const std::string& root, const std::string& keyFile)> undo;
  };
  auto file = [](const std::string& p) {
    fs::remove_all(p);
    kvtest::writeBytes(p, "not a folder");
    return true;
  };
  std::unique_ptr<kvtest::ReadOnlyFolder> readOnly;
  const Shape shapes[] = {
      {"a folder where the lock file goes",
       [](const std::string& root, const std::string&) {
         fs::remove(root + "/.lock");
         return fs::create_directory(root + "/.lock");
       },
       {}},
      {"a folder where the key's file goes",
       [](const std::string&, const std::string& key) {
         return fs::remove(key) && fs::create_directory(key);
       },
       {}},
      {"a FIFO as the key's file",
       [](const std::string&, const std::string& key) {
         return fs::remove(key) && ::mkfifo(key.c_str(), 0600) == 0;
       },
       {}},
      {"a plain file where a folder of its path goes",
       [&](const std::string& root, const std::string&) { return file(root + "/software"); },
       {}},
      {"a plain file as the root",
       [&](const std::string& root, const std::string&) { return file(root); },
       {}},
      {"the key's folder read-only",
       [&](const std::string&, const std::string& key) {
         readOnly = std::make_unique<kvtest::ReadOnlyFolder>(fs::path(key).parent_path().string());
         return true;
       },
       [&](const std::string&, const std::string&) { readOnly.reset(); }},
      {"the lock file read-only",
       [&](const std::string& root, const std::string&) {
         fs::permissions(root + "/.lock", fs::perms::owner_read, fs::perm_options::replace);
         readOnly = std::make_unique<kvtest::ReadOnlyFolder>(root + "/.lock");
         return true;
       },
       [&](const std::string&, const std::string&) { readOnly.reset(); }},
      {"the key's folder immutable (where chattr works)",
       [&](const std::string&, const std::string& key) {
         return kvtest::chattr("+i", fs::path(key).parent_path());
       },
       [&](const std::string&, const std::string& key) {
         kvtest::chattr("-i", fs::path(key).parent_path());
       }},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    kvtest::TempDir tmp;
    const std::string root = tmp.path() + "/registry";
    const std::string keyFile = root + "/software/torv/zanpel.reg";
    TRegistry open(root);
    ASSERT_TRUE(open.OpenKey(kKey, true));
    ASSERT_TRUE(open.WriteInteger("Old", 1));
    if (!shape.make(root, keyFile)) {
      std::printf("[  SKIPPED ] %s: cannot be made here\n", shape.name);
      continue;
    }
    const kvtest::PathSnapshot before(keyFile);
    // A key's file that is a FIFO never holds a write up: should one wait
    // for a writer on the other end, the watch gives it one and says so.
    kvtest::FifoWatch watch(keyFile);
    {
      Notices notices;
      // The program's start on this key: opened (made when missing), every
      // value written with its default; then a close's writes and a delete.
      TRegistry reg(root);
      const bool opened = reg.OpenKey(kKey, true);
      EXPECT_FALSE(reg.WriteInteger("HisNum", 50));
      EXPECT_FALSE(reg.WriteString("FontName", "Serif"));
      EXPECT_FALSE(reg.DeleteValue("Old"));
      // The key opened before the shape came refuses alike, untold.
      EXPECT_FALSE(open.WriteInteger("Language", 1));
      EXPECT_FALSE(open.DeleteValue("Old"));
      EXPECT_FALSE(reg.ValueExists("HisNum"));
      EXPECT_EQ(notices.texts.size(), 1u) << "opened " << opened;
      for (const AnsiString& text : notices.texts) {
        EXPECT_NE(text.find(path::fromFs(keyFile)), std::string::npos) << gbk::toUtf8(text);
        EXPECT_EQ(text.rfind(gbk::lit("设置无法保存到“"), 0), 0u) << gbk::toUtf8(text);
      }
    }
    EXPECT_FALSE(watch.stop());
    before.expectSame();
    if (shape.undo) shape.undo(root, keyFile);
  }
}

// Three processes write 300 values each and delete 100 of the values set
// before, all on one key. With the lock, nothing is lost. Where the lock
// cannot be taken, a write may only be refused, never done unlocked: every
// value a writer was told was written is there afterwards, every delete it
// was told was done stays done, and what was refused left the file alone.
TEST(Registry, ConcurrentWritersLoseNothingTheyWereToldWasWritten) {
  namespace fs = std::filesystem;
  const int kWriters = 3, kValues = 300, kDeletes = 100;
  for (const bool lockBlocked : {false, true}) {
    SCOPED_TRACE(lockBlocked ? "a folder where the lock file goes" : "a lock file");
    kvtest::TempDir tmp;
    const std::string root = tmp.path() + "/registry";
    {
      TRegistry reg(root);
      ASSERT_TRUE(reg.OpenKey(kKey, true));
      for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kDeletes; ++i)
          ASSERT_TRUE(reg.WriteInteger("D" + std::to_string(w) + "_" + std::to_string(i), i));
    }
    if (lockBlocked) {
      fs::remove(root + "/.lock");
      fs::create_directory(root + "/.lock");
    }
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        // The child: one line per operation, "1" done or "0" refused.
        SetRegistryNoticeHandler([](const AnsiString&) {});
        TRegistry reg(root);
        std::string told;
        if (reg.OpenKey(kKey, false)) {
          for (int i = 0; i < kValues; ++i) {
            told += reg.WriteInteger("W" + std::to_string(w) + "_" + std::to_string(i), i) ? '1' : '0';
            if (i < kDeletes)
              told += reg.DeleteValue("D" + std::to_string(w) + "_" + std::to_string(i)) ? '1' : '0';
          }
        }
        kvtest::writeBytes(tmp.file("told" + std::to_string(w)), told);
        ::_exit(0);
      }
      children.push_back(pid);
    }
    for (pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    TRegistry reg(root);
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    int written = 0, refused = 0, lost = 0, cameBack = 0, doneAnyway = 0;
    for (int w = 0; w < kWriters; ++w) {
      const std::string told = kvtest::readBytes(tmp.file("told" + std::to_string(w)));
      ASSERT_EQ(told.size(), static_cast<std::size_t>(kValues + kDeletes));
      std::size_t at = 0;
      for (int i = 0; i < kValues; ++i) {
        const auto value = reg.ReadInteger("W" + std::to_string(w) + "_" + std::to_string(i));
        if (told[at++] == '1') {
          ++written;
          if (value != i) ++lost;
        } else {
          ++refused;
          if (value) ++doneAnyway;
        }
        if (i < kDeletes) {
          const bool there = reg.ValueExists("D" + std::to_string(w) + "_" + std::to_string(i));
          if (told[at++] == '1') {
            if (there) ++cameBack;
          } else if (!there) {
            ++doneAnyway;
          }
        }
      }
    }
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(cameBack, 0);
    EXPECT_EQ(doneAnyway, 0);
    if (lockBlocked) {
      EXPECT_EQ(written, 0);
      EXPECT_TRUE(fs::is_directory(root + "/.lock"));
    } else {
      EXPECT_EQ(written, kWriters * kValues);
      EXPECT_EQ(refused, 0);
    }
  }
}

// Another process (a program of the user's that hangs, or is stopped)
// holds the lock: a start's writes, on a key to be made and on one that is
// there, and a close's, are refused and told once, naming the lock, and
// the program goes on. Once the holder has let go, writes are made again.
TEST(Registry, AWriteWaitsOnlySoLongForALockAnotherProcessHolds) {
  kvtest::TempDir tmp;
  const std::string root = tmp.path() + "/registry";
  {
    TRegistry reg(root);
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    ASSERT_TRUE(reg.WriteInteger("Old", 1));
  }
  Notices notices;
  auto holder = std::make_unique<kvtest::HoldingProcess>(root + "/.lock", O_RDWR | O_CREAT,
                                                         kvtest::HoldingProcess::lockFile, 60);
  ASSERT_TRUE(holder->held()) << std::strerror(holder->error());
  TRegistry fresh(root);
  EXPECT_FALSE(fresh.OpenKey("\\Software\\Torv\\Other", true));
  TRegistry reg(root);
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(reg.WriteInteger("V" + std::to_string(i), i));
  EXPECT_FALSE(reg.WriteString("FontName", "Serif"));
  EXPECT_FALSE(reg.DeleteValue("Old"));
  EXPECT_FALSE(reg.ValueExists("V0"));
  ASSERT_EQ(notices.texts.size(), 1u);
  const AnsiString& told = notices.texts[0];
  EXPECT_NE(told.find(path::fromFs(root + "/.lock")), std::string::npos) << gbk::toUtf8(told);
  EXPECT_NE(told.find(SettingsWriteErrorText(EWOULDBLOCK)), std::string::npos) << gbk::toUtf8(told);

  holder->letGo();
  EXPECT_TRUE(reg.WriteInteger("After", 1));
  EXPECT_TRUE(reg.DeleteValue("Old"));
  EXPECT_TRUE(fresh.OpenKey("\\Software\\Torv\\Other", true));
  EXPECT_EQ(reg.ReadInteger("After"), 1);
  EXPECT_FALSE(reg.ValueExists("Old"));
  // Held again after a write was made: refused again, and not told again.
  holder = std::make_unique<kvtest::HoldingProcess>(root + "/.lock", O_RDWR | O_CREAT,
                                                    kvtest::HoldingProcess::lockFile, 60);
  ASSERT_TRUE(holder->held()) << std::strerror(holder->error());
  EXPECT_FALSE(reg.WriteInteger("After", 2));
  EXPECT_EQ(reg.ReadInteger("After"), 1);
  EXPECT_EQ(notices.texts.size(), 1u);
}

// A valid key's file a little under the size reads are made to: a write
// that would take it past that size is refused, the file stays as it was
// and reads as before, and a write that keeps under it is made.
TEST(Registry, AWriteThatWouldPassTheReadLimitIsRefusedAndTheFileKept) {
  namespace fs = std::filesystem;
  kvtest::TempDir root;
  TRegistry reg(root.path());
  ASSERT_TRUE(reg.OpenKey(kKey, true));
  ASSERT_TRUE(reg.WriteInteger("HisNum", 20));
  const std::string file = regFiles(root.path())[0];
  const std::size_t limit = 16u << 20;
  std::string bytes = "KVREG 1\nI\tHisNum\t20\nS\tBig\t";
  bytes += std::string(limit - 10 - bytes.size() - 1, 'x') + "\n";
  ASSERT_EQ(bytes.size(), limit - 10);
  kvtest::writeBytes(file, bytes);
  Notices notices;
  EXPECT_EQ(reg.ReadInteger("HisNum"), 20);
  EXPECT_FALSE(reg.WriteString("FontName", "MS Sans Serif"));
  EXPECT_FALSE(reg.WriteInteger("FontSize", 9));
  EXPECT_EQ(kvtest::readBytes(file), bytes);
  ASSERT_EQ(notices.texts.size(), 1u);
  EXPECT_NE(notices.texts[0].find(path::fromFs(file)), std::string::npos);
  EXPECT_NE(notices.texts[0].find("16 MB"), std::string::npos);
  // Still a good key: read, and written where the result fits.
  TRegistry again(root.path());
  ASSERT_TRUE(again.OpenKey(kKey, false));
  EXPECT_EQ(again.ReadInteger("HisNum"), 20);
  EXPECT_EQ(again.ReadString("Big")->size(), limit - 10 - 27);
  ASSERT_TRUE(again.WriteInteger("HisNum", 30));
  ASSERT_TRUE(again.WriteString("Big", "small"));
  ASSERT_TRUE(again.WriteInteger("FontSize", 9));
  EXPECT_EQ(kvtest::readBytes(file), "KVREG 1\nI\tHisNum\t30\nS\tBig\tsmall\nI\tFontSize\t9\n");
  EXPECT_FALSE(fs::exists(file + ".damaged"));
  EXPECT_EQ(notices.texts.size(), 1u);
}

TEST(Registry, ReadsSeeEveryNewVersionOfTheFileAndWritesKeepOtherWriters) {
  kvtest::TempDir root;
  TRegistry reg(root.path()), other(root.path());
  ASSERT_TRUE(reg.OpenKey(kKey, true));
  ASSERT_TRUE(other.OpenKey(kKey, false));
  ASSERT_TRUE(reg.WriteInteger("A", 1));
  EXPECT_EQ(other.ReadInteger("A"), 1);
  // A write by another object (another process alike) replaces the file.
  ASSERT_TRUE(other.WriteInteger("A", 2));
  EXPECT_EQ(reg.ReadInteger("A"), 2);
  // Each writer reads the file again under the lock: neither loses the
  // other's values, whatever it read before.
  ASSERT_TRUE(reg.WriteInteger("B", 1));
  ASSERT_TRUE(other.WriteInteger("C", 1));
  ASSERT_TRUE(reg.WriteInteger("D", 1));
  ASSERT_TRUE(other.DeleteValue("B"));
  ASSERT_TRUE(reg.WriteInteger("E", 1));
  EXPECT_EQ(other.GetValueNames(), (std::vector<std::string>{"A", "C", "D", "E"}));

  const std::string file = regFiles(root.path())[0];
  namespace fs = std::filesystem;
  auto setTime = [&](const timespec& t) {
    const timespec times[2] = {t, t};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  };
  struct stat st {};
  // Edited in place, with the same size: another modification time, to the
  // nanosecond, is another file.
  ASSERT_TRUE(reg.WriteInteger("A", 3));
  ASSERT_EQ(reg.ReadInteger("A"), 3);
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  const timespec was = st.st_mtim;
  std::string bytes = kvtest::readBytes(file);
  bytes[bytes.find("\tA\t3") + 3] = '4';
  kvtest::writeBytes(file, bytes);
  timespec next = was;
  next.tv_nsec = (next.tv_nsec + 1) % 1000000000;
  setTime(next);
  EXPECT_EQ(reg.ReadInteger("A"), 4);
  // Edited in place to another size.
  kvtest::writeBytes(file, "KVREG 1\nI\tA\t55\n");
  setTime(next);
  EXPECT_EQ(reg.ReadInteger("A"), 55);
  // The same inode, size and time: the same file, not read again.
  kvtest::writeBytes(file, "KVREG 1\nI\tA\t66\n");
  setTime(next);
  EXPECT_EQ(reg.ReadInteger("A"), 55);
  EXPECT_EQ(reg.GetValueNames(), std::vector<std::string>{"A"});
  // A write reads it all the same.
  ASSERT_TRUE(reg.WriteInteger("B", 1));
  EXPECT_EQ(reg.ReadInteger("A"), 66);
}

TEST(Registry, ManyValuesAndNamesOfEveryCase) {
  kvtest::TempDir root;
  TRegistry reg(root.path());
  ASSERT_TRUE(reg.OpenKey(kKey, true));
  ASSERT_TRUE(reg.WriteInteger("x", 0));
  const std::string file = regFiles(root.path())[0];
  std::string bytes = "KVREG 1\n";
  for (int i = 0; i < 20000; ++i) bytes += "I\tValue" + std::to_string(i) + "\t" + std::to_string(i) + "\n";
  // The first of two names that differ only in ASCII case wins; double-byte
  // characters keep their case.
  bytes += "I\tvalue7\t-1\nS\t" + gbk::lit("Ａ名") + "\tfull\nS\t" + gbk::lit("ａ名") + "\tother\n";
  kvtest::writeBytes(file, bytes);
  EXPECT_EQ(reg.ReadInteger("VALUE7"), 7);
  EXPECT_EQ(reg.ReadInteger("value19999"), 19999);
  EXPECT_EQ(reg.ReadString(gbk::lit("Ａ名")), "full");
  EXPECT_EQ(reg.ReadString(gbk::lit("ａ名")), "other");
  EXPECT_EQ(reg.GetValueNames().size(), 20002u);
  ASSERT_TRUE(reg.DeleteValue("VALUE0"));
  EXPECT_FALSE(reg.ValueExists("Value0"));
  EXPECT_EQ(reg.ReadInteger("Value1"), 1);
  EXPECT_EQ(reg.ReadInteger("VALUE19999"), 19999);
  ASSERT_TRUE(reg.WriteInteger("value5", 50));
  EXPECT_EQ(reg.ReadInteger("Value5"), 50);
  EXPECT_EQ(reg.GetValueNames()[4], "Value5");
}

TEST(Registry, BadLinesAreSkippedAndTheRestKept) {
  kvtest::TempDir root;
  TRegistry reg(root.path());
  ASSERT_TRUE(reg.OpenKey(kKey, true));
  ASSERT_TRUE(reg.WriteInteger("HisNum", -7));
  ASSERT_EQ(regFiles(root.path()).size(), 1u);
  const std::string file = regFiles(root.path())[0];
  // Lines an editor or a damaged disk left: each bad one alone is dropped.
  kvtest::writeBytes(file,
                     "KVREG 1\r\n"
                     "I\tHisNum\t-7\r\n"
                     "garbage\n"
                     "I\tBroken\t12x\n"
                     "S\tName\tA%09B\n"
                     "S\tBadEscape\t%ZZ\n"
                     "X\tKind\t1\n"
                     "I\tDispType\t5\n" +
                         std::string(3, '\0') +
                         "\n"
                         "S\tCut\tvalu");
  EXPECT_EQ(reg.ReadInteger("HisNum"), -7);
  EXPECT_EQ(reg.ReadInteger("DispType"), 5);
  EXPECT_EQ(reg.ReadString("Name"), std::string("A\tB"));
  EXPECT_FALSE(reg.ValueExists("Broken"));
  EXPECT_FALSE(reg.ValueExists("BadEscape"));
  EXPECT_FALSE(reg.ValueExists("Cut"));
  // The next write keeps every value that read.
  ASSERT_TRUE(reg.WriteInteger("HisNum", 50));
  EXPECT_EQ(reg.ReadInteger("HisNum"), 50);
  EXPECT_EQ(reg.ReadInteger("DispType"), 5);
  EXPECT_EQ(reg.ReadString("Name"), std::string("A\tB"));
  const std::vector<std::string> names = {"HisNum", "Name", "DispType"};
  EXPECT_EQ(reg.GetValueNames(), names);
}

TEST(Registry, ReaderSeesOldOrNewFileWhole) {
  kvtest::TempDir root;
  // Values large enough that half a file would show.
  const std::string a(64 * 1024, 'a');
  const std::string b(64 * 1024, 'b');
  {
    TRegistry reg(root.path());
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    ASSERT_TRUE(reg.WriteString("Big", a));
    ASSERT_TRUE(reg.WriteInteger("Mark", 0));
  }
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::thread reader([&] {
    TRegistry reg(root.path());
    if (!reg.OpenKey(kKey, false)) {
      ++bad;
      return;
    }
    for (int i = 0; i < 100000 && !done; ++i) {
      auto v = reg.ReadString("Big");
      if (!v || (*v != a && *v != b) || !reg.ReadInteger("Mark")) ++bad;
    }
  });
  {
    TRegistry reg(root.path());
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    for (int i = 0; i < 60; ++i) {
      ASSERT_TRUE(reg.WriteString("Big", i % 2 ? a : b));
      ASSERT_TRUE(reg.WriteInteger("Mark", i));
    }
  }
  done = true;
  reader.join();
  EXPECT_EQ(bad, 0);
}

TEST(Registry, DefaultRootFollowsEnvironment) {
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  } saved[] = {{"KV_REGISTRY_ROOT", {}}, {"XDG_CONFIG_HOME", {}}, {"HOME", {}}};
  for (auto& s : saved)
    if (const char* v = std::getenv(s.name)) s.value = v;
  setenv("KV_REGISTRY_ROOT", "/x/reg", 1);
  EXPECT_EQ(TRegistry::DefaultRoot(), "/x/reg");
  unsetenv("KV_REGISTRY_ROOT");
  setenv("XDG_CONFIG_HOME", "/x/config", 1);
  EXPECT_EQ(TRegistry::DefaultRoot(), "/x/config/kv-registry");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", "/x/home", 1);
  EXPECT_EQ(TRegistry::DefaultRoot(), "/x/home/.config/kv-registry");
  for (auto& s : saved) {
    if (s.value)
      setenv(s.name, s.value->c_str(), 1);
    else
      unsetenv(s.name);
  }
}

}  // namespace
