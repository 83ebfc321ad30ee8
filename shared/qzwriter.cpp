/*
 * Builds "qz.dat" archives in memory and writes them to disk. Each entry becomes a directory
 * record of key, NUL, name, NUL, offset and length; all records come first, then the GIF streams
 * in the same order. Offsets count from the archive's start, so the first picture's offset equals
 * the directory's size. writeQzArchive builds the bytes, then hands them to writeFileAtomic.
 */
#include "qzwriter.h"

#include <limits>

#include "file.h"

namespace kv {

namespace {

// Low byte first: 0x01020304 is stored as 04 03 02 01. A negative value is stored as its
// two's-complement bits.
void appendInt32(std::string& out, std::int32_t value) {
  auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

std::string qzRecord(std::string_view key, std::string_view name, std::int32_t offset, std::int32_t length) {
  std::string out;
  out.reserve(key.size() + name.size() + 10);
  out.append(key);
  out.push_back('\0');
  out.append(name);
  out.push_back('\0');
  appendInt32(out, offset);
  appendInt32(out, length);
  return out;
}

std::optional<std::string> buildQzArchive(const std::vector<QzEntry>& entries) {
  if (entries.empty()) return std::nullopt;
  constexpr std::uint64_t limit = std::numeric_limits<std::int32_t>::max();
  std::uint64_t directory = 0;
  std::uint64_t total = 0;
  for (const auto& e : entries) {
    // A NUL would end the key or name early when the record is read back.
    if (e.key.find('\0') != std::string::npos || e.name.find('\0') != std::string::npos) return std::nullopt;
    directory += e.key.size() + e.name.size() + 10;
    // Example: two entries with key "ab", an empty name and 100-byte GIFs. Each record is 12
    // bytes, so the directory is 24 bytes, the offsets are 24 and 124, and the total is 224.
    total += e.key.size() + e.name.size() + 10 + e.gif.size();
  }
  // The whole size is checked, so every offset and length cast to 32 bits below fits.
  if (total > limit) return std::nullopt;
  std::string out;
  out.reserve(static_cast<std::size_t>(total));
  std::uint64_t offset = directory;
  for (const auto& e : entries) {
    out +=
        qzRecord(e.key, e.name, static_cast<std::int32_t>(offset), static_cast<std::int32_t>(e.gif.size()));
    offset += e.gif.size();
  }
  for (const auto& e : entries) out += e.gif;
  return out;
}

bool writeQzArchive(const std::string& fsPath, const std::vector<QzEntry>& entries, std::string* error) {
  auto bytes = buildQzArchive(entries);
  if (!bytes) {
    if (error) *error = "nothing to write, a NUL in a key or name, or too large";
    return false;
  }
  return writeFileAtomic(fsPath, *bytes, error);
}

}  // namespace kv
