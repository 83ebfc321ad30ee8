#pragma once
// Export of a dictionary's entries in the tagged text format, every record
// in index order:
//   "<#BLOCK>" title CR LF "<#NR>" explanation CR LF CR LF ... "<#BLOCK><#NR>"
// The file is written beside its target and put in place only when it is
// whole, so an existing file survives a failed export.
#include <functional>

#include "gbk.h"

namespace kv {

class Fzd;

struct ExportResult {
  bool ok = false;
  int Records = 0;
  // The message when !ok: text 38 (not open) or 31 (with the file name),
  // and a line of its own for what the table does not say.
  int UiText = 0;
  AnsiString Detail;
  // Stopped through the progress callback: no file was written.
  bool Cancelled = false;
};

struct ExportOptions {
  // Called before each record (position, record count); not called for a
  // dictionary without records. Returning false stops the export.
  std::function<bool(int pos, int max)> OnProgress;
};

// The bytes of one exported entry.
AnsiString ExportEntry(std::string_view title, std::string_view explanation);
inline constexpr std::string_view kExportEnd = "<#BLOCK><#NR>";

// Writes every record of dict to fileName (a GBK path text). The walk is the
// export's own: a stop meant for a look-up does not cut it short.
ExportResult ExportFile(const Fzd& dict, const AnsiString& fileName, const ExportOptions& options = {});

// The message box text of a failed export.
AnsiString ExportMessage(const ExportResult& r, const AnsiString& fileName);

}  // namespace kv
