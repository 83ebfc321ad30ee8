// The layout of the rich-text items: lines broken at blanks and between
// double-byte characters, pictures, cells, bullets, controls and rules
// placed on lines that grow to their tallest piece.
#include <algorithm>
#include <limits>

#include "fonts.h"
#include "richdoc.h"

namespace kv {

namespace {

std::int32_t sat32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

std::int32_t scale(std::int32_t v, std::int32_t device, std::int32_t screen) {
  if (screen <= 0 || device <= 0) return std::max(v, 0);
  std::int32_t r = MulDiv(v, device, screen);
  // MulDiv answers -1 when the result does not fit.
  if (r < 0) return v > 0 ? std::numeric_limits<std::int32_t>::max() : 0;
  return r;
}

bool isSpecial(unsigned char c) {
  return c >= 0x80 || c < 0x14;
}

}  // namespace

std::int32_t TScreenAndDevice::ScaleX(std::int32_t v) const {
  return scale(v, DevicePpiX, ScreenPpiX);
}
std::int32_t TScreenAndDevice::ScaleY(std::int32_t v) const {
  return scale(v, DevicePpiY, ScreenPpiY);
}

void InfoAboutSaD(TScreenAndDevice& sad, const TRPMeasurer& Canvas) {
  sad.ScreenPpiX = 96;
  sad.ScreenPpiY = 96;
  sad.DevicePpiX = Canvas.DevicePpiX();
  sad.DevicePpiY = Canvas.DevicePpiY();
}

TBreakScan MyStrRScan(std::string_view Piece) {
  // Walked forward by characters, so that the second byte of a double-byte
  // character is never taken for a blank; the last deciding character wins,
  // as in a scan from the end.
  TBreakScan r;
  std::size_t i = 0;
  while (i < Piece.size()) {
    std::size_t next = gbk::nextChar(Piece, i);
    unsigned char c = static_cast<unsigned char>(Piece[i]);
    bool dbcs = next - i == 2;
    // The first byte is never looked at; a double-byte character there is
    // found by its second byte.
    if (dbcs) {
      r = {TBreakScan::BetweenChars, -1};
    } else if (i > 0) {
      if (c == ' ')
        r = {TBreakScan::Blank, static_cast<std::int32_t>(i)};
      else if (isSpecial(c))
        r = {TBreakScan::BetweenChars, -1};
    }
    i = next;
  }
  return r;
}

std::int32_t TRPDocument::GetMaxPictureWidth(TRPMeasurer& Measurer) const {
  std::int32_t w = 0;
  for (const TLineInfo& it : *items_) {
    if (it.Kind == rpkPicture)
      w = std::max<std::int32_t>(w, it.Graphic.width());
    else if (it.Kind == rpkControl && it.Control)
      w = std::max(w, Measurer.ControlSize(it.Control.data()).cx);
  }
  return w;
}

std::int32_t TRPDocument::ContentTextWidth(std::int32_t ClientWidth, TRPMeasurer& Measurer) const {
  std::int64_t w = std::int64_t(ClientWidth) - LeftMargin - RightMargin;
  w = std::max<std::int64_t>(w, GetMaxPictureWidth(Measurer));
  w = std::max<std::int64_t>(w, MinTextWidth);
  return sat32(w);
}

// Running state of one pass. Positions are kept in 64 bits: a hostile
// document of many tall pictures must not wrap.
struct TRPDocument::Pass {
  TRPMeasurer& m;
  TScreenAndDevice sad;
  std::int32_t cellW = 0;
  std::int32_t cellH = 0;
  std::int64_t x = 0;
  std::int64_t Y = 0;  // baseline of the current line plus LineSpace
  std::int64_t Descent = 0;
  std::int64_t LineAbove = 0;
  // Whether the pass has a current line yet; an item that would continue
  // a line before there is one starts the first line instead.
  bool haveLine = false;
  // The first draw line of the current line: growing the line moves the
  // draw lines from here on, never those of an earlier line.
  std::size_t lineStart = 0;
  bool writeJumpIds = true;
};

TRPDocument::TFormatOutcome TRPDocument::FormatItems(TRPMeasurer& Measurer, std::int32_t ClientWidth,
                                                     std::int32_t CellWidth, std::int32_t CellHeight,
                                                     bool OnlyResized, bool OnlyTail) {
  TFormatOutcome out;
  std::int32_t oldWidth = TextWidth;
  std::int32_t W = ContentTextWidth(ClientWidth, Measurer);
  out.ContentWidth = W;
  TextWidth = (MaxTextWidth > 0 && W > MaxTextWidth) ? MaxTextWidth : W;
  if (OnlyResized && TextWidth == oldWidth) return out;
  out.LaidOut = true;

  Pass p{Measurer, {}, CellWidth, CellHeight};
  InfoAboutSaD(p.sad, Measurer);
  p.sad.LeftMarginDevice = p.sad.ScaleX(LeftMargin);
  p.writeJumpIds = !itemsBorrowed_;

  std::int32_t first = 0;
  const std::int32_t count = GetLineCount();
  // Nothing new: a tail pass would only add a pixel to the height.
  if (OnlyTail && LastFormattedItem + 1 >= count && LastFormattedItem >= 0) return out;
  if (OnlyTail) {
    first = LastFormattedItem + 1;
    p.Y = TextHeight;
    // Build-time check-point entries of the items laid out now are replaced.
    std::erase_if(CheckPoints, [&](const TCPInfo& c) { return c.ItemNo >= first; });
  } else {
    ClearTemporal();
  }
  p.lineStart = DrawLines.size();

  for (std::int32_t i = std::max(first, 0); i < count; ++i) {
    std::int32_t kind = (*items_)[static_cast<std::size_t>(i)].Kind;
    if (kind == rpkPicture && !(DisplayOptions & rpdoImages)) continue;
    if (kind == rpkControl && !(DisplayOptions & rpdoComponents)) continue;
    if ((kind == rpkBullet || kind == rpkHotSpot) && !(DisplayOptions & rpdoBullets)) continue;
    formatLine(i, p);
  }
  TextHeight = sat32(p.Y + p.Descent + 1);
  AdjustJumpsCoords();
  LastFormattedItem = count - 1;
  return out;
}

void TRPDocument::AdjustJumpsCoords() {
  for (TJumpInfo& j : Jumps) {
    if (j.DrawLineNo < 0 || static_cast<std::size_t>(j.DrawLineNo) >= DrawLines.size()) continue;
    const TDrawLineInfo& d = DrawLines[static_cast<std::size_t>(j.DrawLineNo)];
    j.Left = d.Left;
    j.Top = d.Top;
  }
}

void TRPDocument::formatLine(std::int32_t ItemNo, Pass& p) {
  TLineInfo& item = (*items_)[static_cast<std::size_t>(ItemNo)];
  const std::int32_t LS = LineSpace;
  auto fits = [&](std::int64_t w) { return item.ContinuesLine && p.haveLine && p.x + w + 2 <= TextWidth; };
  auto newLine = [&]() {
    p.x = 0;
    p.haveLine = true;
    p.lineStart = DrawLines.size();
  };
  auto grow = [&](std::int64_t need) {
    if (p.LineAbove >= need) return;
    std::int64_t d = need - p.LineAbove;
    for (std::size_t i = p.lineStart; i < DrawLines.size(); ++i)
      DrawLines[i].Top = sat32(DrawLines[i].Top + d);
    p.Y += d;
    p.LineAbove = need;
  };
  auto push = [&](std::int64_t left, std::int64_t top, std::int64_t w, std::int64_t h, bool starts) {
    TDrawLineInfo d;
    d.Left = sat32(left);
    d.Top = sat32(top);
    d.Width = sat32(w);
    d.Height = sat32(h);
    d.ItemNo = ItemNo;
    d.StartsLine = starts;
    DrawLines.push_back(std::move(d));
  };
  // Places a box `need` high: on the current line when it fits (growing the
  // line if asked), else on a new one. Returns whether it starts a line.
  auto placeBox = [&](std::int64_t w, std::int64_t need, bool growsLine, std::int64_t& top) {
    bool starts = !fits(w);
    if (!starts) {
      if (growsLine) grow(need);
      top = p.Y - need;
    } else {
      newLine();
      top = p.Y + p.Descent;
      p.Y += p.Descent + need;
      p.Descent = 1;
      p.LineAbove = need;
    }
    return starts;
  };

  switch (item.Kind) {
    case rpkQz: {
      std::int64_t w = p.sad.ScaleX(p.cellW), h = p.sad.ScaleY(p.cellH), top;
      // A cell taller than the line reaches above it; the line keeps its height.
      bool starts = placeBox(w, h + 1 + LS, false, top);
      push(std::max<std::int64_t>(p.x + 1 + p.sad.LeftMarginDevice, 0), top + 1, w + 1, h + 1, starts);
      p.x += w + 2;
      break;
    }
    case rpkPicture: {
      std::int64_t w = p.sad.ScaleX(item.Graphic.width()), h = p.sad.ScaleY(item.Graphic.height()), top;
      bool starts = placeBox(w, h + 1 + LS, true, top);
      push(p.x + 1 + p.sad.LeftMarginDevice, top + 1, w, h + 1, starts);
      p.x += w + 2;
      break;
    }
    case rpkBullet:
    case rpkHotSpot: {
      std::int64_t w = 0, h = 0, top;
      if (item.ImageList) {
        w = p.sad.ScaleX(item.ImageList->Width);
        h = p.sad.ScaleY(item.ImageList->Height);
      }
      bool starts = placeBox(w, h + 1, true, top);
      if (item.Kind == rpkHotSpot) {
        TJumpInfo j;
        j.Left = sat32(p.x + 1 + p.sad.LeftMarginDevice);
        j.Top = sat32(top + 1);
        j.Width = sat32(w);
        j.Height = sat32(h);
        j.JumpId = JumpCount++;
        j.DrawLineNo = static_cast<std::int32_t>(DrawLines.size());
        j.ItemNo = ItemNo;
        Jumps.push_back(std::move(j));
      }
      push(p.x + 1 + p.sad.LeftMarginDevice, top + 1, w + 1, h + 1, starts);
      p.x += w + 2;
      break;
    }
    case rpkControl: {
      TRPSize sz = item.Control ? p.m.ControlSize(item.Control.data()) : TRPSize{};
      std::int64_t w = p.sad.ScaleX(sz.cx), h = p.sad.ScaleY(sz.cy);
      std::int64_t left = p.sad.LeftMarginDevice;
      if (item.Centered) left += std::max<std::int64_t>((TextWidth - w) / 2, 0);
      std::int64_t x = p.x;
      newLine();
      p.x = x;  // a control leaves x as it was
      push(left, p.Y + p.Descent + 1, w, h + 1, true);
      p.Y += p.Descent + h + 1;
      p.Descent = 1;
      p.LineAbove = h + 1;
      break;
    }
    case rpkBreak: {
      std::int64_t m = p.sad.ScaleY(5);
      std::int64_t x = p.x;
      newLine();
      p.x = x;  // so does a rule
      push(p.sad.LeftMarginDevice, p.Y + p.Descent, TextWidth, 2 * m + 1, true);
      DrawLines.back().Text = item.Text;
      p.Y += p.Descent + 2 * m + 1;
      p.Descent = m;
      p.LineAbove = m;
      break;
    }
    case rpkCheckPoint:
      CheckPoints.push_back({item.Text, sat32(p.Y + p.Descent), ItemNo});
      break;
    default:
      if (item.Kind >= 0) formatText(ItemNo, item, p);
      // Other kinds are not the view's: nothing to lay out.
      break;
  }
}

void TRPDocument::formatText(std::int32_t ItemNo, TLineInfo& item, Pass& p) {
  // A style the view does not have is not laid out: no draw line may refer
  // to a font that cannot be set.
  if (!p.m.SelectStyle(item.Kind)) return;
  TRPFontMetrics fm = p.m.Metrics();
  const std::int64_t ascent = fm.Ascent, descent = fm.Descent, lead = std::max(fm.Leading, 0);
  const std::int64_t LS = LineSpace;

  if (item.Text.empty()) {
    // A blank line as high as the rare-character cell, on a line of its own.
    std::int64_t h = p.sad.ScaleY(p.cellH);
    p.Y += p.Descent + h + LS + 1;
    p.Descent = 1;
    p.LineAbove = h + LS + 1;
    p.x = 0;
    p.haveLine = true;
    p.lineStart = DrawLines.size();
    return;
  }

  const bool jump = IsJumpStyle(item.Kind);
  const std::int32_t jumpId = jump ? JumpCount++ : -1;
  if (jump && p.writeJumpIds) item.ImageIndex = jumpId;

  std::string_view text = item.Text;
  std::size_t pos = 0;
  bool newLine = !item.ContinuesLine || !p.haveLine;
  while (pos < text.size()) {
    if (newLine) p.x = 0;
    std::string_view rest = text.substr(pos);
    std::int64_t avail = std::int64_t(TextWidth) - p.x;
    std::size_t fit = avail > 0 ? static_cast<std::size_t>(std::max(p.m.Fit(rest, sat32(avail)), 0)) : 0;
    fit = std::min(fit, rest.size());
    if (fit > 0 && !gbk::isCharStart(rest, fit)) fit = gbk::floorCharStart(rest, fit);
    if (fit == 0) {
      // Nothing fits where the line stands. A last single byte (a full stop
      // after a jump) stays on the line, past its end if need be; anything
      // longer goes on at the start of the next line, and there takes at
      // least one whole character.
      if (!newLine && rest.size() > 1) {
        newLine = true;
        continue;
      }
      fit = gbk::nextChar(rest, 0);
    }
    std::size_t pieceLen = fit, skip = fit;
    if (fit < rest.size()) {
      TBreakScan scan = MyStrRScan(rest.substr(0, fit));
      if (scan.kind == TBreakScan::Blank) {
        pieceLen = static_cast<std::size_t>(scan.pos);
        skip = pieceLen + 1;
      } else if (scan.kind == TBreakScan::None && !newLine) {
        // One word that does not fit: it moves to the next line, and is cut
        // only there.
        newLine = true;
        continue;
      }
    }
    std::string_view piece = rest.substr(0, pieceLen);
    TRPSize size = p.m.Extent(piece);

    std::int64_t top;
    bool starts = newLine;
    if (newLine) {
      p.x = item.Centered ? std::max<std::int64_t>((std::int64_t(TextWidth) - size.cx) / 2, 0) : 0;
      p.haveLine = true;
      p.lineStart = DrawLines.size();
      top = p.Y + p.Descent + lead;
      p.Y += p.Descent + lead + ascent + LS;
      p.LineAbove = lead + ascent + LS;
      p.Descent = descent;
    } else {
      std::int64_t need = lead + ascent + LS;
      if (p.LineAbove < need) {
        std::int64_t d = need - p.LineAbove;
        for (std::size_t i = p.lineStart; i < DrawLines.size(); ++i)
          DrawLines[i].Top = sat32(DrawLines[i].Top + d);
        p.Y += d;
        p.LineAbove = need;
      }
      top = p.Y - ascent - LS;
      p.Descent = std::max(p.Descent, descent);
    }

    TDrawLineInfo d;
    d.Left = sat32(p.x + p.sad.LeftMarginDevice);
    d.Top = sat32(top);
    d.Width = size.cx;
    d.Height = size.cy;
    d.ItemNo = ItemNo;
    d.Offset = static_cast<std::int32_t>(pos + 1);
    d.StartsLine = starts;
    d.Text = AnsiString(piece);
    if (jump) {
      TJumpInfo j;
      j.Left = d.Left;
      j.Top = d.Top;
      j.Width = d.Width;
      j.Height = d.Height;
      j.JumpId = jumpId;
      j.DrawLineNo = static_cast<std::int32_t>(DrawLines.size());
      j.ItemNo = ItemNo;
      j.Text = item.Text;
      Jumps.push_back(std::move(j));
    }
    DrawLines.push_back(std::move(d));
    p.x += size.cx;
    newLine = true;
    pos += skip;
  }
}

// --- the selection across layouts

void TRPDocument::Deselect() {
  SelStartNo = SelEndNo = -1;
  SelStartOffs = SelEndOffs = 0;
}

void TRPDocument::GetSelBounds(std::int32_t& StartNo, std::int32_t& EndNo, std::int32_t& StartOffs,
                               std::int32_t& EndOffs) const {
  StartNo = SelStartNo;
  EndNo = SelEndNo;
  StartOffs = SelStartOffs;
  EndOffs = SelEndOffs;
  if (EndNo < StartNo || (EndNo == StartNo && EndOffs < StartOffs)) {
    std::swap(StartNo, EndNo);
    std::swap(StartOffs, EndOffs);
  }
}

void TRPDocument::StoreSelBounds(std::int32_t& StartNo, std::int32_t& EndNo, std::int32_t& StartOffs,
                                 std::int32_t& EndOffs) const {
  GetSelBounds(StartNo, EndNo, StartOffs, EndOffs);
  const std::int64_t n = static_cast<std::int64_t>(DrawLines.size());
  if (StartNo < 0 || EndNo < 0 || StartNo >= n || EndNo >= n) {
    // Nothing, or draw lines that no longer exist: no selection to keep.
    StartNo = EndNo = -1;
    StartOffs = EndOffs = 0;
    return;
  }
  auto toItem = [&](std::int32_t& No, std::int32_t& Offs) {
    const TDrawLineInfo& d = DrawLines[static_cast<std::size_t>(No)];
    const TLineInfo* it = ItemOf(d);
    if (it && it->IsText()) Offs = sat32(std::int64_t(Offs) + d.Offset - 1);
    No = d.ItemNo;
  };
  toItem(StartNo, StartOffs);
  toItem(EndNo, EndOffs);
}

void TRPDocument::RestoreSelBounds(std::int32_t StartItem, std::int32_t EndItem, std::int32_t StartOffs,
                                   std::int32_t EndOffs) {
  if (StartItem == -1) return;
  // For one end: the draw line of its item that holds the offset. For a text
  // item, the last piece that starts at or before the offset (so an offset
  // at a blank that the layout dropped ends the piece before it), or the
  // first piece when the offset lies before all of them.
  auto find = [&](std::int32_t Item, std::int32_t Offs, std::int32_t& No, std::int32_t& OutOffs) {
    No = -1;
    const TLineInfo* it = this->Item(Item);
    for (std::size_t i = 0; i < DrawLines.size(); ++i) {
      const TDrawLineInfo& d = DrawLines[i];
      if (d.ItemNo != Item) continue;
      if (!it || !it->IsText()) {
        No = static_cast<std::int32_t>(i);
        OutOffs = Offs;
        return;
      }
      if (No == -1 || d.Offset <= Offs) {
        No = static_cast<std::int32_t>(i);
        std::int64_t o = std::int64_t(Offs) - d.Offset + 1;
        OutOffs = sat32(std::clamp<std::int64_t>(o, 0, std::int64_t(d.Text.size()) + 1));
      }
      if (d.Offset > Offs) return;
    }
  };
  std::int32_t sNo, sOffs = 0, eNo, eOffs = 0;
  find(StartItem, StartOffs, sNo, sOffs);
  find(EndItem, EndOffs, eNo, eOffs);
  if (sNo < 0 || eNo < 0) {
    // An end without a draw line (its kind is no longer shown): the
    // selection cannot be shown and is dropped.
    TRPDocument::Deselect();
    return;
  }
  SelStartNo = sNo;
  SelStartOffs = sOffs;
  SelEndNo = eNo;
  SelEndOffs = eOffs;
}

}  // namespace kv
