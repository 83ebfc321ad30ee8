/*
 * Resolves a per-user file to a shared path and the user's own path, and chooses which to read and
 * where to write. For builds Shared from the writable program or data folder and Own from the data
 * folder.
 */
#include "zduserfile.h"

#include <cerrno>

#include "appdirs.h"
#include "paths.h"
#include "uitexts.h"
#include "writefile.h"

namespace kv {

namespace {
constexpr std::string_view kProgramName = "Zanpel";
}  // namespace

ZdUserFile ZdUserFile::For(std::string_view programDir, std::string_view fileName) {
  return ZdUserFile(appdirs::writableDirFor(programDir, kProgramName) + std::string(fileName),
                    appdirs::dataDir(kProgramName) + std::string(fileName));
}

const AnsiString& ZdUserFile::ReadName() const {
  // When both names are equal, Own is returned without a disk check.
  return Own != Shared && path::fileExists(Own) ? Own : Shared;
}

bool ZdUserFile::Store(const std::function<bool(const AnsiString&)>& write) const {
  const AnsiString& first = ReadName();
  if (write(first)) return true;
  // Own is not tried a second time when it was already the first choice.
  return first != Own && write(Own);
}

AnsiString UserFileNotStoredText(const ZdUserFile& file, int err) {
  return FormatUiText(GetUiText(31), {file.Own}) + "\r\n" + WriteErrorText(err);
}

}  // namespace kv
