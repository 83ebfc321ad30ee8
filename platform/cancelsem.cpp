/*
 * Guards count_ and canceled_ with one mutex, and waiters sleep on a single condition variable.
 */
#include "cancelsem.h"

namespace kv {

void CancelableSemaphore::Release() {
  {
    std::lock_guard lk(m_);
    ++count_;
  }
  cv_.notify_one();
}

bool CancelableSemaphore::Acquire() {
  std::unique_lock lk(m_);
  cv_.wait(lk, [&] { return canceled_ || count_ > 0; });
  // Cancellation wins: the result is false even when the count is still above 0.
  if (canceled_) return false;
  --count_;
  return true;
}

void CancelableSemaphore::Cancel() {
  {
    std::lock_guard lk(m_);
    canceled_ = true;
  }
  cv_.notify_all();
}

bool CancelableSemaphore::Canceled() const {
  std::lock_guard lk(m_);
  return canceled_;
}

}  // namespace kv
