#pragma once
// Painting of a laid-out rich-text document, free of widgets: the draw
// lines of the area to repaint go into an off-screen image on the
// background (a plain colour, or a picture stretched, tiled, or tiled and
// scrolled with the text), optionally softened, then onto the canvas. Text
// takes the colours of its text style, the selection colours and the hover
// colour; pictures keep their size; rare-character pictures are stretched
// into their cells; bullets and hot spots come from their image lists;
// breaks are rules.
//
// RenderRichPane() paints into an image of its own, so tests and benchmarks need no
// window.
#include <QImage>
#include <QPalette>
#include <QRect>
#include <cstdint>

#include "richdoc.h"

class QPainter;

namespace kv {

class TRPStyle;

// What a paint needs of the view besides its document.
struct TRPPaintView {
  std::int32_t HPos = 0;  // pixels
  std::int32_t VY = 0;    // VPos * VSmallStep
  std::int32_t ClientWidth = 0;
  std::int32_t ClientHeight = 0;
  // Document width of the scrolling base (text width and margins).
  std::int32_t ContentWidth = 0;
  bool HoverDrawn = false;
  std::int32_t HoverJumpId = -1;
  // The background picture (null or empty: none) and how it is laid.
  const QImage* BackgroundBitmap = nullptr;
  TBackgroundStyle BackgroundStyle = bsNoBitmap;
  // Soften the painted picture before it reaches the canvas.
  bool Smooth = false;
};

// Whether a scroll must repaint everything instead of moving pixels: a
// picture that stays while the text moves.
bool RepaintsOnScroll(const QImage& BackgroundBitmap, TBackgroundStyle BackgroundStyle);

// The background of client rectangle R into DC, whose origin stands for R's
// top-left corner; Width and Height are the client size. Nothing without a
// style.
void DrawBack(QPainter& DC, const QRect& R, int Width, int Height, const TRPStyle* Style,
              const TRPPaintView& View, const QPalette& Palette);

// Paints client rectangle Clip onto Canvas (client coordinates) through an
// off-screen picture. Text is measured with Measurer, the measurer of the
// layout. Without a style: the placeholder.
void PaintRichPane(QPainter& Canvas, const QRect& Clip, const TRPDocument& Doc, const TRPStyle* Style,
                   TRPMeasurer& Measurer, const TRPPaintView& View, const QPalette& Palette);

// Client rectangle Clip painted into an image of its size.
QImage RenderRichPane(const QRect& Clip, const TRPDocument& Doc, const TRPStyle* Style, TRPMeasurer& Measurer,
                      const TRPPaintView& View, const QPalette& Palette);

// The softening filter, in place: each colour channel of each pixel becomes
// (up + down + left + 4 * centre + right) / 8, rows taken in bands of 30
// (the first and last row of a band stand in for their missing neighbour,
// as do the pixels at either end of a row). Nothing when both sides are
// below 4 pixels.
void SmoothCanvas(QImage& Bitmap);

// The placeholder of a view without a style.
void PaintNoStyle(QPainter& Canvas, const QRect& Clip, const QRect& Client, const QPalette& Palette);

}  // namespace kv
