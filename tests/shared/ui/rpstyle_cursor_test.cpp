/*
 * Constructing a TRPStyle must leave a bitmap jump cursor with hot spot (6, 0), even over an
 * earlier cross cursor.
 */
#include <gtest/gtest.h>

#include "cursors.h"
#include "rpstyle.h"

using namespace kv;

TEST(RPStyle, EveryConstructionInstallsTheJumpCursor) {
  SetScreenCursor(crJump, QCursor(Qt::CrossCursor));
  TRPStyle style;
  QCursor c = ScreenCursor(style.JumpCursor);
  EXPECT_EQ(c.shape(), Qt::BitmapCursor);
  EXPECT_EQ(c.hotSpot(), QPoint(6, 0));
}
