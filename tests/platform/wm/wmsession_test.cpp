// The display with a window manager that the focus and frame tests use:
// windows get a frame, the manager gives the keyboard to the window it
// activates, and keys typed through the server arrive there.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QScreen>
#include <QWindow>
#include <chrono>
#include <thread>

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

// A manager that frames a window late, held just after the window was mapped
// as a busy machine holds it: the window counts as shown only once Qt knows
// the frame the manager gave it and where it put the window.
TEST(WmSession, AWindowFramedLateIsKnownWithItsFrame) {
  KV_REQUIRE_WM();
  const pid_t manager = kvtest::wmSession()->managerPid();
  // How long after the show the manager is held; -1 holds it before.
  for (int heldAfterMs : {-1, 0, 0, 0, 1, 2, 5, 20}) {
    SCOPED_TRACE("held " + std::to_string(heldAfterMs) + " ms after the show");
    QDialog window;
    window.resize(300, 120);
    // Let go from a thread of its own: held in the middle of framing, the
    // manager may hold the whole display, and this thread waits with it.
    std::thread letGo;
    auto hold = [&] {
      ::kill(manager, SIGSTOP);
      letGo = std::thread([manager] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(manager, SIGCONT);
      });
    };
    if (heldAfterMs < 0) hold();
    window.show();
    if (heldAfterMs > 0) kvtest::settle(heldAfterMs);
    if (heldAfterMs >= 0) hold();
    kvtest::settle(300);
    letGo.join();
    ASSERT_TRUE(kvtest::showManaged(&window));
    const std::optional<kvtest::ManagedFrame> frame = kvtest::frameByManager(window.winId());
    ASSERT_TRUE(frame);
    EXPECT_EQ(window.geometry(), frame->client);
    EXPECT_EQ(window.frameGeometry(), frame->outer());
    EXPECT_GT(frame->extents.top(), 0);  // a title bar
  }
}
