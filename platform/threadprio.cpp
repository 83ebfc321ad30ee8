/*
 * Reads or lowers the nice value of the calling thread alone, naming it by its kernel thread id
 * from gettid.
 */
#include "threadprio.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace kv {

namespace {
id_t threadId() {
  return static_cast<id_t>(::syscall(SYS_gettid));
}
}  // namespace

bool setCurrentThreadLowestPriority() {
  errno = 0;
  const int normal = ::getpriority(PRIO_PROCESS, threadId());
  // -1 is also a valid nice value, so only errno, cleared beforehand, marks a failure. Nice 0
  // becomes 2; nice 18 is held at 19.
  if (normal == -1 && errno != 0) return false;
  const int lowest = normal + kLowestPrioritySteps;
  return ::setpriority(PRIO_PROCESS, threadId(), lowest > 19 ? 19 : lowest) == 0;
}

int currentThreadNice() {
  errno = 0;
  return ::getpriority(PRIO_PROCESS, threadId());
}

}  // namespace kv
