#include "richselect.h"

#include <algorithm>
#include <limits>

namespace kv {

namespace {

using DL = TDrawLineInfo;

std::int32_t sat32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

std::int64_t right(const DL& d) {
  return std::int64_t(d.Left) + d.Width;
}
std::int64_t bottom(const DL& d) {
  return std::int64_t(d.Top) + d.Height;
}

std::int32_t lastNo(const TRPDocument& Doc) {
  return static_cast<std::int32_t>(Doc.DrawLines.size()) - 1;
}
const DL& line(const TRPDocument& Doc, std::int32_t i) {
  return Doc.DrawLines[static_cast<std::size_t>(i)];
}

bool isTextLine(const TRPDocument& Doc, const DL& d) {
  const TLineInfo* it = Doc.ItemOf(d);
  return it && it->IsText();
}

// The last draw line in [from, last] whose Top is at most Y, or from - 1
// when there is none. Tops grow down the document (pieces of one line may
// differ a little; callers widen the answer to the whole line).
std::int32_t lastTopAtMost(const TRPDocument& Doc, std::int32_t from, std::int64_t Y) {
  std::int32_t lo = from, hi = lastNo(Doc) + 1;
  while (lo < hi) {
    std::int32_t mid = lo + (hi - lo) / 2;
    if (line(Doc, mid).Top <= Y)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo - 1;
}

// The first draw line in [from, last] whose Top is at least Y, or last + 1.
std::int32_t firstTopAtLeast(const TRPDocument& Doc, std::int32_t from, std::int64_t Y) {
  std::int32_t lo = from, hi = lastNo(Doc) + 1;
  while (lo < hi) {
    std::int32_t mid = lo + (hi - lo) / 2;
    if (line(Doc, mid).Top < Y)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// A 1-based offset moved to the start of the character it falls in, within
// 1 .. length + 1.
std::int32_t charStartOffs(std::string_view text, std::int64_t offs) {
  std::int64_t i = std::clamp<std::int64_t>(offs - 1, 0, static_cast<std::int64_t>(text.size()));
  return static_cast<std::int32_t>(gbk::floorCharStart(text, static_cast<std::size_t>(i)) + 1);
}

// Bytes from..to-1 (1-based) of text, on character starts.
std::string_view bytesBetween(std::string_view text, std::int64_t from, std::int64_t to) {
  std::size_t a = static_cast<std::size_t>(charStartOffs(text, from) - 1);
  std::size_t b = static_cast<std::size_t>(charStartOffs(text, to) - 1);
  return b > a ? text.substr(a, b - a) : std::string_view();
}

// The number of bytes of a text piece that fit in Width pixels, in whole
// characters.
std::size_t fitBytes(TRPMeasurer& M, std::string_view text, std::int64_t width) {
  if (width <= 0) return 0;
  std::int64_t fit = M.Fit(text, sat32(width));
  std::size_t n =
      static_cast<std::size_t>(std::clamp<std::int64_t>(fit, 0, static_cast<std::int64_t>(text.size())));
  return gbk::floorCharStart(text, n);
}

// Offset in text draw line d for document x X (X within the piece).
std::int32_t offsetInText(const TRPDocument& Doc, TRPMeasurer& M, const DL& d, std::int64_t X) {
  const TLineInfo* it = Doc.ItemOf(d);
  std::string_view text = d.Text;
  if (text.empty()) return 0;
  if (!it || !M.SelectStyle(it->Kind)) return 1;
  std::int64_t o = static_cast<std::int64_t>(fitBytes(M, text, X - d.Left)) + 1;
  // Not beyond the last character's start: a point on the right edge lies
  // before the last character, as anywhere else on it.
  o = std::min<std::int64_t>(o, static_cast<std::int64_t>(text.size()));
  return std::max(charStartOffs(text, o), 1);
}

void normaliseBreaks(std::string_view s, AnsiString& out) {
  out.reserve(s.size() + s.size() / 16);
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c != '\r' && c != '\n') {
      out.push_back(c);
      continue;
    }
    out += "\r\n";
    if (i + 1 < s.size() && (s[i + 1] == '\r' || s[i + 1] == '\n') && s[i + 1] != c) ++i;
  }
}

bool isDelimiter(std::string_view text, std::size_t pos, std::size_t next, const AnsiString& Delimiters) {
  // A double-byte character is never a delimiter, whatever its bytes.
  return next - pos == 1 && Delimiters.find(text[pos]) != AnsiString::npos;
}

}  // namespace

std::int32_t GetDrawLineNo(const TRPDocument& Doc, std::int32_t Y, int Kind) {
  if (Doc.DrawLines.empty() || Doc.DrawLines.front().Top >= Y) return 0;
  const std::int32_t last = lastNo(Doc);
  if (Kind == 3 && line(Doc, last).Top < Y) return last;
  // The first draw line from 1 on whose Top is at least Y.
  std::int32_t r = std::min(firstTopAtLeast(Doc, 1, Y), last);
  if (Kind == 1) {
    // Two line starts back, so that pieces of earlier lines reaching down
    // into the area are painted too.
    for (int pass = 0; pass < 2; ++pass) {
      while (r > 0 && !line(Doc, r).StartsLine) --r;
      if (r > 0) --r;
    }
  } else if (Kind == 3) {
    while (r < last && line(Doc, r).Top < Y) ++r;
  }
  return r;
}

std::int32_t GetFirstLineVisible(const TRPDocument& Doc, std::int32_t VY) {
  if (Doc.DrawLines.empty()) return -1;
  return line(Doc, std::min(GetDrawLineNo(Doc, VY, 1), lastNo(Doc))).ItemNo;
}

std::int32_t GetLastLineVisible(const TRPDocument& Doc, std::int32_t VY, std::int32_t ClientHeight) {
  if (Doc.DrawLines.empty()) return -1;
  return line(Doc, std::min(GetDrawLineNo(Doc, sat32(std::int64_t(ClientHeight) + VY), 3), lastNo(Doc)))
      .ItemNo;
}

std::int32_t FindItemAtPos(const TRPDocument& Doc, std::int32_t X, std::int32_t Y) {
  if (Doc.DrawLines.empty()) return -1;
  auto contains = [&](const DL& d) { return d.Left <= X && X < right(d) && d.Top <= Y && Y < bottom(d); };
  if (contains(Doc.DrawLines.front())) return 0;
  const std::int32_t last = lastNo(Doc);
  std::int32_t s = std::max(lastTopAtMost(Doc, 0, Y), 0);
  const std::int32_t top = line(Doc, s).Top;
  while (s > 0 && bottom(line(Doc, s - 1)) > top) --s;
  // That line, then the next.
  for (int pass = 0; pass < 2 && s <= last; ++pass) {
    const std::int64_t limit = bottom(line(Doc, s)) - 1;
    std::int32_t j = s;
    for (; j <= last && line(Doc, j).Top <= limit; ++j)
      if (contains(line(Doc, j))) return j;
    s = j;
  }
  return -1;
}

void FindItemForSel(const TRPDocument& Doc, TRPMeasurer& Measurer, std::int32_t X, std::int32_t Y,
                    std::int32_t& No, std::int32_t& Offs) {
  if (Doc.DrawLines.empty()) {
    No = -1;
    Offs = 0;
    return;
  }
  const std::int32_t lastDL = lastNo(Doc);
  std::int32_t L = 0;
  if (Y >= bottom(Doc.DrawLines.front())) L = std::max(lastTopAtMost(Doc, 1, Y), std::min(1, lastDL));

  // The visual line around L and its bounding box.
  const DL& l = line(Doc, L);
  std::int32_t first = L, last = L;
  while (first > 0 && bottom(line(Doc, first - 1)) > l.Top) --first;
  while (last < lastDL && line(Doc, last + 1).Top < bottom(l)) ++last;
  std::int64_t bl = l.Left, bt = l.Top, br = right(l), bb = bottom(l);
  for (std::int32_t i = first; i <= last; ++i) {
    const DL& d = line(Doc, i);
    bl = std::min<std::int64_t>(bl, d.Left);
    bt = std::min<std::int64_t>(bt, d.Top);
    br = std::max(br, right(d));
    bb = std::max(bb, bottom(d));
  }

  auto startOf = [&](std::int32_t i) {
    No = i;
    Offs = isTextLine(Doc, line(Doc, i)) ? 1 : 0;
  };
  auto endOf = [&](std::int32_t i) {
    No = i;
    const DL& d = line(Doc, i);
    Offs = isTextLine(Doc, d) ? static_cast<std::int32_t>(d.Text.size()) + 1 : 1;
  };

  if (Y < bt || X < bl) {
    startOf(first);
    return;
  }
  if (Y >= bb || X > br) {
    if (last < lastDL)
      startOf(last + 1);
    else
      endOf(lastDL);
    return;
  }
  bool found = false;
  for (std::int32_t i = first; i <= last; ++i) {
    const DL& d = line(Doc, i);
    if (d.Left <= X && X <= right(d)) {
      No = i;
      Offs = isTextLine(Doc, d) ? offsetInText(Doc, Measurer, d, X) : 1;
      found = true;
    }
  }
  if (found) return;
  // In a gap between pieces: the nearer piece's edge.
  std::int32_t best = first;
  std::int64_t bestDist = std::numeric_limits<std::int64_t>::max();
  bool after = false;
  for (std::int32_t i = first; i <= last; ++i) {
    const DL& d = line(Doc, i);
    bool isAfter = X > right(d);
    std::int64_t dist = isAfter ? X - right(d) : d.Left - std::int64_t(X);
    if (dist < bestDist) {
      bestDist = dist;
      best = i;
      after = isAfter;
    }
  }
  if (after)
    endOf(best);
  else
    startOf(best);
}

bool FindClickedWord(const TRPDocument& Doc, TRPMeasurer& Measurer, const AnsiString& Delimiters,
                     std::int32_t X, std::int32_t Y, AnsiString& ClickedWord, std::int32_t& StyleNo) {
  std::int32_t i = FindItemAtPos(Doc, X, Y);
  if (i < 0) return false;
  const DL& d = line(Doc, i);
  const TLineInfo* it = Doc.ItemOf(d);
  if (!it) return false;
  ClickedWord = d.Text;
  StyleNo = it->Kind;
  if (!it->IsText() || d.Text.empty()) return true;
  std::string_view text = d.Text;
  std::size_t pos = 0;
  if (Measurer.SelectStyle(it->Kind)) pos = fitBytes(Measurer, text, std::int64_t(X) - d.Left);
  // The character under the point: not beyond the last one.
  pos = gbk::floorCharStart(text, std::min(pos, text.size() - 1));
  std::size_t end = gbk::nextChar(text, pos);
  if (isDelimiter(text, pos, end, Delimiters)) {
    ClickedWord.clear();
    return true;
  }
  // Walk by characters: from the start to find the character before the
  // word, forward for its end.
  std::size_t begin = 0;
  for (std::size_t c = 0; c < pos;) {
    std::size_t n = gbk::nextChar(text, c);
    if (isDelimiter(text, c, n, Delimiters)) begin = n;
    c = n;
  }
  while (end < text.size()) {
    std::size_t n = gbk::nextChar(text, end);
    if (isDelimiter(text, end, n, Delimiters)) break;
    end = n;
  }
  ClickedWord = AnsiString(text.substr(begin, end - begin));
  return true;
}

std::optional<TJumpInfo> FindJumpAt(const TRPDocument& Doc, std::int32_t ClientX, std::int32_t ClientY,
                                    std::int32_t HPos, std::int32_t VY) {
  const std::int64_t x = std::int64_t(ClientX) + HPos, y = std::int64_t(ClientY) + VY;
  for (const TJumpInfo& j : Doc.Jumps)
    if (j.Left <= x && x <= std::int64_t(j.Left) + j.Width && j.Top <= y &&
        y <= std::int64_t(j.Top) + j.Height)
      return j;
  return std::nullopt;
}

std::vector<QRect> JumpRepaintRects(const TRPDocument& Doc, std::int32_t JumpId, std::int32_t HPos,
                                    std::int32_t VY) {
  std::vector<QRect> out;
  for (const TJumpInfo& j : Doc.Jumps) {
    if (j.JumpId != JumpId) continue;
    std::int64_t l = std::int64_t(j.Left) - HPos - 5, t = std::int64_t(j.Top) - VY - 5;
    std::int64_t r = std::int64_t(j.Left) + j.Width - HPos + 5, b = std::int64_t(j.Top) + j.Height - VY + 5;
    out.emplace_back(QPoint(sat32(l), sat32(t)), QPoint(sat32(r - 1), sat32(b - 1)));
  }
  return out;
}

bool SelectionExists(const TRPDocument& Doc) {
  std::int32_t sNo, eNo, sOffs, eOffs;
  Doc.GetSelBounds(sNo, eNo, sOffs, eOffs);
  if (sNo == -1 || eNo == -1) return false;
  return !(sNo == eNo && sOffs == eOffs);
}

bool SelectAll(TRPDocument& Doc) {
  if (Doc.DrawLines.empty()) return false;
  const DL& d = Doc.DrawLines.back();
  SetSelText(Doc, 0, lastNo(Doc), 0, isTextLine(Doc, d) ? static_cast<std::int32_t>(d.Text.size()) + 1 : 0);
  return true;
}

void SetSelText(TRPDocument& Doc, std::int32_t StartNo, std::int32_t EndNo, std::int32_t StartOffs,
                std::int32_t EndOffs) {
  Doc.SelStartNo = StartNo;
  Doc.SelEndNo = EndNo;
  Doc.SelStartOffs = StartOffs;
  Doc.SelEndOffs = EndOffs;
}

AnsiString GetSelText(const TRPDocument& Doc) {
  if (!SelectionExists(Doc)) return AnsiString();
  std::int32_t sNo, eNo, sOffs, eOffs;
  Doc.StoreSelBounds(sNo, eNo, sOffs, eOffs);
  if (sNo < 0 || eNo < sNo) return AnsiString();
  AnsiString raw;
  if (sNo == eNo) {
    const TLineInfo* it = Doc.Item(sNo);
    if (!it) return AnsiString();
    if (it->IsText())
      raw = bytesBetween(it->Text, sOffs, eOffs);
    else if (it->Kind == rpkQz)
      raw = it->Text;
  } else {
    if (const TLineInfo* it = Doc.Item(sNo)) {
      if (it->IsText())
        raw = bytesBetween(it->Text, sOffs, std::int64_t(it->Text.size()) + 1);
      else if (it->Kind == rpkQz)
        raw = it->Text;
    }
    for (std::int32_t k = sNo + 1; k <= eNo; ++k) {
      const TLineInfo* it = Doc.Item(k);
      if (!it) break;
      if (it->Kind != rpkCheckPoint && !it->ContinuesLine) raw += '\r';
      if (it->IsText())
        raw += k == eNo ? bytesBetween(it->Text, 1, eOffs) : std::string_view(it->Text);
      else if (it->Kind == rpkQz)
        raw += it->Text;
    }
  }
  AnsiString out;
  normaliseBreaks(raw, out);
  return out;
}

}  // namespace kv
