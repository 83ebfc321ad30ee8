#include "cancelsem.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kv;

namespace {

TEST(CancelableSemaphore, CountsAndCancelEndsEveryWait) {
  CancelableSemaphore s;
  s.Release();
  s.Release();
  EXPECT_TRUE(s.Acquire());
  EXPECT_TRUE(s.Acquire());

  bool got = true;
  std::thread waiter([&] { got = s.Acquire(); });  // waits: the count is 0
  s.Cancel();
  waiter.join();
  EXPECT_FALSE(got);
  s.Release();
  EXPECT_FALSE(s.Acquire());  // cancelled for good, even with a count
  EXPECT_TRUE(s.Canceled());
}

}  // namespace
