#include "appdirs.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "file.h"
#include "paths.h"

namespace kv::appdirs {

namespace {

// An XDG folder variable counts only when it holds an absolute path.
std::string xdgOr(const char* name, const char* fallbackBelowHome) {
  const char* v = std::getenv(name);
  if (v && v[0] == '/') return v;
  return homeFsPath() + "/" + fallbackBelowHome;
}

std::string asDirText(const std::string& fsPath) {
  std::string gbk = path::fromFs(fsPath);
  if (gbk.empty() || gbk.back() != '/') gbk += '/';
  return gbk;
}

std::mutex tempMutex;
std::string tempFs;   // file-system path of the private folder, empty when none
pid_t tempOwner = 0;  // a forked child must not remove its parent's folder

void removeAtExit() {
  removePrivateTempDir();
}

}  // namespace

std::string homeFsPath() {
  const char* home = std::getenv("HOME");
  if (home && home[0]) return home;
  struct passwd pw;
  struct passwd* found = nullptr;
  std::string buf(16384, '\0');
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0])
    return found->pw_dir;
  return "/tmp";
}

std::string programDir() {
  std::string buf(4096, '\0');
  while (true) {
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return "./";
    if (static_cast<std::size_t>(n) < buf.size()) {
      buf.resize(static_cast<std::size_t>(n));
      break;
    }
    if (buf.size() >= (1u << 20)) return "./";
    buf.resize(buf.size() * 2);
  }
  // An executable replaced while running is shown as "... (deleted)".
  constexpr std::string_view kDeleted = " (deleted)";
  if (buf.size() > kDeleted.size() &&
      buf.compare(buf.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
    buf.resize(buf.size() - kDeleted.size());
  std::size_t slash = buf.rfind('/');
  return asDirText(slash == std::string::npos ? "." : buf.substr(0, slash + 1));
}

std::string configFsPath() {
  return xdgOr("XDG_CONFIG_HOME", ".config");
}

std::string cacheFsPath() {
  return xdgOr("XDG_CACHE_HOME", ".cache");
}

std::string configDir() {
  std::string dir = configFsPath();
  makeDirs(dir);
  return asDirText(dir);
}

std::string dataDir(std::string_view programName) {
  std::string dir = path::toFs(path::join(path::fromFs(xdgOr("XDG_DATA_HOME", ".local/share")), programName));
  makeDirs(dir);
  return asDirText(dir);
}

std::string privateTempDir() {
  std::lock_guard<std::mutex> lock(tempMutex);
  if (!tempFs.empty() && tempOwner == getpid()) return asDirText(tempFs);
  const char* base = std::getenv("TMPDIR");
  std::string dir = base && base[0] == '/' ? base : "/tmp";
  std::string tmpl = dir + "/kv-XXXXXX";
  if (!::mkdtemp(tmpl.data())) return {};  // mkdtemp makes it 0700
  static bool registered = false;
  if (!registered) {
    std::atexit(removeAtExit);
    registered = true;
  }
  tempFs = tmpl;
  tempOwner = getpid();
  return asDirText(tempFs);
}

void removePrivateTempDir() {
  std::lock_guard<std::mutex> lock(tempMutex);
  if (tempFs.empty() || tempOwner != getpid()) return;
  std::error_code ec;
  std::filesystem::remove_all(tempFs, ec);
  tempFs.clear();
}

std::string writableDirFor(std::string_view programDir, std::string_view programName) {
  // Only trying tells: access() ignores read-only mounts and ACLs differ.
  // A file with no name where the file system makes one: nothing is left
  // should the program be killed meanwhile.
  const std::string dirFs = path::toFs(programDir.empty() ? std::string("/") : std::string(programDir));
  int fd = ::open(dirFs.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::string probe = path::toFs(path::join(programDir, ".kv-probe-XXXXXX"));
    fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(probe.c_str());
  }
  if (fd >= 0) {
    ::close(fd);
    return path::withTrailingSep(programDir.empty() ? std::string("/") : std::string(programDir));
  }
  return dataDir(programName);
}

}  // namespace kv::appdirs
