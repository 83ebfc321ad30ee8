// The display with a window manager that the focus and frame tests use:
// windows get a frame, the manager gives the keyboard to the window it
// activates, and keys typed through the server arrive there.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QScreen>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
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

// A manager starting while the last other client leaves the display: it has
// connected but not finished its set-up. A server that resets when its last
// client leaves drops such a client, and the manager ends at once.
TEST(WmSession, AClientStillConnectingOutlivesTheLastClientLeaving) {
  KV_REQUIRE_WM();
  kvtest::WmSession own;
  ASSERT_TRUE(own.available()) << own.failure();
  own.stopManager();  // the clients made here are then the server's only ones
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int starting = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(starting, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = "/tmp/.X11-unix/X" + own.display().substr(1);
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(::connect(starting, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
    {
      // Another client comes, asks, and leaves.
      xcb_connection_t* c = ::xcb_connect(own.display().c_str(), nullptr);
      ASSERT_EQ(::xcb_connection_has_error(c), 0);
      for (int i = 0; i < 3; ++i)
        std::free(::xcb_get_input_focus_reply(c, ::xcb_get_input_focus(c), nullptr));
      ::xcb_disconnect(c);
    }
    // The first client now finishes its set-up: byte order, protocol 11.0,
    // no authorisation.
    const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(::send(starting, setup, sizeof setup, MSG_NOSIGNAL), ssize_t(sizeof setup))
        << "the server dropped the client";
    pollfd p{starting, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 30000), 1);
    unsigned char answer = 0xff;
    EXPECT_EQ(::recv(starting, &answer, 1, 0), 1) << "the server dropped the client";
    EXPECT_EQ(answer, 1) << "the set-up was refused";
    ::close(starting);
  }
}
