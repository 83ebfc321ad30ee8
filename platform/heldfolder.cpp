#include "heldfolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "paths.h"

namespace kv {

// First form: the folder is held, files are still found by path and checked
// on the open file. The walk below the descriptor replaces it.
std::shared_ptr<const HeldFolder> HeldFolder::Open(std::string_view dirGbk) {
  std::string text = path::withTrailingSep(std::string(dirGbk));
  const std::string fs = path::toFs(text.empty() ? std::string(".") : text);
  const int fd = ::open(fs.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::shared_ptr<const HeldFolder>(new HeldFolder(fd, std::move(text)));
}

HeldFolder::~HeldFolder() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> HeldFolder::Below(std::string_view p) const {
  if (!text_.empty() && p.compare(0, text_.size(), text_) == 0) return std::string(p.substr(text_.size()));
  if (!p.empty() && (p[0] == '/' || p[0] == '\\')) return std::nullopt;
  return std::string(p);
}

ReadFile HeldFolder::OpenFile(std::string_view p) const {
  auto rel = Below(p);
  if (!rel || !path::staysInside(*rel)) {
    errno = EACCES;
    return {};
  }
  return path::openInside(text_, path::join(text_, *rel));
}

bool HeldFolder::FileExists(std::string_view p) const {
  auto rel = Below(p);
  return rel && path::fileExists(path::join(text_, *rel));
}

bool HeldFolder::DirExists(std::string_view p) const {
  auto rel = Below(p);
  return rel && path::dirExists(path::join(text_, *rel));
}

}  // namespace kv
