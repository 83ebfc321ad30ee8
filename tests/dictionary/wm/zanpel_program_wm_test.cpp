// The dictionary as a user runs it: the real program in a process of its own
// on the test's display with its window manager, driven by keys through the
// X server, closed as a user closes it or ended by a signal as a logout or a
// service manager ends it.
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <signal.h>

#include <QClipboard>
#include <QGuiApplication>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../ui/mainform_fixture.h"
#include "child_process.h"
#include "holding_process.h"
#include "msgwindow.h"
#include "registry.h"
#include "wm_session.h"
#include "zdsettings.h"

using kvtest::waitUntil;

namespace {

using namespace zdtest;

const char* kKey = "\\Software\\Torv\\Zanpel";

// How many windows the process shows.
std::size_t windowCount(qint64 pid) {
  return kvtest::windowsOfProcess(pid).size();
}

// A shown window of the process with exactly this title.
bool titled(qint64 pid, const std::string& title) {
  return kvtest::windowTitled(pid, title) != 0;
}

bool keys(const std::string& chord) {
  return kvtest::pressKeys(chord);
}

// Whether the window holds the keyboard by the deadline: keys sent before
// the window manager has given it the focus go elsewhere.
bool holdsKeys(unsigned long window) {
  return window != 0 && waitUntil([&] { return kvtest::activeXWindow() == window; }, 60000);
}

// The process's shown window with this title once it holds the keyboard; 0
// when none came to.
unsigned long activeTitled(qint64 pid, const std::string& title) {
  unsigned long w = 0;
  return waitUntil(
             [&] { return (w = kvtest::windowTitled(pid, title)) != 0 && kvtest::activeXWindow() == w; },
             60000)
             ? w
             : 0;
}

// A program folder of its own (the program finds its dictionaries beside
// itself) with one dictionary, and the user's registry and folders, its
// session folder among them (the instance's block and socket live there).
struct ZanpelHome {
  kvtest::TempDir tmp;
  std::string prog = tmp.path() + "/prog/";
  std::string dict = prog + "d/";
  std::string registry = tmp.path() + "/registry";
  std::string session = tmp.path() + "/run";
  kvtest::ScopedEnv env;

  ZanpelHome() {
    writeDictionary(dict, "d", true, {{"lotus", "a flower"}, {"lily", "another flower"}});
    fs::copy_file(KV_ZANPEL_EXE, prog + "Zanpel");
    fs::create_directories(registry);
    fs::create_directories(session);
    fs::permissions(session, fs::perms::owner_all);
    kvtest::setUserHome(env, tmp.path() + "/home");
    env.set("KV_REGISTRY_ROOT", registry);
    env.set("XDG_RUNTIME_DIR", session);
  }
  // The program's main window, shown and holding the keyboard.
  bool started(kvtest::Child& zanpel) const {
    unsigned long window = 0;
    return waitUntil([&] { return (window = kvtest::windowOfProcess(zanpel.pid())) != 0; }, 60000) &&
           kvtest::xdotool({"windowactivate", "--sync", std::to_string(window)}) &&
           waitUntil([&] { return kvtest::activeXWindow() == window; }, 60000);
  }
  ZdSettings stored() const {
    ZdSettings s(registry);
    s.LoadSettings("Zanpel");
    return s;
  }
  // Each file of the dictionary's folder with its size.
  std::map<std::string, std::uintmax_t> files() const {
    std::map<std::string, std::uintmax_t> out;
    for (const auto& e : fs::directory_iterator(dict)) out[e.path().filename().string()] = e.file_size();
    return out;
  }
};

// The box the program shows while it starts: its only window, titled with
// the program's name; 0 when none came.
unsigned long startUpNotice(qint64 pid) {
  unsigned long box = 0;
  waitUntil(
      [&] {
        const auto windows = kvtest::windowsOfProcess(pid);
        if (windows.size() == 1 && windows[0].title == "Zanpel") box = windows[0].id;
        return box != 0;
      },
      30000);
  return box;
}

// A box shown beside the main window (what the start found, told once the
// window is up); 0 when none came.
unsigned long noticeBesideTheWindow(qint64 pid) {
  unsigned long box = 0;
  waitUntil(
      [&] {
        const auto windows = kvtest::windowsOfProcess(pid);
        for (const auto& w : windows)
          if (windows.size() == 2 && w.title == "Zanpel") box = w.id;
        return box != 0;
      },
      60000);
  return box;
}

// The main window once it shows alone; 0 when it did not.
unsigned long mainWindowAlone(qint64 pid) {
  unsigned long window = 0;
  waitUntil(
      [&] {
        const auto windows = kvtest::windowsOfProcess(pid);
        window = windows.size() == 1 && windows[0].title.rfind("Zanpel ", 0) == 0 ? windows[0].id : 0;
        return window != 0;
      },
      30000);
  return window;
}

// Return on the box once it holds the keyboard.
bool answered(unsigned long box) {
  return kvtest::xdotool({"windowactivate", "--sync", std::to_string(box)}) && holdsKeys(box) && keys("Return");
}

// Whether the word heads the history by the deadline: it was looked up.
bool lookedUp(const ZanpelHome& home, const std::string& word) {
  const std::string history = home.prog + "history.txt";
  return waitUntil(
      [&] { return fs::exists(history) && kvtest::readBytes(history).rfind(word, 0) == 0; }, 60000);
}

// Ends the program with the signal; whether it ended cleanly by itself.
bool endsBySignal(kvtest::Child& zanpel, int sig) {
  if (::kill(static_cast<pid_t>(zanpel.pid()), sig) != 0) return false;
  const std::optional<int> ended = kvtest::endOf(zanpel);
  return ended && *ended == 0;
}

// The state letter of /proc/PID/stat (R, S, T ...).
char processState(qint64 pid) {
  const std::string stat = kvtest::readBytes("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t paren = stat.rfind(')');
  return paren == std::string::npos || paren + 2 >= stat.size() ? '?' : stat[paren + 2];
}

// Stops the program (its queued events wait) and lets it go on.
bool hold(kvtest::Child& zanpel) {
  return ::kill(static_cast<pid_t>(zanpel.pid()), SIGSTOP) == 0 &&
         waitUntil([&] { return processState(zanpel.pid()) == 'T'; }, 60000);
}
bool resume(kvtest::Child& zanpel) {
  return ::kill(static_cast<pid_t>(zanpel.pid()), SIGCONT) == 0;
}

// Whether a connection waits at the listening socket for its accept: the
// kernel lists a connection not yet taken under the listener's own name.
bool connectionQueuedAt(const std::string& socketPath) {
  std::istringstream table(kvtest::readBytes("/proc/net/unix"));
  int entries = 0;
  for (std::string line; std::getline(table, line);)
    if (line.size() > socketPath.size() && line.compare(line.size() - socketPath.size(), std::string::npos,
                                                        socketPath) == 0 && line[line.size() - socketPath.size() - 1] == ' ')
      ++entries;
  return entries > 1;
}

// Busy loops, each pinned to the given processors, ended with the object.
class BusyLoops {
 public:
  BusyLoops(int count, const cpu_set_t& cpus) {
    for (int i = 0; i < count; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::sched_setaffinity(0, sizeof cpus, &cpus);
        for (volatile unsigned long n = 0;; n = n + 1) {
        }
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~BusyLoops() {
    for (pid_t pid : pids_) ::kill(pid, SIGKILL);
    for (pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
  }
  std::size_t size() const { return pids_.size(); }

 private:
  std::vector<pid_t> pids_;
};

// Management, the import of the source into the dictionary, confirmed.
void startImport(const ZanpelHome& home, kvtest::Child& zanpel, const std::string& sourcePath) {
  ASSERT_TRUE(home.started(zanpel));
  // M and F3 held: dictionary management.
  ASSERT_TRUE(kvtest::xdotool({"keydown", "m"}));
  ASSERT_TRUE(kvtest::xdotool({"keydown", "F3"}));
  ASSERT_TRUE(kvtest::xdotool({"keyup", "F3"}));
  ASSERT_TRUE(kvtest::xdotool({"keyup", "m"}));
  const std::string management = gbk::toQString(GetUiText(75)).toStdString();
  // The dictionary's row (the list fills the window's top left), then the
  // import button, the source's box and OK, and OK to the question.
  const unsigned long managementWindow = activeTitled(zanpel.pid(), management);
  ASSERT_NE(managementWindow, 0u);
  ASSERT_TRUE(
      kvtest::xdotool({"mousemove", "--window", std::to_string(managementWindow), "30", "20", "click", "1"}));
  for (const char* key : {"Tab", "Tab", "Tab", "space"}) ASSERT_TRUE(keys(key));
  const std::string importTitle = gbk::toQString(GetUiText(64)).toStdString();
  ASSERT_NE(activeTitled(zanpel.pid(), importTitle), 0u);
  for (const char* key : {"Tab", "Tab", "Tab"}) ASSERT_TRUE(keys(key));
  ASSERT_TRUE(kvtest::typeText(sourcePath));
  ASSERT_TRUE(keys("Return"));
  ASSERT_NE(activeTitled(zanpel.pid(), "Alert"), 0u);
  ASSERT_TRUE(keys("Return"));
}

// Holds (stops) the program once the import has written entries (the index
// has grown): on a fast machine the import may be over in a moment, so the
// test looks without a pause and catches it long before its end.
void holdOnceWritten(const ZanpelHome& home, kvtest::Child& zanpel,
                     const std::map<std::string, std::uintmax_t>& before) {
  const auto indexGrew = [&] {
    const auto now = home.files();
    const auto idx = now.find("d.idx");
    return idx != now.end() && idx->second > before.at("d.idx");
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!indexGrew() && std::chrono::steady_clock::now() < deadline) {
  }
  ASSERT_TRUE(hold(zanpel));
  ASSERT_TRUE(indexGrew()) << "no entry was written";
}

// A source of 45000 entries of 1000 bytes each: an import of it runs a
// while.
std::string writeLongSource(const ZanpelHome& home) {
  std::string source;
  for (int i = 0; i < 45000; ++i)
    source += "<#BLOCK>word" + std::to_string(i) + "<#NR>" + std::string(1000, 'x') + "\r\n";
  source += "<#BLOCK><#NR>";
  const std::string sourcePath = home.tmp.path() + "/source.txt";
  kvtest::writeBytes(sourcePath, source);
  return sourcePath;
}

}  // namespace

// Another program of the user's, hung or stopped, holds the settings lock
// while the dictionary starts: the start's refused write is told in a box,
// once; the window comes when the box is answered, and the program runs on
// and ends when closed, its close's writes refused untold. A key that is
// there has values to write with their defaults, each one more write that
// must not wait again.
TEST(ZanpelProgramWm, AHeldSettingsLockIsToldOnceAndTheProgramRunsOn) {
  KV_REQUIRE_WM();
  for (const bool keyThere : {false, true}) {
    SCOPED_TRACE(keyThere ? "the settings key is there" : "a first start");
    ZanpelHome home;
    if (keyThere) {
      kv::TRegistry reg(home.registry);
      ASSERT_TRUE(reg.OpenKey(kKey, true));
      ASSERT_TRUE(reg.WriteInteger("FontSize", 12));
    }
    kvtest::HoldingProcess holder(home.registry + "/.lock", O_RDWR | O_CREAT,
                                  kvtest::HoldingProcess::lockFile);
    ASSERT_TRUE(holder.held()) << std::strerror(holder.error());

    kvtest::Child zanpel(home.prog + "Zanpel", {});
    // The box comes first, before the window.
    const unsigned long box = startUpNotice(zanpel.pid());
    ASSERT_NE(box, 0u) << "no box told of the refused write: the start still waits";
    ASSERT_TRUE(answered(box));
    // Then the main window, and no second box.
    const unsigned long window = mainWindowAlone(zanpel.pid());
    ASSERT_NE(window, 0u) << "the window did not come alone";
    // Closed as a user closes it: a box would keep the program.
    const std::optional<int> ended = kvtest::closeByKeys(zanpel, window);
    ASSERT_TRUE(ended.has_value()) << "the program still runs after its window closed";
    EXPECT_EQ(*ended, 0);

    // Nothing was written past the lock.
    holder.letGo();
    kv::TRegistry reg(home.registry);
    EXPECT_EQ(reg.KeyExists(kKey), keyThere);
    if (keyThere) {
      ASSERT_TRUE(reg.OpenKey(kKey, false));
      EXPECT_EQ(reg.GetValueNames(), std::vector<std::string>{"FontSize"});
    }
  }
}

// A notice the start shows (another program holds the settings lock, the
// session folder is refused) is answered by a signal as any box of the
// running program is: the program ends cleanly without a click, and lets
// go of its socket and its block.
TEST(ZanpelProgramWm, ASignalWhileAStartUpNoticeIsOpenEndsTheProgram) {
  KV_REQUIRE_WM();
  for (const bool lockHeld : {true, false}) {
    for (const int sig : {SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(lockHeld ? "the settings lock held, " : "the session folder refused, ") +
                   ::strsignal(sig));
      ZanpelHome home;
      std::optional<kvtest::HoldingProcess> holder;
      if (lockHeld) {
        holder.emplace(home.registry + "/.lock", O_RDWR | O_CREAT, kvtest::HoldingProcess::lockFile);
        ASSERT_TRUE(holder->held()) << std::strerror(holder->error());
      } else {
        fs::permissions(home.session, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
      }
      kvtest::Child zanpel(home.prog + "Zanpel", {});
      ASSERT_NE(startUpNotice(zanpel.pid()), 0u) << "no notice showed";
      EXPECT_TRUE(endsBySignal(zanpel, sig)) << "the notice held the program";
      if (lockHeld) {
        EXPECT_TRUE(fs::is_empty(home.session)) << "a socket or block was left behind";
      }
    }
  }
}

// A word handed over while the start's notice is open (by a second start
// with the word as its argument, then the reader's request to come to the
// front) waits: no window shows before it is built, and once the notice is
// answered the window comes with the word in the look-up box, looked up.
TEST(ZanpelProgramWm, AWordHandedOverWhileAStartUpNoticeIsOpenIsLookedUpOnceTheWindowIsReady) {
  KV_REQUIRE_WM();
  ZanpelHome home;
  kvtest::HoldingProcess holder(home.registry + "/.lock", O_RDWR | O_CREAT, kvtest::HoldingProcess::lockFile);
  ASSERT_TRUE(holder.held()) << std::strerror(holder.error());
  kvtest::Child zanpel(home.prog + "Zanpel", {});
  const unsigned long box = startUpNotice(zanpel.pid());
  ASSERT_NE(box, 0u) << "no notice showed";

  kvtest::Child second(home.prog + "Zanpel", {"lotus"});
  const std::optional<int> handed = kvtest::endOf(second);
  ASSERT_TRUE(handed.has_value()) << "the second start did not hand its word over";
  EXPECT_EQ(*handed, 0);
  EXPECT_TRUE(kv::BringWindowToTop(static_cast<kv::WindowToken>(zanpel.pid())));
  // Only the notice shows meanwhile.
  EXPECT_FALSE(waitUntil([&] { return windowCount(zanpel.pid()) != 1; }, 3000))
      << "a window showed before it was built";

  ASSERT_TRUE(answered(box));
  const unsigned long window = mainWindowAlone(zanpel.pid());
  ASSERT_NE(window, 0u) << "the window did not come alone";
  // The look-up ran (it heads the history) and the box holds the word.
  EXPECT_TRUE(lookedUp(home, "lotus")) << "the word was not looked up";
  ASSERT_TRUE(kvtest::xdotool({"windowactivate", "--sync", std::to_string(window)}));
  ASSERT_TRUE(holdsKeys(window));
  ASSERT_TRUE(keys("ctrl+a"));
  ASSERT_TRUE(keys("ctrl+c"));
  EXPECT_TRUE(waitUntil([] { return QGuiApplication::clipboard()->text() == "lotus"; }, 30000))
      << "the look-up box holds " << QGuiApplication::clipboard()->text().toStdString();
  const std::optional<int> ended = kvtest::closeByKeys(zanpel, window);
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(*ended, 0);
}

// A later start hands its word to the running dictionary while a box of it
// waits for the user (the box a word handed over empty opens), and the box
// stays open well past the time a start waits for a word to be taken: each
// start ends as soon as the window has its word, no second dictionary comes,
// and the word is looked up once the box is answered.
TEST(ZanpelProgramWm, AStartHandsItsWordOverWhileTheRunningOnesBoxWaits) {
  KV_REQUIRE_WM();
  ZanpelHome home;
  kvtest::Child zanpel(home.prog + "Zanpel", {});
  ASSERT_TRUE(home.started(zanpel));
  kvtest::Child blank(home.prog + "Zanpel", {""});
  ASSERT_TRUE(waitUntil([&] { return titled(zanpel.pid(), "Zanpel"); }, 60000)) << "no box showed";
  const auto boxSince = std::chrono::steady_clock::now();
  const std::optional<int> blankEnded = kvtest::endOf(blank);
  ASSERT_TRUE(blankEnded.has_value()) << "the start whose word opened the box runs on by itself";
  EXPECT_EQ(*blankEnded, 0);

  kvtest::Child second(home.prog + "Zanpel", {"lotus"});
  const std::optional<int> secondEnded = kvtest::endOf(second);
  ASSERT_TRUE(secondEnded.has_value()) << "the start handing its word over runs on by itself";
  EXPECT_EQ(*secondEnded, 0);
  // The box waits 15 s for its user, longer than any start waits.
  std::this_thread::sleep_until(boxSince + std::chrono::seconds(15));
  const unsigned long box = kvtest::windowTitled(zanpel.pid(), "Zanpel");
  ASSERT_NE(box, 0u) << "the box went by itself";
  ASSERT_TRUE(answered(box));

  const unsigned long window = mainWindowAlone(zanpel.pid());
  ASSERT_NE(window, 0u) << "the box did not close";
  EXPECT_TRUE(lookedUp(home, "lotus")) << "the word was not looked up";
  const std::optional<int> ended = kvtest::closeByKeys(zanpel, window);
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(*ended, 0);
}

// A start waiting to hand its word to a dictionary that takes nothing (it
// is stopped) ends at a quit signal, at once, and writes nothing: no
// setting, no window.
TEST(ZanpelProgramWm, ASignalEndsAStartWaitingToHandItsWordOver) {
  KV_REQUIRE_WM();
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(::strsignal(sig));
    ZanpelHome home;
    kvtest::Child zanpel(home.prog + "Zanpel", {});
    ASSERT_TRUE(home.started(zanpel));
    ASSERT_TRUE(hold(zanpel));
    // Its own settings, to see that it wrote none.
    kvtest::TempDir registry;
    std::optional<kvtest::Child> waiting;
    {
      kvtest::ScopedEnv own("KV_REGISTRY_ROOT", registry.path());
      waiting.emplace(home.prog + "Zanpel", QStringList{"lotus"});
    }
    // Its word waits at the stopped window's socket.
    const std::string socket = home.session + "/kvwin-" + std::to_string(zanpel.pid());
    ASSERT_TRUE(waitUntil([&] { return connectionQueuedAt(socket); }, 60000)) << "the start never handed over";
    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(static_cast<pid_t>(waiting->pid()), sig), 0);
    const std::optional<int> ended = kvtest::endOf(*waiting);
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(*ended, 0);
    std::cout << "  ended " << std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - signalled)
                                       .count()
              << " ms after the signal\n";
    EXPECT_TRUE(fs::is_empty(registry.path())) << "the signalled start went on with its start-up";
    ASSERT_TRUE(resume(zanpel));
    EXPECT_TRUE(endsBySignal(zanpel, SIGTERM));
  }
}

// Closing the dictionary while twelve busy programs share its two
// processors ends the process, every time: the look-up thread, parked or
// running, gets its turn to end, however busy the machine.
TEST(ZanpelProgramWm, ClosingEndsTheProgramBesideBusyLoopsOnItsProcessors) {
  KV_REQUIRE_WM();
  cpu_set_t mine;
  CPU_ZERO(&mine);
  ASSERT_EQ(::sched_getaffinity(0, sizeof mine, &mine), 0);
  cpu_set_t two;
  CPU_ZERO(&two);
  std::string list;
  for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&two) < 2; ++cpu)
    if (CPU_ISSET(cpu, &mine)) {
      CPU_SET(cpu, &two);
      list += (list.empty() ? "" : ",") + std::to_string(cpu);
    }
  ZanpelHome home;
  BusyLoops loops(12, two);
  ASSERT_EQ(loops.size(), 12u);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("close " + std::to_string(round + 1));
    kvtest::Child zanpel("taskset", {"-c", QString::fromStdString(list), QString::fromStdString(home.prog + "Zanpel")});
    ASSERT_TRUE(home.started(zanpel));
    // A look-up first, as a user makes one: the thread has run.
    ASSERT_TRUE(kvtest::typeText("lotus"));
    ASSERT_TRUE(keys("Return"));
    ASSERT_TRUE(lookedUp(home, "lotus"));
    const std::optional<int> ended = kvtest::closeByKeys(zanpel);
    ASSERT_TRUE(ended.has_value()) << "the window closed, the process stayed";
    EXPECT_EQ(*ended, 0);
  }
}

// Another program holds the settings lock when a signal ends the dictionary:
// the close's refused save, which no box can tell, is said on the standard
// error and told once at the next start; the rest of the run is kept (its
// look-up heads the history).
TEST(ZanpelProgramWm, ASettingsSaveRefusedAtASignalIsSaidAndToldAtTheNextStart) {
  KV_REQUIRE_WM();
  ZanpelHome home;
  const std::string refused = "设置无法保存";
  const std::string errors = home.tmp.path() + "/errors.txt";
  const std::string history = home.prog + "history.txt";
  {
    kvtest::Child zanpel("/bin/sh", {"-c", "exec \"$0\" 2>\"$1\"", QString::fromStdString(home.prog + "Zanpel"),
                                     QString::fromStdString(errors)});
    ASSERT_TRUE(home.started(zanpel));
    ASSERT_TRUE(kvtest::typeText("lotus"));
    ASSERT_TRUE(keys("Return"));
    ASSERT_TRUE(lookedUp(home, "lotus"));
    kvtest::HoldingProcess holder(home.registry + "/.lock", O_RDWR | O_CREAT, kvtest::HoldingProcess::lockFile);
    ASSERT_TRUE(holder.held()) << std::strerror(holder.error());
    EXPECT_TRUE(endsBySignal(zanpel, SIGTERM));
  }
  EXPECT_NE(kvtest::readBytes(errors).find(refused), std::string::npos)
      << "the standard error holds: " << kvtest::readBytes(errors);
  EXPECT_EQ(kvtest::readBytes(history).rfind("lotus", 0), 0u) << "the run's look-up was lost";
  // Kept for the next start, in the user's data folder.
  const std::string kept = home.tmp.path() + "/home/.local/share/Zanpel/LastRunNotices.txt";
  EXPECT_NE(kvtest::readBytes(kept).find(kv::gbk::fromUtf8(refused)), std::string::npos) << "nothing was kept";

  {
    kvtest::Child zanpel(home.prog + "Zanpel", {});
    const unsigned long box = startUpNotice(zanpel.pid());
    ASSERT_NE(box, 0u) << "the next start told nothing";
    EXPECT_FALSE(fs::exists(kept)) << "what the box tells stays to be told again";
    ASSERT_TRUE(answered(box));
    const unsigned long window = mainWindowAlone(zanpel.pid());
    ASSERT_NE(window, 0u);
    const std::optional<int> ended = kvtest::closeByKeys(zanpel, window);
    ASSERT_TRUE(ended.has_value());
  }
  // Told once.
  kvtest::Child zanpel(home.prog + "Zanpel", {});
  const unsigned long window = mainWindowAlone(zanpel.pid());
  ASSERT_NE(window, 0u) << "the window did not come alone";
  const std::optional<int> ended = kvtest::closeByKeys(zanpel, window);
  ASSERT_TRUE(ended.has_value());
}

// A colour changed in the colour dialog lives in the window until the close
// stores it: a signal closes the window as the user would, so it is stored,
// though a message box waits for a click meanwhile.
TEST(ZanpelProgramWm, ASignalStoresTheColourChangedInTheRunThoughAMessageBoxIsOpen) {
  KV_REQUIRE_WM();
  for (const int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(::strsignal(sig));
    ZanpelHome home;
    kvtest::Child zanpel(home.prog + "Zanpel", {});
    ASSERT_TRUE(home.started(zanpel));
    // View, the list's background colour: the colour dialog.
    ASSERT_TRUE(keys("alt+v"));
    ASSERT_TRUE(keys("Return"));
    ASSERT_TRUE(waitUntil([&] { return windowCount(zanpel.pid()) == 2; }, 60000));
    // The colour dialog: the process's window that is not its main one.
    unsigned long dialog = 0;
    for (const auto& w : kvtest::windowsOfProcess(zanpel.pid()))
      if (w.title.rfind("Zanpel ", 0) != 0) dialog = w.id;
    ASSERT_TRUE(holdsKeys(dialog));
    ASSERT_TRUE(keys("alt+h"));
    ASSERT_TRUE(keys("ctrl+a"));
    ASSERT_TRUE(kvtest::typeText("#123456"));
    ASSERT_TRUE(keys("Return"));
    ASSERT_TRUE(waitUntil([&] { return windowCount(zanpel.pid()) == 1; }, 60000));
    // F3 with nothing to find: "Not Find!" waits for its click.
    ASSERT_TRUE(keys("F3"));
    ASSERT_TRUE(waitUntil([&] { return titled(zanpel.pid(), "Zanpel"); }, 60000));
    ASSERT_EQ(windowCount(zanpel.pid()), 2u);
    EXPECT_TRUE(endsBySignal(zanpel, sig));
    EXPECT_EQ(home.stored().LvBgColor, 0x563412);
  }
}

// A signal during an import stops it as its own stop does: the dictionary
// is cut back to what it held before the program closes, and the close then
// runs as the user's.
TEST(ZanpelProgramWm, ASignalDuringAnImportUndoesItBeforeTheProgramEnds) {
  KV_REQUIRE_WM();
  ZanpelHome home;
  const std::string sourcePath = writeLongSource(home);
  const auto before = home.files();

  kvtest::Child zanpel(home.prog + "Zanpel", {});
  startImport(home, zanpel, sourcePath);
  if (HasFatalFailure()) return;
  holdOnceWritten(home, zanpel, before);
  if (HasFatalFailure()) return;

  // The signal waits while the program is held, and comes as it goes on.
  ASSERT_EQ(::kill(static_cast<pid_t>(zanpel.pid()), SIGTERM), 0);
  ASSERT_TRUE(resume(zanpel));
  const std::optional<int> ended = kvtest::endOf(zanpel);
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(*ended, 0);
  EXPECT_EQ(home.files(), before) << "the import was not undone";
}

// The dictionary started a second time while an import runs, held half-way
// (another login of the user's with its own session folder, or a start whose
// hand-off the held program never answers): the second start opens the
// dictionary as it was before the import, says so in a box, and leaves the
// import's files and journal alone; the import then ends whole, every entry
// as it was written.
TEST(ZanpelProgramWm, ASecondStartDuringAnImportLeavesItAlone) {
  KV_REQUIRE_WM();
  ZanpelHome home;
  const std::string sourcePath = writeLongSource(home);
  const auto before = home.files();
  const std::string journal = home.dict + "d.idx.import";

  kvtest::Child zanpel(home.prog + "Zanpel", {});
  startImport(home, zanpel, sourcePath);
  if (HasFatalFailure()) return;
  holdOnceWritten(home, zanpel, before);
  if (HasFatalFailure()) return;
  const auto halfWay = home.files();
  ASSERT_TRUE(fs::exists(journal));

  {
    kvtest::TempDir session;
    kvtest::ScopedEnv own("XDG_RUNTIME_DIR", session.path());
    kvtest::Child second(home.prog + "Zanpel", {"lotus"});
    const unsigned long box = noticeBesideTheWindow(second.pid());
    ASSERT_NE(box, 0u) << "the second start did not tell of the running import";
    ASSERT_TRUE(kvtest::xdotool({"windowactivate", "--sync", std::to_string(box)}));
    ASSERT_TRUE(holdsKeys(box));
    ASSERT_TRUE(keys("Return"));
    ASSERT_TRUE(home.started(second));
    EXPECT_EQ(home.files(), halfWay) << "the second start cut the running import's files";
    EXPECT_TRUE(fs::exists(journal)) << "the second start removed the running import's journal";
    EXPECT_TRUE(endsBySignal(second, SIGTERM));
  }

  ASSERT_TRUE(resume(zanpel));
  // The report comes when the import is over.
  ASSERT_TRUE(waitUntil([&] { return titled(zanpel.pid(), "Zanpel"); }, 120000));
  EXPECT_FALSE(fs::exists(journal));
  const std::string idx = kvtest::readBytes(home.dict + "d.idx"),
                    tit = kvtest::readBytes(home.dict + "d.tit"), nr = kvtest::readBytes(home.dict + "d.nr");
  ASSERT_EQ(idx.size(), 45002u * 12);
  int wrong = 0;
  for (int i = 2; i < 45002; ++i) {
    const IndexRecord r = DecodeIndexRecord(idx.data() + std::size_t(i) * 12);
    const std::string want = "word" + std::to_string(i - 2);
    const bool titleRight = r.TitleLength == want.size() && r.TitleOffset >= 0 &&
                            tit.compare(std::size_t(r.TitleOffset), want.size(), want) == 0;
    const bool explanationRight = r.NrLength == 1000 && r.NrOffset >= 0 &&
                                  nr.compare(std::size_t(r.NrOffset), 1000, std::string(1000, 'x')) == 0;
    wrong += !(titleRight && explanationRight);
  }
  EXPECT_EQ(wrong, 0) << "records read back wrong";
  EXPECT_TRUE(endsBySignal(zanpel, SIGTERM));
}
