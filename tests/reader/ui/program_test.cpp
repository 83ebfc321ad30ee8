// The reader as a person starts it: the program itself in a process of its
// own, on the bundled library, offscreen.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <string>

#include "rvui_support.h"
#include "test_support.h"

namespace fs = std::filesystem;
using rvtest::waitFor;

namespace {

// Runs the reader until its first page is written (the page engine is up
// by then) and a moment after; what it wrote on its error output.
std::string runReader(const kvtest::TempDir& dir, const QString& loggingRules) {
  for (const char* sub : {"config", "data", "tmp", "cache"}) fs::create_directories(dir.file(sub));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir.file("config")));
  env.insert("XDG_DATA_HOME", QString::fromStdString(dir.file("data")));
  env.insert("XDG_CACHE_HOME", QString::fromStdString(dir.file("cache")));
  env.insert("TMPDIR", QString::fromStdString(dir.file("tmp")));
  env.insert("KV_REGISTRY_ROOT", QString::fromStdString(dir.file("reg")));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.remove("QT_LOGGING_RULES");
  if (!loggingRules.isEmpty()) env.insert("QT_LOGGING_RULES", loggingRules);
  QProcess reader;
  reader.setProcessEnvironment(env);
  reader.setProgram(QStringLiteral(KV_KIRVAN_EXE));
  reader.setArguments({"library/"});
  reader.start();
  EXPECT_TRUE(reader.waitForStarted(30000));
  auto pageWritten = [&] {
    for (const auto& e : fs::recursive_directory_iterator(dir.file("tmp")))
      if (e.path().extension() == ".html") return true;
    return false;
  };
  EXPECT_TRUE(waitFor(pageWritten));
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
