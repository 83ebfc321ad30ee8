/*
 * Tests TShareMem, a named shared-memory block kept in a file at the path SharedBlock::filePath
 * gives. The tests cover status codes, the bounds of Read and Write, closing, locking, and races
 * between threads and between processes. Each test configures an object through setUp, creates the
 * block with CreateShareMem and maps it with OpenShareMem. CreateShareMem(1) is refused while a
 * live block exists, and CreateShareMem(0) takes it over; Read and Write succeed only on an open
 * view. RawObject plants files made with raw system calls to test stale, empty, widely readable,
 * linked and foreign blocks. Child drives a helper program over its stdin and stdout to test what
 * happens when the creating process is killed, exits or execs.
 */
#include "sharemem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <atomic>
#include <climits>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "child_process.h"
#include "sharedblock.h"
#include "test_support.h"

using namespace kv;

namespace {

// Names unique to this process and call: suites of other builds may run
// at the same time under the same user.
std::string uniqueName() {
  // The atomic counter keeps names distinct across threads of one test, and the pid keeps them
  // distinct across processes.
  static std::atomic<int> counter{0};
  return "kvtest_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
}

// Sets the name, size and access mode that the later create and open calls on mem work with.
void setUp(TShareMem& mem, const std::string& name, std::int32_t size, EAccessMode mode) {
  mem.ShareMemName = name;
  mem.ShareMemSize = size;
  mem.AccessMode = mode;
}

// A block made directly with the system calls, as another program of ours
// (or a hostile one) might leave it.
class RawObject {
 public:
  RawObject(const std::string& name, off_t size, mode_t mode, bool locked, uid_t owner = ::geteuid()) {
    path_ = SharedBlock::filePath(name).value_or("");
    // O_EXCL makes a leftover file of the same name fail the test instead of being reused. The
    // mode given to open is reduced by the umask, so fchmod then applies it exactly, for instance
    // the group and other read bits of 0644.
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    EXPECT_GE(fd_, 0);
    ::fchmod(fd_, mode);
    EXPECT_EQ(::ftruncate(fd_, size), 0);
    // Only root may hand a file to another uid, and callers pass another owner only when running
    // as root.
    if (owner != ::geteuid()) {
      EXPECT_EQ(::fchown(fd_, owner, owner), 0);
    }
    // A write lock over the whole file (offset 0, length 0) held on the open file description
    // marks a live creator; the unlocked case below stands for a creator that has gone.
    if (locked) {
      struct flock fl {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      EXPECT_EQ(::fcntl(fd_, F_OFD_SETLK, &fl), 0);
    }
  }
  // Unlinks only while the path still leads to the inode created here, because a test may have
  // replaced the file at that name with a new block that must not be removed by this object.
  ~RawObject() {
    struct stat mine {};
    struct stat now {};
    if (::fstat(fd_, &mine) == 0 && ::lstat(path_.c_str(), &now) == 0 && mine.st_ino == now.st_ino)
      ::unlink(path_.c_str());
    ::close(fd_);
  }

 private:
  std::string path_;
  int fd_ = -1;
};

// The second process (tests/shared/helpers/sharemem_child.cpp).
class Child {
 public:
  // Starts the helper program named by KV_SHAREMEM_CHILD with the mode and block arguments each
  // test passes, and fails the test if it does not start.
  explicit Child(const QStringList& args) {
    process_.setProgram(QStringLiteral(KV_SHAREMEM_CHILD));
    process_.setArguments(args);
    process_.start();
    EXPECT_TRUE(process_.waitForStarted());
  }
  ~Child() {
    // Closing stdin lets a child that waits on its input end by itself; it is killed only if it
    // has not ended within 30 seconds.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(30000)) kill();
  }
  // The child's next line of output ("" when it ended without one).
  std::string line() {
    // Waits up to 30 seconds for each chunk until a whole line is buffered; a timeout or the end
    // of output returns the empty string, which no caller's expected line matches.
    while (!process_.canReadLine()) {
      if (!process_.waitForReadyRead(30000)) return "";
    }
    return process_.readLine().trimmed().toStdString();
  }
  void send(const char* text) {
    process_.write(text);
    process_.waitForBytesWritten();
  }
  // Ends the child the normal way, by closing its input, so its own clean-up runs, unlike kill.
  void finish() {
    process_.closeWriteChannel();
    process_.waitForFinished(30000);
  }
  void kill() {
    process_.kill();  // SIGKILL: no clean-up runs
    process_.waitForFinished(30000);
  }

 private:
  QProcess process_;
};

// Opens the block read-only as a 4-byte view in a fresh TShareMem and returns its first int32, or
// -1 when the open fails; status, if given, receives the open result.
std::int32_t readValue(const std::string& name, int* status = nullptr) {
  TShareMem mem;
  setUp(mem, name, 4, AM_READ);
  int s = mem.OpenShareMem();
  if (status) *status = s;
  std::int32_t value = -1;
  if (s == SM_OK) {
    EXPECT_TRUE(mem.Read(&value, 0, 4));
  }
  return value;
}

}  // namespace

TEST(ShareMem, StatusCodes) {
  enum Op { Create1, Create0, Open };
  const std::string existing = uniqueName();
  TShareMem owner;
  setUp(owner, existing, 4, AM_RDWR);
  // owner keeps a live block under existing for the whole test, for the cases that create or open
  // an existing name.
  ASSERT_EQ(owner.CreateShareMem(1), SM_OK);

  const std::string zeroSized = uniqueName(), open644 = uniqueName(), stale = uniqueName();
  // zero is locked with size 0, wide is locked with mode 0644, and left is unlocked, as a file
  // whose creator has exited would be.
  RawObject zero(zeroSized, 0, 0600, true);
  RawObject wide(open644, 4, 0644, true);
  RawObject left(stale, 4, 0600, false);
  // 300 characters is too long for a single file name, so both create and open fail.
  const std::string tooLong(300, 'n');
  // A link in a block's place, to a file that must stay as it is.
  kvtest::TempDir elsewhere;
  const std::string target = elsewhere.file("target"), linked = uniqueName();
  kvtest::writeBytes(target, "keep");
  // A symbolic link sits at the block's file path and points to a file in another folder.
  ASSERT_EQ(::symlink(target.c_str(), SharedBlock::filePath(linked)->c_str()), 0);
  // Where the tests run as root: a live block under our name that belongs to
  // another user.
  const std::string foreign = uniqueName();
  std::optional<RawObject> theirs;
  // Only root can give the file another owner, so the foreign-block fixture and its checks exist
  // only when running as root.
  if (::geteuid() == 0) theirs.emplace(foreign, 4, 0600, true, 65534);

  // One create or open attempt: the name, the size asked for, which call to make and the status it
  // must return.
  struct Case {
    const char* what;
    std::string name;
    std::int32_t size;
    Op op;
    int status;
  } cases[] = {
      {"empty name and size 0", "", 0, Create1, SM_ERR_NAME},
      {"empty name", "", 4, Create0, SM_ERR_NAME},
      {"size 0", uniqueName(), 0, Create1, SM_ERR_SIZE},
      {"negative size", uniqueName(), -1, Create0, SM_ERR_SIZE},
      {"new block", uniqueName(), 4, Create1, SM_OK},
      {"existing, fail if exists", existing, 4, Create1, SM_ERR_EXISTS},
      {"existing, take it", existing, 4, Create0, SM_OK},
      {"existing, open", existing, 4, Open, SM_OK},
      {"no such block", uniqueName(), 4, Open, SM_ERR_OPEN},
      {"open with an empty name", "", 0, Open, SM_ERR_OPEN},
      {"name too long to create", tooLong, 4, Create1, SM_ERR_CREATE},
      {"name too long to open", tooLong, 4, Open, SM_ERR_OPEN},
      {"live block of size 0", zeroSized, 4, Open, SM_ERR_MAP},
      {"block others may read: open", open644, 4, Open, SM_ERR_OPEN},
      {"block others may read: replaced by a creator", open644, 4, Create1, SM_OK},
      {"creator gone: open", stale, 4, Open, SM_ERR_OPEN},
      {"creator gone: create", stale, 4, Create1, SM_OK},
      {"a link: open", linked, 4, Open, SM_ERR_OPEN},
      {"a link: replaced by a creator", linked, 4, Create1, SM_OK},
  };
  for (const auto& c : cases) {
    TShareMem mem;
    setUp(mem, c.name, c.size, AM_READ);
    // Every case uses a fresh object in AM_READ mode; Create1 passes 1, which refuses a live block
    // with SM_ERR_EXISTS, and Create0 passes 0, which takes it over.
    int status = c.op == Open ? mem.OpenShareMem() : mem.CreateShareMem(c.op == Create1 ? 1 : 0);
    EXPECT_EQ(status, c.status) << c.what;
  }
  // Creating over the link replaced the link itself, and the file it pointed to still holds its
  // original bytes.
  EXPECT_EQ(kvtest::readBytes(target), "keep") << "a link is never followed";

  if (theirs) {
    TShareMem mem;
    setUp(mem, foreign, 4, AM_RDWR);
    EXPECT_EQ(mem.OpenShareMem(), SM_ERR_OPEN) << "another user's block is nobody's";
    EXPECT_EQ(mem.CreateShareMem(1), SM_OK) << "and never counts as a live instance";
    // After taking the name from the foreign file, the new block opens and reads as zero.
    ASSERT_EQ(mem.OpenShareMem(), SM_OK);
    std::int32_t v = 0;
    ASSERT_TRUE(mem.Read(&v, 0, 4));
    EXPECT_EQ(v, 0);
  }
}

TEST(ShareMem, NothingWithoutASessionFolder) {
  // A runtime folder that others may enter is refused, and with it every
  // block.
  kvtest::TempDir runtime;
  ::chmod(runtime.path().c_str(), 0755);
  // XDG_RUNTIME_DIR points at a folder with mode 0755, which the block code refuses, so both
  // create and open fail.
  kvtest::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path());
  TShareMem mem;
  setUp(mem, uniqueName(), 4, AM_RDWR);
  EXPECT_EQ(mem.CreateShareMem(1), SM_ERR_CREATE);
  EXPECT_EQ(mem.OpenShareMem(), SM_ERR_OPEN);
  // Neither failed call may leave a file behind in the refused folder.
  EXPECT_TRUE(std::filesystem::is_empty(runtime.path()));
}

TEST(ShareMem, ReadAndWriteStayInsideTheView) {
  const std::string name = uniqueName();
  TShareMem owner;
  setUp(owner, name, 8, AM_RDWR);
  char buf[16] = {};
  // Read and Write fail before any create, and again after create until OpenShareMem maps a view.
  EXPECT_FALSE(owner.Read(buf, 0, 1));  // nothing open yet
  EXPECT_FALSE(owner.Write("x", 0, 1));
  ASSERT_EQ(owner.CreateShareMem(1), SM_OK);
  EXPECT_FALSE(owner.Read(buf, 0, 1));  // created, no view yet
  ASSERT_EQ(owner.OpenShareMem(), SM_OK);

  // For an 8-byte view, a range passes only when offset and count are both at least 0 and offset +
  // count is at most 8. So {8, 0} passes and {5, 4} ends at 9 and fails. The INT_MAX and INT_MIN
  // cases have sums outside a 32-bit int, and they must still be rejected.
  struct Case {
    std::int32_t offset;
    std::int32_t count;
    bool ok;
  } cases[] = {
      {0, 8, true},   {4, 4, true},   {8, 0, true},        {5, 4, false},       {8, 1, false},
      {-1, 2, false}, {0, -1, false}, {INT_MAX, 2, false}, {2, INT_MAX, false}, {INT_MIN, 4, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(owner.Write("abcdefghijklmnop", c.offset, c.count), c.ok) << c.offset << "," << c.count;
    EXPECT_EQ(owner.Read(buf, c.offset, c.count), c.ok) << c.offset << "," << c.count;
  }
  ASSERT_TRUE(owner.Write("01234567", 0, 8));

  // The view's real size counts, not the size a reader asks for.
  TShareMem small, large;
  // small asks for 2 bytes and large for 16, but both map the owner's 8-byte block: small still
  // reads all 8 bytes, and large cannot read past 8.
  setUp(small, name, 2, AM_READ);
  setUp(large, name, 16, AM_RDWR);
  ASSERT_EQ(small.OpenShareMem(), SM_OK);
  ASSERT_EQ(large.OpenShareMem(), SM_OK);
  ASSERT_TRUE(small.Read(buf, 0, 8));
  EXPECT_EQ(std::string(buf, 8), "01234567");
  // An AM_READ view rejects every write.
  EXPECT_FALSE(small.Write("x", 0, 1));  // a read-only view
  EXPECT_FALSE(large.Read(buf, 8, 4));
  // A write through large at offset 6 lands in the same block, so the owner sees bytes 6 and 7
  // change to AB.
  EXPECT_TRUE(large.Write("AB", 6, 2));
  ASSERT_TRUE(owner.Read(buf, 0, 8));
  EXPECT_EQ(std::string(buf, 8), "012345AB");
}

TEST(ShareMem, CloseAndRepeatedCalls) {
  TShareMem fresh;
  // Closing an object that never created or opened anything returns 0, and so does closing it
  // again.
  EXPECT_EQ(fresh.CloseShareMem(), 0);
  EXPECT_EQ(fresh.CloseShareMem(), 0);

  const std::string a = uniqueName(), b = uniqueName();
  {
    TShareMem mem;
    setUp(mem, a, 4, AM_RDWR);
    ASSERT_EQ(mem.CreateShareMem(1), SM_OK);
    // Creating again first releases the block held: it is made anew.
    EXPECT_EQ(mem.CreateShareMem(1), SM_OK);
    ASSERT_EQ(mem.OpenShareMem(), SM_OK);
    ASSERT_EQ(mem.OpenShareMem(), SM_OK);  // a second open keeps ownership
    std::int32_t v = 7;
    ASSERT_TRUE(mem.Write(&v, 0, 4));
    EXPECT_EQ(readValue(a), 7);
    // With a new name, a create releases block a before making b, so readers can no longer find a.
    mem.ShareMemName = b;
    ASSERT_EQ(mem.CreateShareMem(1), SM_OK);
    int status = 0;
    readValue(a, &status);
    EXPECT_EQ(status, SM_ERR_OPEN);  // the first block went with the second create
    EXPECT_EQ(mem.CloseShareMem(), 0);
    // A second close of the same object also returns 0, and b is gone after the first.
    EXPECT_EQ(mem.CloseShareMem(), 0);
    readValue(b, &status);
    EXPECT_EQ(status, SM_ERR_OPEN);
    // Created again so that the end of this scope, not an explicit close, is what removes b.
    ASSERT_EQ(mem.CreateShareMem(1), SM_OK);
  }
  int status = 0;
  readValue(b, &status);
  EXPECT_EQ(status, SM_ERR_OPEN);  // the destructor closed it

  // A reader that opens again looks the name up again.
  TShareMem owner, reader;
  setUp(owner, a, 4, AM_RDWR);
  setUp(reader, a, 4, AM_READ);
  ASSERT_EQ(owner.CreateShareMem(1), SM_OK);
  ASSERT_EQ(reader.OpenShareMem(), SM_OK);
  // Once owner closes, the name leads nowhere. reader's second open looks it up anew and fails,
  // leaving reader without a view, so Read fails too.
  owner.CloseShareMem();
  EXPECT_EQ(reader.OpenShareMem(), SM_ERR_OPEN);
  char c;
  EXPECT_FALSE(reader.Read(&c, 0, 1));
}

TEST(ShareMem, LockIsReentrantOnOneThread) {
  TShareMem mem;
  setUp(mem, uniqueName(), 4, AM_RDWR);
  ASSERT_EQ(mem.CreateShareMem(1), SM_OK);
  ASSERT_EQ(mem.OpenShareMem(), SM_OK);
  // Write and Read succeed while this thread holds Lock on the same object, so they must not wait
  // for that lock.
  ASSERT_TRUE(mem.Lock());
  std::int32_t v = 5, w = 0;
  EXPECT_TRUE(mem.Write(&v, 0, 4));
  EXPECT_TRUE(mem.Read(&w, 0, 4));
  mem.UnLock();
  EXPECT_EQ(w, 5);
}

// Eight threads wait for go and then call CreateShareMem(1) on one name at once; exactly one gets
// SM_OK and the rest SM_ERR_EXISTS. Twenty rounds make an outcome that depends on timing more
// likely to show.
TEST(ShareMem, ThreadsRacingToCreateGiveOneOwner) {
  for (int round = 0; round < 20; ++round) {
    const std::string name = uniqueName();
    constexpr int kThreads = 8;
    // One TShareMem per thread, so the threads share only the name.
    std::vector<TShareMem> mems(kThreads);
    std::vector<int> status(kThreads, -1);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      setUp(mems[i], name, 4, AM_RDWR);
      threads.emplace_back([&, i] {
        while (!go) std::this_thread::yield();
        status[i] = mems[i].CreateShareMem(1);
      });
    }
    go = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(std::count(status.begin(), status.end(), SM_OK), 1) << "round " << round;
    EXPECT_EQ(std::count(status.begin(), status.end(), SM_ERR_EXISTS), kThreads - 1) << "round " << round;
  }
}

// The test waits for the child's "created 0" line before reading, so the block exists and holds
// 123456 when readValue runs.
TEST(ShareMemProcesses, ChildCreatesParentReadsAndKillFreesIt) {
  const std::string name = uniqueName();
  {
    Child child({"create", QString::fromStdString(name), "4", "123456"});
    ASSERT_EQ(child.line(), "created 0");
    EXPECT_EQ(readValue(name), 123456);

    TShareMem second;
    setUp(second, name, 4, AM_RDWR);
    // While the child lives, its block counts as live: create with 1 is refused, and create with 0
    // takes over the same block and reads the child's value.
    EXPECT_EQ(second.CreateShareMem(1), SM_ERR_EXISTS);
    EXPECT_EQ(second.CreateShareMem(0), SM_OK);
    ASSERT_EQ(second.OpenShareMem(), SM_OK);
    std::int32_t v = 0;
    ASSERT_TRUE(second.Read(&v, 0, 4));
    EXPECT_EQ(v, 123456);
    second.CloseShareMem();

    // Even after a kill the name no longer opens, and a new creator gets a zero-filled block
    // rather than the child's 123456.
    child.kill();
    int status = 0;
    readValue(name, &status);
    EXPECT_EQ(status, SM_ERR_OPEN);

    TShareMem next;
    setUp(next, name, 4, AM_RDWR);
    ASSERT_EQ(next.CreateShareMem(1), SM_OK);
    ASSERT_EQ(next.OpenShareMem(), SM_OK);
    v = -1;
    ASSERT_TRUE(next.Read(&v, 0, 4));
    EXPECT_EQ(v, 0);
  }
  // A child that ends normally takes its block along.
  Child child({"create", QString::fromStdString(name), "4", "9"});
  ASSERT_EQ(child.line(), "created 0");
  EXPECT_EQ(readValue(name), 9);
  // Closing the child's input lets it end normally and run its own clean-up, after which the name
  // no longer opens.
  child.finish();
  int status = 0;
  readValue(name, &status);
  EXPECT_EQ(status, SM_ERR_OPEN);
}

TEST(ShareMemProcesses, ProgramStartedByTheCreatorDoesNotKeepTheBlock) {
  const std::string name = uniqueName();
  // The creator replaces itself by another program: nothing of the block may
  // survive into it.
  Child child({"create-exec", QString::fromStdString(name), "4", "77"});
  // Both lines are read before checking, so the check runs while the program that replaced the
  // creator is still running.
  ASSERT_EQ(child.line(), "created 0");
  ASSERT_EQ(child.line(), "waiting");
  int status = 0;
  readValue(name, &status);
  EXPECT_EQ(status, SM_ERR_OPEN);
  TShareMem mem;
  setUp(mem, name, 4, AM_RDWR);
  EXPECT_EQ(mem.CreateShareMem(1), SM_OK);
}

TEST(ShareMemProcesses, SimultaneousCreatorsGiveOneOwner) {
  for (int round = 0; round < 5; ++round) {
    const std::string name = uniqueName();
    std::vector<std::unique_ptr<Child>> children;
    for (int i = 0; i < 4; ++i) {
      // Each child must report armed before the next one starts, so all four are waiting when the
      // go lines are sent.
      children.push_back(std::make_unique<Child>(QStringList{"race", QString::fromStdString(name), "4"}));
      ASSERT_EQ(children.back()->line(), "armed");
    }
    // The go lines are sent one after another with no wait in between, so the four creates run
    // nearly together.
    for (auto& c : children) c->send("go\n");
    int owners = 0, exists = 0;
    for (auto& c : children) {
      std::string line = c->line();
      // Each child prints one result line, and "0" and "1" are counted as the winner and as
      // refused creators.
      owners += line == "0";
      exists += line == "1";
    }
    EXPECT_EQ(owners, 1) << "round " << round;
    EXPECT_EQ(exists, 3) << "round " << round;
  }
}

TEST(ShareMem, OwnerCanAlwaysBeFoundByName) {
  // Creators come and go under one name; whoever wins must own the block
  // that the name leads to, not one its predecessor just removed.
  const std::string name = uniqueName();
  std::atomic<int> lost{0}, owned{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 300; ++i) {
        TShareMem mem;
        setUp(mem, name, 4, AM_RDWR);
        // Only a thread whose create succeeded probes; a read-only open by the same name right
        // after must find its block, or lost counts it. Each mem ends with its iteration, so
        // blocks under the name keep coming and going.
        if (mem.CreateShareMem(1) != SM_OK) continue;
        ++owned;
        TShareMem probe;
        setUp(probe, name, 4, AM_READ);
        if (probe.OpenShareMem() != SM_OK) ++lost;
      }
    });
  }
  for (auto& t : threads) t.join();
  // At least one create must have succeeded, or the lost check would have tested nothing.
  EXPECT_GT(owned.load(), 0);
  EXPECT_EQ(lost.load(), 0);
}
