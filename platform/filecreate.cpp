#include "filecreate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

bool createFileIfMissing(const std::string& fsPath) {
  if (fsPath.empty()) return false;
  int fd = ::open(fsPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd >= 0) ::close(fd);
  struct stat st;
  return ::stat(fsPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isWritableDir(const std::string& fsDir) {
  struct stat st;
  if (fsDir.empty() || ::stat(fsDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return ::access(fsDir.c_str(), W_OK | X_OK) == 0;
}

}  // namespace kv
