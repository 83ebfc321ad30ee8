#include "cursors.h"

#include <gtest/gtest.h>

#include <QBitmap>
#include <QImage>

using namespace kv;

TEST(Cursors, BuiltInNumbersAndUnknownOnes) {
  struct Case {
    TCursor n;
    Qt::CursorShape shape;
  } cases[] = {
      {crDefault, Qt::ArrowCursor},   {crNone, Qt::BlankCursor},     {crArrow, Qt::ArrowCursor},
      {crIBeam, Qt::IBeamCursor},     {crHourGlass, Qt::WaitCursor}, {crHandPoint, Qt::PointingHandCursor},
      {crSizeAll, Qt::SizeAllCursor}, {crSizeWE, Qt::SizeHorCursor}, {crNo, Qt::ForbiddenCursor},
      {-5, Qt::ArrowCursor},          {55, Qt::ArrowCursor},         {-30000, Qt::ArrowCursor},
  };
  for (const Case& c : cases) EXPECT_EQ(ScreenCursor(c.n).shape(), c.shape) << c.n;
  EXPECT_FALSE(HasScreenCursor(55));
  EXPECT_TRUE(HasScreenCursor(crIBeam));
}

TEST(Cursors, JumpCursorIsAHandWithItsHotSpotAtTheFingerTip) {
  InstallJumpCursor();
  QCursor c = ScreenCursor(crJump);
  ASSERT_EQ(c.shape(), Qt::BitmapCursor);
  EXPECT_EQ(c.hotSpot(), QPoint(6, 0));
  QImage mask = c.mask().toImage();
  QImage bits = c.bitmap().toImage();
  ASSERT_EQ(mask.size(), QSize(32, 32));
  // The hand is drawn (mask color1) and the corner beside it is not; its
  // outline is black (bitmap color1) and its inside white.
  const QRgb one = QColor(Qt::color1).rgb(), zero = QColor(Qt::color0).rgb();
  EXPECT_EQ(mask.pixel(6, 0), one);
  EXPECT_EQ(mask.pixel(6, 1), one);
  EXPECT_EQ(mask.pixel(0, 0), zero);
  EXPECT_EQ(mask.pixel(31, 31), zero);
  EXPECT_EQ(bits.pixel(6, 0), one);
  EXPECT_EQ(bits.pixel(6, 20), one);
  EXPECT_EQ(bits.pixel(6, 1), zero);

  // A program may replace a cursor; installing the jump cursor again brings
  // the hand back.
  SetScreenCursor(crJump, QCursor(Qt::CrossCursor));
  EXPECT_EQ(ScreenCursor(crJump).shape(), Qt::CrossCursor);
  InstallJumpCursor();
  EXPECT_EQ(ScreenCursor(crJump).shape(), Qt::BitmapCursor);
  SetScreenCursor(7, QCursor(Qt::SplitVCursor));
  EXPECT_EQ(ScreenCursor(7).shape(), Qt::SplitVCursor);
}
