/*
 * Turns a document's items into a plain-text file or an HTML page, each built whole in memory and
 * then written over its file by writeSaved. SaveText and SaveHTML both walk a copy of the items in
 * order. SaveHTML first resets ImagesPrefix, SaveOptions and ImageCounter; GetNextFileName then
 * reads them when SavePicture writes the background, each picture, and each bullet or hot-spot
 * image as a bitmap file. A failing picture write throws, the save's catch turns it into false,
 * and the page itself is not written.
 */
#include "richsave.h"

#include <QPainter>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <stdexcept>

#include "bmpfile.h"
#include "file.h"
#include "fileattr.h"
#include "paths.h"
#include "rpstyle.h"

namespace kv {

namespace {

// Every line ending in both formats, whatever the platform.
constexpr const char* kCrLf = "\r\n";

struct Attr {
  TFontStyles flag;
  const char* open;
  const char* close;
};
// Both tag passes of closeThenOpen follow this table's order.
constexpr Attr kAttrs[] = {{fsBold, "<B>", "</B>"},
                           {fsItalic, "<I>", "</I>"},
                           {fsUnderline, "<U>", "</U>"},
                           {fsStrikeOut, "<S>", "</S>"}};

// Closing tags for the attributes in a, then opening tags for those in b.
AnsiString closeThenOpen(TFontStyles a, TFontStyles b) {
  // Example: a = fsItalic, b = fsBold gives "</I><B>"; with both empty the result is empty.
  AnsiString s;
  for (const Attr& t : kAttrs)
    if (a & t.flag) s += t.close;
  for (const Attr& t : kAttrs)
    if (b & t.flag) s += t.open;
  return s;
}

// An attribute value between double quotes: the characters that would end
// the value or the tag become entities.
AnsiString quoted(const AnsiString& v) {
  // Example: a"b becomes "a&quot;b" with its surrounding quotes.
  AnsiString s = "\"";
  for (char c : v) {
    switch (c) {
      case '&':
        s += "&amp;";
        break;
      case '"':
        s += "&quot;";
        break;
      case '<':
        s += "&lt;";
        break;
      case '>':
        s += "&gt;";
        break;
      default:
        s += c;
    }
  }
  return s + "\"";
}

// src drawn over a size-sized bitmap filled with back: what a saved picture
// shows where src is transparent.
QImage onBackground(QSize size, TColor back, const QImage& src) {
  // RGB32 has no alpha, so after the fill every pixel is opaque and transparent parts of src show
  // back.
  QImage bmp(size, QImage::Format_RGB32);
  bmp.fill(ColorToQColor(back));
  QPainter p(&bmp);
  p.drawImage(0, 0, src);
  return bmp;
}

// Replaces the file with out; a read-only file is refused, not renamed over.
bool writeSaved(const AnsiString& FileName, const AnsiString& out) {
  const std::string fs = path::toFs(FileName);
  if (isReadOnlyFile(fs)) {
    // Set so that a caller reading errno after a false return can tell the refusal from a write
    // failure.
    errno = EACCES;
    return false;
  }
  return writeFileAtomic(fs, out);
}

}  // namespace

AnsiString HtmlEscape(AnsiString s) {
  // None of these bytes can be the second byte of a double-byte character,
  // so a byte-wise pass is safe in GBK text.
  AnsiString out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char c = s[i];
    if (c == ' ') {
      // Counts the whole run of blanks at once, e.g. "a   b" gives "a&nbsp&nbsp b".
      std::size_t n = 0;
      while (i + n < s.size() && s[i + n] == ' ') ++n;
      for (std::size_t k = 1; k < n; ++k) out += "&nbsp";
      out += ' ';
      i += n;
      continue;
    }
    if (c == '&')
      out += "&amp";
    else if (c == '>')
      out += "&gt";
    else if (c == '<')
      out += "&lt";
    else
      out += c;
    ++i;
  }
  return out;
}

AnsiString HtmlColor(TColor c) {
  std::uint32_t rgb = ColorToRGB(c);
  char buf[16];
  // ColorToRGB keeps red in the low byte, so the bytes are printed in reverse: 0x4080FF becomes
  // "#FF8040".
  std::snprintf(buf, sizeof buf, "\"#%02X%02X%02X\"", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
  return buf;
}

int HtmlFontSize(std::int32_t points) {
  // Examples: 11 points gives 3, 20 gives 6, 30 gives 7; zero or negative sizes give 1.
  if (points <= 8) return 1;
  if (points <= 10) return 2;
  if (points <= 12) return 3;
  if (points <= 14) return 4;
  if (points <= 18) return 5;
  if (points <= 24) return 6;
  return 7;
}

AnsiString HtmlFontOpen(const TFontInfo& Style, TFontStyles Base, bool Relative) {
  AnsiString s = "<FONT size=" + std::to_string(HtmlFontSize(Style.Size)) +
                 " color=" + HtmlColor(Style.Color) + " face=" + quoted(Style.FontName) + ">";
  // Relative: with a bold base and an italic style, the open closes </B> and opens <I>, and the
  // matching close undoes this, so the base attributes are back afterwards.
  if (Relative) return s + closeThenOpen(Base & ~Style.Style, Style.Style & ~Base);
  // Absolute: there is no base to leave, so every attribute of the style is opened.
  return s + closeThenOpen(0, Style.Style);
}

AnsiString HtmlFontClose(const TFontInfo& Style, TFontStyles Base, bool Relative) {
  if (Relative) return closeThenOpen(Style.Style & ~Base, Base & ~Style.Style) + "</FONT>";
  return closeThenOpen(Style.Style, 0) + "</FONT>";
}

bool TRPSaver::SaveText(const AnsiString& FileName, std::int32_t LineWidth) {
  TRPSaveContext ctx = SaveContext();
  if (!ctx.Document || FileName.empty()) return false;
  try {
    // A zero or negative width gives an empty rule, but a break still ends the line.
    const AnsiString rule = LineWidth > 0 ? AnsiString(std::size_t(LineWidth), '-') : AnsiString();
    const AnsiString dir = path::dirOf(FileName);
    AnsiString out;
    const std::vector<TLineInfo> items = ctx.Document->Items();
    for (const TLineInfo& item : items) {
      if (item.IsText()) {
        if (!item.ContinuesLine) out += kCrLf;
        if (item.Centered) {
          // Example: LineWidth 40 and a 10-byte text give 15 blanks; text as wide or wider gives
          // none. Working in 64 bits keeps the subtraction from overflowing.
          std::int64_t pad = (std::int64_t(LineWidth) - std::int64_t(item.Text.size())) / 2;
          if (pad > 0) out.append(std::size_t(pad), ' ');
        }
        out += item.Text;
        continue;
      }
      switch (item.Kind) {
        case rpkQz:
          // A cell that starts a line starts it here too, as copying does.
          if (!item.ContinuesLine) out += kCrLf;
          out += item.Text;
          break;
        // These items have no text form; they only keep their line start.
        case rpkPicture:
        case rpkBullet:
        case rpkHotSpot:
          if (!item.ContinuesLine) out += kCrLf;
          break;
        case rpkControl:
          if (!item.ContinuesLine) out += kCrLf;
          if (ctx.SaveComponentToFile) {
            AnsiString s;
            ctx.SaveComponentToFile(dir, item.Control.data(), rpsfText, s);
            out += s;
          }
          break;
        // A break always starts a new line, even if it continues one.
        case rpkBreak:
          out += kCrLf;
          out += rule;
          break;
        default:
          break;
      }
    }
    return writeSaved(FileName, out);
  } catch (const std::exception&) {
    return false;
  }
}

AnsiString TRPSaver::GetNextFileName(const AnsiString& Path) {
  const bool override = SaveOptions & rpsoOverrideImages;
  for (;;) {
    // Ends the search instead of overflowing; SavePicture and SaveHTML pass this on as a failed
    // save.
    if (ImageCounter == INT32_MAX) throw std::runtime_error("no free picture file name");
    ++ImageCounter;
    // Example: Path "pics/", prefix "img" and counter 3 give "pics/img3.bmp". Skipped names still
    // use up their number.
    AnsiString name = Path + ImagesPrefix + std::to_string(ImageCounter) + ".bmp";
    const std::string fs = path::toFs(name);
    if (!pathExists(fs)) return name;
    // An existing name is reused only when asked to, and only for a file
    // that may be written.
    if (override && isRegularFile(fs) && !isReadOnlyFile(fs)) return name;
  }
}

AnsiString TRPSaver::SavePicture(TRPSaveFormat, const AnsiString& Path, const QImage& Graphic) {
  // Without a style the picture is composed onto clWindow.
  const TRPStyle* style = SaveContext().Style;
  const AnsiString full = GetNextFileName(Path);
  QImage bmp;
  if (!Graphic.isNull()) bmp = onBackground(Graphic.size(), style ? style->Color : clWindow, Graphic);
  if (!SaveBmpFile(full, bmp)) throw std::runtime_error("cannot write " + full);
  // Only the bare name is returned, so the page refers to the file relative to its own folder.
  return path::nameOf(full);
}

bool TRPSaver::SaveHTML(const AnsiString& FileName, const AnsiString& Title, const AnsiString& ImagesPrefix_,
                        TRPSaveOptions Options) {
  TRPSaveContext ctx = SaveContext();
  if (!ctx.Style || !ctx.Document || FileName.empty()) return false;
  const TRPStyle& style = *ctx.Style;
  TRPDocument& doc = *ctx.Document;
  // Reset on each run, so picture numbering starts at 1 again in every save.
  ImagesPrefix = ImagesPrefix_;
  SaveOptions = Options;
  ImageCounter = 0;
  const AnsiString dir = path::dirOf(FileName);
  // Text style 0 is the page's base font; the relative tags of other styles are measured against
  // its attributes.
  const TFontInfo* style0 = style.TextStyles().Find(0);
  const TFontStyles base = style0 ? style0->Style : 0;
  try {
    // Jump ids are handed out in item order, one per jump text item and one per hot spot, and the
    // count stops at INT32_MAX.
    std::int32_t jumpNo = doc.FirstJumpNo;
    std::int32_t cpNo = 0;
    // Whether the last thing written was inline content, so that the next item starting a line
    // needs a <BR>.
    bool afterText = false;
    struct Cached {
      AnsiString name;
      TRPInteger2 item;
    };
    std::vector<Cached> cache;
    AnsiString out;
    auto line = [&](const AnsiString& s) { out += s + kCrLf; };
    auto img = [&](const AnsiString& name) { out += "<IMG src=" + quoted(name) + ">"; };
    auto url = [&]() {
      AnsiString u;
      if (ctx.URLNeeded) ctx.URLNeeded(jumpNo, u);
      // Advances even when no handler is set or it returns nothing, so later ids stay in step.
      if (jumpNo < INT32_MAX) ++jumpNo;
      return u;
    };

    line("<HTML><HEAD><TITLE>" + HtmlEscape(Title) + "</TITLE></HEAD>");
    line("<BODY bgcolor=" + HtmlColor(style.Color));
    if (ctx.BackgroundStyle != bsNoBitmap) {
      line("      background=" + quoted(SavePicture(rpsfHTML, dir, ctx.BackgroundBitmap)));
      // Only a picture tiled and scrolled moves with the text; every other style is fixed.
      if (ctx.BackgroundStyle != bsTiledAndScrolled) line("      bgproperties=fixed");
    }
    line("      leftmargin=" + std::to_string(doc.LeftMargin) + ">");
    if (style0) line(HtmlFontOpen(*style0, base, false));

    // A copy: a handler may change the view while the save runs.
    const std::vector<TLineInfo> items = doc.Items();
    for (std::size_t i = 0; i < items.size(); ++i) {
      const TLineInfo& item = items[i];
      if (item.IsText()) {
        // Centred text needs no <BR>, as CENTER starts its own line.
        if (!item.Centered && !item.ContinuesLine && afterText) line("<BR>");
        if (item.Centered) out += "<CENTER>";
        const AnsiString text = HtmlEscape(item.Text);
        // Style 0 gets no font tag of its own, since the base font is already open around the
        // whole body.
        const TFontInfo* fi = item.Kind == 0 ? nullptr : style.TextStyles().Find(item.Kind);
        AnsiString u;
        if (IsJumpStyle(item.Kind)) u = url();
        if (!u.empty()) out += "<A href=" + quoted(u) + ">";
        // A style the set no longer holds is written as plain text.
        if (fi)
          out += HtmlFontOpen(*fi, base, true) + text + HtmlFontClose(*fi, base, true);
        else
          out += text;
        if (!u.empty()) out += "</A>";
        if (item.Centered) out += "</CENTER>";
        // Centred text leaves the line closed, so the next item needs no <BR>.
        afterText = !item.Centered;
        continue;
      }
      switch (item.Kind) {
        case rpkQz:
          out += HtmlEscape(item.Text);
          afterText = true;
          break;
        case rpkBullet:
        case rpkHotSpot: {
          if (!item.ContinuesLine && afterText) line("<BR>");
          AnsiString name;
          bool haveImage = false;
          if (item.ImageList) {
            // The newest cache entry is searched first; two bullets with the same list and index
            // share one file.
            for (auto it = cache.rbegin(); it != cache.rend(); ++it) {
              // Cached entries are indexes into this same copy of items, which stays unchanged for
              // the whole loop.
              const TLineInfo& other = items[std::size_t(it->item.Value)];
              if (other.ImageList == item.ImageList && other.ImageIndex == item.ImageIndex) {
                name = it->name;
                haveImage = true;
                break;
              }
            }
            if (!haveImage) {
              const TImageList& list = *item.ImageList;
              QImage bmp;
              // A list with no size gives an empty picture, which is still saved and named.
              if (list.Width > 0 && list.Height > 0)
                bmp = onBackground(QSize(list.Width, list.Height), style.Color, list.Image(item.ImageIndex));
              name = SavePicture(rpsfHTML, dir, bmp);
              cache.push_back({name, TRPInteger2{std::int32_t(i)}});
              haveImage = true;
            }
          }
          AnsiString u;
          // Only hot spots take a jump number; bullets never do.
          if (item.Kind == rpkHotSpot) u = url();
          if (!u.empty()) out += "<A href=" + quoted(u) + ">";
          if (haveImage) img(name);
          if (!u.empty()) out += "</A>";
          afterText = true;
          break;
        }
        case rpkControl:
          if (ctx.SaveComponentToFile) {
            AnsiString s;
            ctx.SaveComponentToFile(dir, item.Control.data(), rpsfHTML, s);
            if (!s.empty()) {
              line(s);
              afterText = true;
            }
          }
          break;
        case rpkPicture:
          // A picture starts its line with <BR> whatever came before it, unlike text and bullets.
          if (!item.ContinuesLine) line("<BR>");
          img(SavePicture(rpsfHTML, dir, item.Graphic));
          afterText = true;
          break;
        case rpkCheckPoint:
          out += kCrLf;
          // Anchors are numbered from 0 in item order, apart from the jump ids.
          line("<A name=RichPaneCheckPoint" + std::to_string(cpNo++) + "></A>");
          break;
        case rpkBreak:
          line("<HR noshade size=1>");
          afterText = false;
          break;
        default:
          break;
      }
    }
    out += kCrLf;
    // Closes the base font opened after the body tag; nothing is closed when there is no style 0.
    if (style0) line(HtmlFontClose(*style0, base, false));
    line("</BODY></HTML>");

    return writeSaved(FileName, out);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace kv
