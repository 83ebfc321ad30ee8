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
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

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
