#pragma once
// The entries of one folder, in a stable order. Directory order on Linux is
// arbitrary; whatever numbers or lists entries must not change between runs.
#include <optional>
#include <string>
#include <vector>

namespace kv {

struct DirEntry {
  std::string name;     // as a GBK text
  std::string fsPath;   // the entry's file-system path
  bool isDir = false;   // after following a symbolic link
  bool isFile = false;  // a regular file, after following a symbolic link
};

// Entries of the folder at fsDir, without "." and "..", and without hidden
// ones (a name starting with "."). Sorted by name without regard to ASCII
// case, then byte for byte. Empty when the folder cannot be read.
std::vector<DirEntry> listDir(const std::string& fsDir);
// The same, nothing when the folder cannot be read: for whoever tells an
// empty folder from one it may not list.
std::optional<std::vector<DirEntry>> readDir(const std::string& fsDir);

// The order listDir uses.
bool nameOrderLess(const std::string& a, const std::string& b);

}  // namespace kv
