// The background dialog on a display with a window manager: its file
// dialog driven by keys, as a person picks a picture by typing its name.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QImage>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include "bkfrm.h"
#include "filedialog.h"
#include "myconfig.h"
#include "test_support.h"
#include "windowpopups.h"
#include "wm_session.h"

using namespace kv;
using kvtest::waitUntil;

// A name typed into the file dialog shows the name box's completion list;
// Enter takes the file with the list still open. The first click in the
// background dialog afterwards counts.
TEST(BkFrmWm, TheFirstClickAfterAFileDialogClosedWithEnterCounts) {
  KV_REQUIRE_WM();
  CloseCompletionListsWithTheirWindow();  // as the application object does
  kvtest::TempDir dir;
  QImage picture(16, 16, QImage::Format_RGB32);
  picture.fill(Qt::darkGreen);
  ASSERT_TRUE(picture.save(QString::fromStdString(dir.file("lotus.bmp"))));
  FMyConfig config;
  config.IniFileName = dir.file("Kirvan.ini");
  TBkFrm form(nullptr);
  form.Config = &config;
  form.LoadFromConfig();
  form.OpenPictureDialog1->setDirectory(QString::fromStdString(dir.path()));
  form.setWindowModality(Qt::ApplicationModal);
  ASSERT_TRUE(kvtest::showManaged(&form));
  ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &form; }));
  ASSERT_FALSE(form.RadioButton2->isChecked());

  // Inside the file dialog's own loop: the name typed, then Enter while the
  // completion list shows.
  bool listShown = false;
  QTimer typing;
  int step = 0;
  QObject::connect(&typing, &QTimer::timeout, [&] {
    auto* files = qobject_cast<kv::TFileDialog*>(QApplication::activeModalWidget());
    if (step == 0 && files && QApplication::activeWindow() == files) {
      step = 1;
      kvtest::pressKeys("ctrl+a");
      kvtest::typeText("lotus.bmp");
    } else if (step == 1 && QApplication::activePopupWidget()) {
      step = 2;
      listShown = true;
      kvtest::pressKeys("Return");
    }
  });
  typing.start(20);
  ASSERT_TRUE(kvtest::clickAt(form.SpeedButton1->mapToGlobal(form.SpeedButton1->rect().center())));
  ASSERT_TRUE(
      waitUntil([&] { return !form.Edit1->text().isEmpty() && !form.OpenPictureDialog1->isVisible(); }));
  typing.stop();
  EXPECT_TRUE(listShown);
  EXPECT_EQ(form.Edit1->text().toStdString(), dir.file("lotus.bmp"));
  const QList<QCompleter*> completers = form.OpenPictureDialog1->findChildren<QCompleter*>();
  EXPECT_TRUE(waitUntil([&] {
    for (QCompleter* c : completers)
      if (c->popup()->isVisible()) return false;
    return true;
  })) << "a completion list outlives its dialog";
  ASSERT_TRUE(kvtest::clickAt(form.RadioButton2->mapToGlobal(QPoint(8, form.RadioButton2->height() / 2))));
  EXPECT_TRUE(waitUntil([&] { return form.RadioButton2->isChecked(); }, 3000)) << "the click was lost";
}
