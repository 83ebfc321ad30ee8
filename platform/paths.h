#pragma once
// Paths held as GBK texts (as written on Windows) and the file system's byte
// paths. Texts written on Windows use "\" and ignore case; a path read from a
// data file must stay inside the folder it is relative to.
#include <optional>
#include <string>
#include <string_view>

namespace kv::path {

// "\" becomes "/" where it is a single-byte character (never the second byte
// of a double-byte character).
std::string slashes(std::string_view gbk);

// The file-system path for a GBK path text: the UTF-8 form when it exists,
// else the raw GBK bytes when they exist, else a case-insensitive match of
// each component; when nothing exists, the UTF-8 form.
std::string toFs(std::string_view gbk);
// A file-system path back to a GBK text ("/" kept).
std::string fromFs(std::string_view fsPath);

bool fileExists(std::string_view gbk);  // a regular file
bool dirExists(std::string_view gbk);

// Whether a relative path from a data file stays inside its folder: not
// absolute (no leading "/" or "\", no drive letter) and ".." never climbs
// above its start.
bool staysInside(std::string_view relGbk);
// rel without its leading separators: below a folder that ends with one, a
// doubled separator ("lib\" + "\a.txt") names the same place as one.
std::string_view belowFolder(std::string_view relGbk);
// dir joined with rel (a "/" between them when needed), or nothing when rel
// leads elsewhere: by its text, or once symbolic links are resolved.
std::optional<std::string> joinInside(std::string_view dirGbk, std::string_view relGbk);
// Whether a path, with its symbolic links and ".." resolved, lies in dir
// (resolved alike) or is dir itself. Parts that do not exist are taken as
// written.
bool isInside(std::string_view dirGbk, std::string_view pathGbk);
// The same for file-system paths.
bool isInsideFs(const std::string& fsDir, const std::string& fsPath);
// Whether the path names a symbolic link itself (not followed).
bool isSymlink(std::string_view gbk);

// Whether a folder text ends with a separator ("/", or a "\" written on
// Windows that is not the second byte of a double-byte character).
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
