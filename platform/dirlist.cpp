/*
 * Lists a folder's visible entries and sorts them so that their order stays the same between runs.
 * readDir does the work and gives nothing when the folder cannot be opened; listDir turns that
 * into an empty list; nameOrderLess compares two names the way readDir's sort does.
 */
#include "dirlist.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "gbk.h"
#include "paths.h"

namespace kv {

bool nameOrderLess(const std::string& a, const std::string& b) {
  std::string ua = gbk::upper(a), ub = gbk::upper(b);
  // Names equal but for case fall back to their bytes, so "README" sorts before "readme" ('R' is
  // 0x52, 'r' 0x72) and no two distinct names tie.
  if (ua != ub) return ua < ub;
  return a < b;
}

std::vector<DirEntry> listDir(const std::string& fsDir) {
  return readDir(fsDir).value_or(std::vector<DirEntry>());
}

std::optional<std::vector<DirEntry>> readDir(const std::string& fsDir) {
  std::vector<DirEntry> out;
  // An empty path stands for the current folder.
  DIR* d = ::opendir(fsDir.empty() ? "." : fsDir.c_str());
  if (!d) return std::nullopt;
  std::string base = fsDir;
  if (!base.empty() && base.back() != '/') base += '/';
  while (dirent* e = ::readdir(d)) {
    std::string fsName = e->d_name;
    // Skips ".", ".." and hidden names alike, since each starts with a dot.
    if (fsName.empty() || fsName[0] == '.') continue;
    DirEntry entry;
    entry.fsPath = base + fsName;
    entry.name = path::fromFs(fsName);
    // The kind the folder records spares a look-up per name; a link, or a
    // file system that records none, is looked up.
    if (e->d_type == DT_DIR || e->d_type == DT_REG) {
      entry.isDir = e->d_type == DT_DIR;
      entry.isFile = e->d_type == DT_REG;
    } else if (struct stat st; ::fstatat(::dirfd(d), e->d_name, &st, 0) == 0) {
      entry.isDir = S_ISDIR(st.st_mode);
      entry.isFile = S_ISREG(st.st_mode);
    }
    out.push_back(std::move(entry));
  }
  ::closedir(d);
  // Each name's key made once, not at every comparison.
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(out.size());
  for (std::size_t i = 0; i < out.size(); ++i) keys.emplace_back(gbk::upper(out[i].name), i);
  std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return out[a.second].name < out[b.second].name;
  });
  std::vector<DirEntry> sorted;
  sorted.reserve(out.size());
  for (const auto& k : keys) sorted.push_back(std::move(out[k.second]));
  return sorted;
}

}  // namespace kv
