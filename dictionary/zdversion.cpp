/*
 * Builds the version numbers from the KV_VERSION macros and formats them as display text.
 */
#include "zdversion.h"

#include <string>

namespace kv {

ZdFileVersion CompiledVersion() {
  return ZdFileVersion{KV_VERSION_MAJOR, KV_VERSION_MINOR, KV_VERSION_RELEASE, KV_VERSION_BUILD};
}

AnsiString VersionTextOf(const ZdFileVersion& v) {
  return " V" + std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.release) +
         "(build:" + std::to_string(v.build) + ")";
}

AnsiString GetVersionText(std::int32_t& versionNumber) {
  const ZdFileVersion v = CompiledVersion();
  // Major goes in the high 16 bits, so version 1.2 gives 65538.
  versionNumber = v.Number();
  return VersionTextOf(v);
}

}  // namespace kv
