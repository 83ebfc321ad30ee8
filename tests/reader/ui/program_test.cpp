// The reader as a person starts it: the program itself in a process of its
// own, on the bundled library, offscreen.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <cstring>
#include <filesystem>
#include <string>

#include "inifile.h"
#include "rvui_support.h"
#include "test_support.h"

namespace fs = std::filesystem;
using rvtest::waitFor;

namespace {

// The reader's surroundings: the user's folders, the temporary folder and
// the registry all in dir, offscreen.
QProcessEnvironment readerEnvironment(const kvtest::TempDir& dir) {
  for (const char* sub : {"config", "data", "tmp", "cache"}) fs::create_directories(dir.file(sub));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir.file("config")));
  env.insert("XDG_DATA_HOME", QString::fromStdString(dir.file("data")));
  env.insert("XDG_CACHE_HOME", QString::fromStdString(dir.file("cache")));
  env.insert("TMPDIR", QString::fromStdString(dir.file("tmp")));
  env.insert("KV_REGISTRY_ROOT", QString::fromStdString(dir.file("reg")));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  return env;
}

// Whether the reader has written its first page (the page engine is up by
// then).
bool pageWritten(const kvtest::TempDir& dir) {
  for (const auto& e : fs::recursive_directory_iterator(dir.file("tmp")))
    if (e.path().extension() == ".html") return true;
  return false;
}

// Sends the signal and waits for the reader to end by itself; false (the
// reader killed) when it did not.
bool endsCleanlyOn(QProcess& reader, int sig) {
  EXPECT_EQ(::kill(static_cast<pid_t>(reader.processId()), sig), 0);
  const bool ended = reader.waitForFinished(60000);
  EXPECT_TRUE(ended) << "the program still runs";
  if (!ended) {
    reader.kill();
    reader.waitForFinished(10000);
    return false;
  }
  EXPECT_EQ(reader.exitStatus(), QProcess::NormalExit) << "ended by the signal itself";
  EXPECT_EQ(reader.exitCode(), 0);
  return true;
}

// Runs the reader until its first page is written (the page engine is up
// by then) and a moment after; what it wrote on its error output.
std::string runReader(const kvtest::TempDir& dir, const QString& loggingRules) {
  QProcessEnvironment env = readerEnvironment(dir);
  env.remove("QT_LOGGING_RULES");
  if (!loggingRules.isEmpty()) env.insert("QT_LOGGING_RULES", loggingRules);
  QProcess reader;
  reader.setProcessEnvironment(env);
  reader.setProgram(QStringLiteral(KV_KIRVAN_EXE));
  reader.setArguments({"library/"});
  reader.start();
  EXPECT_TRUE(reader.waitForStarted(30000));
  EXPECT_TRUE(waitFor([&] { return pageWritten(dir); }));
  reader.waitForFinished(1000);
  reader.kill();
  reader.waitForFinished(10000);
  return reader.readAllStandardError().toStdString();
}

}  // namespace

// The page engine's report of its own settings stays off the terminal; a
// user's logging rules still bring it back, and warnings still show.
TEST(ReaderProgram, ThePageEngineKeepsItsInformationToItself) {
  kvtest::TempDir quiet, told;
  const std::string plain = runReader(quiet, {});
  EXPECT_EQ(plain.find("qt.webenginecontext"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("Init Parameters"), std::string::npos) << plain;
  // (The offscreen platform warns about what it cannot do.)
  EXPECT_NE(plain.find("This plugin does not support"), std::string::npos) << plain;

  const std::string asked = runReader(told, "qt.webenginecontext.info=true");
  EXPECT_NE(asked.find("qt.webenginecontext"), std::string::npos) << asked;
  EXPECT_NE(asked.find("Init Parameters"), std::string::npos) << asked;
}

// The end of a session (a logout, a service manager, Ctrl+C on a terminal):
// the window closes as a user's close does, so the settings it stores at
// close reach even a fresh settings file, and the folder of temporary pages
// goes.
TEST(ReaderProgram, ASignalToEndClosesTheWindowAsTheUserWould) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(::strsignal(sig));
    kvtest::TempDir dir;
    QProcess reader;
    reader.setProcessEnvironment(readerEnvironment(dir));
    reader.setProgram(QStringLiteral(KV_KIRVAN_EXE));
    reader.setArguments({"library/"});
    reader.setProcessChannelMode(QProcess::ForwardedChannels);
    reader.start();
    ASSERT_TRUE(reader.waitForStarted(30000));
    ASSERT_TRUE(waitFor([&] { return pageWritten(dir); }));
    const std::string ini = dir.file("config") + "/Kirvan/Kirvan.ini";
    ASSERT_EQ(kvtest::readBytes(ini).find("[LAST]"), std::string::npos) << "a fresh settings file";
    if (!endsCleanlyOn(reader, sig)) continue;
    const kv::TIniFile stored(ini);
    EXPECT_TRUE(stored.SectionExists("LAST")) << kvtest::readBytes(ini);
    EXPECT_GT(stored.ReadInteger("LAST", "MainWinStateWidth", 0), 0);
    EXPECT_TRUE(fs::is_empty(dir.file("tmp"))) << "the temporary pages stay behind";
  }
}

// A signal while the program is still starting (it reads its settings to
// build the window) ends it cleanly, not cut off by the signal: it returns
// 0, leaves the settings as they were and no temporary folder behind.
TEST(ReaderProgram, ASignalDuringStartUpEndsTheProgramCleanly) {
  for (const int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(::strsignal(sig));
    kvtest::TempDir dir;
    const QProcessEnvironment env = readerEnvironment(dir);
    fs::create_directories(dir.file("config") + "/Kirvan");
    const std::string ini = dir.file("config") + "/Kirvan/Kirvan.ini";
    const std::string settings = "[LAST]\r\nMainWinStateWidth=640\r\nMainWinStateHeight=480\r\n";
    kvtest::writeBytes(ini, settings);
    // The program's first look at its settings file: it is starting.
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, ini.c_str(), IN_OPEN), 0);
    QProcess reader;
    reader.setProcessEnvironment(env);
    reader.setProgram(QStringLiteral(KV_KIRVAN_EXE));
    reader.setArguments({"library/"});
    reader.setProcessChannelMode(QProcess::ForwardedChannels);
    reader.start();
    ASSERT_TRUE(reader.waitForStarted(30000));
    pollfd wait{watch, POLLIN, 0};
    const bool opened = ::poll(&wait, 1, 60000) == 1;
    ::close(watch);
    ASSERT_TRUE(opened) << "the program never read its settings";
    if (!endsCleanlyOn(reader, sig)) continue;
    EXPECT_EQ(kvtest::readBytes(ini), settings);
    EXPECT_TRUE(fs::is_empty(dir.file("tmp"))) << "a temporary folder stays behind";
  }
}
