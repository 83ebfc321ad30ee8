/*
 * Runs all tests under a QCoreApplication, after restoring default quit signals and giving the
 * process a private session folder.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "test_support.h"

int main(int argc, char** argv) {
  kvtest::defaultQuitSignals();
  kvtest::usePrivateSessionFolder();
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
