#pragma once
// Reading a data file the way a program that opens it "always" sees it: a
// missing file is created empty first (when its folder exists), then the
// whole file is read into memory. Holding a copy rather than a mapping means
// another program that truncates or rewrites the file cannot hurt us.
#include <cstdint>
#include <string>

#include "file.h"

namespace kv {

FileData readWholeFileCreating(const std::string& fsPath, std::uint64_t maxBytes);

}  // namespace kv
