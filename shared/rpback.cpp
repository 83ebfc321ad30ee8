/*
 * Paints one client rectangle of a view's background: a colour fill, one picture stretched over
 * the whole client area, or tiles on a grid fixed to the client origin, or to the document origin
 * when tiles scroll.
 */
#include "rpback.h"

#include <QPainter>

namespace kv {

namespace {

// Floor division: tiles left of or above the origin count from -1.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

void DrawBack(QPainter& Canvas, const QRect& R, int Width, int Height, const TRPBackground& Back) {
  const int rw = R.width(), rh = R.height();
  if (rw <= 0 || rh <= 0) return;
  if (!Back.HasPicture()) {
    Canvas.fillRect(QRect(0, 0, rw, rh), ColorToQColor(Back.Color));
    return;
  }
  const QImage& b = Back.Bitmap;
  const std::int64_t bw = b.width(), bh = b.height();
  if (Back.Style == bsStretched) {
    Canvas.drawImage(QRect(-R.left(), -R.top(), Width, Height), b);
    return;
  }
  std::int64_t ox = 0, oy = 0;  // document offset of the client origin
  if (Back.Style == bsTiledAndScrolled) {
    ox = Back.HPos;
    oy = Back.VY;
  }
  const std::int64_t left = ox + R.left(), top = oy + R.top();
  const std::int64_t right = left + rw, bottom = top + rh;
  // Tiling starts at the grid cell holding the rectangle's top-left corner and goes on while a
  // tile begins before the far edge; for example, left 50 and tile width 32 give column 1, drawn
  // at x -18.
  for (std::int64_t row = floorDiv(top, bh); row * bh < bottom; ++row)
    for (std::int64_t col = floorDiv(left, bw); col * bw < right; ++col)
      Canvas.drawImage(QPoint(int(col * bw - left), int(row * bh - top)), b);
}

}  // namespace kv
