// A file under a lease that another process holds: the folders the programs
// read through refuse it at once instead of waiting until the kernel breaks
// the lease, and open it as soon as the holder lets go.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "heldfolder.h"
#include "holding_process.h"
#include "paths.h"
#include "sealedfolder.h"
#include "test_support.h"

using namespace kv;
using kvtest::HoldingProcess;

TEST(LeasedFile, IsRefusedAtOnceWhileAnotherProcessHoldsItAndOpensOnceLetGo) {
  struct Way {
    const char* name;
    std::function<ReadFile(const std::string& dir, const std::string& leaf)> open;
  };
  const Way ways[] = {
      {"a dictionary's folder",
       [](const std::string& dir, const std::string& leaf) {
         auto folder = SealedFolder::Open(path::fromFs(dir));
         return folder ? folder->OpenRead(leaf) : ReadFile();
       }},
      {"a library's folder",
       [](const std::string& dir, const std::string& leaf) {
         auto folder = HeldFolder::Open(path::fromFs(dir));
         return folder ? folder->OpenFile(path::fromFs(leaf)) : ReadFile();
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    kvtest::TempDir tmp;
    const std::string bytes(256 * 1024, 'T');
    kvtest::writeBytes(tmp.file("titles.dat"), bytes);
    HoldingProcess holder(tmp.file("titles.dat"), O_RDONLY, HoldingProcess::leaseFile);
    ASSERT_TRUE(holder.held()) << std::strerror(holder.error());
    errno = 0;
    EXPECT_FALSE(way.open(tmp.path(), "titles.dat").isOpen());
    EXPECT_EQ(errno, EWOULDBLOCK);
    // Asked again, still refused: the lease is not waited out.
    EXPECT_FALSE(way.open(tmp.path(), "titles.dat").isOpen());
    holder.letGo();
    ReadFile f = way.open(tmp.path(), "titles.dat");
    ASSERT_TRUE(f.isOpen()) << std::strerror(errno);
    EXPECT_EQ(f.size(), static_cast<std::int64_t>(bytes.size()));
  }
}
