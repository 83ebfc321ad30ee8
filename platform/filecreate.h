#pragma once
// Creating files that must exist, without touching ones that do.
#include <string>

namespace kv {

// Creates an empty regular file at fsPath when nothing is there; an existing
// file is left as it is. True when a regular file exists afterwards.
bool createFileIfMissing(const std::string& fsPath);

}  // namespace kv
