/*
 * Each check stats the path, following links; a path that cannot be stat'ed makes every check
 * false.
 */
#include "fileattr.h"

#include <sys/stat.h>

namespace kv {

bool pathExists(const std::string& fsPath) {
  struct stat st;
  return ::stat(fsPath.c_str(), &st) == 0;
}

bool isRegularFile(const std::string& fsPath) {
  struct stat st;
  return ::stat(fsPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isSpecialFile(const std::string& fsPath) {
  struct stat st;
  return ::stat(fsPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

bool isReadOnlyFile(const std::string& fsPath) {
  struct stat st;
  if (::stat(fsPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Only the owner's write bit counts; group and other bits are ignored.
  return (st.st_mode & S_IWUSR) == 0;
}

}  // namespace kv
