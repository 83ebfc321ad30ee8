#pragma once
// The content of a rich-text view, free of widgets: the flat item list with
// its building operations, and the layout engine that turns the items into
// draw lines (positioned pieces), jump rectangles and check-point positions.
// Text is measured through TRPMeasurer, so the same engine lays out for the
// screen, for a printer and, in tests, with exact fake widths.
//
// TRichPane (the widget) derives from this class and adds scrolling,
// painting and the mouse; the printable view borrows another view's items.
//
// Numbers are 32-bit throughout: item numbers, byte offsets, jump ids and
// style numbers never wrap.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "gbk.h"
#include "imagelist.h"

namespace kv {

// Item kinds. 0 and above: text in the text style of that number.
enum : std::int32_t {
  rpkText = 0,
  rpkBreak = -1,
  rpkCheckPoint = -2,
  rpkPicture = -3,
  rpkHotSpot = -4,
  rpkControl = -5,
  rpkBullet = -6,
  rpkQz = -7,
};

// Text styles 4 and 5 are jumps.
inline bool IsJumpStyle(std::int32_t kind) {
  return kind == 4 || kind == 5;
}

// Which optional kinds are laid out.
using TRPDisplayOptions = std::uint8_t;
inline constexpr TRPDisplayOptions rpdoImages = 1;
inline constexpr TRPDisplayOptions rpdoComponents = 2;
inline constexpr TRPDisplayOptions rpdoBullets = 4;

// How the background picture is laid (painting).
enum TBackgroundStyle { bsNoBitmap, bsStretched, bsTiled, bsTiledAndScrolled };
// Formats and options of saving.
enum TRPSaveFormat { rpsfText, rpsfHTML, rpsfRTF, rpsfRPF };
using TRPSaveOptions = std::uint8_t;
inline constexpr TRPSaveOptions rpsoOverrideImages = 1;

// One item.
struct TLineInfo {
  // Text items: the run's bytes (no CR or LF); rare-character items: the text
  // the picture stands for; check points: the name.
  AnsiString Text;
  std::int32_t Kind = rpkText;
  // The item goes on the line of the item before it.
  bool ContinuesLine = false;
  bool Centered = false;
  // Bullets and hot spots: the image; jump text items: the jump id the last
  // layout gave them.
  std::int32_t ImageIndex = 0;
  // Pictures and rare-character items. A shared value: the caller's copy and
  // the item's share the pixels, and nothing is freed twice.
  QImage Graphic;
  // Bullets and hot spots.
  std::shared_ptr<TImageList> ImageList;
  // Control items: a child control of the view, owned by it.
  QPointer<QObject> Control;

  bool IsText() const { return Kind >= 0; }
};

// One laid-out piece, in document pixels of the target.
struct TDrawLineInfo {
  std::int32_t Left = 0;  // left margin included
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int32_t ItemNo = 0;
  // Text pieces: 1-based offset of the piece's first byte in the item's
  // Text; 0 for other kinds.
  std::int32_t Offset = 0;
  bool StartsLine = false;
  // Text pieces: the piece's bytes; a blank at which the line was broken is
  // in neither piece. A rule keeps its item's text; other kinds are empty.
  AnsiString Text;
};

// A clickable rectangle: each piece of a jump text item, and each hot spot.
struct TJumpInfo {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int32_t JumpId = 0;
  std::int32_t DrawLineNo = 0;
  std::int32_t ItemNo = 0;
  // The whole text of the jump item; empty for a hot spot.
  AnsiString Text;
};

// A check point's position.
struct TCPInfo {
  AnsiString Name;
  std::int32_t Y = 0;
  std::int32_t ItemNo = 0;
};

// Resolutions that scale screen sizes (pictures, the rare-character cell,
// margins) to the target.
struct TScreenAndDevice {
  std::int32_t ScreenPpiX = 96;
  std::int32_t ScreenPpiY = 96;
  std::int32_t DevicePpiX = 96;
  std::int32_t DevicePpiY = 96;
  std::int32_t LeftMarginDevice = 0;

  // Screen pixels to target pixels, rounded like MulDiv; never negative.
  std::int32_t ScaleX(std::int32_t v) const;
  std::int32_t ScaleY(std::int32_t v) const;
};

struct TRPFontMetrics {
  std::int32_t Ascent = 0;
  std::int32_t Descent = 0;
  std::int32_t Leading = 0;  // external leading
};

struct TRPSize {
  std::int32_t cx = 0;
  std::int32_t cy = 0;
};

// What the layout asks of its target: text measured in the fonts of the
// text styles, in the target's pixels.
class TRPMeasurer {
 public:
  virtual ~TRPMeasurer() = default;

  // Pixels per inch of the target.
  virtual std::int32_t DevicePpiX() const { return 96; }
  virtual std::int32_t DevicePpiY() const { return 96; }

  // Makes text style StyleNo current; false when there is no such style
  // (the item is then not laid out).
  virtual bool SelectStyle(std::int32_t StyleNo) = 0;
  virtual TRPFontMetrics Metrics() = 0;
  // The byte length of the longest prefix of Text, in whole characters
  // (a byte of 0x80 or more and the byte after it are one), that is no
  // wider than MaxExtent; 0 when not even the first character fits.
  virtual std::int32_t Fit(std::string_view Text, std::int32_t MaxExtent) = 0;
  // Width of Text and height of the current font.
  virtual TRPSize Extent(std::string_view Text) = 0;
  // Size in screen pixels of a control item's control.
  virtual TRPSize ControlSize(const QObject* Control) {
    (void)Control;
    return {};
  }
};

// The screen's resolution (96 pixels per inch, never read from a screen)
// and the target's, from its measurer; LeftMarginDevice is left alone.
void InfoAboutSaD(TScreenAndDevice& sad, const TRPMeasurer& Canvas);

// The result of the break search in a piece that did not take the rest of
// an item (what MyStrRScan answers).
struct TBreakScan {
  enum Kind { None, Blank, BetweenChars } kind = None;
  // Blank: the byte index of the blank.
  std::int32_t pos = -1;
};
// Walks the characters of Piece back from the last to the second: the
// first blank met is where the line breaks; a double-byte character or a
// control byte (below 0x14) met first allows a break at the piece's end;
// nothing found: the piece is one word. A blank that is the second byte of
// a double-byte character is no blank.
TBreakScan MyStrRScan(std::string_view Piece);

class TRPDocument {
 public:
  TRPDocument();
  virtual ~TRPDocument();
  TRPDocument(const TRPDocument&) = delete;
  TRPDocument& operator=(const TRPDocument&) = delete;

  // Published settings.
  std::int32_t LineSpace = 0;     // extra pixels added to every text line
  std::int32_t FirstJumpNo = 0;   // added to jump ids in what the view reports
  std::int32_t MaxTextWidth = 0;  // 0 or less: none
  std::int32_t MinTextWidth = 0;
  std::int32_t LeftMargin = 5;
  std::int32_t RightMargin = 5;
  TRPDisplayOptions DisplayOptions = rpdoImages | rpdoComponents | rpdoBullets;

  // Results of the last layout.
  std::vector<TDrawLineInfo> DrawLines;
  std::vector<TJumpInfo> Jumps;
  // After a full layout: one entry per check-point item, in item order.
  std::vector<TCPInfo> CheckPoints;
  std::int32_t JumpCount = 0;
  std::int32_t TextWidth = -1;
  std::int32_t TextHeight = 0;
  std::int32_t LastFormattedItem = -1;

  // The selection in draw-line terms: anchor and moving end. No selection:
  // both numbers -1.
  std::int32_t SelStartNo = -1;
  std::int32_t SelEndNo = -1;
  std::int32_t SelStartOffs = 0;
  std::int32_t SelEndOffs = 0;

  // --- items
  const std::vector<TLineInfo>& Items() const { return *items_; }
  // The item, or null outside the list (a borrowed list may have changed).
  const TLineInfo* Item(std::int32_t No) const;
  // The item of a draw line, or null.
  const TLineInfo* ItemOf(const TDrawLineInfo& Line) const { return Item(Line.ItemNo); }
  bool ItemsBorrowed() const { return itemsBorrowed_; }
  std::int32_t GetLineCount() const { return static_cast<std::int32_t>(items_->size()); }

  // --- building. Each appends at the end and lays nothing out. A text add
  // with a style number the view cannot have (negative, or beyond the text
  // styles when they are known) is refused and returns false.
  bool Add(const AnsiString& s, std::int32_t StyleNo);
  bool AddFromNewLine(const AnsiString& s, std::int32_t StyleNo);
  bool AddCenterLine(const AnsiString& s, std::int32_t StyleNo);
  // Splits s at its line breaks (CR, LF, CR LF, LF CR): the first line
  // continues the current line, every further line starts a new one.
  bool AddText(const AnsiString& s, std::int32_t StyleNo);
  // The same, every line starting a new line.
  bool AddTextFromNewLine(const AnsiString& s, std::int32_t StyleNo);
  void AddBreak();
  // Returns the check point's number among the check points (its index in
  // CheckPoints after the next full layout).
  std::int32_t AddNamedCheckPoint(const AnsiString& Name);
  std::int32_t AddCheckPoint() { return AddNamedCheckPoint(AnsiString()); }
  // Continues the line only as the first item or after a picture.
  void AddPicture(const QImage& Graphic);
  // A picture that begins a line of its own, whatever comes before it.
  void AddPictureFromNewLine(const QImage& Graphic);
  void AddQz(const AnsiString& Text, const QImage& Graphic);
  void AddHotSpot(std::int32_t ImageIndex, std::shared_ptr<TImageList> ImageList, bool FromNewLine);
  void AddBullet(std::int32_t ImageIndex, std::shared_ptr<TImageList> ImageList, bool FromNewLine);

  // --- clearing, deleting, copying. Each drops the layout: draw lines,
  // jumps and check-point positions are gone until the next Format.
  // Deselects, then empties the items (a borrowed list is left alone).
  void Clear();
  // Deletes Count items from FirstItem on (cut at the end); nothing when
  // FirstItem is outside the list, Count is not positive or the items are
  // borrowed.
  void DeleteLines(std::int32_t FirstItem, std::int32_t Count);
  // Deletes from the first check point named CpName (exact bytes) up to the
  // item before the next check point with a non-empty name, or to the end.
  // Found in the items themselves, laid out or not.
  void DeleteSection(const AnsiString& CpName);
  // Appends copies of Source's items (controls are skipped, check points
  // lose their names).
  void AppendFrom(const TRPDocument& Source);
  // Only on a view that borrows: its items become Source's list.
  void ShareLinesFrom(const TRPDocument& Source);
  // Empties the draw lines, jumps and check-point records; JumpCount 0.
  virtual void ClearTemporal();

  // --- look-ups
  // Y of check point No after a layout; EListError outside the list.
  std::int32_t GetCheckPointY(std::int32_t No) const;
  std::int32_t GetLastCP() const { return static_cast<std::int32_t>(CheckPoints.size()) - 1; }
  // Top of the first jump rectangle of id (as reported: FirstJumpNo
  // included); 0 when there is none.
  std::int32_t GetJumpPointY(std::int32_t id) const;
  // The whole text of that jump item; empty when there is none.
  AnsiString GetJumpString(std::int32_t id) const;

  // --- layout
  // The text width for a client area ClientWidth wide (without margins,
  // bounded by the widest picture and control and by MinTextWidth); before
  // the MaxTextWidth cap, as the horizontal scroll range uses it.
  std::int32_t ContentTextWidth(std::int32_t ClientWidth, TRPMeasurer& Measurer) const;
  // The largest width in screen pixels of the pictures and controls, shown
  // or not; 0 when there are none.
  std::int32_t GetMaxPictureWidth(TRPMeasurer& Measurer) const;

  struct TFormatOutcome {
    std::int32_t ContentWidth = 0;  // W before the MaxTextWidth cap
    bool LaidOut = false;           // false: only resized, same text width
  };
  // The window-free steps of a layout pass: fixes TextWidth from the client
  // width, then (unless OnlyResized and the width stayed) lays out all items
  // again, or with OnlyTail only the items added since the last layout,
  // below the laid-out text. CellWidth and CellHeight are the
  // rare-character cell in screen pixels.
  TFormatOutcome FormatItems(TRPMeasurer& Measurer, std::int32_t ClientWidth, std::int32_t CellWidth,
                             std::int32_t CellHeight, bool OnlyResized, bool OnlyTail);
  // Each jump's Left and Top become those of its draw line.
  void AdjustJumpsCoords();

  // --- the selection across layouts
  // Clears the selection fields (the view adds its event).
  virtual void Deselect();
  // The ordered selection: start not after end.
  void GetSelBounds(std::int32_t& StartNo, std::int32_t& EndNo, std::int32_t& StartOffs,
                    std::int32_t& EndOffs) const;
  // The ordered selection in item terms: item numbers and, for text items,
  // 1-based byte offsets in the item's Text. StartNo -1: none.
  void StoreSelBounds(std::int32_t& StartNo, std::int32_t& EndNo, std::int32_t& StartOffs,
                      std::int32_t& EndOffs) const;
  // Back to draw-line terms after a layout. An end whose item has no draw
  // line any more drops the selection.
  void RestoreSelBounds(std::int32_t StartItem, std::int32_t EndItem, std::int32_t StartOffs,
                        std::int32_t EndOffs);

 protected:
  // The number of text styles, or -1 while the view has none to check.
  virtual std::int32_t TextStyleCount() const { return -1; }
  // Appends a control item (the view has made the control its child).
  void AddControlItem(QObject* Control, bool Center);
  // Removes a deleted control item's control from the view and frees it.
  virtual void FreeControl(QObject* Control);
  // From now on the items belong to another view (the printable view).
  void BorrowItems();
  // Empties the items without raising anything (the destructor's clear).
  void ClearItems();

 private:
  struct Pass;
  bool styleOk(std::int32_t StyleNo) const;
  void append(TLineInfo item);
  void appendPicture(const QImage& Graphic, bool ContinuesLine);
  bool appendText(const AnsiString& s, std::int32_t StyleNo, bool ContinuesLine, bool Centered);
  bool addText(const AnsiString& s, std::int32_t StyleNo, bool firstFromNewLine);
  void dropLayout();
  void formatLine(std::int32_t ItemNo, Pass& p);
  void formatText(std::int32_t ItemNo, TLineInfo& item, Pass& p);
  std::int32_t findJump(std::int32_t id) const;

  std::shared_ptr<std::vector<TLineInfo>> items_;
  bool itemsBorrowed_ = false;
};

}  // namespace kv
