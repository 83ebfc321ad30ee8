#pragma once
// Drives the next file dialog as a user does: a path typed into its name box,
// then Return. What the dialog did is kept for the test to check.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <memory>

#include "modalwatch.h"

namespace kvtest {

struct TypedInDialog {
  bool shown = false;       // the dialog came up
  bool stayedOpen = false;  // Return did not close it (it is cancelled then)
  QStringList qtBoxes;      // Qt's own message boxes on the way (closed)
};

inline std::unique_ptr<OnModal<QFileDialog>> typeAndReturn(const QString& path, TypedInDialog& seen) {
  return std::make_unique<OnModal<QFileDialog>>([path, &seen](QFileDialog* d) {
    seen.shown = true;
    auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    // The name box holds the focus, as when a user types: what was selected
    // in the list gives way to the typed name.
    QApplication::setActiveWindow(d);
    edit->setFocus();
    ASSERT_TRUE(edit->hasFocus());
    edit->setText(path);
    OnEachModal<QMessageBox> boxes([&seen](QMessageBox* box) {
      seen.qtBoxes << box->text();
      box->reject();
    });
    QTest::keyClick(edit, Qt::Key_Return);
    seen.stayedOpen = d->isVisible();
    if (seen.stayedOpen) d->reject();
  });
}

}  // namespace kvtest
