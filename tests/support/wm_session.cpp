#include "wm_session.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>

namespace kvtest {

namespace {

std::unique_ptr<WmSession>& session() {
  static std::unique_ptr<WmSession> s;
  return s;
}

bool onPath(const std::string& program) {
  const char* path = ::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string file = dirs.substr(start, end - start) + "/" + program;
    if (::access(file.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

std::vector<char*> argvOf(std::vector<std::string>& args) {
  std::vector<char*> out;
  for (std::string& a : args) out.push_back(a.data());
  out.push_back(nullptr);
  return out;
}

// In a child just forked: ends with the test program, however that ends, and
// keeps its chatter off the test's output.
void childSetup(int keepFd) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  const int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    ::dup2(null, 0);
    if (keepFd != 1) ::dup2(null, 1);
    ::dup2(null, 2);
  }
}

// Runs a program to its end; its standard output into *out.
bool run(std::vector<std::string> args, std::string* out) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    ::dup2(fds[1], 1);
    childSetup(1);
    auto argv = argvOf(args);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string text;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (out) *out = text;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool alive(pid_t pid) {
  int status;
  return pid > 0 && ::waitpid(pid, &status, WNOHANG) == 0;
}

}  // namespace

WmSession::WmSession() {
  if (!onPath("Xvfb")) {
    failure_ = "Xvfb is not installed";
    return;
  }
  if (!onPath("openbox")) {
    failure_ = "openbox is not installed";
    return;
  }
  if (!startServer()) return;
  if (!startManager()) stop(server_);
}

WmSession::~WmSession() {
  stop(wm_);
  stop(server_);
}

bool WmSession::startServer() {
  int fds[2];
  if (::pipe(fds) != 0) {
    failure_ = "no pipe";
    return false;
  }
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  server_ = ::fork();
  if (server_ == 0) {
    ::close(fds[0]);
    childSetup(-1);
    std::vector<std::string> args{
        "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
    auto argv = argvOf(args);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  // The server writes its display number once it accepts clients.
  std::string number;
  QElapsedTimer t;
  t.start();
  while (number.find('\n') == std::string::npos && t.elapsed() < 20000) {
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    char buf[32];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  if (number.empty() || number.find('\n') == std::string::npos) {
    failure_ = "Xvfb did not start";
    stop(server_);
    return false;
  }
  display_ = ":" + number.substr(0, number.find('\n'));
  return true;
}

bool WmSession::startManager() {
  // Its settings from the system's defaults, never the user's.
  const std::string config = home_.file("config"), cache = home_.file("cache");
  std::filesystem::create_directories(config);
  std::filesystem::create_directories(cache);
  wm_ = ::fork();
  if (wm_ == 0) {
    childSetup(-1);
    ::setenv("DISPLAY", display_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    std::vector<std::string> args{"openbox", "--sm-disable"};
    auto argv = argvOf(args);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  // Managing once it names its check window on the root window.
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 20000) {
    if (!alive(wm_)) break;
    std::string out;
    if (run({"xprop", "-display", display_, "-root", "_NET_SUPPORTING_WM_CHECK"}, &out) &&
        out.find("window id") != std::string::npos)
      return true;
    ::usleep(50 * 1000);
  }
  failure_ = onPath("xprop") ? "openbox did not take the display" : "xprop is not installed";
  stop(wm_);
  return false;
}

void WmSession::stop(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  QElapsedTimer t;
  t.start();
  int status;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (t.elapsed() > 3000) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    ::usleep(10 * 1000);
  }
  pid = -1;
}

WmSession* wmSession() {
  return session().get();
}

void startWmSession(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--gtest_list_tests") == 0) {
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      return;
    }
  session() = std::make_unique<WmSession>();
  if (session()->available()) {
    ::setenv("DISPLAY", session()->display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  } else {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
}

void endWmSession() {
  session().reset();
}

bool xdotool(const std::vector<std::string>& args, std::string* out) {
  if (!wmSession() || !wmSession()->available()) return false;
  std::vector<std::string> all{"xdotool"};
  all.insert(all.end(), args.begin(), args.end());
  return run(all, out);
}

bool pressKeys(const std::string& chord) {
  return xdotool({"key", "--delay", "30", chord});
}

bool typeText(const std::string& text) {
  return xdotool({"type", "--delay", "30", text});
}

bool clickAt(QPoint global) {
  return xdotool({"mousemove", "--sync", std::to_string(global.x()), std::to_string(global.y())}) &&
         xdotool({"click", "1"});
}

unsigned long activeXWindow() {
  std::string out;
  if (!xdotool({"getactivewindow"}, &out)) return 0;
  return std::strtoul(out.c_str(), nullptr, 10);
}

unsigned long windowOfProcess(qint64 pid) {
  std::string out;
  if (!xdotool({"search", "--onlyvisible", "--pid", std::to_string(pid)}, &out)) return 0;
  return std::strtoul(out.c_str(), nullptr, 10);  // the first line
}

std::vector<ShownWindow> windowsOfProcess(qint64 pid) {
  std::vector<ShownWindow> windows;
  std::string out;
  if (!xdotool({"search", "--onlyvisible", "--pid", std::to_string(pid)}, &out)) return windows;
  std::istringstream ids(out);
  for (std::string id; std::getline(ids, id);) {
    std::string name;
    if (id.empty() || !xdotool({"getwindowname", id}, &name)) continue;
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    windows.push_back({std::stoul(id), name});
  }
  return windows;
}

unsigned long windowTitled(qint64 pid, const std::string& title) {
  for (const ShownWindow& w : windowsOfProcess(pid))
    if (w.title == title) return w.id;
  return 0;
}

std::vector<std::string> windowStates(unsigned long window) {
  std::vector<std::string> states;
  std::string out;
  if (!wmSession() || !wmSession()->available() || window == 0 ||
      !run({"xprop", "-display", wmSession()->display(), "-id", std::to_string(window), "_NET_WM_STATE"},
           &out))
    return states;
  // _NET_WM_STATE(ATOM) = _NET_WM_STATE_MAXIMIZED_VERT, _NET_WM_STATE_MAXIMIZED_HORZ
  const size_t eq = out.find(" = ");
  if (eq == std::string::npos) return states;
  std::string list = out.substr(eq + 3);
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find_first_of(", \n", start);
    if (end == std::string::npos) end = list.size();
    if (end > start) states.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return states;
}

bool maximizedOnScreen(unsigned long window) {
  const std::vector<std::string> states = windowStates(window);
  auto has = [&](const char* s) { return std::find(states.begin(), states.end(), s) != states.end(); };
  return has("_NET_WM_STATE_MAXIMIZED_VERT") && has("_NET_WM_STATE_MAXIMIZED_HORZ");
}

QPoint titleBarOf(unsigned long window) {
  if (!wmSession() || !wmSession()->available() || window == 0) return QPoint();
  const std::string id = std::to_string(window);
  std::string info, extents;
  // xwininfo tells where the client area is on the screen; the frame's
  // extents (left, right, top, bottom) how much of the frame lies above it.
  if (!run({"xwininfo", "-display", wmSession()->display(), "-id", id}, &info) ||
      !run({"xprop", "-display", wmSession()->display(), "-id", id, "_NET_FRAME_EXTENTS"}, &extents))
    return QPoint();
  auto field = [&](const char* name) {
    const size_t at = info.find(name);
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + std::strlen(name));
  };
  const int x = field("Absolute upper-left X:"), y = field("Absolute upper-left Y:"), width = field("Width:");
  int left = 0, right = 0, top = 0, bottom = 0;
  const size_t eq = extents.find(" = ");
  if (x < 0 || y < 0 || width <= 0 || eq == std::string::npos ||
      std::sscanf(extents.c_str() + eq + 3, "%d, %d, %d, %d", &left, &right, &top, &bottom) != 4 || top <= 0)
    return QPoint();
  return QPoint(x + width / 2, y - top / 2);
}

bool windowShown(unsigned long window) {
  std::string out;
  if (!wmSession() || !wmSession()->available() || window == 0 ||
      !run({"xwininfo", "-display", wmSession()->display(), "-id", std::to_string(window)}, &out))
    return false;
  return out.find("Map State: IsViewable") != std::string::npos;
}

bool activateAndClose(unsigned long window) {
  if (!xdotool({"windowactivate", "--sync", std::to_string(window)}) ||
      !waitUntil([&] { return activeXWindow() == window; }, 60000) || !pressKeys("alt+F4"))
    return false;
  return waitUntil([&] { return !windowShown(window); }, 60000);
}

std::string processReport(qint64 pid) {
  std::string report = "process " + std::to_string(pid) + "\n";
  std::string out;
  if (xdotool({"search", "--pid", std::to_string(pid)}, &out) || !out.empty()) {
    report += "windows (active " + std::to_string(activeXWindow()) + "):\n";
    size_t start = 0;
    while (start < out.size()) {
      size_t end = out.find('\n', start);
      if (end == std::string::npos) end = out.size();
      const std::string id = out.substr(start, end - start);
      start = end + 1;
      if (id.empty()) continue;
      std::string name, info;
      xdotool({"getwindowname", id}, &name);
      run({"xwininfo", "-display", wmSession()->display(), "-id", id}, &info);
      const size_t map = info.find("Map State:");
      report += "  " + id + " \"" + name.substr(0, name.find('\n')) + "\" " +
                (map == std::string::npos ? "gone" : info.substr(map, info.find('\n', map) - map)) + "\n";
    }
  } else {
    report += "no windows on the display\n";
  }
  // Where each thread waits, by the kernel's account.
  const std::string proc = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator(proc, ec)) {
    auto first = [](const std::string& file) {
      const std::string text = readBytes(file);
      return text.substr(0, text.find('\n'));
    };
    const std::string stat = first(task.path().string() + "/stat");
    const size_t paren = stat.rfind(')');
    report += "  thread " + task.path().filename().string() + " " + first(task.path().string() + "/comm") +
              " state " + (paren == std::string::npos ? "?" : stat.substr(paren + 2, 1)) + " wchan " +
              first(task.path().string() + "/wchan") + "\n";
  }
  if (onPath("gdb") &&
      run({"gdb", "-batch", "-nx", "-p", std::to_string(pid), "-ex", "thread apply all bt 12"}, &out))
    report += out;
  return report;
}

std::optional<int> endOf(Child& program) {
  const std::optional<int> ended = program.finished(60000);
  if (!ended) ADD_FAILURE() << "the program still runs\n" << processReport(program.pid());
  return ended;
}

std::optional<int> closeByKeys(Child& program, unsigned long window) {
  if (window == 0) window = windowOfProcess(program.pid());
  if (window == 0 || !activateAndClose(window)) {
    ADD_FAILURE() << "the window did not close\n" << processReport(program.pid());
    return std::nullopt;
  }
  return endOf(program);
}

void setUserHome(ScopedEnv& env, const std::string& home) {
  std::filesystem::create_directories(home);
  env.set("HOME", home);
  env.set("XDG_CONFIG_HOME", home + "/.config");
  env.set("XDG_DATA_HOME", home + "/.local/share");
  env.set("XDG_CACHE_HOME", home + "/.cache");
  env.set("QT_QPA_PLATFORM", "xcb");
}

QImage screenshot() {
  if (!wmSession() || !wmSession()->available()) return QImage();
  QScreen* screen = QGuiApplication::primaryScreen();
  // Window 0 is the root window: everything the server shows.
  return screen ? screen->grabWindow(0).toImage() : QImage();
}

bool waitUntil(const std::function<bool()>& cond, int limitMs) {
  QElapsedTimer t;
  t.start();
  while (!cond()) {
    if (t.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

void settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

bool showManaged(QWidget* window) {
  window->show();
  return waitUntil([window] {
    QWindow* handle = window->windowHandle();
    return handle && handle->isExposed() && window->frameGeometry() != window->geometry();
  });
}

}  // namespace kvtest
