// The main of the test programs that run on a display of their own with a
// window manager (wm_session.h).
#include <gtest/gtest.h>

#include <QApplication>

#include "pagescheme.h"
#include "test_support.h"
#include "wm_session.h"

int main(int argc, char** argv) {
  kvtest::defaultQuitSignals();
  kvtest::usePrivateSessionFolder();
  kvtest::startWmSession(argc, argv);
  // WebEngine refuses to start its sandbox as root (CI runs as root).
  if (qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").isEmpty())
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
  // As the programs do, before the application object.
  kv::RegisterPageScheme();
  int result;
  {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  // The display goes only after the application has left it.
  kvtest::endWmSession();
  return result;
}
