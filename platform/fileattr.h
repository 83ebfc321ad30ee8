#pragma once
// What a save needs to know about a name before it writes there: whether
// anything holds the name, and whether a file there is read-only (no write
// permission for its owner, as the read-only attribute is kept here).
#include <string>

namespace kv {

// Anything (file, folder, link target) holds the file-system path.
bool pathExists(const std::string& fsPath);
// A regular file (links followed).
bool isRegularFile(const std::string& fsPath);
// Something that is neither a regular file nor a folder (links followed): a
// pipe, a socket or a device, whose opening or reading may never end.
bool isSpecialFile(const std::string& fsPath);
// A regular file whose owner may not write it.
bool isReadOnlyFile(const std::string& fsPath);

}  // namespace kv
