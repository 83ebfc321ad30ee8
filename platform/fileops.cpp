/*
 * Small POSIX file helpers: exclusive creation that removes a file it could not write whole,
 * removal that also succeeds when the name is already absent, a file's identity as device and
 * inode from stat, and a percent-encoded file URL. Both fileUrl overloads turn a GBK text into a
 * file-system path through path::toFs and then share fileUrlFromFs.
 */
#include "fileops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "fdio.h"
#include "paths.h"

namespace kv {

CreateResult createFileExclusive(const std::string& fsPath, const char* data, std::size_t size) {
  int fd = ::open(fsPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  // O_EXCL makes an existing name, a link included, fail with EEXIST, which is reported as Exists;
  // any other open error is Failed.
  if (fd < 0) return errno == EEXIST ? CreateResult::Exists : CreateResult::Failed;
  bool ok = fdio::writeAll(fd, data, size);
  // close can report a write error that was held back, so a failing close also counts as a failed
  // write.
  if (::close(fd) != 0) ok = false;
  // The partial file is unlinked so the name stays free for another try; the unlink's own result
  // is ignored.
  if (!ok) {
    ::unlink(fsPath.c_str());
    return CreateResult::Failed;
  }
  return CreateResult::Ok;
}

bool removeFile(const std::string& fsPath) {
  if (::unlink(fsPath.c_str()) == 0) return true;
  // An absent name counts as removed. Any other unlink error, such as EISDIR for a folder, returns
  // false.
  return errno == ENOENT;
}

std::optional<FileIdentity> fileIdentity(const std::string& fsPath) {
  struct stat st;
  if (::stat(fsPath.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::string fileUrlFromFs(std::string_view fsPath) {
  std::string abs(fsPath);
  if (abs.empty() || abs.front() != '/') {
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    if (!ec) abs = (cwd / std::filesystem::path(abs)).string();
  }
  static const char* hexDigits = "0123456789ABCDEF";
  std::string url = "file://";
  url.reserve(url.size() + abs.size() * 3);
  // Bytes are tested unsigned, so GBK lead bytes of 0x80 or more take the percent branch. For
  // example, a space becomes "%20" and byte 0xC4 becomes "%C4".
  for (unsigned char c : abs) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                c == '.' || c == '_' || c == '~' || c == '/';
    if (keep) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += hexDigits[c >> 4];
      url += hexDigits[c & 15];
    }
  }
  return url;
}

std::string fileUrl(std::string_view gbkPath) {
  return fileUrlFromFs(path::toFs(gbkPath));
}

std::string fileUrl(std::string_view gbkPath, path::FolderCache& folders) {
  return fileUrlFromFs(path::toFs(gbkPath, folders));
}

}  // namespace kv
