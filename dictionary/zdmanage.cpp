/*
 * Builds the import confirmation text and the file name an export proposes.
 */
#include "zdmanage.h"

#include "uitexts.h"

namespace kv {

AnsiString ImportConfirmText(std::string_view sourceName, std::string_view zdName) {
  return FormatUiText(GetUiText(82), {sourceName, zdName});
}

AnsiString ExportProposedName(std::string_view zdName) {
  AnsiString name;
  // Steps one character at a time as gbk::nextChar gives it, so only a character that is exactly
  // one slash or backslash is dropped: "a/b" gives "ab.txt".
  for (std::size_t i = 0; i < zdName.size();) {
    const std::size_t next = gbk::nextChar(zdName, i);
    const std::string_view ch = zdName.substr(i, next - i);
    if (ch != "/" && ch != "\\") name += ch;
    i = next;
  }
  return name + ".txt";
}

}  // namespace kv
