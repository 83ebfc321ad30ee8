#pragma once
// Writing "qz.dat" archives. The programs only read them; tests and the
// sample library make them with this.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gbk.h"

namespace kv {

struct QzEntry {
  AnsiString key;   // without brackets; no NUL
  AnsiString name;  // stored in the record, unused by the programs; no NUL
  std::string gif;  // one complete GIF stream
};

// One directory record as stored: key, NUL, name, NUL, offset and length
// (32-bit little-endian).
std::string qzRecord(std::string_view key, std::string_view name, std::int32_t offset, std::int32_t length);

// The directory of every entry in order, then their pictures in the same
// order, the first directly behind the directory (its offset ends the
// directory). Nothing when there are no entries, a key or name holds a NUL,
// or the archive would not fit 32-bit offsets.
std::optional<std::string> buildQzArchive(const std::vector<QzEntry>& entries);

// Builds the archive and replaces fsPath with it atomically.
bool writeQzArchive(const std::string& fsPath, const std::vector<QzEntry>& entries,
                    std::string* error = nullptr);

}  // namespace kv
