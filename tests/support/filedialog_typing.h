#pragma once
// Drives the next file dialog as a user does: a path typed into its name box,
// then Return. What the dialog did is kept for the test to check.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <memory>

#include "filedialog.h"
#include "modalwatch.h"

namespace kvtest {

struct TypedInDialog {
  bool shown = false;       // the dialog came up
  bool stayedOpen = false;  // Return did not close it (it is cancelled then)
  QStringList qtBoxes;      // Qt's own message boxes on the way (closed)
};

inline std::unique_ptr<OnModal<kv::TFileDialog>> typeAndReturn(const QString& path, TypedInDialog& seen) {
  return std::make_unique<OnModal<kv::TFileDialog>>([path, &seen](kv::TFileDialog* d) {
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

struct BrowsedInDialog {
  bool shown = false;
  QStringList listed;  // what the list showed at each step, joined by "|"
  QString missing;     // the name the list never showed
  bool stayedOpen = false;
};

// Drives the next file dialog with its list alone, as a user browses: each
// name waited for among the list's items, the first double-clicked, the
// others chosen and Return pressed (folders entered, the last a file).
class BrowseInDialog {
 public:
  BrowseInDialog(const QStringList& names, BrowsedInDialog& seen) {
    QObject::connect(&timer_, &QTimer::timeout, [this, names, &seen] {
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      // The view the dialog shows its folder in (Qt's own has two).
      QAbstractItemView* view = nullptr;
      if (d)
        for (auto* v : d->findChildren<QAbstractItemView*>())
          if ((v->objectName() == "listView" || v->objectName() == "treeView") && v->isVisible()) view = v;
      if (!view) return;
      timer_.stop();
      seen.shown = true;
      for (int step = 0; step < names.size(); ++step) {
        QModelIndex found;
        QStringList shown;
        QElapsedTimer clock;
        clock.start();
        while (!found.isValid() && clock.elapsed() < 5000) {
          QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
          shown.clear();
          const QModelIndex root = view->rootIndex();
          for (int r = 0; r < view->model()->rowCount(root); ++r) {
            const QModelIndex i = view->model()->index(r, 0, root);
            shown << i.data().toString();
            if (i.data().toString() == names[step]) found = i;
          }
        }
        seen.listed << shown.join("|");
        if (!found.isValid()) {
          seen.missing = names[step];
          break;
        }
        view->setCurrentIndex(found);
        if (step == 0) {
          view->scrollTo(found);
          const QPoint at = view->visualRect(found).center();
          QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
          QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        } else {
          view->setFocus();
          QTest::keyClick(view, Qt::Key_Return);
        }
      }
      seen.stayedOpen = d->isVisible();
      if (seen.stayedOpen) d->reject();
    });
    timer_.start(5);
  }

 private:
  QTimer timer_;
};

}  // namespace kvtest
