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
  return ::setpriority(PRIO_PROCESS, threadId(), 19) == 0;
}

int currentThreadNice() {
  errno = 0;
  return ::getpriority(PRIO_PROCESS, threadId());
}

}  // namespace kv
