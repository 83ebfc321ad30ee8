#include "qttranslation.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>

// The buttons of the standard message box read in Chinese once Qt's own
// translation is loaded.
TEST(QtTranslation, StandardButtonsSpeakChinese) {
  ASSERT_TRUE(kv::InstallQtTranslation());
  EXPECT_TRUE(kv::InstallQtTranslation());  // once is enough
  QMessageBox box(QMessageBox::NoIcon, "t", "x", QMessageBox::Ok | QMessageBox::Cancel);
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QString::fromUtf8("取消"));
}
