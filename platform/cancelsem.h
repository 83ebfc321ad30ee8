#pragma once
// A counting semaphore whose waiters can be released for good: a thread that
// waits for the GUI thread to handle its report must not hang when the
// program shuts down before the report is handled.
#include <condition_variable>
#include <mutex>

namespace kv {

class CancelableSemaphore {
 public:
  // Adds one to the count and wakes one waiter.
  void Release();
  // Waits until the count is above 0 and takes one: true. False, at once,
  // once Cancel has been called (also for waits that started before it).
  bool Acquire();
  // Ends every wait, now and later.
  void Cancel();
  bool Canceled() const;

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  long count_ = 0;
  bool canceled_ = false;
};

}  // namespace kv
