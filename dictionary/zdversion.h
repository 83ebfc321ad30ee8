#pragma once
// The dictionary's version block: the four numbers of its file version.
#include <cstdint>

#include "gbk.h"

namespace kv {

struct ZdFileVersion {
  int major = 0, minor = 0, release = 0, build = 0;
  // major * 65536 + minor: the registry value "Version".
  std::int32_t Number() const { return static_cast<std::int32_t>((major << 16) | (minor & 0xFFFF)); }
};

ZdFileVersion CompiledVersion();

// " V" major "." minor "." release "(build:" build ")"; sets versionNumber.
AnsiString GetVersionText(std::int32_t& versionNumber);
AnsiString VersionTextOf(const ZdFileVersion& v);

}  // namespace kv
