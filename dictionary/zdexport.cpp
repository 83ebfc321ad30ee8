#include "zdexport.h"

#include "fzd.h"
#include "paths.h"
#include "uitexts.h"
#include "writefile.h"
#include "zdimport.h"

namespace kv {

AnsiString ExportEntry(std::string_view title, std::string_view explanation) {
  AnsiString s;
  s.reserve(title.size() + explanation.size() + 21);
  s.append("<#BLOCK>").append(title).append("\r\n<#NR>").append(explanation).append("\r\n\r\n");
  return s;
}

ExportResult ExportFile(const Fzd& dict, const AnsiString& fileName, const ExportOptions& options) {
  ExportResult r;
  if (!dict.Opened()) {
    r.UiText = 38;
    return r;
  }
  r.UiText = 31;
  const std::string target = path::toFs(fileName);
  // Replacing one of the dictionary's own files would destroy it.
  const ImportTarget own{dict.Index_FileName, dict.Title_FileName, dict.Nr_FileName, dict.Dir};
  for (const std::string& f : {path::toFs(own.IndexFile), path::toFs(own.TitleFile), path::toFs(own.NrFile),
                               path::toFs(dict.IniFileName), ImportJournalPath(own),
                               ImportLockPath(own)}) {
    if (!f.empty() && samePlace(target, f)) {
      r.Detail = gbk::lit("不能导出到辞典自己的文件。");
      return r;
    }
  }
  AtomicFileWriter out;
  if (!out.open(target)) return r;
  const int count = dict.RecordCount();
  for (int i = 0; i < count; ++i) {
    if (options.OnProgress && !options.OnProgress(i, count)) {
      // The temporary file goes with the writer; the target stays as it was.
      r.Cancelled = true;
      return r;
    }
    AnsiString explanation;
    if (!dict.ExplanationOf(i, explanation)) {
      // The files were cut under the open dictionary (an import undone by
      // another process): what is left is not this entry's text.
      r.Detail = gbk::lit("辞典的解释文件比打开时短了（也许别的程序撤销了一次导入），第") + std::to_string(i + 1) +
                 gbk::lit("条的解释已读不到；导出没有完成，原有的文件未改动。请重新启动辞典后再导出。");
      return r;
    }
    if (!out.write(ExportEntry(dict.TitleOf(i), explanation))) break;
  }
  out.write(kExportEnd);
  if (!out.commit()) {
    r.Detail = gbk::lit("写入失败，原有的文件未改动。");
    return r;
  }
  r.ok = true;
  r.UiText = 0;
  r.Records = count;
  return r;
}

AnsiString ExportMessage(const ExportResult& r, const AnsiString& fileName) {
  if (r.ok) return {};
  AnsiString text = r.UiText == 31 ? FormatUiText(GetUiText(31), {fileName}) : GetUiText(r.UiText);
  if (!r.Detail.empty()) text += "\r\n" + r.Detail;
  return text;
}

}  // namespace kv
