#pragma once
// Small file operations by file-system path: exclusive creation (a name that
// already exists is never overwritten), removal, the identity of a file or
// folder (to notice one reached twice, through links or "."), and the file
// URL of a path.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

namespace path {
class FolderCache;
}

enum class CreateResult { Ok, Exists, Failed };

// Creates fsPath (mode 0600, failing when the name exists) and writes the
// bytes. A file that could not be written whole is removed again.
CreateResult createFileExclusive(const std::string& fsPath, const char* data, std::size_t size);

// Removes a file (not a folder); true when it is gone afterwards.
bool removeFile(const std::string& fsPath);

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
// Follows links; nothing when the path does not exist.
std::optional<FileIdentity> fileIdentity(const std::string& fsPath);

// "file://" and the absolute path, every byte outside the unreserved set
// percent-encoded, so the address is plain ASCII whatever the name holds.
std::string fileUrlFromFs(std::string_view fsPath);
// The same for a GBK path text (resolved through kv::path::toFs).
std::string fileUrl(std::string_view gbkPath);
// The same, resolving through folders of one batch (see FolderCache).
std::string fileUrl(std::string_view gbkPath, path::FolderCache& folders);

}  // namespace kv
