#include "screencenter.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

using namespace kv;

TEST(ScreenFit, BoundsAreFittedIntoTheArea) {
  const QRect area(0, 30, 800, 570);
  const struct {
    QRect in, out;
  } cases[] = {
      {{10, 40, 300, 200}, {10, 40, 300, 200}},      // fits: unchanged
      {{-50, 0, 5000, 4000}, {0, 30, 800, 570}},     // larger: the whole area
      {{700, 500, 300, 200}, {500, 400, 300, 200}},  // past the edge: moved in
      {{-40, 10, 900, 100}, {0, 30, 800, 100}},
  };
  for (const auto& c : cases) EXPECT_EQ(FitInto(c.in, area), c.out) << c.in.x() << "," << c.in.y();
  EXPECT_EQ(FitInto(QRect(5, 5, 10, 10), QRect()), QRect(5, 5, 10, 10));
}

// A form larger than its screen is made to fit before it is centred, so
// that no part of it lies off the screen.
TEST(ScreenFit, CentringFitsAFormLargerThanTheScreen) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget form;
  form.resize(area.width() + 600, area.height() + 400);
  CenterOnScreen(&form);
  EXPECT_TRUE(area.contains(form.geometry())) << form.width() << "x" << form.height();
  form.resize(200, 100);
  CenterOnScreen(&form);
  EXPECT_EQ(form.size(), QSize(200, 100));
  EXPECT_EQ(form.geometry().center().x(), area.center().x());
}
