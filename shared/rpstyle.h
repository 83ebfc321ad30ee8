#pragma once
// Text styles of the rich-text view: a numbered list of fonts (TFontInfos of
// TFontInfo), the jump cursor, the background, hover and selection colours
// and the cell of a rare-character picture. A TRPStyle holds data only; the
// views that share it repaint themselves.
#include <QFont>
#include <cstdint>
#include <memory>
#include <vector>

#include "colors.h"
#include "cursors.h"
#include "fonts.h"
#include "gbk.h"

namespace kv {

class TFontInfos;

// One text style.
class TFontInfo {
 public:
  // A free-standing style with the defaults (in no list).
  TFontInfo() = default;
  // A copy of the values, in no list.
  TFontInfo(const TFontInfo& other) { Assign(other); }
  // Assigns the values; the item stays in its list.
  TFontInfo& operator=(const TFontInfo& other) {
    Assign(other);
    return *this;
  }

  AnsiString FontName = "Arial";
  std::int32_t Size = 10;
  TColor Color = clWindowText;
  TFontStyles Style = 0;
  TFontCharset CharSet = DEFAULT_CHARSET;

  // Copies FontName, Size, Color, Style and CharSet.
  void Assign(const TFontInfo& Source);

  TFontInfos* Collection() const { return collection_; }
  // The style number: the index in its list, -1 when in none.
  int Index() const;
  // The Qt font of this style at ppi pixels per inch (the character set is
  // not part of it).
  QFont ToFont(int ppi = 96) const { return MakeFont(FontName, Size, Style, ppi); }

 private:
  friend class TFontInfos;
  TFontInfos* collection_ = nullptr;
};

// The ordered list of text styles; an item's index is its style number.
// Items keep their address while they are in the list.
class TFontInfos {
 public:
  TFontInfos() = default;
  TFontInfos(const TFontInfos& other);
  // Replaces the items by copies of other's (other may be this list).
  TFontInfos& operator=(const TFontInfos& other);

  int Count() const { return static_cast<int>(items_.size()); }

  // Appends a style with the defaults.
  TFontInfo& Add();
  void AddFont(const AnsiString& FontName, int Size, TColor Color, TFontStyles Style);
  void AddFontEx(const AnsiString& FontName, int Size, TColor Color, TFontStyles Style, TFontCharset CharSet);

  // The style at index; EListError outside 0 .. Count() - 1.
  TFontInfo& Items(int Index) { return GetItem(Index); }
  const TFontInfo& Items(int Index) const;
  TFontInfo& GetItem(int Index);
  // Assigns value into the existing item (the item object stays).
  void SetItem(int Index, const TFontInfo& Value);
  // The style at index, or null outside the list: for drawing code that must
  // not throw.
  TFontInfo* Find(int Index);
  const TFontInfo* Find(int Index) const;

  // Removes the style at index only when 5 < index < Count(): the first six
  // styles stay. Any other index does nothing.
  void Delete(int Index);
  void Clear() { items_.clear(); }

 private:
  friend class TFontInfo;
  std::vector<std::unique_ptr<TFontInfo>> items_;
};

class TRPStyle {
 public:
  // The most styles a list loaded from an ini file may hold: text items
  // name their style by a signed 16-bit number.
  static constexpr int kMaxStyles = 32767;

  // Six default styles; installs the jump cursor in the screen's cursor
  // table at crJump.
  TRPStyle();
  ~TRPStyle();
  TRPStyle(const TRPStyle&) = delete;
  TRPStyle& operator=(const TRPStyle&) = delete;

  TColor Color = clWindow;
  // Colour of a jump under the mouse; clNone turns hover highlighting off.
  TColor HoverColor = clNone;
  TColor SelColor = clHighlight;
  TColor SelTextColor = clHighlightText;
  TCursor JumpCursor = crJump;
  // True: a change of the jump under the mouse repaints the whole view.
  bool FullRedraw = false;
  // The cell of a rare-character picture in screen pixels (drawn into
  // Width + 1 by Height + 1); Height is also the height of an empty line.
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  // A number free for the owner's use.
  std::int32_t Tag = 0;

  TFontInfos& TextStyles() { return textStyles_; }
  const TFontInfos& TextStyles() const { return textStyles_; }
  // Copies the given list into the owned one (which stays the same object).
  void SetTextStyles(const TFontInfos& Value) { textStyles_ = Value; }
  TFontInfo& GetTextStyle(int Index) { return textStyles_.GetItem(Index); }
  // Appends a style with the defaults and returns its number.
  int AddTextStyle();
  void DeleteTextStyle(int Index) { textStyles_.Delete(Index); }

  // Writes the whole style set to a section of an ini file (the section is
  // replaced), in one atomic write. False when it could not be written.
  bool SaveINI(const AnsiString& FileName, const AnsiString& Section) const;
  // Reads the style set from a section; missing or unusable values take
  // their defaults. Width, Height and FullRedraw are not stored.
  void LoadINI(const AnsiString& FileName, const AnsiString& Section);

 private:
  TFontInfos textStyles_;
};

}  // namespace kv
