#pragma once
// The geometry of the contents tree's own drawing: how the background
// picture is laid over the control, and the lines and expand box of one
// node. The tree view draws what these give.
#include <vector>

#include "dockrules.h"

namespace kv {

// Background modes of the tree: tiled, rows stretched across, columns
// stretched down, stretched over the whole control.
enum TBkBmpMode : int { bmTile = 0, bmRows = 1, bmColumns = 2, bmStretch = 3 };

// Where a picture of pw x ph is drawn on a control of w x h in mode; every
// rectangle gets the whole picture (scaled when its size differs). Other
// modes and empty pictures give nothing.
std::vector<TRect> BackgroundTiles(int mode, int pw, int ph, int w, int h);

// One node's place in the tree, as its lines need it.
struct TTreeLineNode {
  int Level = 0;  // 0 for a root
  bool HasChildren = false;
  bool Expanded = false;
  bool LineBelow = false;  // a next sibling, or the next visible node has the same level
  // For each ancestor from the parent up: whether it has a next sibling.
  std::vector<bool> AncestorHasNextSibling;
};

struct TLine {
  int X1, Y1, X2, Y2;  // the end point is not drawn
  friend bool operator==(const TLine&, const TLine&) = default;
};

struct TTreeLines {
  std::vector<TLine> Lines;  // connecting lines, drawn first
  bool HasBox = false;
  TRect Box;                 // the expand box outline (right and bottom edges excluded), over the lines
  std::vector<TLine> Signs;  // minus, and the plus's upright, over the box
};

// r: the row with its left already moved in by level x indent.
TTreeLines TreeLines(const TRect& r, const TTreeLineNode& node, int indent, int buttonHalf);

// Where a node's caption starts in its row: past the lines and box of its
// level, the gap and the node image.
int CaptionLeft(int level, int indent, int buttonHalf, int imageWidth);
// The width a row needs to show its caption whole, with the two pixels by
// which a selected caption's highlight reaches past the text.
int RowWidth(int level, int indent, int buttonHalf, int imageWidth, int captionWidth);

}  // namespace kv
