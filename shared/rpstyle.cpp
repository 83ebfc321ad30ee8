/*
 * Keeps the numbered text styles of a view and moves them to and from an ini file section.
 * TFontInfos owns each TFontInfo through a unique_ptr and gives it a back pointer, so Index finds
 * a style's number by its address. TRPStyle starts with six styles and relies on Delete refusing
 * indexes 0 to 5. SaveINI writes the colours, the cursor, the style count and per-style keys
 * numbered by index, such as FontSize3. LoadINI reads the same keys back, resizes the list to the
 * stored count and replaces values out of range with defaults.
 */
#include "rpstyle.h"

#include <exception>
#include <string>

#include "errors.h"
#include "inifile.h"

namespace kv {

void TFontInfo::Assign(const TFontInfo& Source) {
  // Self-assignment returns early. The collection pointer is never copied, so the target stays in
  // its own list.
  if (&Source == this) return;
  FontName = Source.FontName;
  Size = Source.Size;
  Color = Source.Color;
  Style = Source.Style;
  CharSet = Source.CharSet;
}

int TFontInfo::Index() const {
  // Finds the style number by comparing addresses with each owned pointer, a linear scan. A style
  // not made by Add has no collection and gives -1.
  if (!collection_) return -1;
  const auto& items = collection_->items_;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].get() == this) return static_cast<int>(i);
  return -1;
}

TFontInfos::TFontInfos(const TFontInfos& other) {
  *this = other;
}

TFontInfos& TFontInfos::operator=(const TFontInfos& other) {
  // Copy the values first: clearing before reading would lose a list that
  // is assigned to itself.
  std::vector<TFontInfo> values;
  values.reserve(other.items_.size());
  for (const auto& item : other.items_) values.push_back(*item);
  items_.clear();
  // Each copy is created by Add, so its collection pointer names this list, not other.
  for (const TFontInfo& v : values) Add().Assign(v);
  return *this;
}

TFontInfo& TFontInfos::Add() {
  auto item = std::make_unique<TFontInfo>();
  item->collection_ = this;
  items_.push_back(std::move(item));
  return *items_.back();
}

void TFontInfos::AddFont(const AnsiString& FontName, int Size, TColor Color, TFontStyles Style) {
  TFontInfo& f = Add();
  f.FontName = FontName;
  f.Size = Size;
  f.Color = Color;
  f.Style = Style;
}

void TFontInfos::AddFontEx(const AnsiString& FontName, int Size, TColor Color, TFontStyles Style,
                           TFontCharset CharSet) {
  AddFont(FontName, Size, Color, Style);
  // AddFont has just appended, so back() is the new style.
  items_.back()->CharSet = CharSet;
}

TFontInfo* TFontInfos::Find(int Index) {
  // Negative or too large indexes give null rather than throwing.
  if (Index < 0 || Index >= Count()) return nullptr;
  return items_[Index].get();
}

const TFontInfo* TFontInfos::Find(int Index) const {
  if (Index < 0 || Index >= Count()) return nullptr;
  return items_[Index].get();
}

TFontInfo& TFontInfos::GetItem(int Index) {
  if (TFontInfo* f = Find(Index)) return *f;
  throw EListError(Index);
}

const TFontInfo& TFontInfos::Items(int Index) const {
  if (const TFontInfo* f = Find(Index)) return *f;
  throw EListError(Index);
}

void TFontInfos::SetItem(int Index, const TFontInfo& Value) {
  // Assign keeps the item object, so pointers and references into the list stay valid.
  GetItem(Index).Assign(Value);
}

void TFontInfos::Delete(int Index) {
  // Indexes 0 to 5, negative indexes and indexes past the end do nothing. With six styles,
  // Delete(5) leaves six.
  if (Index > 5 && Index < Count()) items_.erase(items_.begin() + Index);
}

TRPStyle::TRPStyle() {
  InstallJumpCursor();
  textStyles_.AddFont("Arial", 10, clWindowText, 0);
  textStyles_.AddFont("Arial", 10, clBlue, fsBold);
  textStyles_.AddFont("Arial", 10, clNavy, fsBold);
  textStyles_.AddFont("Arial", 10, clMaroon, 0);
  textStyles_.AddFont("Arial", 10, clGreen, fsUnderline);
  textStyles_.AddFont("Arial", 10, clGreen, fsUnderline);
}

TRPStyle::~TRPStyle() = default;

int TRPStyle::AddTextStyle() {
  textStyles_.Add();
  // The new style is last, so with six styles this returns 6.
  return textStyles_.Count() - 1;
}

namespace {

constexpr TColor kReadColor = clWindow;
constexpr TColor kReadHoverColor = clNone;
constexpr TColor kReadSelColor = clHighlight;
constexpr TColor kReadSelTextColor = clHighlightText;
constexpr int kReadJumpCursor = crJump;
constexpr int kReadFontsCount = 6;

// Builds numbered keys: key("FontSize", 3) gives "FontSize3".
std::string key(const char* name, int n) {
  return name + std::to_string(n);
}

}  // namespace

bool TRPStyle::SaveINI(const AnsiString& FileName, const AnsiString& Section) const {
  try {
    TIniFile ini(FileName);
    // One write at the end: the section is never seen half written.
    ini.BeginUpdate();
    ini.EraseSection(Section);
    ini.WriteInteger(Section, "Color", Color);
    ini.WriteInteger(Section, "HoverColor", HoverColor);
    ini.WriteInteger(Section, "SelColor", SelColor);
    ini.WriteInteger(Section, "SelTextColor", SelTextColor);
    ini.WriteInteger(Section, "JumpCursor", JumpCursor);
    // FontsCount lets LoadINI size the list before it reads the numbered keys.
    ini.WriteInteger(Section, "FontsCount", textStyles_.Count());
    bool ok = true;
    for (int n = 0; n < textStyles_.Count(); ++n) {
      const TFontInfo& f = textStyles_.Items(n);
      // The lambda captures n and f by reference, so each call writes the key of the current
      // style. Every bit is stored as Yes or No.
      auto flag = [&](const char* name, TFontStyles bit) {
        ok &= ini.WriteString(Section, key(name, n), (f.Style & bit) ? "Yes" : "No");
      };
      ok &= ini.WriteString(Section, key("FontName", n), f.FontName);
      ok &= ini.WriteInteger(Section, key("FontSize", n), f.Size);
      ok &= ini.WriteInteger(Section, key("FontColor", n), f.Color);
      ok &= ini.WriteInteger(Section, key("FontCharSet", n), f.CharSet);
      flag("FontBold", fsBold);
      flag("FontUnderline", fsUnderline);
      flag("FontStrikeOut", fsStrikeOut);
      flag("FontItalic", fsItalic);
    }
    // False when any style write in the loop or the final flush reported failure. An exception
    // anywhere also gives false.
    return ini.EndUpdate() && ok;
  } catch (const std::exception&) {
    return false;
  }
}

void TRPStyle::LoadINI(const AnsiString& FileName, const AnsiString& Section) {
  try {
    TIniFile ini(FileName);
    Color = ini.ReadInteger(Section, "Color", kReadColor);
    HoverColor = ini.ReadInteger(Section, "HoverColor", kReadHoverColor);
    SelColor = ini.ReadInteger(Section, "SelColor", kReadSelColor);
    SelTextColor = ini.ReadInteger(Section, "SelTextColor", kReadSelTextColor);
    // A cursor number outside 16 bits is no cursor at all.
    std::int32_t cursor = ini.ReadInteger(Section, "JumpCursor", kReadJumpCursor);
    // A stored 70000 lies outside 16 bits, so the default crJump is used.
    JumpCursor = static_cast<TCursor>(cursor >= INT16_MIN && cursor <= INT16_MAX ? cursor : kReadJumpCursor);

    // A damaged count must neither exhaust memory nor keep the loop going.
    std::int32_t count = ini.ReadInteger(Section, "FontsCount", kReadFontsCount);
    // Raising the count to at least six keeps the shrink loop finite, since Delete ignores indexes
    // 0 to 5. A stored count of 2 leaves six styles.
    if (count < 6) count = 6;
    if (count > kMaxStyles) count = kMaxStyles;
    while (textStyles_.Count() > count) textStyles_.Delete(textStyles_.Count() - 1);
    while (textStyles_.Count() < count) AddTextStyle();

    // A default-constructed TFontInfo supplies the fallback for every key missing from the
    // section.
    const TFontInfo defaults;
    for (int n = 0; n < count; ++n) {
      TFontInfo& f = textStyles_.Items(n);
      f.FontName = ini.ReadString(Section, key("FontName", n), defaults.FontName);
      std::int32_t size = ini.ReadInteger(Section, key("FontSize", n), defaults.Size);
      // Sizes outside plus or minus kMaxFontSize fall back to the default 10.
      f.Size = size >= -kMaxFontSize && size <= kMaxFontSize ? size : defaults.Size;
      f.Color = ini.ReadInteger(Section, key("FontColor", n), defaults.Color);
      std::int32_t charSet = ini.ReadInteger(Section, key("FontCharSet", n), defaults.CharSet);
      f.CharSet = static_cast<TFontCharset>(charSet >= 0 && charSet <= 255 ? charSet : defaults.CharSet);
      // Style is rebuilt from zero. Only the exact string Yes sets a bit; any other value leaves
      // it clear.
      f.Style = 0;
      if (ini.ReadString(Section, key("FontBold", n), "No") == "Yes") f.Style |= fsBold;
      if (ini.ReadString(Section, key("FontUnderline", n), "No") == "Yes") f.Style |= fsUnderline;
      if (ini.ReadString(Section, key("FontStrikeOut", n), "No") == "Yes") f.Style |= fsStrikeOut;
      if (ini.ReadString(Section, key("FontItalic", n), "No") == "Yes") f.Style |= fsItalic;
    }
  } catch (const std::exception&) {
    // Whatever was read stays; nothing is reported.
  }
}

}  // namespace kv
