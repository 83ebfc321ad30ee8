/*
 * Checks the geometry helpers behind tree drawing. BackgroundTiles turns a picture mode, a picture
 * size and a control size into the rectangles the picture is painted into. TreeLines turns a row
 * rectangle, an indent, a box half-size and a node's level, children, expansion and ancestor flags
 * into connecting lines, an optional expander box and the strokes of its sign. Each case compares
 * exact coordinates.
 */
#include "treedraw.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kv;

TEST(TreeBackground, TilesOfEachMode) {
  using R = std::vector<TRect>;
  // Default mode, picture 40 high, control 100 high: three rows, the last cut off.
  EXPECT_EQ(BackgroundTiles(bmRows, 30, 40, 90, 100), (R{{0, 0, 90, 40}, {0, 40, 90, 80}, {0, 80, 90, 120}}));
  // Tiling a 30 x 40 picture over 70 x 50 gives columns at 0, 30 and 60 (the last runs past 70 to
  // 90) and rows at 0 and 40, listed row by row.
  EXPECT_EQ(BackgroundTiles(bmTile, 30, 40, 70, 50), (R{{0, 0, 30, 40},
                                                        {30, 0, 60, 40},
                                                        {60, 0, 90, 40},
                                                        {0, 40, 30, 80},
                                                        {30, 40, 60, 80},
                                                        {60, 40, 90, 80}}));
  // Columns span the full control height of 50, repeated until the width of 60 is covered.
  EXPECT_EQ(BackgroundTiles(bmColumns, 30, 40, 60, 50), (R{{0, 0, 30, 50}, {30, 0, 60, 50}}));
  EXPECT_EQ(BackgroundTiles(bmStretch, 30, 40, 60, 50), (R{{0, 0, 60, 50}}));
  // Unknown modes, and a zero picture or control size, yield no tiles at all.
  EXPECT_TRUE(BackgroundTiles(4, 30, 40, 60, 50).empty());
  EXPECT_TRUE(BackgroundTiles(-1, 30, 40, 60, 50).empty());
  EXPECT_TRUE(BackgroundTiles(bmTile, 0, 40, 60, 50).empty());
  EXPECT_TRUE(BackgroundTiles(bmRows, 30, 0, 60, 50).empty());
  EXPECT_TRUE(BackgroundTiles(bmStretch, 30, 40, 0, 50).empty());
}

TEST(TreeLinesOfANode, LinesBoxAndSigns) {
  // Row 0..20 high at left 38 (level 2 with indent 19), B = 5: L = 47, M = 10.
  const TRect row{38, 0, 200, 20};
  TTreeLineNode leaf;
  leaf.Level = 2;
  leaf.AncestorHasNextSibling = {false, true};
  // The leaf gets a stub from L to 62 at M, a line from M up to -1 so it joins the row above, and
  // a full-height line at x 9 for the ancestor flagged true.
  TTreeLines t = TreeLines(row, leaf, 19, 5);
  EXPECT_FALSE(t.HasBox);
  EXPECT_EQ(t.Lines, (std::vector<TLine>{{47, 10, 62, 10}, {47, 10, 47, -1}, {9, 0, 9, 20}}));

  TTreeLineNode collapsed = leaf;
  collapsed.HasChildren = true;
  collapsed.LineBelow = true;
  t = TreeLines(row, collapsed, 19, 5);
  ASSERT_TRUE(t.HasBox);
  // The box is centred on (47, 10) and extends B = 5 each way.
  EXPECT_EQ(t.Box, (TRect{42, 5, 52, 15}));
  // Lines now start at the box edges (x 52, y 5, y 15) instead of its centre; LineBelow carries
  // the lower one to 21, one past the row's bottom.
  EXPECT_EQ(t.Lines,
            (std::vector<TLine>{{52, 10, 62, 10}, {47, 5, 47, -1}, {47, 15, 47, 21}, {9, 0, 9, 20}}));
  // Sign strokes are inset 2 from the box on each side: 44..50 across, 7..13 upright.
  EXPECT_EQ(t.Signs, (std::vector<TLine>{{44, 10, 50, 10}, {47, 7, 47, 13}}));  // minus, the plus's upright

  TTreeLineNode expanded = collapsed;
  expanded.Expanded = true;
  t = TreeLines(row, expanded, 19, 5);
  EXPECT_EQ(t.Signs, (std::vector<TLine>{{44, 10, 50, 10}}));  // no upright: a minus
  // Nor does a connecting line cross the box, which a background picture
  // leaves unfilled.
  for (const TLine& l : t.Lines) {
    // A vertical line that lies strictly inside the box's interior counts as crossing it.
    const bool crossesInside = l.X1 == l.X2 && l.X1 > t.Box.Left && l.X1 < t.Box.Right - 1 &&
                               std::max(l.Y1, l.Y2) > t.Box.Top + 1 && std::min(l.Y1, l.Y2) < t.Box.Bottom - 2;
    EXPECT_FALSE(crossesInside) << l.X1 << "," << l.Y1 << " - " << l.X2 << "," << l.Y2;
  }
}
