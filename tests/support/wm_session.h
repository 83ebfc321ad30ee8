#pragma once
// A private X display with a real window manager, for tests where focus,
// activation, window frames or rendering on a real display matter: Xvfb on
// a display number it picks itself (-displayfd), openbox managing it. The
// test program's main (wm_main.cpp) starts one before the QApplication, on
// the xcb platform; tests that need it begin with KV_REQUIRE_WM() and are
// skipped where Xvfb or openbox is not installed, and fail where they are
// but the session did not come up.
//
// Input goes through the X server (XTest, by xdotool), so a key lands where
// the window manager's focus really is, as a person's would.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <QImage>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "test_support.h"

class QWidget;

namespace kvtest {

class WmSession {
 public:
  // Starts the display and the window manager and waits until the manager
  // has taken the display; available() tells whether both came up.
  WmSession();
  ~WmSession();  // both programs end
  WmSession(const WmSession&) = delete;
  WmSession& operator=(const WmSession&) = delete;

  bool available() const { return wm_ > 0; }
  // Whether what a session needs is installed: where it is, a session that
  // did not come up is a failure, not a reason to skip.
  bool installed() const { return installed_; }
  // Why the session is not available.
  const std::string& failure() const { return failure_; }
  // ":N"
  const std::string& display() const { return display_; }
  // The window manager's process.
  pid_t managerPid() const { return wm_; }
  // Ends the manager, leaving the display to the clients a test makes.
  void stopManager() { stop(wm_); }

 private:
  bool startServer();
  bool startManager();
  void stop(pid_t& pid);

  TempDir home_;  // the manager's own settings and cache folders
  pid_t server_ = -1;
  pid_t wm_ = -1;
  bool installed_ = false;
  std::string display_;
  std::string failure_;
};

// The session the test program runs on; null when none was started.
WmSession* wmSession();
// Called by the main: starts the session (unless the program only lists its
// tests) and points DISPLAY and QT_QPA_PLATFORM at it.
void startWmSession(int argc, char** argv);
void endWmSession();

// xdotool on the session's display with these arguments; true when it
// succeeded. Its standard output goes to *out when given.
bool xdotool(const std::vector<std::string>& args, std::string* out = nullptr);
// A key chord as xdotool names it ("ctrl+f", "Return"), through XTest.
bool pressKeys(const std::string& chord);
// Text typed key by key (ASCII).
bool typeText(const std::string& text);
// A click of the left button at a point of the screen.
bool clickAt(QPoint global);
// The window that has the input focus by the window manager's account.
unsigned long activeXWindow();
// The first visible window of another process on the display; 0 when it
// shows none.
unsigned long windowOfProcess(qint64 pid);
// A window another process shows, with its title.
struct ShownWindow {
  unsigned long id;
  std::string title;
};
// Every visible window of another process, with its title.
std::vector<ShownWindow> windowsOfProcess(qint64 pid);
// The first visible window of another process with exactly this title; 0
// when it shows none.
unsigned long windowTitled(qint64 pid, const std::string& title);
// What the whole screen shows, other programs' windows included.
QImage screenshot();
// Whether the window still exists and is mapped on the display.
bool windowShown(unsigned long window);
// Alt+F4 on another program's window, as a user closes it: sent only once the
// window manager holds the window active (a key sent earlier goes to the
// window that had the keyboard before); true once the window has gone.
bool activateAndClose(unsigned long window);
// For a failure report: the windows another process has on the display
// (mapped or not, with their titles), which one the manager holds active,
// and where each of the process's threads waits (kernel wait channel and,
// where a debugger is at hand, the stack).
std::string processReport(qint64 pid);
// The end of a program the test started, waited for generously: its exit
// code; nothing, with a failure added that reports the process, while it
// runs on.
std::optional<int> endOf(Child& program);
// Alt+F4 on the program's window (its first visible one when 0), as
// activateAndClose sends it, then its end as endOf tells it.
std::optional<int> closeByKeys(Child& program, unsigned long window = 0);
// Points programs the test starts at a user of its own: HOME and the XDG
// folders below home, on the session's display.
void setUserHome(ScopedEnv& env, const std::string& home);
// The states the window manager gives a window (its _NET_WM_STATE), e.g.
// "_NET_WM_STATE_MAXIMIZED_VERT"; empty when it has none or is gone.
std::vector<std::string> windowStates(unsigned long window);
// Maximized both ways by the window manager's account.
bool maximizedOnScreen(unsigned long window);
// The middle of the title bar the window manager gives a window, in screen
// coordinates; null when the window has no frame.
QPoint titleBarOf(unsigned long window);

// Where the window manager shows a window, by its own account: the client
// area on the screen and the frame it drew around it (_NET_FRAME_EXTENTS).
struct ManagedFrame {
  QRect client;
  QMargins extents;
  QRect outer() const { return client.marginsAdded(extents); }
};
// Nothing until the manager has framed the window and shows it (WM_STATE
// normal).
std::optional<ManagedFrame> frameByManager(unsigned long window);

// Runs events until cond holds; false after limitMs.
bool waitUntil(const std::function<bool()>& cond, int limitMs = 20000);
// Runs events for ms milliseconds.
void settle(int ms);
// Shows the window and waits until the manager has mapped and framed it and
// Qt knows that frame and where the manager put the window.
bool showManaged(QWidget* window);

}  // namespace kvtest

// The first statement of a test that needs the window manager.
#define KV_REQUIRE_WM()                                                                           \
  do {                                                                                            \
    ::kvtest::WmSession* kvWm_ = ::kvtest::wmSession();                                           \
    if (kvWm_ && kvWm_->installed() && !kvWm_->available())                                       \
      FAIL() << "the display with its window manager did not come up: " << kvWm_->failure();      \
    if (!kvWm_ || !kvWm_->available())                                                            \
      GTEST_SKIP() << "no display with a window manager: " << (kvWm_ ? kvWm_->failure() : "not started"); \
  } while (0)
