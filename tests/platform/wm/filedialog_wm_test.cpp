// File dialogs of both programs, kept by their windows between uses (open
// and save), taken with Enter while the name box's completion list shows:
// the first click in the window below counts.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>
#include <string>

#include "filedialog.h"
#include "test_support.h"
#include "windowpopups.h"
#include "wm_session.h"

using kvtest::waitUntil;

TEST(FileDialogWm, TheFirstClickAfterEnterWithTheCompletionListOpenCounts) {
  KV_REQUIRE_WM();
  kv::CloseCompletionListsWithTheirWindow();  // as the application object does
  kvtest::TempDir dir;
  kvtest::writeBytes(dir.file("lotus.txt"), "text");
  for (QFileDialog::AcceptMode mode : {QFileDialog::AcceptOpen, QFileDialog::AcceptSave}) {
    SCOPED_TRACE(mode == QFileDialog::AcceptOpen ? "open" : "save");
    QDialog window;
    window.setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(&window);
    auto* pick = new QPushButton("...", &window);
    auto* box = new QCheckBox("box", &window);
    layout->addWidget(pick);
    layout->addWidget(box);
    auto* files = new QFileDialog(&window);
    files->setOption(QFileDialog::DontUseNativeDialog);
    files->setAcceptMode(mode);
    files->setOption(QFileDialog::DontConfirmOverwrite);
    files->setDirectory(QString::fromStdString(dir.path()));
    QString chosen;
    QObject::connect(pick, &QPushButton::clicked, [&] {
      if (files->exec() == QDialog::Accepted) chosen = files->selectedFiles().value(0);
    });
    window.resize(300, 120);
    ASSERT_TRUE(kvtest::showManaged(&window));
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &window; }));

    int step = 0;
    QTimer typing;
    QObject::connect(&typing, &QTimer::timeout, [&] {
      if (step == 0 && QApplication::activeWindow() == files) {
        step = 1;
        kvtest::pressKeys("ctrl+a");
        kvtest::typeText("lotus.txt");
      } else if (step == 1 && QApplication::activePopupWidget()) {
        step = 2;
        kvtest::pressKeys("Return");
      }
    });
    typing.start(20);
    ASSERT_TRUE(kvtest::clickAt(pick->mapToGlobal(pick->rect().center())));
    ASSERT_TRUE(waitUntil([&] { return !chosen.isEmpty() && !files->isVisible(); }));
    typing.stop();
    EXPECT_EQ(step, 2) << "no completion list showed";
    EXPECT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }))
        << "a completion list outlives its dialog";
    ASSERT_TRUE(kvtest::clickAt(box->mapToGlobal(QPoint(8, box->height() / 2))));
    EXPECT_TRUE(waitUntil([&] { return box->isChecked(); }, 3000)) << "the click was lost";
  }
}

namespace {

// A name of 80 Chinese characters, a different one for each seed.
std::string longName(int seed) {
  const QString chars = QString::fromUtf8("观自在菩萨行深般若波罗蜜多时照见五蕴皆空度一切苦厄舍利子色不异空");
  QString name;
  for (int i = 0; i < 80; ++i) name += chars[(i * 7 + seed) % chars.size()];
  return name.toStdString();
}

// Whether the window manager's frame of the dialog and its buttons lie on
// the screen's available area.
void expectOnScreen(QWidget& d) {
  const QRect avail = d.screen()->availableGeometry();
  ASSERT_TRUE(kvtest::waitUntil([&] { return kvtest::frameByManager(d.winId()).has_value(); }));
  const QRect frame = kvtest::frameByManager(d.winId())->outer();
  EXPECT_TRUE(avail.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                     << frame.height() << " on a screen of " << avail.width() << "x"
                                     << avail.height();
  for (QAbstractButton* b : d.findChildren<QAbstractButton*>()) {
    const QRect at(b->mapToGlobal(QPoint(0, 0)), b->size());
    EXPECT_TRUE(avail.contains(at)) << b->text().toStdString() << " " << b->objectName().toStdString()
                                    << " at " << at.x() << "," << at.y();
  }
}

}  // namespace

// A long path (three names of 80 characters each), shown from the start or
// typed into a dialog already on the screen, keeps the dialog and its
// buttons on the screen: the path is elided, and Cancel takes a click.
TEST(FileDialogWm, ALongPathKeepsTheDialogAndItsButtonsOnTheScreen) {
  KV_REQUIRE_WM();
  kvtest::TempDir dir;
  const std::string deep = dir.path() + "/" + longName(0) + "/" + longName(1) + "/" + longName(2);
  std::filesystem::create_directories(deep);
  kvtest::writeBytes(deep + "/toc.xml", "x");
  for (bool typed : {false, true}) {
    SCOPED_TRACE(typed ? "typed into the shown dialog" : "shown from the start");
    kv::TFileDialog d(nullptr, QFileDialog::AcceptOpen);
    d.setDirectory(QString::fromStdString(typed ? dir.path() : deep));
    d.setWindowModality(Qt::ApplicationModal);
    ASSERT_TRUE(kvtest::showManaged(&d));
    if (typed) {
      auto* name = d.findChild<QLineEdit*>("fileNameEdit");
      ASSERT_TRUE(kvtest::waitUntil([&] { return QApplication::activeWindow() == &d && name->hasFocus(); }));
      name->setText(QString::fromStdString(deep));
      ASSERT_TRUE(kvtest::pressKeys("Return"));
      ASSERT_TRUE(kvtest::waitUntil([&] { return name->text().isEmpty(); }));  // the folder was entered
      kvtest::settle(500);
    }
    expectOnScreen(d);
    QPushButton* cancel = nullptr;
    for (QPushButton* b : d.findChildren<QPushButton*>())
      if (b->text() == QString::fromUtf8("取消")) cancel = b;
    ASSERT_NE(cancel, nullptr);
    // Not where the pointer was left: a move to where it is waits in vain.
    ASSERT_TRUE(kvtest::clickAt(cancel->mapToGlobal(cancel->rect().center() + QPoint(typed ? 4 : -4, 0))));
    EXPECT_TRUE(kvtest::waitUntil([&] { return !d.isVisible(); }, 5000)) << "the click on Cancel was lost";
    EXPECT_EQ(d.result(), QDialog::Rejected);
  }
}
