#include "pagebuilder.h"

#include <cstdio>
#include <unordered_map>

#include "appdirs.h"
#include "fileops.h"
#include "htmlescape.h"
#include "markup.h"
#include "myconfig.h"
#include "pageaccess.h"
#include "paths.h"
#include "qzclass.h"
#include "textdecode.h"

namespace kv {
namespace {

constexpr const char* kCrLf = "\r\n";
constexpr std::size_t kMaxPictureName = 4096;

// Rows 1 to 33 of the page: fixed.
constexpr const char* kHead =
    "<HTML>\r\n"
    "<HEAD>\r\n"
    "<META http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\r\n"
    "<title>Qelmora</title>\r\n"
    "</HEAD>\r\n"
    "<script language=\"JavaScript\">\r\n"
    "    var currentpos,timer,speed,speedget=100;\r\n"
    "    function GetSpeed(selObj){\r\n"
    "        speed=selObj.options[selObj.selectedIndex].value;\r\n"
    "        if(speed==1) speedget=200;\r\n"
    "        if(speed==2) speedget=100;\r\n"
    "        if(speed==3) speedget=50;\r\n"
    "        if(speed==4) speedget=20;\r\n"
    "    }\r\n"
    "    function initialize()\r\n"
    "    {\r\n"
    "        timer=setInterval(\"scrollwindow()\",speedget);\r\n"
    "    }\r\n"
    "    function sc(){\r\n"
    "        clearInterval(timer);\r\n"
    "    }\r\n"
    "    function scrollwindow()\r\n"
    "    {\r\n"
    "        currentpos=document.body.scrollTop;\r\n"
    "        window.scroll(0,++currentpos);\r\n"
    "        if (currentpos != document.body.scrollTop)\r\n"
    "            sc();\r\n"
    "    }\r\n"
    "    document.onmousedown=sc;\r\n"
    "    document.ondblclick=initialize;\r\n"
    "    </script>\r\n"
    "<style type=text/css>\r\n"
    "body {\r\n";

const FFontSettings& fontOf(const FMyConfig* config) {
  static const FFontSettings defaults = [] {
    FMyConfig c;
    return c.Font;
  }();
  return config ? config->Font : defaults;
}

bool isHtmlName(const AnsiString& fileName) {
  std::string ext = gbk::upper(path::extOf(fileName));
  return ext == ".HTML" || ext == ".HTM";
}

}  // namespace

QzLookup QzLookupOf(FQzClass& table) {
  return [&table](const AnsiString& key) -> std::optional<AnsiString> {
    if (const FQzItem* item = table.Find(key)) return item->Name;
    return std::nullopt;
  };
}

AnsiString ColorText(std::int32_t color) {
  auto c = static_cast<std::uint32_t>(color);
  char out[8];
  std::snprintf(out, sizeof out, "%2.2X%2.2X%2.2X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  return out;
}

std::string FPageBuilder::addressOf(const AnsiString& gbkPath) const {
  return Access ? Access->Address(gbkPath) : std::string();
}

FBuff& FPageBuilder::WritePageHead(FBuff& b) const {
  const FFontSettings& f = fontOf(Config);
  b.AppendStr(kHead);
  b.Append("    font-family:\"").Append(cssString(f.FontName)).Append("\";").Append(kCrLf);
  b.Append("    font-size:").Append(std::to_string(QzWidth)).Append("px;").Append(kCrLf);
  if (f.FontItalic) b.Append("    font-style: italic;").Append(kCrLf);
  if (f.FontBold) b.Append("    font-weight: bold;").Append(kCrLf);
  b.Append("    text-decoration: ");
  if (f.FontUnderline) b.Append(" underline ");
  if (f.FontStrikeOut) b.Append(" line-through ");
  b.Append(";").Append(kCrLf);
  b.Append("    color: #").Append(ColorText(f.FontColor)).Append(";").Append(kCrLf);
  b.Append("}").Append(kCrLf).Append("</style>").Append(kCrLf).Append(kCrLf);
  b.Append("<BODY bgcolor=\"#")
      .Append(f.BkType == 1 ? AnsiString("FFFFFF") : ColorText(f.BkColor))
      .Append("\" ");
  if (f.BkType == 1) b.Append(" background=\"").Append(htmlAttr(addressOf(f.BkFileName))).Append("\" ");
  b.Append(">").Append(kCrLf);
  b.Append("<table width=\"100%\">").Append(kCrLf);
  return b;
}

FBuff& FPageBuilder::WritePageTail(FBuff& b) const {
  return b.Append(kCrLf).Append("</table>").Append(kCrLf).Append("</BODY>").Append(kCrLf).Append("</HTML>");
}

namespace {

// Making a tag looks at the disk to resolve the picture's path; a text names
// the same few keys and pictures over and over, so each tag is made once.
class TagCache {
 public:
  template <class Make>
  const std::string& get(const AnsiString& key, Make&& make) {
    auto it = tags_.find(key);
    if (it == tags_.end()) it = tags_.emplace(key, make()).first;
    return it->second;
  }

 private:
  std::unordered_map<AnsiString, std::string> tags_;
};

std::string qzTag(const std::string& url, std::int32_t w, std::int32_t h, const AnsiString& key) {
  std::string t = "<IMG src=\"";
  t += url;
  t += "\"  width=\"" + std::to_string(w) + "\"  height=\"" + std::to_string(h) + "\"  ALT=\"";
  t += htmlAttr(key);
  t += "\" border=\"0\" >";
  return t;
}

std::string picTag(const std::string& url, const AnsiString& content) {
  std::string t = "<IMG src=\"";
  t += url;
  t += "\"  alt=\"";
  t += htmlAttr(content);
  t += "\"  ISPIC=\"true\"  border=\"0\" >";
  return t;
}

}  // namespace

AnsiString FPageBuilder::QzImageTag(const AnsiString& itemName, const AnsiString& key) const {
  return qzTag(htmlAttr(addressOf(itemName)), QzWidth, QzHeight, key);
}

AnsiString FPageBuilder::PicImageTag(const AnsiString& pictureName, const AnsiString& content) const {
  return picTag(htmlAttr(addressOf(PicDir + pictureName)), content);
}

FBuff& FPageBuilder::TextToHtml(const AnsiString& text, FBuff& b, FPageCuts* cuts) const {
  b.Assign("");
  // One allocation for the usual page: the text and a little markup.
  b.Reserve(text.size() + text.size() / 8 + 4096);
  WritePageHead(b);
  if (cuts) *cuts = {b.Length(), {b.Length()}, 0};
  // A run ends at the first line end past its size, or between characters
  // of a line that goes on for twice as long.
  auto mayCut = [&](bool lineEnd) {
    if (!cuts) return;
    const std::size_t run = b.Length() - cuts->Runs.back();
    if (run >= PageRunBytes && (lineEnd || run >= 2 * PageRunBytes)) cuts->Runs.push_back(b.Length());
  };
  // Text from the document, escaped; one far longer than a run (a line, a
  // key or a picture name) in slices between characters, so that it can be cut.
  auto appendText = [&](std::string_view s, void (*escape)(FBuff&, std::string_view)) {
    std::size_t at = 0;
    while (cuts && s.size() - at > PageRunBytes) {
      std::size_t end = at;
      while (end < s.size() && end - at < PageRunBytes) end = gbk::nextChar(s, end);
      escape(b, s.substr(at, end - at));
      mayCut(false);
      at = end;
    }
    escape(b, s.substr(at));
  };
  TagCache keys, pictures;
  // The folders as this build finds them: each is listed at most once.
  path::FolderCache folders;
  FTagAttr attr;
  std::int32_t pos = 0;
  AnsiString before, content;
  for (;;) {
    std::int32_t kind = NextToken(text, pos, before, content, attr);
    appendText(before, appendHtmlText);
    if (kind == ttEnd) break;
    // Each tag is made once; empty: the key or the name shows as text.
    if (kind == ttKey) {
      const std::string& tag = keys.get(content, [&] {
        std::optional<AnsiString> item = Qz ? Qz(content) : std::nullopt;
        return item ? QzImageTag(*item, content) : std::string();
      });
      if (!tag.empty()) {
        b.Append(tag);
      } else {
        b.Append("[");
        appendText(content, appendHtmlText);
        b.Append("]");
      }
    } else if (kind == ttElement) {
      if (attr.Name == "PIC") {
        const std::string& tag = pictures.get(content, [&] {
          // A picture outside the picture folder is not loaded, nor one whose
          // name is longer than any path: its name shows.
          return content.size() <= kMaxPictureName && path::joinInside(PicDir, content, &folders)
                     ? PicImageTag(content, content)
                     : std::string();
        });
        if (!tag.empty())
          b.Append(tag);
        else
          appendText(content, appendHtmlAttr);
      }
    } else if (kind == ttLineEnd) {
      b.Append("<BR>").Append(kCrLf);
    }
    mayCut(kind == ttLineEnd);
  }
  if (cuts) {
    cuts->BodyEnd = b.Length();
    if (cuts->Runs.size() > 1 && cuts->Runs.back() == cuts->BodyEnd) cuts->Runs.pop_back();
  }
  return WritePageTail(b);
}

// ---- temporary pages ----

namespace {
std::atomic<std::uint64_t> pageCounter{0};
}

std::string MakeTempPageName(const std::string& folder) {
  std::string name = folder;
  if (!name.empty() && name.back() != '/') name += '/';
  return name + "kirvan_" + std::to_string(pageCounter.fetch_add(1)) + ".html";
}

FPageFile::FPageFile(std::string folder) : folder_(std::move(folder)) {}

std::string FPageFile::PageName() const {
  return tempPage_.empty() ? std::string() : path::fromFs(path::nameOf(tempPage_));
}

FPageFile::~FPageFile() {
  Delete();
}

void FPageFile::Delete() {
  if (!tempPage_.empty()) removeFile(tempPage_);
  tempPage_.clear();
  parts_.clear();
}

namespace {

// The bar above and below each part: what the reader sees of the text, where
// the rest is, and what still reaches all of it.
std::string partsBar(std::size_t index, std::size_t count, const std::string& pageName) {
  auto link = [&](std::size_t to, const std::string& shown) {
    return "<A href=\"" + htmlAttr(PagePartName(pageName, to)) + "\">" + shown + "</A>";
  };
  std::string bar = "<DIV style=\"border:1px solid #808080;padding:4px;margin:4px 0\">";
  bar += gbk::lit("本文较大，分 ") + std::to_string(count) + gbk::lit(" 部分显示，这是第 ") +
         std::to_string(index + 1) + gbk::lit(" 部分。在页中查找只找本部分；全文可用搜索窗格查找。");
  bar += "<BR>";
  if (index > 0) bar += link(index - 1, gbk::lit("上一部分")) + " ";
  for (std::size_t i = 0; i < count; ++i)
    bar += (i == index ? "<B>" + std::to_string(i + 1) + "</B>" : link(i, std::to_string(i + 1))) + " ";
  if (index + 1 < count) bar += link(index + 1, gbk::lit("下一部分"));
  bar += "</DIV>";
  bar += kCrLf;
  return bar;
}

}  // namespace

std::vector<std::shared_ptr<const std::string>> PageParts(std::string_view bytes, const FPageCuts& cuts,
                                                          const std::string& pageName) {
  std::vector<std::shared_ptr<const std::string>> parts;
  const std::vector<std::size_t>& runs = cuts.Runs;
  const bool whole = bytes.size() <= PagePartBytes || runs.size() < 2 || runs.front() != cuts.BodyStart ||
                     cuts.BodyEnd < runs.back() || cuts.BodyEnd > bytes.size();
  if (whole) {
    parts.push_back(std::make_shared<const std::string>(bytes));
    return parts;
  }
  auto runEnd = [&](std::size_t i) { return i + 1 < runs.size() ? runs[i + 1] : cuts.BodyEnd; };
  // Whole runs, as many as fit in a part; a run longer than a part alone.
  std::vector<std::size_t> firsts{0};
  for (std::size_t i = 1; i < runs.size(); ++i)
    if (runEnd(i) - runs[firsts.back()] > PagePartBytes) firsts.push_back(i);
  const std::string_view head = bytes.substr(0, cuts.BodyStart), tail = bytes.substr(cuts.BodyEnd);
  for (std::size_t k = 0; k < firsts.size(); ++k) {
    const std::size_t first = firsts[k], end = k + 1 < firsts.size() ? firsts[k + 1] : runs.size();
    const std::string bar = partsBar(k, firsts.size(), pageName);
    auto part = std::make_shared<std::string>();
    part->reserve(head.size() + 2 * bar.size() + runEnd(end - 1) - runs[first] + 16 * (end - first) + tail.size());
    *part += head;
    *part += bar;
    // Each run a block of its own: the engine lays out a block at a time,
    // where one paragraph of the whole part would be laid out anew as each
    // piece of it arrives.
    for (std::size_t i = first; i < end; ++i) {
      *part += "<DIV>";
      *part += bytes.substr(runs[i], runEnd(i) - runs[i]);
      *part += "</DIV>";
      *part += kCrLf;
    }
    *part += bar;
    *part += tail;
    parts.push_back(std::move(part));
  }
  return parts;
}

bool FPageFile::Write(std::string_view bytes, const FPageCuts& cuts) {
  Delete();
  std::string folder = folder_.empty() ? path::toFs(appdirs::privateTempDir()) : folder_;
  if (folder.empty()) return false;
  // A name taken by something else is skipped, never overwritten.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = MakeTempPageName(folder);
    CreateResult r = createFileExclusive(name, bytes.data(), bytes.size());
    if (r == CreateResult::Ok) {
      tempPage_ = name;
      parts_ = PageParts(bytes, cuts, PageName());
      return true;
    }
    if (r == CreateResult::Failed) return false;
  }
  return false;
}

FRenderResult Render(const FPageBuilder& builder, const AnsiString& fileName, ReadFile& file,
                     std::int32_t& encoding, std::int64_t& loadTime, FPageFile& page, FPageAccess& access) {
  FRenderResult r;
  if (isHtmlName(fileName)) {
    page.Delete();
    access.SetPage({}, nullptr);
    r.Direct = true;
    r.Address = access.Address(fileName);
    if (r.Address.empty()) r.Address = "about:blank";
    return r;
  }
  FBuff buffer;
  FPageCuts cuts;
  {
    AnsiString text;
    TextDecoder::ReadDocument(file, encoding, loadTime, text);
    builder.TextToHtml(text, buffer, &cuts);
  }
  if (page.Write(buffer.View(), cuts)) {
    access.SetPage(page.PageName(), page.Parts());
    r.Address = access.PageAddress();
  } else {
    access.SetPage({}, nullptr);
    r.Address = "about:blank";
  }
  return r;
}

}  // namespace kv
