#include "showmessage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

using namespace kv;

// A text that looks like markup (a name from a file) is shown as it is.
TEST(ShowMessage, ShowsMarkupAsPlainText) {
  Qt::TextFormat format = Qt::AutoText;
  QString text;
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
        format = box->textFormat();
        text = box->text();
        box->accept();
      }
  });
  ShowMessage("<b>a</b>.txt");
  EXPECT_EQ(format, Qt::PlainText);
  EXPECT_EQ(text, QString("<b>a</b>.txt"));
}
