#include "zdentry.h"

#include <algorithm>
#include <cerrno>

#include "file.h"
#include "paths.h"
#include "picture.h"
#include "qzclass.h"
#include "richdoc.h"
#include "rpstyle.h"
#include "uitexts.h"
#include "zdsettings.h"
#include "zdsetup.h"

namespace kv {

namespace {

unsigned char lowerByte(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// The key's characters equal the text's from p (a character start) on:
// single-byte letters without case, double-byte characters whole, so the
// trail byte of one never folds as a letter.
bool matchesAt(std::string_view text, std::size_t p, std::string_view key) {
  if (text.size() - p < key.size()) return false;
  for (std::size_t i = 0; i < key.size();) {
    auto a = static_cast<unsigned char>(text[p + i]), b = static_cast<unsigned char>(key[i]);
    const bool aWide = a >= 0x80 && p + i + 1 < text.size();
    const bool bWide = b >= 0x80 && i + 1 < key.size();
    if (aWide != bWide) return false;
    if (aWide) {
      if (a != b || text[p + i + 1] != key[i + 1]) return false;
      i += 2;
      continue;
    }
    if (lowerByte(a) != lowerByte(b)) return false;
    ++i;
  }
  return true;
}

}  // namespace

std::size_t FindKeyText(std::string_view text, std::string_view key, std::size_t from) {
  if (key.empty() || text.empty()) return std::string_view::npos;
  for (std::size_t p = from; p < text.size(); p = gbk::nextChar(text, p))
    if (matchesAt(text, p, key)) return p;
  return std::string_view::npos;
}

bool SplitTag(AnsiString& text, AnsiString& before, std::string_view tag, AnsiString& content) {
  before.clear();
  content.clear();
  if (text.empty()) return false;
  const std::string open = "<" + std::string(tag) + ">";
  const std::string close = "</" + std::string(tag) + ">";
  std::size_t a = text.find(open);
  std::size_t b = a == std::string::npos ? a : text.find(close, a + open.size());
  if (b == std::string::npos) {
    before = std::move(text);
    text.clear();
    return false;
  }
  before = text.substr(0, a);
  content = text.substr(a + open.size(), b - a - open.size());
  text.erase(0, b + close.size());
  return true;
}

bool NextQzCode(std::string_view text, AnsiString& before, std::size_t& position, AnsiString& code) {
  before.clear();
  code.clear();
  bool inside = false;
  // The text ends at its first NUL, as the scanner of a C string does.
  const std::size_t end = std::min(text.size(), text.find('\0'));
  while (position < end) {
    const auto c = static_cast<unsigned char>(text[position]);
    if (c >= 0x80) {
      AnsiString& to = inside ? code : before;
      to += text[position];
      if (position + 1 >= end) {
        position = end;
        break;
      }
      to += text[position + 1];
      position += 2;
      continue;
    }
    if (inside && c == ']') {
      ++position;
      if (position < end && text[position] == ']') {
        code += ']';
        ++position;
      }
      return true;
    }
    if (inside && c == '[') {
      before += '[' + code;
      code.clear();
      ++position;
      continue;
    }
    if (inside)
      code += static_cast<char>(c);
    else if (c == '[')
      inside = true;
    else
      before += static_cast<char>(c);
    ++position;
  }
  if (inside) before += '[' + code;
  code.clear();
  return false;
}

AnsiString SafeFileName(std::string_view text) {
  AnsiString out;
  for (std::size_t p = 0; p < text.size();) {
    const std::size_t next = gbk::nextChar(text, p);
    if (next - p == 1 && std::string_view("*/:<>?\\|").find(text[p]) != std::string_view::npos) {
      ++p;
      continue;
    }
    out.append(text.substr(p, next - p));
    p = next;
  }
  return out;
}

TColor NudgeColor(TColor c, TColor fontColor, TColor bgColor) {
  return c == fontColor || c == bgColor ? static_cast<TColor>(static_cast<std::uint32_t>(c) + 1u) : c;
}

void ApplyEntryStyles(TRPStyle& style, int docTextStyle, const ZdSettings& s) {
  TFontInfos& styles = style.TextStyles();
  auto charset = static_cast<TFontCharset>(s.FontCharset);
  if (TFontInfo* doc = styles.Find(docTextStyle)) {
    doc->FontName = s.FontName;
    doc->Size = s.FontSize;
    doc->Color = s.FontColor;
    doc->CharSet = charset;
    doc->Style = 0;
  }
  if (TFontInfo* jump = styles.Find(kJumpStyle)) {
    jump->FontName = s.FontName;
    jump->Size = s.FontSize;
    jump->Color = NudgeColor(s.JumpColor, s.FontColor, s.BgColor);
    jump->CharSet = charset;
  }
  if (TFontInfo* key = styles.Find(kKeyStyle)) {
    key->FontName = s.FontName;
    key->Size = s.FontSize;
    key->Color = NudgeColor(s.KeyColor, s.FontColor, s.BgColor);
    key->CharSet = charset;
  }
  if (TFontInfo* from = styles.Find(kFromStyle)) from->CharSet = charset;
}

void TEntryBuilder::ShowEntry(const AnsiString& title, const AnsiString& text, const AnsiString& dictName,
                              bool append) {
  AnsiString header = GetUiText(23) + title + GetUiText(24);
  newLine_ = false;
  if (!append) {
    view_.Clear();
    FreeEntryPictures();
  }
  inEntry_ = true;
  AddSeeAlsoText(header);
  view_.AddBreak();
  AddSeeAlsoText(text);
  view_.AddBreak();
  view_.AddFromNewLine("FROM:" + gbk::lit("【") + dictName + gbk::lit("】"), kFromStyle);
  view_.AddBreak();
  view_.AddFromNewLine("", kRuleStyle);
  view_.AddFromNewLine("", kRuleStyle);
  // The view and EntryPictures keep the pictures shown; an entry appended
  // later shares them.
  inEntry_ = false;
  pictureMessageShown_ = false;
}

void TEntryBuilder::AddSeeAlsoText(AnsiString text) {
  AnsiString before, target;
  while (SplitTag(text, before, "SEEALSO", target)) {
    AddPicText(before);
    addText("(" + GetUiText(107), DocTextStyle);  // a language file may rename it
    addText(target, kJumpStyle);
    addText(")", DocTextStyle);
  }
  if (!before.empty()) AddPicText(before);
}

void TEntryBuilder::AddPicText(AnsiString text) {
  AnsiString before, name;
  while (SplitTag(text, before, "PIC", name)) {
    AddQzText(before);
    AddPicFile(name);
  }
  if (!before.empty()) AddQzText(before);
}

void TEntryBuilder::AddPicFile(const AnsiString& name) {
  // A name that leads out of the folder counts as a missing file.
  const AnsiString full = PictureDir + name;
  // While the view shows them each file is loaded once, every reference
  // sharing its pixels.
  std::optional<QImage> picture;
  bool load = true;
  if (inEntry_) {
    auto [it, fresh] = pictures_.try_emplace(full);
    if (!fresh) picture = it->second;  // a share of the pixels, not a copy
    load = fresh;
  }
  if (load) {
    // A picture beyond what the view may still hold is refused from its
    // header, before it is decoded.
    PictureLimit limit;
    limit.MaxPixels = std::min(limit.MaxPixels, kEntryViewPixels - pixelsHeld_);
    if (LoadPicture) {
      if (path::joinInside(PictureDir, name)) picture = LoadPicture(full, limit);
    } else if (PictureFolder) {
      // Judged and read as one open below the held folder: nothing swapped
      // in after a look at the name can be what is read.
      if (auto rel = PictureFolder->Find(full)) {
        ReadFile file = PictureFolder->OpenRead(*rel);
        picture = LoadPictureFrom(file, full, limit);
      }
    } else if (path::joinInside(PictureDir, name)) {
      picture = LoadPictureFile(full, limit);
    }
    if (picture && !limit.Admits(picture->width(), picture->height())) picture.reset();
    if (picture) pixelsHeld_ += std::int64_t{picture->width()} * picture->height();
    if (inEntry_) pictures_[full] = picture;
  }
  if (!picture) {
    // One message per entry: an explanation can name thousands of missing
    // pictures, each a modal box.
    if (OnMessage && !(inEntry_ && pictureMessageShown_)) {
      pictureMessageShown_ = inEntry_;
      OnMessage("Open Picture Error:" + full);
    }
  } else if (!picture->isNull()) {
    // After a line break of the text the picture begins the next line,
    // also beside a picture; otherwise the view's rule places it (a new
    // line after text, the same line after a picture).
    newLine_ ? view_.AddPictureFromNewLine(*picture) : view_.AddPicture(*picture);
    EntryPictures.push_back(*picture);
    newLine_ = false;
    return;
  }
  addText("[PIC:" + name + "]", DocTextStyle);
}

void TEntryBuilder::AddQzText(std::string_view text) {
  AnsiString before, code;
  std::size_t position = 0;
  while (NextQzCode(text, before, position, code)) {
    if (FQzItem* item = qz_ ? qz_->Find(code) : nullptr) {
      AddKeyText(before);
      AddQzPicture(code, item);
    } else {
      AddKeyText(before + "[" + code + "]");
    }
  }
  if (!before.empty()) AddKeyText(before);
}

void TEntryBuilder::AddQzPicture(const AnsiString& code, const FQzItem* item) {
  QImage picture = qz_ ? qz_->GetPicture(item) : QImage();
  if (!picture.isNull() && picture.width() > 0 && picture.height() > 0) {
    if (newLine_) view_.AddFromNewLine("", DocTextStyle);  // the picture opens the line
    newLine_ = false;
    view_.AddQz("[" + code + "]", picture);
    EntryPictures.push_back(picture);
    return;
  }
  addText("[" + code + "]", DocTextStyle);
}

void TEntryBuilder::AddKeyText(std::string_view text) {
  if (text.empty()) return;
  std::size_t p = 0;
  for (std::size_t r = FindKeyText(text, LastKey, p); r != std::string_view::npos;
       r = FindKeyText(text, LastKey, p)) {
    if (r > p) addText(text.substr(p, r - p), DocTextStyle);
    addText(text.substr(r, LastKey.size()), kKeyStyle);
    p = r + LastKey.size();
  }
  if (p < text.size()) addText(text.substr(p), DocTextStyle);
}

void TEntryBuilder::addText(std::string_view text, int style) {
  if (text.empty()) return;
  // The entry shows the explanation's own line breaks wherever a highlight
  // or the markup cut the text. Each line of the piece goes in as an item
  // of its own (an empty one only for a line that is empty in the text:
  // the layout shows any empty item as a blank line); a break at the very
  // end leaves the next piece to open the next line.
  const bool afterRule = !view_.Items().empty() && view_.Items().back().Kind == rpkBreak;
  bool lineEnded = newLine_ || afterRule;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find_first_of("\r\n", start);
    const std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (!line.empty())
      lineEnded ? view_.AddFromNewLine(AnsiString(line), style) : view_.Add(AnsiString(line), style);
    else if (lineEnded && end != std::string_view::npos)
      view_.AddFromNewLine(AnsiString(), style);  // an empty line of the text
    if (end == std::string_view::npos) break;
    // CR LF and LF CR are one break.
    if (end + 1 < text.size() && (text[end + 1] == '\r' || text[end + 1] == '\n') &&
        text[end + 1] != text[end])
      ++end;
    start = end + 1;
    lineEnded = true;
    if (start == text.size()) break;
  }
  newLine_ = lineEnded && start == text.size();
}

}  // namespace kv

namespace kv {

int FindLineWithKey(const std::vector<TDrawLineInfo>& lines, std::string_view key, int lastFound, int& pos) {
  const int n = static_cast<int>(lines.size());
  const int start = lastFound < 0 ? 0 : lastFound + 1;
  auto hit = [&](int i) {
    std::size_t p = lines[static_cast<std::size_t>(i)].Text.find(key);
    if (key.empty() || p == std::string::npos) return false;
    pos = static_cast<int>(p) + 1;
    return true;
  };
  for (int i = start; i < n; ++i)
    if (hit(i)) return i;
  for (int i = 0; i < std::min(start, n); ++i)
    if (hit(i)) return i;
  return -1;
}

bool StepHistory(int& historyPos, int count, int step) {
  const int old = historyPos;
  historyPos = step > 0 ? std::min(historyPos + 1, count - 1) : std::max(historyPos - 1, 0);
  return historyPos != old && count > 0 && historyPos >= 0 && historyPos < count;
}

bool AddFavouriteTo(const ZdUserFile& file, const AnsiString& title) {
  std::string bytes;
  FileData d = readWholeFile(path::toFs(file.ReadName()), kMaxFavouritesBytes);
  if (d.ok)
    bytes = std::move(d.bytes);
  else if (d.errnum != ENOENT)
    return false;
  bytes += title;
  bytes += "\r\n";
  // The list would never show a line past what it reads.
  if (bytes.size() > kMaxFavouritesBytes) {
    errno = EFBIG;
    return false;
  }
  return file.Store([&](const AnsiString& name) { return writeFileAtomic(path::toFs(name), bytes); });
}

}  // namespace kv
