// The display with a window manager that the focus and frame tests use:
// windows get a frame, the manager gives the keyboard to the window it
// activates, and keys typed through the server arrive there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScreen>

#include "wm_session.h"

TEST(WmSession, FramesAWindowAndTypesIntoIt) {
  KV_REQUIRE_WM();
  EXPECT_EQ(QGuiApplication::platformName(), "xcb");
  QLineEdit edit;
  edit.resize(300, 40);
  ASSERT_TRUE(kvtest::showManaged(&edit));
  EXPECT_GT(edit.geometry().top(), edit.frameGeometry().top());  // a title bar
  edit.activateWindow();
  ASSERT_TRUE(kvtest::waitUntil([&] { return QApplication::activeWindow() == &edit; }));
  EXPECT_EQ(kvtest::activeXWindow(), edit.winId());
  ASSERT_TRUE(kvtest::typeText("abc"));
  EXPECT_TRUE(kvtest::waitUntil([&] { return edit.text() == "abc"; })) << edit.text().toStdString();
}
