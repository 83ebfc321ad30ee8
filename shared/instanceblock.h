#pragma once
// What the reader and the dictionary agree on to reach the running
// dictionary: the named block holding its main window's handle, and the
// registry key where it leaves its path and version.
#include <cstdint>
#include <string_view>

#include "msgwindow.h"

namespace kv {

inline constexpr std::string_view kInstanceBlockName = "Zanpel_ShareName";
inline constexpr std::int32_t kInstanceBlockSize = 4;
inline constexpr std::string_view kDictRegistryKey = "\\Software\\Torv\\Zanpel";

// The handle at offset 0 of the block, little-endian.
inline WindowToken TokenFromBlock(const unsigned char* b) {
  return WindowToken(b[0]) | WindowToken(b[1]) << 8 | WindowToken(b[2]) << 16 | WindowToken(b[3]) << 24;
}
inline void TokenToBlock(WindowToken token, unsigned char* b) {
  for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(token >> (8 * i));
}

}  // namespace kv
