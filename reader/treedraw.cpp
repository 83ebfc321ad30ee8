/*
 * Computes what the contents tree draws, with no widget state: the rectangles that place the
 * background picture in each mode, the connecting lines, expand box and sign strokes of one node
 * row, and the horizontal offsets that give a caption's start and a row's needed width.
 */
#include "treedraw.h"

namespace kv {

std::vector<TRect> BackgroundTiles(int mode, int pw, int ph, int w, int h) {
  std::vector<TRect> out;
  if (pw <= 0 || ph <= 0 || w <= 0 || h <= 0) return out;
  switch (mode) {
    case bmTile:
      for (int y = 0; y < h; y += ph)
        for (int x = 0; x < w; x += pw) out.push_back({x, y, x + pw, y + ph});
      break;
    case bmRows:
      for (int y = 0; y < h; y += ph) out.push_back({0, y, w, y + ph});
      break;
    case bmColumns:
      for (int x = 0; x < w; x += pw) out.push_back({x, 0, x + pw, h});
      break;
    case bmStretch:
      out.push_back({0, 0, w, h});
      break;
    default:
      break;
  }
  return out;
}

TTreeLines TreeLines(const TRect& r, const TTreeLineNode& node, int indent, int b) {
  TTreeLines out;
  // l is the upright line's x, half an indent in; m is the row's vertical middle.
  int l = r.Left + indent / 2;
  const int m = r.Top + (r.Bottom - r.Top) / 2;
  out.Lines.push_back({node.HasChildren ? l + b : l, m, r.Left + indent + b, m});
  // The upright lines stop at the box: over a background picture the box is
  // left unfilled, and a line through it would turn a minus into a plus.
  const int gap = node.HasChildren ? b : 0;
  out.Lines.push_back({l, m - gap, l, r.Top - 1});
  if (node.LineBelow) out.Lines.push_back({l, m + gap, l, r.Bottom + 1});
  if (node.HasChildren) {
    out.HasBox = true;
    out.Box = {l - b, m - b, l + b, m + b};
    out.Signs.push_back({l - b + 2, m, l + b - 2, m});
    if (!node.Expanded) out.Signs.push_back({l, m - b + 2, l, m + b - 2});
  }
  for (bool next : node.AncestorHasNextSibling) {
    l -= indent;
    // Each ancestor's upright lies one indent further left and is drawn across the full row only
    // while that ancestor has a next sibling.
    if (next) out.Lines.push_back({l, r.Top, l, r.Bottom});
  }
  return out;
}

int CaptionLeft(int level, int indent, int buttonHalf, int imageWidth) {
  // With level 2, indent 19, buttonHalf 5 and image 16, the caption starts at 38 + 19 + 5 + 16 =
  // 78.
  return level * indent + indent + buttonHalf + imageWidth;
}

int RowWidth(int level, int indent, int buttonHalf, int imageWidth, int captionWidth) {
  return CaptionLeft(level, indent, buttonHalf, imageWidth) + captionWidth + 2;
}

}  // namespace kv
