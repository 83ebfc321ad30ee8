#include "dirlist.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "gbk.h"
#include "paths.h"

namespace kv {

bool nameOrderLess(const std::string& a, const std::string& b) {
  std::string ua = gbk::upper(a), ub = gbk::upper(b);
  if (ua != ub) return ua < ub;
  return a < b;
}

std::vector<DirEntry> listDir(const std::string& fsDir) {
  std::vector<DirEntry> out;
  DIR* d = ::opendir(fsDir.empty() ? "." : fsDir.c_str());
  if (!d) return out;
  std::string base = fsDir;
  if (!base.empty() && base.back() != '/') base += '/';
  while (dirent* e = ::readdir(d)) {
    std::string fsName = e->d_name;
    if (fsName.empty() || fsName[0] == '.') continue;
    DirEntry entry;
    entry.fsPath = base + fsName;
    entry.name = path::fromFs(fsName);
    struct stat st;
    if (::stat(entry.fsPath.c_str(), &st) == 0) {
      entry.isDir = S_ISDIR(st.st_mode);
      entry.isFile = S_ISREG(st.st_mode);
    }
    out.push_back(std::move(entry));
  }
  ::closedir(d);
  std::sort(out.begin(), out.end(),
            [](const DirEntry& a, const DirEntry& b) { return nameOrderLess(a.name, b.name); });
  return out;
}

}  // namespace kv
