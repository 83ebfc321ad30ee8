#pragma once
// The background of a rich-text view: a plain colour, or a picture
// stretched over the client area, tiled, or tiled and scrolled with the
// text. Widget-free, so the printed page and the page pictures use the same
// painter as the screen.
#include <QImage>
#include <QRect>
#include <cstdint>

#include "colors.h"

class QPainter;

namespace kv {

enum TBackgroundStyle { bsNoBitmap, bsStretched, bsTiled, bsTiledAndScrolled };

struct TRPBackground {
  QImage Bitmap;
  TBackgroundStyle Style = bsNoBitmap;
  TColor Color = clWindow;
  // The scroll position: HPos pixels, VY the document y at the client top.
  std::int32_t HPos = 0;
  std::int32_t VY = 0;

  bool HasPicture() const { return Style != bsNoBitmap && !Bitmap.isNull(); }
};

// Paints the background of client rectangle R onto Canvas, whose origin
// stands for R's top-left corner. Width and Height are the client area's
// size (what a stretched picture covers).
void DrawBack(QPainter& Canvas, const QRect& R, int Width, int Height, const TRPBackground& Back);

}  // namespace kv
