// The dictionary as a user runs it: the real program in a process of its own
// on the test's display, driven by keys through the X server, and ended by a
// signal as a logout or a service manager ends it.
#include <signal.h>

#include <filesystem>
#include <sstream>

#include "../ui/mainform_fixture.h"
#include "child_process.h"
#include "wm_session.h"
#include "zdsettings.h"

using kvtest::waitUntil;

namespace {

using namespace zdtest;

// The windows the process shows.
std::vector<std::string> windowsOf(qint64 pid) {
  std::string out;
  kvtest::xdotool({"search", "--onlyvisible", "--pid", std::to_string(pid)}, &out);
  std::vector<std::string> ids;
  std::istringstream lines(out);
  for (std::string id; std::getline(lines, id);)
    if (!id.empty()) ids.push_back(id);
  return ids;
}

// A shown window of the process with exactly this title.
bool titled(qint64 pid, const std::string& title) {
  std::string out;
  return kvtest::xdotool(
             {"search", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--name", "^" + title + "$"},
             &out) &&
         !out.empty();
}

bool keys(const std::string& chord) {
  return kvtest::pressKeys(chord);
}

// A program folder of its own (the program finds its dictionaries beside
// itself) with one dictionary, and the user's registry and folders.
struct ZanpelHome {
  kvtest::TempDir tmp;
  std::string prog = tmp.path() + "/prog/";
  std::string dict = prog + "d/";
  std::string registry = tmp.path() + "/registry";
  kvtest::ScopedEnv env;

  ZanpelHome() {
    writeDictionary(dict, "d", true, {{"lotus", "a flower"}, {"lily", "another flower"}});
    fs::copy_file(KV_ZANPEL_EXE, prog + "Zanpel");
    env.set("KV_REGISTRY_ROOT", registry);
    env.set("XDG_CONFIG_HOME", tmp.path() + "/config");
    env.set("XDG_DATA_HOME", tmp.path() + "/data");
    env.set("XDG_CACHE_HOME", tmp.path() + "/cache");
    env.set("QT_QPA_PLATFORM", "xcb");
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

// Ends the program with the signal; whether it ended cleanly by itself.
bool endsBySignal(kvtest::Child& zanpel, int sig) {
  if (::kill(static_cast<pid_t>(zanpel.pid()), sig) != 0) return false;
  const std::optional<int> ended = zanpel.finished(60000);
  if (!ended) ADD_FAILURE() << "the program still runs\n" << kvtest::processReport(zanpel.pid());
  return ended && *ended == 0;
}


// Management, the import of the source into the dictionary, confirmed:
// returns once entries are written.
void startImport(const ZanpelHome& home, kvtest::Child& zanpel, const std::string& sourcePath,
                 const std::map<std::string, std::uintmax_t>& before) {
  ASSERT_TRUE(home.started(zanpel));
  // M and F3 held: dictionary management.
  ASSERT_TRUE(kvtest::xdotool({"keydown", "m"}));
  ASSERT_TRUE(kvtest::xdotool({"keydown", "F3"}));
  ASSERT_TRUE(kvtest::xdotool({"keyup", "F3"}));
  ASSERT_TRUE(kvtest::xdotool({"keyup", "m"}));
  const std::string management = gbk::toQString(GetUiText(75)).toStdString();
  ASSERT_TRUE(waitUntil([&] { return titled(zanpel.pid(), management); }, 60000));
  // The dictionary's row (the list fills the window's top left), then the
  // import button, the source's box and OK, and OK to the question.
  std::string id;
  ASSERT_TRUE(kvtest::xdotool({"search", "--all", "--onlyvisible", "--pid", std::to_string(zanpel.pid()),
                               "--name", "^" + management + "$"},
                              &id));
  ASSERT_TRUE(
      kvtest::xdotool({"mousemove", "--window", id.substr(0, id.find('\n')), "30", "20", "click", "1"}));
  for (const char* key : {"Tab", "Tab", "Tab", "space"}) ASSERT_TRUE(keys(key));
  const std::string importTitle = gbk::toQString(GetUiText(64)).toStdString();
  ASSERT_TRUE(waitUntil([&] { return titled(zanpel.pid(), importTitle); }, 60000));
  for (const char* key : {"Tab", "Tab", "Tab"}) ASSERT_TRUE(keys(key));
  ASSERT_TRUE(kvtest::typeText(sourcePath));
  ASSERT_TRUE(keys("Return"));
  ASSERT_TRUE(waitUntil([&] { return titled(zanpel.pid(), "Alert"); }, 60000));
  ASSERT_TRUE(keys("Return"));
  const std::string progressTitle = gbk::toQString(GetUiText(110)).toStdString();
  ASSERT_TRUE(waitUntil([&] { return titled(zanpel.pid(), progressTitle); }, 60000));
  // Entries written: the import is under way.
  ASSERT_TRUE(waitUntil([&] { return home.files() != before; }, 60000));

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
    ASSERT_TRUE(waitUntil([&] { return windowsOf(zanpel.pid()).size() == 2; }, 60000));
    ASSERT_TRUE(keys("alt+h"));
    ASSERT_TRUE(keys("ctrl+a"));
    ASSERT_TRUE(kvtest::typeText("#123456"));
    ASSERT_TRUE(keys("Return"));
    ASSERT_TRUE(waitUntil([&] { return windowsOf(zanpel.pid()).size() == 1; }, 60000));
    // F3 with nothing to find: "Not Find!" waits for its click.
    ASSERT_TRUE(keys("F3"));
    ASSERT_TRUE(waitUntil([&] { return titled(zanpel.pid(), "Zanpel"); }, 60000));
    ASSERT_EQ(windowsOf(zanpel.pid()).size(), 2u);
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
  startImport(home, zanpel, sourcePath, before);
  if (HasFatalFailure()) return;

  EXPECT_TRUE(endsBySignal(zanpel, SIGTERM));
  EXPECT_EQ(home.files(), before) << "the import was not undone";
}

// A second signal while the first one's close still waits ends the program
// at once. The close waits here for the import, which waits for the answer
// to the message that refused the management's close during the import.
TEST(ZanpelProgramWm, ASecondSignalWhileTheCloseWaitsEndsTheProgramAtOnce) {
  KV_REQUIRE_WM();
  ZanpelHome home;
  const std::string sourcePath = writeLongSource(home);
  const auto before = home.files();
  kvtest::Child zanpel(home.prog + "Zanpel", {});
  startImport(home, zanpel, sourcePath, before);
  if (HasFatalFailure()) return;
  // Escape on the management: the message says to wait for the import.
  const std::string management = gbk::toQString(GetUiText(75)).toStdString();
  std::string id;
  ASSERT_TRUE(kvtest::xdotool({"search", "--all", "--onlyvisible", "--pid", std::to_string(zanpel.pid()),
                               "--name", "^" + management + "$"},
                              &id));
  ASSERT_TRUE(kvtest::xdotool({"windowactivate", "--sync", id.substr(0, id.find('\n'))}));
  const std::size_t shown = windowsOf(zanpel.pid()).size();
  ASSERT_TRUE(keys("Escape"));
  ASSERT_TRUE(waitUntil([&] { return windowsOf(zanpel.pid()).size() > shown; }, 60000));

  const pid_t pid = static_cast<pid_t>(zanpel.pid());
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  // The first is taken (no longer pending) before the second is sent.
  auto pending = [&] {
    const std::string status = kvtest::readBytes("/proc/" + std::to_string(pid) + "/status");
    for (const char* field : {"SigPnd:", "ShdPnd:"}) {
      const std::size_t at = status.find(field);
      if (at != std::string::npos && (std::stoull(status.substr(at + 7, 17), nullptr, 16) >> (SIGTERM - 1)) & 1)
        return true;
    }
    return false;
  };
  ASSERT_TRUE(waitUntil([&] { return !pending(); }, 60000));
  ASSERT_FALSE(zanpel.finished(0).has_value()) << "the first signal did not wait";
  ASSERT_NE(home.files(), before) << "the import was undone before the second signal";
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  const std::optional<int> ended = zanpel.finished(60000);
  ASSERT_TRUE(ended.has_value()) << "the program still runs\n" << kvtest::processReport(zanpel.pid());
  EXPECT_EQ(*ended, 128 + SIGTERM);
}
