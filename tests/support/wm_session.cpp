#include "wm_session.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMoveEvent>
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
#include <map>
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
void childSetup(int keepFd, const char* errors = nullptr) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  const int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    ::dup2(null, 0);
    if (keepFd != 1) ::dup2(null, 1);
    ::dup2(null, 2);
  }
  if (errors) {
    const int fd = ::open(errors, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) ::dup2(fd, 2);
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

// How the session's programs that were found ended, by process.
std::map<pid_t, int>& endings() {
  static std::map<pid_t, int> m;
  return m;
}

// False once the process has ended.
bool alive(pid_t pid) {
  int status = 0;
  if (pid <= 0) return false;
  const pid_t r = ::waitpid(pid, &status, WNOHANG);
  if (r == pid) endings()[pid] = status;
  return r == 0;
}

// How an ended process ended, once alive() has seen it end.
int endingOf(pid_t pid) {
  const auto it = endings().find(pid);
  return it == endings().end() ? 0 : it->second;
}

// How a program of the session ended, and the last of what it wrote, for the
// failure a test reports.
std::string fate(const char* name, int status, const std::string& errorsFile) {
  std::ostringstream out;
  out << name;
  if (WIFSIGNALED(status))
    out << " was ended by signal " << WTERMSIG(status);
  else
    out << " exited with " << WEXITSTATUS(status);
  std::string text;
  if (FILE* f = std::fopen(errorsFile.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
  }
  if (text.size() > 600) text = "..." + text.substr(text.size() - 600);
  if (!text.empty()) out << ": " << text;
  return out.str();
}

// A connection of the support's own to the display, apart from Qt's, so that
// what it asks never takes an event Qt waits for.
class XDisplay {
 public:
  explicit XDisplay(const std::string& display) {
    int screen = 0;
    c_ = ::xcb_connect(display.c_str(), &screen);
    if (::xcb_connection_has_error(c_)) return;
    xcb_screen_iterator_t it = ::xcb_setup_roots_iterator(::xcb_get_setup(c_));
    for (; screen > 0 && it.rem; --screen) ::xcb_screen_next(&it);
    if (it.rem) root_ = it.data->root;
  }
  ~XDisplay() { ::xcb_disconnect(c_); }
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  bool ok() const { return root_ != XCB_NONE; }
  xcb_connection_t* c() const { return c_; }
  xcb_window_t root() const { return root_; }

  xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* r =
        ::xcb_intern_atom_reply(c_, ::xcb_intern_atom(c_, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t a = r ? r->atom : XCB_NONE;
    std::free(r);
    return a;
  }

  // The 32-bit values of a window's property; empty when it has none.
  std::vector<uint32_t> values(xcb_window_t window, const char* property) {
    std::vector<uint32_t> out;
    xcb_get_property_reply_t* r = ::xcb_get_property_reply(
        c_, ::xcb_get_property(c_, 0, window, atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 16), nullptr);
    if (r && r->format == 32) {
      const auto* v = static_cast<const uint32_t*>(::xcb_get_property_value(r));
      out.assign(v, v + ::xcb_get_property_value_length(r) / 4);
    }
    std::free(r);
    return out;
  }

  bool mapped(xcb_window_t window) {
    xcb_get_window_attributes_reply_t* a =
        ::xcb_get_window_attributes_reply(c_, ::xcb_get_window_attributes(c_, window), nullptr);
    const bool m = a && a->map_state != XCB_MAP_STATE_UNMAPPED;
    std::free(a);
    return m;
  }

  // The window's place on the screen and its size; empty when it is gone.
  std::optional<QRect> placeOf(xcb_window_t window) {
    xcb_get_geometry_reply_t* g = ::xcb_get_geometry_reply(c_, ::xcb_get_geometry(c_, window), nullptr);
    xcb_translate_coordinates_reply_t* t =
        ::xcb_translate_coordinates_reply(c_, ::xcb_translate_coordinates(c_, window, root_, 0, 0), nullptr);
    std::optional<QRect> place;
    if (g && t) place = QRect(t->dst_x, t->dst_y, g->width, g->height);
    std::free(g);
    std::free(t);
    return place;
  }

  std::optional<ManagedFrame> frameOf(xcb_window_t window) {
    // Shown by the manager (WM_STATE normal), inside a frame of its own.
    const std::vector<uint32_t> state = values(window, "WM_STATE");
    if (state.empty() || state[0] != 1) return std::nullopt;
    xcb_query_tree_reply_t* tree = ::xcb_query_tree_reply(c_, ::xcb_query_tree(c_, window), nullptr);
    const bool reparented = tree && tree->parent != tree->root && tree->parent != XCB_NONE;
    std::free(tree);
    const std::vector<uint32_t> extents = values(window, "_NET_FRAME_EXTENTS");  // left, right, top, bottom
    const std::optional<QRect> place = placeOf(window);
    if (!reparented || extents.size() != 4 || !place) return std::nullopt;
    return ManagedFrame{*place, QMargins(int(extents[0]), int(extents[2]), int(extents[1]), int(extents[3]))};
  }

  // A ConfigureNotify with where the window is, as a manager sends one after
  // it moved a window: Qt takes that place and reads the frame anew.
  void resendPlace(xcb_window_t window) {
    const std::optional<QRect> place = placeOf(window);
    if (!place) return;
    xcb_configure_notify_event_t e{};
    e.response_type = XCB_CONFIGURE_NOTIFY;
    e.event = window;
    e.window = window;
    e.above_sibling = XCB_NONE;
    e.x = int16_t(place->x());
    e.y = int16_t(place->y());
    e.width = uint16_t(place->width());
    e.height = uint16_t(place->height());
    char event[32] = {};  // what the server sends on is always 32 bytes
    std::memcpy(event, &e, sizeof e);
    ::xcb_send_event(c_, 0, window, XCB_EVENT_MASK_STRUCTURE_NOTIFY, event);
    ::xcb_flush(c_);
  }

 private:
  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = XCB_NONE;
};

std::unique_ptr<XDisplay>& ownDisplay() {
  static std::unique_ptr<XDisplay> d;
  if (!d && wmSession() && wmSession()->available()) d = std::make_unique<XDisplay>(wmSession()->display());
  return d;
}

// Naming its check window on the root is not yet managing windows: the
// manager is ready once it has framed and shown a window of ours.
bool framesAWindow(const std::string& display, pid_t manager, int limitMs) {
  XDisplay x(display);
  if (!x.ok()) return false;
  const xcb_window_t probe = ::xcb_generate_id(x.c());
  ::xcb_create_window(x.c(), XCB_COPY_FROM_PARENT, probe, x.root(), 0, 0, 64, 64, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
  QElapsedTimer t, sinceMap;
  t.start();
  bool framed = false;
  while (!framed && t.elapsed() < limitMs && alive(manager)) {
    // A window mapped while the manager still starts may be dropped: it
    // stays unmapped and unmanaged for good. Such a window is mapped again.
    if (!sinceMap.isValid() ||
        (sinceMap.elapsed() > 500 && x.values(probe, "WM_STATE").empty() && !x.mapped(probe))) {
      ::xcb_map_window(x.c(), probe);
      ::xcb_flush(x.c());
      sinceMap.start();
    }
    framed = x.frameOf(probe).has_value();
    if (!framed) ::usleep(20 * 1000);
  }
  ::xcb_destroy_window(x.c(), probe);
  std::free(::xcb_get_input_focus_reply(x.c(), ::xcb_get_input_focus(x.c()), nullptr));  // done by the server
  return framed;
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
  if (!onPath("xprop") || !onPath("xdotool")) {
    failure_ = "xprop or xdotool is not installed";
    return;
  }
  installed_ = true;
  // A start that fails is tried again, and said on the test's output, so a
  // cause that is not yet known shows without failing the run.
  for (int attempt = 1; attempt <= 3; ++attempt) {
    if (startServer()) {
      if (startManager()) return;
      stop(server_);
    }
    std::fprintf(stderr, "kvtest: the display did not come up (attempt %d of 3): %s\n", attempt,
                 failure_.c_str());
  }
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
  const std::string serverErrors = home_.file("xvfb.log");
  server_ = ::fork();
  if (server_ == 0) {
    ::close(fds[0]);
    childSetup(-1, serverErrors.c_str());
    // -noreset: a server left by its last client resets and drops every
    // client still making its connection, such as a manager just starting
    // while a probe leaves; the manager then ends at once.
    std::vector<std::string> args{"Xvfb",         "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                  "1280x1024x24", "-nolisten",  "tcp",                  "-noreset"};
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
    failure_ = alive(server_) ? "Xvfb named no display in 20 s" : fate("Xvfb", endingOf(server_), serverErrors);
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
  const std::string errors = home_.file("openbox.log");
  wm_ = ::fork();
  if (wm_ == 0) {
    childSetup(-1, errors.c_str());
    ::setenv("DISPLAY", display_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    std::vector<std::string> args{"openbox", "--sm-disable"};
    auto argv = argvOf(args);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  // Taking the display once it names its check window on the root window.
  QElapsedTimer t;
  t.start();
  bool named = false;
  while (!named && t.elapsed() < 60000 && alive(wm_)) {
    std::string out;
    named = run({"xprop", "-display", display_, "-root", "_NET_SUPPORTING_WM_CHECK"}, &out) &&
            out.find("window id") != std::string::npos;
    if (!named) ::usleep(50 * 1000);
  }
  if (named && framesAWindow(display_, wm_, 60000)) return true;
  if (!alive(server_))
    failure_ = fate("Xvfb", endingOf(server_), home_.file("xvfb.log"));
  else if (!alive(wm_))
    failure_ = fate("openbox", endingOf(wm_), errors);
  else
    failure_ = named ? "openbox took the display but framed no window in 60 s"
                     : "openbox did not take the display in 60 s";
  stop(wm_);
  return false;
}

void WmSession::stop(pid_t& pid) {
  if (pid <= 0) return;
  if (endings().count(pid)) {  // already ended and waited for
    pid = -1;
    return;
  }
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
  ownDisplay().reset();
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

std::optional<ManagedFrame> frameByManager(unsigned long window) {
  const std::unique_ptr<XDisplay>& x = ownDisplay();
  if (!x || !x->ok() || window == 0) return std::nullopt;
  return x->frameOf(xcb_window_t(window));
}

bool showManaged(QWidget* window) {
  window->show();
  QElapsedTimer sinceNudge;
  sinceNudge.start();
  return waitUntil(
      [&] {
        QWindow* handle = window->windowHandle();
        if (!handle || !handle->isExposed()) return false;
        // The manager's own account first, then Qt's agreeing with it.
        const std::optional<ManagedFrame> frame = frameByManager(window->winId());
        if (!frame || frame->extents.isNull()) return false;
        if (window->geometry() == frame->client && window->frameGeometry() == frame->outer() &&
            handle->frameMargins() == frame->extents)
          return true;
        // Qt reads a window's frame only when it takes a new place for the
        // window: a manager that frames the window after that (a busy machine
        // lets it run late) leaves Qt without the frame for good. Tell Qt the
        // place again, as a manager does, and have the widget read the frame.
        if (sinceNudge.elapsed() > 250) {
          sinceNudge.restart();
          if (const std::unique_ptr<XDisplay>& x = ownDisplay())
            x->resendPlace(xcb_window_t(window->winId()));
          QMoveEvent again(handle->position(), handle->position());
          QCoreApplication::sendEvent(handle, &again);
        }
        return false;
      },
      60000);
}

}  // namespace kvtest
