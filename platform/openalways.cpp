#include "openalways.h"

#include "filecreate.h"

namespace kv {

FileData readWholeFileCreating(const std::string& fsPath, std::uint64_t maxBytes) {
  // A file we could not create reads as missing: readWholeFile reports it.
  createFileIfMissing(fsPath);
  return readWholeFile(fsPath, maxBytes);
}

}  // namespace kv
