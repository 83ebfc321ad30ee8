#include "openalways.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kv {

FileData readWholeFileCreating(const std::string& fsPath, std::uint64_t maxBytes) {
  // O_NONBLOCK: a FIFO under the name must not block us; O_CREAT without
  // O_TRUNC never touches an existing file.
  int fd = ::open(fsPath.c_str(), O_RDONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    FileData r;
    r.errnum = errno;
    r.error = std::strerror(r.errnum);
    return r;
  }
  ::close(fd);
  return readWholeFile(fsPath, maxBytes);
}

}  // namespace kv
