// The rare-character archive loader on arbitrary bytes: walk the directory,
// then copy every item's range as the dictionary does before decoding it.
// A copy must be exactly the item's range of the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "qzclass.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  kv::FQzClass qz;
  qz.LoadArchiveFrom(input);
  for (const auto& [key, item] : qz.Items()) {
    std::string stream;
    qz.CopyItemToStream(stream, item.get());
    if (!stream.empty() && stream != input.substr(static_cast<std::size_t>(item->Offset), stream.size())) {
      __builtin_trap();
    }
  }
  qz.Find("missing");
  return 0;
}
