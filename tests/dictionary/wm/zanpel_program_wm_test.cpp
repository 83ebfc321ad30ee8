// The dictionary as a user runs it: the real program in a process of its
// own, on the test program's display with its window manager.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "holding_process.h"
#include "registry.h"
#include "test_support.h"
#include "wm_session.h"

namespace fs = std::filesystem;

namespace {

const char* kKey = "\\Software\\Torv\\Zanpel";

// The windows a process shows, with their titles.
std::vector<std::pair<unsigned long, std::string>> windowsOf(qint64 pid) {
  std::vector<std::pair<unsigned long, std::string>> windows;
  std::string out;
  if (!kvtest::xdotool({"search", "--onlyvisible", "--pid", std::to_string(pid)}, &out)) return windows;
  std::istringstream ids(out);
  for (std::string id; std::getline(ids, id);) {
    std::string name;
    if (id.empty() || !kvtest::xdotool({"getwindowname", id}, &name)) continue;
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    windows.emplace_back(std::stoul(id), name);
  }
  return windows;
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
    kvtest::TempDir tmp;
    const std::string root = tmp.path() + "/registry", home = tmp.path() + "/home";
    fs::create_directories(home);
    fs::create_directories(root);
    if (keyThere) {
      kv::TRegistry reg(root);
      ASSERT_TRUE(reg.OpenKey(kKey, true));
      ASSERT_TRUE(reg.WriteInteger("FontSize", 12));
    }
    kvtest::ScopedEnv env;
    env.set("HOME", home);
    env.set("XDG_CONFIG_HOME", home + "/.config");
    env.set("XDG_DATA_HOME", home + "/.local/share");
    env.set("XDG_CACHE_HOME", home + "/.cache");
    env.set("KV_REGISTRY_ROOT", root);
    env.set("QT_QPA_PLATFORM", "xcb");
    kvtest::HoldingProcess holder(root + "/.lock", O_RDWR | O_CREAT, kvtest::HoldingProcess::lockFile);
    ASSERT_TRUE(holder.held()) << std::strerror(holder.error());

    kvtest::Child zanpel(KV_ZANPEL_EXE, {});
    // The box comes first, before the window.
    unsigned long box = 0;
    const bool told = kvtest::waitUntil(
        [&] {
          const auto windows = windowsOf(zanpel.pid());
          if (windows.size() == 1 && windows[0].second == "Zanpel") box = windows[0].first;
          return box != 0;
        },
        30000);
    ASSERT_TRUE(told) << "no box told of the refused write: the start still waits";
    ASSERT_TRUE(kvtest::xdotool({"windowactivate", "--sync", std::to_string(box)}));
    ASSERT_TRUE(kvtest::pressKeys("Return"));
    // Then the main window, and no second box.
    unsigned long window = 0;
    const bool shown = kvtest::waitUntil(
        [&] {
          const auto windows = windowsOf(zanpel.pid());
          window = windows.size() == 1 && windows[0].second.rfind("Zanpel ", 0) == 0 ? windows[0].first : 0;
          return window != 0;
        },
        20000);
    ASSERT_TRUE(shown) << "the window did not come alone";
    // Closed as a user closes it: a box would keep the program.
    ASSERT_TRUE(kvtest::xdotool({"windowactivate", "--sync", std::to_string(window)}));
    ASSERT_TRUE(kvtest::pressKeys("alt+F4"));
    const std::optional<int> ended = zanpel.finished(30000);
    ASSERT_TRUE(ended.has_value()) << "the program still runs after its window closed";
    EXPECT_EQ(*ended, 0);

    // Nothing was written past the lock.
    holder.letGo();
    kv::TRegistry reg(root);
    EXPECT_EQ(reg.KeyExists(kKey), keyThere);
    if (keyThere) {
      ASSERT_TRUE(reg.OpenKey(kKey, false));
      EXPECT_EQ(reg.GetValueNames(), std::vector<std::string>{"FontSize"});
    }
  }
}
