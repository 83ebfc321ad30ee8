/*
 * Builds and edits TRPDocument's item list and answers look-ups in the last layout. Every add goes
 * through append, which silently drops items past the 32-bit limits. Every removal calls
 * dropLayout, so draw lines, jumps and check-point positions stay empty until the next layout,
 * which then starts again at item 0. items_ is a shared vector: a borrowing view points at another
 * view's list through ShareLinesFrom and never empties it or frees its controls.
 */
#include "richdoc.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "errors.h"

namespace kv {

namespace {

// Text longer than this is dropped, so 1-based byte offsets into it fit 32 bits.
constexpr std::size_t kMaxText = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

// Splits s at its line breaks. CR LF and LF CR are one break each, a lone
// CR or LF is one too.
std::vector<std::string_view> splitLines(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c != '\r' && c != '\n') continue;
    parts.push_back(s.substr(start, i - start));
    // Two different break bytes in a row are one break, the same byte twice is two. So "a\r\nb"
    // gives "a","b"; "a\n\nb" gives "a","","b"; "a\n" gives "a","".
    if (i + 1 < s.size() && (s[i + 1] == '\r' || s[i + 1] == '\n') && s[i + 1] != c) ++i;
    start = i + 1;
  }
  parts.push_back(s.substr(start));
  return parts;
}

}  // namespace

TRPDocument::TRPDocument() : items_(std::make_shared<std::vector<TLineInfo>>()) {}

TRPDocument::~TRPDocument() = default;

const TLineInfo* TRPDocument::Item(std::int32_t No) const {
  if (No < 0 || static_cast<std::size_t>(No) >= items_->size()) return nullptr;
  return &(*items_)[static_cast<std::size_t>(No)];
}

bool TRPDocument::styleOk(std::int32_t StyleNo) const {
  if (StyleNo < 0) return false;
  std::int32_t count = TextStyleCount();
  // A count of -1 means the styles are unknown, so any non-negative style passes.
  return count < 0 || StyleNo < count;
}

void TRPDocument::append(TLineInfo item) {
  // A dropped item is not reported: appendText still returns true.
  if (items_->size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return;
  if (item.Text.size() > kMaxText) return;
  items_->push_back(std::move(item));
}

bool TRPDocument::appendText(const AnsiString& s, std::int32_t StyleNo, bool ContinuesLine,
                             bool Centered) {
  if (!styleOk(StyleNo)) return false;
  TLineInfo item;
  item.Text = s;
  item.Kind = StyleNo;
  item.ContinuesLine = ContinuesLine;
  item.Centered = Centered;
  append(std::move(item));
  return true;
}

bool TRPDocument::Add(const AnsiString& s, std::int32_t StyleNo) {
  // On an empty list the first text starts a line.
  bool continues =
      !items_->empty() && items_->back().Kind != rpkBreak && items_->back().Kind != rpkPicture;
  return appendText(s, StyleNo, continues, false);
}

bool TRPDocument::AddFromNewLine(const AnsiString& s, std::int32_t StyleNo) {
  return appendText(s, StyleNo, false, false);
}

bool TRPDocument::AddCenterLine(const AnsiString& s, std::int32_t StyleNo) {
  return appendText(s, StyleNo, false, true);
}

bool TRPDocument::AddText(const AnsiString& s, std::int32_t StyleNo) {
  if (!styleOk(StyleNo)) return false;
  std::vector<std::string_view> parts = splitLines(s);
  if (parts.size() == 1) {
    // An empty string adds nothing but still counts as success.
    if (!s.empty()) Add(s, StyleNo);
    return true;
  }
  // The first line goes on the current line; a break at the very end gives
  // an empty item only when the text had two lines or more.
  Add(AnsiString(parts[0]), StyleNo);
  for (std::size_t i = 1; i < parts.size(); ++i) {
    bool last = i + 1 == parts.size();
    if (last && parts[i].empty()) {
      if (parts.size() > 2) Add(AnsiString(), StyleNo);
      break;
    }
    AddFromNewLine(AnsiString(parts[i]), StyleNo);
  }
  return true;
}

bool TRPDocument::AddTextFromNewLine(const AnsiString& s, std::int32_t StyleNo) {
  if (!styleOk(StyleNo)) return false;
  std::vector<std::string_view> parts = splitLines(s);
  if (parts.size() == 1) {
    // Unlike AddText, an empty string here still adds an empty item that starts a line.
    AddFromNewLine(s, StyleNo);
    return true;
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // A trailing break adds no empty item: "a\n" gives one item.
    if (i + 1 == parts.size() && parts[i].empty()) break;
    AddFromNewLine(AnsiString(parts[i]), StyleNo);
  }
  return true;
}

void TRPDocument::AddBreak() {
  TLineInfo item;
  item.Kind = rpkBreak;
  append(std::move(item));
}

std::int32_t TRPDocument::AddNamedCheckPoint(const AnsiString& Name) {
  std::int32_t ordinal = 0;
  // Check points already present are counted before appending, so the new one's number is its
  // zero-based rank.
  for (const TLineInfo& it : *items_)
    if (it.Kind == rpkCheckPoint) ++ordinal;
  TLineInfo item;
  item.Kind = rpkCheckPoint;
  item.Text = Name;
  append(std::move(item));
  // A build-time entry until the next layout places it; kept only where it
  // lands at its own number, so the list never disagrees with the items.
  if (static_cast<std::size_t>(ordinal) == CheckPoints.size())
    CheckPoints.push_back({Name, 0, GetLineCount() - 1});
  return ordinal;
}

void TRPDocument::AddPicture(const QImage& Graphic) {
  appendPicture(Graphic, items_->empty() || items_->back().Kind == rpkPicture);
}

void TRPDocument::AddPictureFromNewLine(const QImage& Graphic) {
  appendPicture(Graphic, false);
}

void TRPDocument::appendPicture(const QImage& Graphic, bool ContinuesLine) {
  TLineInfo item;
  item.Kind = rpkPicture;
  item.Graphic = Graphic;
  item.ContinuesLine = ContinuesLine;
  append(std::move(item));
}

void TRPDocument::AddQz(const AnsiString& Text, const QImage& Graphic) {
  TLineInfo item;
  item.Kind = rpkQz;
  item.Text = Text;
  item.Graphic = Graphic;
  // Unlike text, a rare-character item continues after a picture, and it also does so as the first
  // item.
  item.ContinuesLine = items_->empty() || items_->back().Kind != rpkBreak;
  append(std::move(item));
}

void TRPDocument::AddHotSpot(std::int32_t ImageIndex, std::shared_ptr<TImageList> ImageList,
                             bool FromNewLine) {
  TLineInfo item;
  item.Kind = rpkHotSpot;
  item.ImageIndex = ImageIndex;
  item.ImageList = std::move(ImageList);
  // Bullets and hot spots take the caller's choice as it is, whatever precedes them.
  item.ContinuesLine = !FromNewLine;
  append(std::move(item));
}

void TRPDocument::AddBullet(std::int32_t ImageIndex, std::shared_ptr<TImageList> ImageList,
                            bool FromNewLine) {
  TLineInfo item;
  item.Kind = rpkBullet;
  item.ImageIndex = ImageIndex;
  item.ImageList = std::move(ImageList);
  item.ContinuesLine = !FromNewLine;
  append(std::move(item));
}

void TRPDocument::AddControlItem(QObject* Control, bool Center) {
  TLineInfo item;
  item.Kind = rpkControl;
  item.Control = Control;
  item.Centered = Center;
  append(std::move(item));
}

void TRPDocument::FreeControl(QObject* Control) {
  // The base frees the control directly; the view overrides this to detach it first.
  delete Control;
}

void TRPDocument::ClearTemporal() {
  // LastFormattedItem and TextHeight are kept here; dropLayout resets them.
  DrawLines.clear();
  Jumps.clear();
  CheckPoints.clear();
  JumpCount = 0;
}

void TRPDocument::dropLayout() {
  ClearTemporal();
  // The next tail layout must start from the first item again.
  LastFormattedItem = -1;
  TextHeight = 0;
}

void TRPDocument::ClearItems() {
  if (!itemsBorrowed_) {
    std::vector<TLineInfo> old;
    // The items are swapped out first, so the list is already empty while FreeControl runs. A
    // control deleted elsewhere leaves its QPointer null and is skipped.
    old.swap(*items_);
    for (TLineInfo& it : old)
      if (it.Kind == rpkControl && it.Control) FreeControl(it.Control.data());
  }
  dropLayout();
}

void TRPDocument::Clear() {
  Deselect();
  ClearItems();
}

void TRPDocument::DeleteLines(std::int32_t FirstItem, std::int32_t Count) {
  if (itemsBorrowed_ || FirstItem < 0 || FirstItem >= GetLineCount() || Count <= 0) return;
  Deselect();
  // Computed in 64 bits so FirstItem + Count cannot overflow. Example: FirstItem 5 with Count
  // INT32_MAX ends at the line count.
  std::int64_t end = std::min<std::int64_t>(std::int64_t(FirstItem) + Count, GetLineCount());
  auto first = items_->begin() + FirstItem;
  auto last = items_->begin() + static_cast<std::ptrdiff_t>(end);
  // Removed items are kept until the list and the layout are updated, and only then are their
  // controls freed.
  std::vector<TLineInfo> gone(std::make_move_iterator(first), std::make_move_iterator(last));
  items_->erase(first, last);
  dropLayout();
  for (TLineInfo& it : gone)
    if (it.Kind == rpkControl && it.Control) FreeControl(it.Control.data());
}

void TRPDocument::DeleteSection(const AnsiString& CpName) {
  if (itemsBorrowed_) return;
  const std::vector<TLineInfo>& items = *items_;
  std::int32_t first = -1;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].Kind == rpkCheckPoint && items[i].Text == CpName) {
      first = static_cast<std::int32_t>(i);
      break;
    }
  if (first < 0) return;
  std::int32_t last = GetLineCount() - 1;
  for (std::size_t j = static_cast<std::size_t>(first) + 1; j < items.size(); ++j)
    if (items[j].Kind == rpkCheckPoint && !items[j].Text.empty()) {
      last = static_cast<std::int32_t>(j) - 1;
      break;
    }
  DeleteLines(first, last - first + 1);
}

void TRPDocument::AppendFrom(const TRPDocument& Source) {
  // The copy runs through the public adds, so their rules are applied again. Line flags of text,
  // pictures and rare-character items are worked out from this document's end, and text in a style
  // this view lacks is dropped.
  dropLayout();
  // A copy first: the source may be this view.
  std::vector<TLineInfo> src = *Source.items_;
  for (const TLineInfo& it : src) {
    switch (it.Kind) {
      case rpkBullet:
        AddBullet(it.ImageIndex, it.ImageList, !it.ContinuesLine);
        break;
      case rpkHotSpot:
        AddHotSpot(it.ImageIndex, it.ImageList, !it.ContinuesLine);
        break;
      case rpkControl:
        break;
      case rpkPicture:
        // A picture gets pixels of its own, while a rare-character item shares its image with the
        // source.
        AddPicture(it.Graphic.copy());
        break;
      case rpkQz:
        AddQz(it.Text, it.Graphic);
        break;
      case rpkCheckPoint:
        AddCheckPoint();
        break;
      case rpkBreak:
        AddBreak();
        break;
      default:
        // A centered flag wins over the continuation flag.
        if (it.Centered)
          AddCenterLine(it.Text, it.Kind);
        else if (it.ContinuesLine)
          Add(it.Text, it.Kind);
        else
          AddFromNewLine(it.Text, it.Kind);
    }
  }
}

void TRPDocument::BorrowItems() {
  // A fresh empty vector, so the list held before is no longer shared with this view.
  items_ = std::make_shared<std::vector<TLineInfo>>();
  itemsBorrowed_ = true;
}

void TRPDocument::ShareLinesFrom(const TRPDocument& Source) {
  if (!itemsBorrowed_) return;
  // Clear deselects and drops the layout; with the borrowed flag set it does not touch the list
  // being given up.
  Clear();
  // Later changes to Source's items show here too, which is why Item checks the range.
  items_ = Source.items_;
}

std::int32_t TRPDocument::GetCheckPointY(std::int32_t No) const {
  if (No < 0 || static_cast<std::size_t>(No) >= CheckPoints.size()) throw EListError(No);
  return CheckPoints[static_cast<std::size_t>(No)].Y;
}

std::int32_t TRPDocument::findJump(std::int32_t id) const {
  // Computed in 64 bits so removing FirstJumpNo cannot overflow. Example: FirstJumpNo 100 and id
  // 103 look for JumpId 3; the first match is the item's first piece.
  std::int64_t want = std::int64_t(id) - FirstJumpNo;
  for (std::size_t i = 0; i < Jumps.size(); ++i)
    if (Jumps[i].JumpId == want) return static_cast<std::int32_t>(i);
  return -1;
}

std::int32_t TRPDocument::GetJumpPointY(std::int32_t id) const {
  std::int32_t j = findJump(id);
  return j < 0 ? 0 : Jumps[static_cast<std::size_t>(j)].Top;
}

AnsiString TRPDocument::GetJumpString(std::int32_t id) const {
  std::int32_t j = findJump(id);
  return j < 0 ? AnsiString() : Jumps[static_cast<std::size_t>(j)].Text;
}

}  // namespace kv
