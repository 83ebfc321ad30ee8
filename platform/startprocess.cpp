#include "startprocess.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include <QFile>
#include <QProcess>
#include <QStringList>

#include "paths.h"

namespace kv {
namespace {

// Descriptors this program holds without close-on-exec (the embedded
// browser's sockets among them) would live on in the started program and
// keep our helper processes waiting for it long after we have gone. The
// detached start runs no code of ours in the child, so they are marked here;
// whoever hands a descriptor to a child of its own maps it there explicitly.
void markInheritedCloseOnExec() {
  std::vector<int> fds;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    char* stop = nullptr;
    const long fd = std::strtol(name.c_str(), &stop, 10);
    if (stop && *stop == '\0' && fd > 2 && fd <= INT32_MAX) fds.push_back(static_cast<int>(fd));
  }
  for (int fd : fds) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

}  // namespace

bool DetachedProcessStarter::StartDetached(const AnsiString& program,
                                           const std::vector<AnsiString>& arguments) {
  if (program.empty()) return false;
  QStringList args;
  for (const AnsiString& a : arguments) {
    // argv cannot hold a NUL: the text ends there, as it would on a
    // command line.
    args << gbk::toQString(std::string_view(a).substr(0, a.find('\0')));
  }
  QString exe = QFile::decodeName(QByteArray::fromStdString(path::toFs(program)));
  markInheritedCloseOnExec();
  return QProcess::startDetached(exe, args);
}

}  // namespace kv
