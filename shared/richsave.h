#pragma once
// Saving the items of a rich-text view as plain text and as a simple HTML
// page with its pictures beside it as bitmap files. Both work from the
// items, not from a layout. A page is built in memory and replaces its file
// atomically, so a save that fails leaves no half-written file (pictures
// saved before the failure stay, each of them whole).
#include <QImage>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "colors.h"
#include "fonts.h"
#include "gbk.h"
#include "richdoc.h"

class QObject;

namespace kv {

class TFontInfo;
class TRPStyle;

// One 32-bit value kept with a saved picture's name: the item whose image
// the file holds.
struct TRPInteger2 {
  std::int32_t Value = 0;
};

// "&" -> "&amp", ">" -> "&gt", "<" -> "&lt", and each pair of blanks ->
// "&nbsp " again and again, so n blanks become n - 1 "&nbsp" and a blank.
// The entities have no closing semicolon.
AnsiString HtmlEscape(AnsiString s);
// A double quote, "#", the colour as RRGGBB in upper-case hex, a double
// quote. System colours are resolved first.
AnsiString HtmlColor(TColor c);
// The HTML size (1 to 7) of a point size.
int HtmlFontSize(std::int32_t points);
// The font tag of a text style and the tags of its attributes: absolute,
// or relative to the base style's attributes.
AnsiString HtmlFontOpen(const TFontInfo& Style, TFontStyles Base, bool Relative);
AnsiString HtmlFontClose(const TFontInfo& Style, TFontStyles Base, bool Relative);

// What a save reads of the view besides its items.
struct TRPSaveContext {
  TRPDocument* Document = nullptr;
  const TRPStyle* Style = nullptr;
  QImage BackgroundBitmap;
  TBackgroundStyle BackgroundStyle = bsNoBitmap;
  // A control item met: the handler returns the text to write for it in
  // OutStr (empty: nothing). Path is the folder of the saved file.
  std::function<void(const AnsiString& Path, QObject* SaveMe, TRPSaveFormat SaveFormat, AnsiString& OutStr)>
      SaveComponentToFile;
  // A jump met by SaveHTML: the handler returns the address for jump id
  // (FirstJumpNo included); empty: no link.
  std::function<void(std::int32_t id, AnsiString& url)> URLNeeded;
};

// The save operations of a view and the state of a SaveHTML run. A view
// derives from it and answers SaveContext(); GetNextFileName and
// SavePicture may be replaced.
class TRPSaver {
 public:
  virtual ~TRPSaver() = default;

  // State of the last SaveHTML run.
  AnsiString ImagesPrefix;
  std::int32_t ImageCounter = 0;
  TRPSaveOptions SaveOptions = 0;

  // Plain text: lines ended by CR LF; a text item that starts a line starts
  // a new line, a centred one is padded to the middle of LineWidth, a break
  // is a rule of LineWidth "-". False (errno set) when the file could not
  // be written.
  bool SaveText(const AnsiString& FileName, std::int32_t LineWidth);
  // An HTML page with its pictures saved beside it. False without a style
  // or when a file could not be written.
  bool SaveHTML(const AnsiString& FileName, const AnsiString& Title, const AnsiString& ImagesPrefix,
                TRPSaveOptions Options);

  // The next free picture file in folder Path (GBK, ending in a separator
  // or empty): Path + ImagesPrefix + counter + ".bmp".
  virtual AnsiString GetNextFileName(const AnsiString& Path);
  // Saves a picture as a bitmap file in Path, composed onto the view's
  // background colour; returns the file's name without folder. Throws
  // std::runtime_error when it cannot be written (the save then fails).
  virtual AnsiString SavePicture(TRPSaveFormat SaveFormat, const AnsiString& Path, const QImage& Graphic);

 protected:
  virtual TRPSaveContext SaveContext() = 0;
};

// A saver over a plain document, with the context given as fields.
class TRPDocumentSaver : public TRPSaver {
 public:
  explicit TRPDocumentSaver(TRPDocument& Document) { Context.Document = &Document; }
  TRPSaveContext Context;

 protected:
  TRPSaveContext SaveContext() override { return Context; }
};

}  // namespace kv
