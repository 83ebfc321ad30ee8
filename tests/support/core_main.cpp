#include <QCoreApplication>
#include <gtest/gtest.h>

#include "test_support.h"

int main(int argc, char** argv) {
  kvtest::usePrivateSessionFolder();
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
