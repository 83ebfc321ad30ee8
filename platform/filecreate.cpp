#include "filecreate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fdio.h"

namespace kv {

bool createFileIfMissing(const std::string& fsPath) {
  if (fsPath.empty()) return false;
  // Non-blocking, so that a FIFO in the path cannot hang us; a dangling
  // link never makes a file where it leads.
  int fd = ::open(fsPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW,
                  fdio::kNewFileMode);
  if (fd >= 0) ::close(fd);
  struct stat st;
  return ::stat(fsPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace kv
