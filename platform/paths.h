#pragma once
// Paths held as GBK texts (as written on Windows) and the file system's byte
// paths. Texts written on Windows use "\" and ignore case; a path read from a
// data file must stay inside the folder it is relative to.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "file.h"

namespace kv {
class HeldFolder;
}

namespace kv::path {

// Whether a path holds a NUL byte. The kernel would end a name there ("..\0"
// passes every check as a name and then climbs as ".."), so such a path
// names nothing and every helper here refuses it.
inline bool hasNul(std::string_view p) {
  return p.find('\0') != std::string_view::npos;
}

// "\" becomes "/" where it is a single-byte character (never the second byte
// of a double-byte character).
std::string slashes(std::string_view gbk);

// Whether two GBK path texts name the same place by their text alone: ASCII
// letters in either case, "\" and "/" the same separator where each is a
// single-byte character, a run of separators as one. The disk is not asked.
bool sameNoCase(std::string_view a, std::string_view b);
// The same, with letters in the same case: a folder on Linux may hold names
// that differ only in case.
bool samePlace(std::string_view a, std::string_view b);

// The file-system path for a GBK path text. Each component is found on its
// own, in the forms diskForms gives, else as a name of its folder equal to
// it ignoring case. When only the last component has no match (a file not
// written yet), its first form below its folder as found; when another has
// none, each component in its first form. Empty for a path with a NUL byte.
std::string toFs(std::string_view gbk);

// The names one GBK path component may have on disk, in the order they are
// tried: its UTF-8 form, then its raw bytes when they differ; its raw bytes
// first when some are no GBK character (the UTF-8 form holds "?" for them
// and names another file). None for a name with a NUL byte.
std::vector<std::string> diskForms(std::string_view gbkName);

// A folder's names, for finding a component ignoring case.
class FolderNames {
 public:
  // The names of the folder open as dirFd; null when it cannot be listed.
  static std::shared_ptr<FolderNames> of(int dirFd);
  void add(std::string diskName);
  bool has(const std::string& diskName) const { return names_.count(diskName) != 0; }
  // The name equal ignoring case to a GBK component (a name on disk
  // compares by its UTF-8 form, or its raw GBK bytes read as GBK), the first
  // in name order when several are; null when none.
  const std::string* matchNoCase(std::string_view gbkName) const;
  std::size_t size() const { return names_.size(); }

 private:
  std::unordered_set<std::string> names_;
  std::unordered_map<std::string, std::string> byFolded_;
};

// What the case-insensitive match has learnt of the disk: each folder's
// listing and the folders already matched. With one cache for a batch of
// look-ups (a page naming thousands of pictures), each folder is listed at
// most once, so a batch costs time linear in its names. It keeps what the
// disk held when first asked: use it for one batch, then let it go.
class FolderCache {
 public:
  // The path on disk that a GBK path text ("/" separators) names, each
  // component found as toFs finds it; nothing when one has no match.
  std::optional<std::string> resolve(const std::string& gbk);
  // Whether something of that file-system path exists: from its folder's
  // listing when the cache holds it, else asked of the disk.
  bool exists(const std::string& fsPath) const;
  // A file-system path with its links and ".." resolved (as isInside takes
  // it), each folder resolved once.
  std::optional<std::string> resolved(const std::string& fsPath);

 private:
  // The first name in fsDir (a file-system folder path, ending with "/")
  // that equals a GBK name ignoring case; null when none or the folder
  // cannot be listed.
  const std::string* match(const std::string& fsDir, std::string_view gbkName);

  // By folder path (ending with "/", or "." for the current folder); null
  // when the folder could not be listed.
  std::unordered_map<std::string, std::shared_ptr<FolderNames>> listings_;
  // Path prefixes as asked, and what they matched on disk (nothing: no match).
  std::unordered_map<std::string, std::optional<std::string>> prefixes_;
  // Folders (file-system paths) and what they resolve to.
  std::unordered_map<std::string, std::optional<std::string>> resolved_;

 public:
  // The folder of a GBK text held open for the batch (opened on first ask);
  // null when it cannot be opened.
  std::shared_ptr<const HeldFolder> held(const std::string& dirGbk);

 private:
  std::unordered_map<std::string, std::shared_ptr<const HeldFolder>> held_;
};
// toFs, learning from and adding to cache.
std::string toFs(std::string_view gbk, FolderCache& cache);
// A file-system path back to a GBK text ("/" kept).
std::string fromFs(std::string_view fsPath);
// The same, taken name by name, for a text that must find that very path
// again: a name in UTF-8 becomes GBK, one in other bytes keeps them; nothing
// when a name in UTF-8 holds a character GBK lacks (fromFs writes "?").
std::optional<std::string> textOfFs(std::string_view fsPath);

bool fileExists(std::string_view gbk);  // a regular file
bool dirExists(std::string_view gbk);

// Whether a relative path from a data file stays inside its folder: not
// absolute (no leading "/" or "\", no drive such as "C:\"; "a:b" is a
// name), no NUL byte, and ".." never climbs above its start.
bool staysInside(std::string_view relGbk);
// rel without its leading separators: below a folder that ends with one, a
// doubled separator ("lib\" + "\a.txt") names the same place as one.
std::string_view belowFolder(std::string_view relGbk);
// dir joined with rel (a "/" between them when needed), or nothing when rel
// leads elsewhere: by its text, or once symbolic links are resolved. A batch
// of look-ups passes its cache.
std::optional<std::string> joinInside(std::string_view dirGbk, std::string_view relGbk,
                                      FolderCache* cache = nullptr);
// Whether a path, with its symbolic links and ".." resolved, lies in dir
// (resolved alike) or is dir itself. Parts that do not exist are taken as
// written.
bool isInside(std::string_view dirGbk, std::string_view pathGbk, FolderCache* cache = nullptr);
// Opens for reading the regular file that a GBK path names, when the file
// opened lies in dir; an empty dir stands for the path's own folder. A path
// written below dir is found below dir held open, as HeldFolder::OpenFile
// finds it, so nothing swapped in after dir was opened can lead the read
// out; one written otherwise (dir reached by another name) is opened by its
// path and checked on the open file's real path. Not open when refused
// (errno EACCES for a file outside or a path with a NUL byte).
ReadFile openInside(std::string_view dirGbk, std::string_view pathGbk, FolderCache* cache = nullptr);
// Whether the path names a symbolic link itself (not followed).
bool isSymlink(std::string_view gbk);

// Whether a folder text ends with a separator. Here and in the name parts
// below, a "/" is always one (no GBK character holds it, and a name on disk
// in UTF-8 may end on what GBK reads as a lead byte); a "\" written on
// Windows is one where it is not the second byte of a character; a ":" is
// part of a name (a drive written in front keeps its "\" after it).
bool endsWithSep(std::string_view gbk);
// A "/" appended to a text that is not empty and does not end with one.
std::string withTrailingSep(std::string gbk);

// Joins two GBK path texts with one "/" between them.
std::string join(std::string_view dirGbk, std::string_view nameGbk);
// The folder part (up to and including the last separator) and the name part.
std::string dirOf(std::string_view gbk);
std::string nameOf(std::string_view gbk);
// The extension with its dot ("" when none), as ExtractFileExt gives it.
std::string extOf(std::string_view gbk);

}  // namespace kv::path
