#include <gtest/gtest.h>

#include <QApplication>

#include "pagescheme.h"
#include "test_support.h"

int main(int argc, char** argv) {
  kvtest::defaultQuitSignals();
  kvtest::usePrivateSessionFolder();
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  // WebEngine refuses to start its sandbox as root (CI runs as root).
  if (qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").isEmpty())
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
  // As the programs do, before the application object.
  kv::RegisterPageScheme();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
