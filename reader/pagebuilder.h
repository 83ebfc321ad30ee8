#pragma once
// The page of a plain-text document: a fixed head with the auto-scroll script
// and a style made from the document font, and a body in which line ends
// become line breaks, rare-character keys and <PIC> elements pictures. Every
// text put into the page is escaped; the page declares and keeps GBK.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "buff.h"
#include "file.h"
#include "gbk.h"

namespace kv {

class FMyConfig;
class FPageAccess;
class FQzClass;
namespace path {
class FolderCache;
}

// The rare-character table as the page sees it: the picture file (a GBK path)
// of a key, or nothing when the table lacks the key.
using QzLookup = std::function<std::optional<AnsiString>(const AnsiString& key)>;
// The look-up over the reader's table, whose items name their picture files.
// The table must outlive the look-up.
QzLookup QzLookupOf(FQzClass& table);

// Where a page may be cut: the offsets in its bytes at which each run of its
// body begins (at a line end, or between characters in a line far longer
// than a run), and where the body ends.
struct FPageCuts {
  std::size_t BodyStart = 0;
  std::vector<std::size_t> Runs;  // ascending; the first is BodyStart
  std::size_t BodyEnd = 0;
};

// What the page engine spends on a page grows with the page, and a long
// text's page would cost it gigabytes and minutes. A page longer than this
// is shown in parts of whole runs, each a page of its own with links to the
// others; a shorter one goes to the engine as it is.
inline constexpr std::size_t PagePartBytes = std::size_t(4) << 20;
inline constexpr std::size_t PageRunBytes = std::size_t(64) << 10;

class FPageBuilder {
 public:
  const FMyConfig* Config = nullptr;  // FONT settings, read at each rendering
  QzLookup Qz;
  std::int32_t QzWidth = 16;  // also the page's font size in pixels
  std::int32_t QzHeight = 16;
  AnsiString PicDir;  // folder of <PIC> pictures, ending with a separator
  // The addresses of pictures and the background: a file no place of the
  // page holds gets none (the engine shows its missing-picture sign).
  const FPageAccess* Access = nullptr;

  // cuts, when given, receives where the page may be cut into parts.
  FBuff& TextToHtml(const AnsiString& text, FBuff& buffer, FPageCuts* cuts = nullptr) const;
  FBuff& WritePageHead(FBuff& buffer) const;
  FBuff& WritePageTail(FBuff& buffer) const;
  AnsiString QzImageTag(const AnsiString& itemName, const AnsiString& key) const;
  // pictureName is the element's content; the picture is PicDir + it.
  AnsiString PicImageTag(const AnsiString& pictureName, const AnsiString& content) const;

 private:
  std::string addressOf(const AnsiString& gbkPath) const;
};

// Colour 0x00BBGGRR as RRGGBB.
AnsiString ColorText(std::int32_t color);

// The one temporary page a document window holds. Pages live in a private
// folder, are created exclusively under names no other holder uses, and the
// page written before is deleted when a new one is written and at the end.
class FPageFile {
 public:
  // folder: a file-system path; empty means this process's private folder.
  explicit FPageFile(std::string folder);
  ~FPageFile();
  FPageFile(const FPageFile&) = delete;
  FPageFile& operator=(const FPageFile&) = delete;

  // Deletes the page written before, then writes the bytes as a new page.
  // False (and no page held) when it could not be written. A page longer
  // than PagePartBytes is served in parts cut where `cuts` allows.
  bool Write(std::string_view bytes, const FPageCuts& cuts = {});
  void Delete();
  // The page's file-system path, empty when none.
  const std::string& TempPage() const { return tempPage_; }
  // Its name, as its address names it (GBK); empty when none.
  std::string PageName() const;
  // What the page is served as: the bytes written, or their parts in order
  // (each a page of its own); empty when none.
  const std::vector<std::shared_ptr<const std::string>>& Parts() const { return parts_; }

 private:
  std::string folder_;
  std::string tempPage_;
  std::vector<std::shared_ptr<const std::string>> parts_;
};

// The parts a page is served as (see FPageFile::Write); pageName is the name
// the first part is served under, which the others' links are made from.
std::vector<std::shared_ptr<const std::string>> PageParts(std::string_view bytes, const FPageCuts& cuts,
                                                          const std::string& pageName);

// The next page name in a folder: "kirvan_" + a process-wide counter + ".html".
std::string MakeTempPageName(const std::string& folder);

// What a document window shows after rendering.
struct FRenderResult {
  std::string Address;  // the URL to navigate to
  bool Direct = false;  // the document itself (".htm", ".html")
};

// Renders a document: pages ending in ".htm" or ".html" are shown as they
// are (the page engine asks for them by their address in `access`); any
// other is read from `file`, the document opened by the caller (in
// `encoding`, which detection may replace), and built into a page held by
// `page` and served from what it holds. A page that cannot be written gives
// "about:blank", never an old or foreign page; so does a document that no
// place of `access` holds.
FRenderResult Render(const FPageBuilder& builder, const AnsiString& fileName, ReadFile& file,
                     std::int32_t& encoding, std::int64_t& loadTime, FPageFile& page, FPageAccess& access);

}  // namespace kv
