/*
 * Paints the laid-out document into a Qt painter. PaintRichPane and RenderRichPane both build an
 * off-screen image through paintClip. It fills the style colour, draws the background with
 * DrawBack, paints each draw line from the first visible one through ClipPainter, and can then
 * soften the image with SmoothCanvas. PaintRichPane copies that image onto the canvas, while
 * RenderRichPane returns it cut to the clip's size. Without a style, both show an error notice
 * through PaintNoStyle. ClipPainter reads the selection bounds once and keeps one font per text
 * style kind.
 */
#include "richpaint.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <QPainter>
#include <algorithm>
#include <limits>
#include <new>
#include <vector>

#include "colors.h"
#include "fonts.h"
#include "richselect.h"
#include "rpstyle.h"

namespace kv {

namespace {

// Rounds toward negative infinity: floorDiv(-1, 64) is -1, where C++ division gives 0, so a tile
// partly above or left of the origin is counted. b must be nonzero; the callers pass picture
// sizes.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Positions outside ±2^30 are skipped instead of being cast to int.
bool fitsInt(std::int64_t v) {
  return v >= -(1 << 30) && v <= (1 << 30);
}

// A colour as GDI takes it: system colours resolved, the low three bytes.
QColor rgbOf(TColor c, const QPalette& pal) {
  std::uint32_t v = ColorToRGB(c, pal);
  // The low byte is red, the next green and the third blue, so 0x0000FF gives pure red.
  return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// The 1-based selection bounds of one text draw line as 0-based byte
// positions [a, b) on character starts; a == b: nothing selected.
struct Span {
  std::size_t a = 0, b = 0;
};

// Offsets are 1-based. The start line is wholly selected when sOffs < 2, and the end line when
// eOffs is past its length. For "hello" as both start and end, with sOffs 2 and eOffs 4, a = 1 and
// b = 3, so "el" is selected.
Span selectedSpan(std::int32_t i, std::string_view text, std::int32_t sNo, std::int32_t eNo,
                  std::int32_t sOffs, std::int32_t eOffs) {
  const std::int64_t len = static_cast<std::int64_t>(text.size());
  std::int64_t a = 0, b = 0;
  if (i < sNo || i > eNo) {
    a = b = 0;
  } else if ((sNo < i && i < eNo) || (i == sNo && sNo != eNo && sOffs < 2) ||
             (i == eNo && eNo != sNo && eOffs > len)) {
    a = 0;
    b = len;
  } else if (i == sNo) {
    a = std::int64_t(sOffs) - 1;
    b = (i == eNo && eOffs <= len) ? std::int64_t(eOffs) - 1 : len;
  } else {
    a = 0;
    b = std::int64_t(eOffs) - 1;
  }
  // Clamps to [0, len] and rounds down to a character start, so a double-byte character is never
  // split between parts.
  auto at = [&](std::int64_t v) {
    return gbk::floorCharStart(text, static_cast<std::size_t>(std::clamp<std::int64_t>(v, 0, len)));
  };
  Span s{at(a), at(b)};
  // Keeps the span non-negative when rounding puts the end before the start.
  if (s.b < s.a) s.b = s.a;
  return s;
}

class ClipPainter {
 public:
  ClipPainter(QPainter& p, const TRPDocument& doc, const TRPStyle& style, TRPMeasurer& m,
              const TRPPaintView& v, const QPalette& pal, std::int64_t dx, std::int64_t dy)
      : p_(p), doc_(doc), style_(style), m_(m), v_(v), pal_(pal), dx_(dx), dy_(dy) {
    // GetSelBounds orders the bounds so that the start precedes the end.
    doc.GetSelBounds(sNo_, eNo_, sOffs_, eOffs_);
  }

  void line(std::int32_t i) {
    const TDrawLineInfo& d = doc_.DrawLines[static_cast<std::size_t>(i)];
    const TLineInfo* item = doc_.ItemOf(d);
    if (!item) return;
    // Computed in 64 bits, and the whole draw line is skipped when its corner falls outside
    // fitsInt.
    const std::int64_t x = d.Left + dx_, y = d.Top + dy_;
    if (!fitsInt(x) || !fitsInt(y)) return;
    switch (item->Kind) {
      case rpkPicture:
        if (!item->Graphic.isNull()) p_.drawImage(QPoint(int(x), int(y)), item->Graphic);
        break;
      case rpkQz:
        // Stretched into the whole cell, never shown as selected.
        if (!item->Graphic.isNull() && d.Width > 0 && d.Height > 0)
          p_.drawImage(QRect(int(x), int(y), d.Width, d.Height), item->Graphic);
        break;
      case rpkBullet:
      case rpkHotSpot:
        imageListItem(i, *item, int(x), int(y));
        break;
      case rpkBreak:
        rule(int(x), int(y));
        break;
      case rpkCheckPoint:
      case rpkControl:
        break;  // controls paint themselves
      default:
        if (item->IsText()) text(i, d, *item, int(x), int(y));
        break;
    }
  }

 private:
  void imageListItem(std::int32_t i, const TLineInfo& item, int x, int y) {
    if (!item.ImageList) return;
    QImage img = item.ImageList->Image(item.ImageIndex);
    if (img.isNull()) return;
    // The image counts as selected within the bounds, except when the selection ends on it at
    // offset 0 or starts on it at offset 2.
    bool selected = sNo_ <= i && i <= eNo_ && !(i == eNo_ && eOffs_ == 0) && !(i == sNo_ && sOffs_ == 2);
    if (selected) {
      // Half blended with the selection colour, where the image has pixels.
      img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
      QPainter b(&img);
      // SourceAtop tints only where the image has pixels and keeps its transparency.
      b.setCompositionMode(QPainter::CompositionMode_SourceAtop);
      QColor c = rgbOf(style_.SelColor, pal_);
      c.setAlpha(128);
      b.fillRect(img.rect(), c);
    }
    p_.drawImage(QPoint(x, y), img);
  }

  void rule(int x, int y) {
    // Rules take the colour of text style 0, or the window text colour when that style is missing.
    const TFontInfo* f0 = style_.TextStyles().Find(0);
    p_.setPen(QPen(rgbOf(f0 ? f0->Color : clWindowText, pal_), 0));
    // From 5 pixels into the line to 5 pixels before the right margin; the
    // end point itself is not drawn.
    std::int64_t x1 = std::int64_t(x) + 5;
    std::int64_t x2 = std::int64_t(v_.ContentWidth) - doc_.RightMargin - 5 + dx_;
    if (!fitsInt(x2) || x1 == x2) return;
    int yy = y + 5;
    // Ends one pixel short of x2 on its side of x1: with x1 = 15 and x2 = 100 the line runs from
    // 15 to 99.
    p_.drawLine(int(x1), yy, int(x2 > x1 ? x2 - 1 : x2 + 1), yy);
  }

  // Slots are made on first use and the vector grows to kind + 1. A kind the style lacks is
  // remembered as failed through ok, so it is not looked up again.
  const QFont* font(std::int32_t kind) {
    if (kind < 0) return nullptr;
    if (static_cast<std::size_t>(kind) >= fonts_.size()) fonts_.resize(static_cast<std::size_t>(kind) + 1);
    auto& f = fonts_[static_cast<std::size_t>(kind)];
    if (!f.made) {
      f.made = true;
      if (const TFontInfo* fi = style_.TextStyles().Find(kind)) {
        f.font = fi->ToFont(m_.DevicePpiY());
        f.color = fi->Color;
        f.ok = true;
      }
    }
    return f.ok ? &f.font : nullptr;
  }

  void text(std::int32_t i, const TDrawLineInfo& d, const TLineInfo& item, int x, int y) {
    const QFont* f = font(item.Kind);
    // Skipped unless the measurer can select the same style, because the part widths below come
    // from its extents.
    if (!f || !m_.SelectStyle(item.Kind)) return;
    // Safe to index here: font() has just made the slot.
    const TColor styleColor = fonts_[static_cast<std::size_t>(item.Kind)].color;
    const bool hovered =
        IsJumpStyle(item.Kind) && v_.HoverDrawn && v_.HoverJumpId != -1 && item.ImageIndex == v_.HoverJumpId;
    // A hovered jump keeps the hover colour, also where it is selected.
    const QColor c = rgbOf(hovered ? style_.HoverColor : styleColor, pal_);
    const QColor selFg = hovered ? c : rgbOf(style_.SelTextColor, pal_);
    const QColor selBg = rgbOf(style_.SelColor, pal_);
    // drawText takes a baseline point, so the measurer's ascent moves the text down from the
    // line's top.
    const int baseline = m_.Metrics().Ascent;
    p_.setFont(*f);

    std::string_view t = d.Text;
    Span s = selectedSpan(i, t, sNo_, eNo_, sOffs_, eOffs_);
    std::int64_t px = x;
    // Draws a byte range at px and advances px by its measured width; empty ranges draw nothing.
    auto part = [&](std::size_t from, std::size_t to, bool selected) {
      if (to <= from) return;
      std::string_view piece = t.substr(from, to - from);
      TRPSize ext = m_.Extent(piece);
      if (!fitsInt(px)) return;
      if (selected) p_.fillRect(QRect(int(px), y, ext.cx, ext.cy), selBg);
      p_.setPen(selected ? selFg : c);
      p_.drawText(QPoint(int(px), y + baseline), gbk::toQString(piece));
      px += ext.cx;
    };
    // The unselected text before the selection, then the selected text, then the rest, left to
    // right.
    part(0, s.a, false);
    part(s.a, s.b, true);
    part(s.b, t.size(), false);
  }

  struct FontSlot {
    bool made = false;
    bool ok = false;
    QFont font;
    TColor color = clWindowText;
  };

  QPainter& p_;
  const TRPDocument& doc_;
  const TRPStyle& style_;
  TRPMeasurer& m_;
  const TRPPaintView& v_;
  const QPalette& pal_;
  std::int64_t dx_, dy_;
  std::int32_t sNo_ = -1, eNo_ = -1, sOffs_ = 0, eOffs_ = 0;
  std::vector<FontSlot> fonts_;
};

}  // namespace

// True only for a non-null bitmap that is stretched or tiled; DrawBack places these two styles
// relative to the client area and not to the scrolled document.
bool RepaintsOnScroll(const QImage& BackgroundBitmap, TBackgroundStyle BackgroundStyle) {
  return !BackgroundBitmap.isNull() && (BackgroundStyle == bsStretched || BackgroundStyle == bsTiled);
}

void DrawBack(QPainter& DC, const QRect& R, int Width, int Height, const TRPStyle* Style,
              const TRPPaintView& View, const QPalette& Palette) {
  if (!Style) return;
  // A background is copied pixel for pixel: a picture with transparency
  // gives its colours without it.
  QImage BackgroundBitmap = View.BackgroundBitmap ? *View.BackgroundBitmap : QImage();
  if (BackgroundBitmap.hasAlphaChannel()) BackgroundBitmap = BackgroundBitmap.convertToFormat(QImage::Format_RGB32);
  const TBackgroundStyle BackgroundStyle = View.BackgroundStyle;
  const std::int64_t l = R.left(), t = R.top(), r = std::int64_t(R.left()) + R.width(),
                     b = std::int64_t(R.top()) + R.height();
  // DC's origin is R's top-left, so the fill covers R's size from (0, 0).
  if (BackgroundBitmap.isNull() || BackgroundStyle == bsNoBitmap) {
    DC.fillRect(QRect(0, 0, R.width(), R.height()), rgbOf(Style->Color, Palette));
    return;
  }
  DC.save();
  // Source composition replaces pixels instead of blending them, and without smooth transforms
  // stretching picks the nearest pixels.
  DC.setCompositionMode(QPainter::CompositionMode_Source);
  DC.setRenderHint(QPainter::SmoothPixmapTransform, false);
  const std::int64_t bw = BackgroundBitmap.width(), bh = BackgroundBitmap.height();
  if (BackgroundStyle == bsStretched) {
    // Spans the whole client area and is shifted by the clip's corner, so only the clip's part
    // lands in DC.
    DC.drawImage(QRect(int(-l), int(-t), Width, Height), BackgroundBitmap);
  } else {
    // The tiles as a pattern anchored where tile (0, 0) lies: at the client
    // area's corner, or with the text at the document's.
    std::int64_t ox, oy, rows0, rows1, cols0, cols1;
    if (BackgroundStyle == bsTiled) {
      // These are the tile indices touching the clip: with bh = 64, t = 100 and b = 200, rows 1 to
      // 3.
      rows0 = floorDiv(t, bh), rows1 = floorDiv(b, bh);
      cols0 = floorDiv(l, bw), cols1 = floorDiv(r, bw);
      ox = -l, oy = -t;
    } else {
      // Tiles are anchored at the document's origin, so the scroll position is added.
      const std::int64_t vy = View.VY, hp = View.HPos;
      rows0 = floorDiv(vy + t, bh), rows1 = floorDiv(vy + b, bh);
      cols0 = floorDiv(l + hp, bw), cols1 = floorDiv(r + hp, bw);
      ox = -hp - l, oy = -vy - t;
    }
    // The area the tiles cover, relative to DC.
    std::int64_t x0 = cols0 * bw + ox, y0 = rows0 * bh + oy;
    std::int64_t x1 = (cols1 + 1) * bw + ox, y1 = (rows1 + 1) * bh + oy;
    // Limited to one pixel beyond the image on each side, covering the extra row and column of
    // paintClip.
    x0 = std::max<std::int64_t>(x0, -1), y0 = std::max<std::int64_t>(y0, -1);
    x1 = std::min<std::int64_t>(x1, std::int64_t(R.width()) + 2);
    y1 = std::min<std::int64_t>(y1, std::int64_t(R.height()) + 2);
    if (x1 > x0 && y1 > y0) {
      if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QBrush tiles(BackgroundBitmap);
        // The double modulo keeps the origin in [0, bw): ox = -100 with bw = 64 gives -36, then
        // 28.
        DC.setBrushOrigin(QPoint(int(((ox % bw) + bw) % bw), int(((oy % bh) + bh) % bh)));
        DC.fillRect(QRect(int(x0), int(y0), int(x1 - x0), int(y1 - y0)), tiles);
      } else {
        // A brush of a picture needs a pixmap, which needs a GUI; without
        // one the tiles are laid one by one.
        DC.setClipRect(QRect(int(x0), int(y0), int(x1 - x0), int(y1 - y0)), Qt::IntersectClip);
        // Starts from the first tile's own position, not the clamped x0, so the tiles stay aligned
        // to the pattern.
        for (std::int64_t y = rows0 * bh + oy; y < y1; y += bh)
          for (std::int64_t x = cols0 * bw + ox; x < x1; x += bw) DC.drawImage(QPoint(int(x), int(y)), BackgroundBitmap);
      }
    }
  }
  DC.restore();
}

namespace {

// The off-screen picture of Clip: (width + 1) x (height + 1) pixels.
QImage paintClip(const QRect& Clip, const TRPDocument& Doc, const TRPStyle& Style, TRPMeasurer& Measurer,
                 const TRPPaintView& View, const QPalette& Palette) {
  // A null image, as when allocation fails, is returned unpainted.
  QImage img(Clip.width() + 1, Clip.height() + 1, QImage::Format_RGB32);
  if (img.isNull()) return img;
  // The image is a pixel larger than the area each way, for the softening
  // filter's sake; that pixel starts as background, not as a stray colour.
  img.fill(rgbOf(Style.Color, Palette));
  {
    QPainter p(&img);
    DrawBack(p, Clip, View.ClientWidth, View.ClientHeight, &Style, View, Palette);
    const std::int64_t vy = View.VY;
    const std::int64_t docTop = Clip.top() + vy, docBottom = std::int64_t(Clip.top()) + Clip.height() + vy;
    // Shifts document coordinates to image coordinates by taking off the clip's corner and the
    // scroll position.
    ClipPainter cp(p, Doc, Style, Measurer, View, Palette, -std::int64_t(Clip.left()) - View.HPos,
                   -std::int64_t(Clip.top()) - vy);
    const std::int32_t count = static_cast<std::int32_t>(Doc.DrawLines.size());
    // docTop is clamped because GetFirstVisible takes an int32.
    const std::int32_t first = GetFirstVisible(
        Doc, static_cast<std::int32_t>(std::clamp<std::int64_t>(docTop, INT32_MIN, INT32_MAX)));
    bool below = false;
    std::int32_t prevLeft = 0;
    for (std::int32_t i = first; i < count; ++i) {
      const TDrawLineInfo& d = Doc.DrawLines[static_cast<std::size_t>(i)];
      // Past the area, the line under way is finished and no other begun.
      if (below && d.Left <= prevLeft) break;
      // Lines are painted past the bottom until a draw line's Left no longer increases, which
      // means a new line has begun.
      if (d.Top > docBottom) below = true;
      prevLeft = d.Left;
      cp.line(i);
    }
  }
  // The softening runs on the oversized image, before the extra pixel is cut off.
  if (View.Smooth) SmoothCanvas(img);
  return img;
}

}  // namespace

void PaintRichPane(QPainter& Canvas, const QRect& Clip, const TRPDocument& Doc, const TRPStyle* Style,
                   TRPMeasurer& Measurer, const TRPPaintView& View, const QPalette& Palette) {
  if (!Style) {
    PaintNoStyle(Canvas, Clip, QRect(0, 0, View.ClientWidth, View.ClientHeight), Palette);
    return;
  }
  // An empty clip paints nothing.
  if (Clip.isEmpty()) return;
  QImage img = paintClip(Clip, Doc, *Style, Measurer, View, Palette);
  Canvas.save();
  Canvas.setClipRect(Clip);
  // The clip rect hides the image's extra row and column, and Source replaces the canvas pixels
  // underneath.
  Canvas.setCompositionMode(QPainter::CompositionMode_Source);
  Canvas.drawImage(Clip.topLeft(), img);
  Canvas.restore();
}

QImage RenderRichPane(const QRect& Clip, const TRPDocument& Doc, const TRPStyle* Style, TRPMeasurer& Measurer,
                      const TRPPaintView& View, const QPalette& Palette) {
  if (Clip.isEmpty()) return QImage();
  if (!Style) {
    QImage img(Clip.size(), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    // Translated so that the clip's coordinates land at the image's origin.
    p.translate(-Clip.topLeft());
    PaintNoStyle(p, Clip, QRect(0, 0, View.ClientWidth, View.ClientHeight), Palette);
    return img;
  }
  // The copy drops the extra row and column.
  return paintClip(Clip, Doc, *Style, Measurer, View, Palette).copy(0, 0, Clip.width(), Clip.height());
}

void PaintNoStyle(QPainter& Canvas, const QRect& Clip, const QRect& Client, const QPalette& Palette) {
  Canvas.save();
  Canvas.fillRect(Clip, rgbOf(clWindow, Palette));
  const QColor text = rgbOf(clWindowText, Palette);
  Canvas.setPen(QPen(text, 0));
  Canvas.setFont(MakeFont("MS Sans Serif", 8, 0));
  Canvas.drawText(QPoint(Client.left() + 1, Client.top() + 1 + Canvas.fontMetrics().ascent()),
                  QStringLiteral("Error: style is not assigned"));
  Canvas.setBrush(Qt::NoBrush);
  // Shrunk by one so that the right and bottom edges fall inside the client area.
  Canvas.drawRect(Client.adjusted(0, 0, -1, -1));
  Canvas.restore();
}

// Each pixel becomes (up + down + left + right + 4 × centre) / 8 per channel. A centre of 200 with
// neighbours of 0 gives 100. Alpha is set to 0xFF.
void SmoothCanvas(QImage& Bitmap) {
  const int w = Bitmap.width(), h = Bitmap.height();
  // Skipped only when both sides are under 4 pixels.
  if (w < 4 && h < 4) return;
  if (Bitmap.format() != QImage::Format_RGB32 && Bitmap.format() != QImage::Format_ARGB32) {
    QImage converted = Bitmap.convertToFormat(QImage::Format_RGB32);
    if (converted.isNull()) return;
    Bitmap = std::move(converted);
  }
  // Rows are read from an untouched copy of each 30-row band, so every output uses original
  // neighbours. The buffer holds w × 30 pixels.
  constexpr int kBand = 30;
  std::vector<std::uint32_t> in;
  try {
    in.resize(static_cast<std::size_t>(w) * kBand);
  } catch (const std::bad_alloc&) {
    return;  // no buffer: the picture stays as it was
  }
  for (int top = 0; top < h; top += kBand) {
    const int rows = std::min(kBand, h - top);
    for (int r = 0; r < rows; ++r) {
      const auto* src = reinterpret_cast<const std::uint32_t*>(Bitmap.constScanLine(top + r));
      std::copy(src, src + w, in.begin() + std::ptrdiff_t(r) * w);
    }
    for (int r = 0; r < rows; ++r) {
      const std::uint32_t* row = in.data() + std::ptrdiff_t(r) * w;
      // Within the band only: its first and last rows stand in for the row
      // beyond them.
      const std::uint32_t* up = r > 0 ? row - w : row;
      const std::uint32_t* down = r + 1 < rows ? row + w : row;
      auto* out = reinterpret_cast<std::uint32_t*>(Bitmap.scanLine(top + r));
      for (int x = 0; x < w; ++x) {
        const std::uint32_t c = row[x], u = up[x], d = down[x];
        // Edge columns use their own pixel in place of the missing neighbour.
        const std::uint32_t l = row[x > 0 ? x - 1 : x], rr = row[x + 1 < w ? x + 1 : x];
        std::uint32_t v = 0xFF000000u;
        // Shifts 0, 8 and 16 cover blue, green and red.
        for (int shift = 0; shift <= 16; shift += 8) {
          auto ch = [shift](std::uint32_t p) { return (p >> shift) & 0xFFu; };
          std::uint32_t s = (ch(u) + ch(d) + ch(l) + 4 * ch(c) + ch(rr)) >> 3;
          v |= s << shift;
        }
        out[x] = v;
      }
    }
  }
}

}  // namespace kv
