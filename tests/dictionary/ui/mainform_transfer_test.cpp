// The management window and the transfers it starts, with the keys sent as
// a user types them: F3 held with M opens nothing while an import or export
// runs or its report is up, a refused close says why, and once the transfer
// is over every record is there and the program closes.
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "filedialog.h"
#include "imform.h"
#include "mainform_fixture.h"
#include "mngform.h"
#include "modalwatch.h"
#include "processform.h"
#include "transferui.h"

using namespace kv;
using namespace zdtest;
using kvtest::OnEachModal;
using kvtest::OnModal;

namespace {

bool progressShown() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<TProcessForm*>(w) && w->isVisible()) return true;
  return false;
}

class MainFormTransfer : public MainFormTest {
 protected:
  std::unique_ptr<TForm1> shown() {
    auto f = open();
    f->show();
    QCoreApplication::processEvents();
    f->activateWindow();
    QApplication::setActiveWindow(f.get());
    QCoreApplication::processEvents();
    return f;
  }

  // F3 held while M is typed, where the keys go: the focus widget of the
  // window in front, through the application's filters. The modal window
  // is the one that takes keys (here the progress window may have been
  // activated last, as no window manager keeps it from it).
  void typeF3M() {
    if (QWidget* modal = QApplication::activeModalWidget(); modal && QApplication::activeWindow() != modal) {
      modal->activateWindow();
      QApplication::setActiveWindow(modal);
    }
    QWidget* to = QApplication::focusWidget();
    if (!to) {
      ADD_FAILURE() << "no focus widget";
      return;
    }
    ++typed;
    QPointer<QWidget> target = to;
    for (auto [type, key, text] : {std::tuple{QEvent::KeyPress, Qt::Key_F3, QString()},
                                   std::tuple{QEvent::KeyPress, Qt::Key_M, QStringLiteral("m")},
                                   std::tuple{QEvent::KeyRelease, Qt::Key_M, QStringLiteral("m")},
                                   std::tuple{QEvent::KeyRelease, Qt::Key_F3, QString()}}) {
      if (!target) return;
      QKeyEvent e(type, key, Qt::NoModifier, text);
      QCoreApplication::sendEvent(target, &e);
    }
  }

  // Any management window but the first is counted and let go: it could
  // never close while the transfer waits for it.
  OnEachModal<TMngForm> others{[this](TMngForm* d) {
    if (!first) {
      first = d;
      return;
    }
    ++secondWindows;
    d->QDialog::done(QDialog::Rejected);
  }};
  // Each message box: the import's confirmation is answered OK, the refusal
  // of a close counted; the report gets F3 with M and is closed a little
  // later, once the keys' work would have run.
  std::vector<QString> reports;
  int busy = 0;
  OnEachModal<QMessageBox> boxes{[this](QMessageBox* b) {
    const QString text = b->text();
    if (text == gbk::toQString(TransferBusyText())) {
      ++busy;
      b->accept();
    } else if (b->standardButtons() & QMessageBox::Cancel) {
      b->button(QMessageBox::Ok)->click();
    } else {
      reports.push_back(text);
      typeF3M();
      QTimer::singleShot(300, b, [b] { b->accept(); });
    }
  }};
  QPointer<TMngForm> first;
  int secondWindows = 0;
  int typed = 0;
};

TEST_F(MainFormTransfer, F3AndMDuringAnImportAndOnItsReportOpenNothingAndTheProgramThenCloses) {
  auto f = shown();
  constexpr int kEntries = 20000;
  std::string source;
  for (int i = 0; i < kEntries; ++i)
    source +=
        "<#BLOCK>w" + std::to_string(i) + "<#NR>" + g("第") + std::to_string(i) + g("条释义。") + "\r\n";
  source += "<#BLOCK><#NR>";
  writeBytes(tmp.file("big.txt"), source);
  const int before = f->Dictionaries.At(0)->RecordCount();

  // While the import runs: F3 with M, then the window's and the management
  // window's close, each refused with the message.
  bool duringImport = false, windowStayed = false, dialogStayed = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (duringImport || !first || !TransferRunning() || !progressShown()) return;
    duringImport = true;
    typeF3M();
    QCoreApplication::processEvents();
    windowStayed = !f->close() && f->isVisible();
    first->close();
    dialogStayed = first->isVisible();
  });
  poll.start(2);
  OnModal<TMngForm> manage([&](TMngForm* d) { importIntoFirstAndClose(d, tmp.file("big.txt")); });
  f->DictMngExecute();
  EXPECT_TRUE(duringImport);
  EXPECT_EQ(typed, 2);
  EXPECT_EQ(secondWindows, 0);
  EXPECT_TRUE(windowStayed);
  EXPECT_TRUE(dialogStayed);
  EXPECT_EQ(busy, 2);  // the window's close and the management window's
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].startsWith(ui(35))) << reports[0].toStdString();
  ASSERT_EQ(f->Dictionaries.Count(), 1);
  EXPECT_EQ(f->Dictionaries.At(0)->RecordCount(), before + kEntries);
  EXPECT_FALSE(TransferRunning());
  // Nothing is left waiting: the program closes.
  EXPECT_TRUE(f->close());
  EXPECT_FALSE(f->isVisible());
}

TEST_F(MainFormTransfer, F3AndMOnAnExportsFailureOpenNothingAndTheProgramThenCloses) {
  auto f = shown();
  const int records = f->Dictionaries.At(0)->RecordCount();
  OnModal<TMngForm> manage([&](TMngForm* d) {
    d->SelCdLv->setCurrentItem(d->SelCdLv->topLevelItem(0));
    // A file in a folder that is not there cannot be written.
    OnModal<kv::TFileDialog> save([&](kv::TFileDialog* s) {
      auto* name = s->findChild<QLineEdit*>("fileNameEdit");
      if (!name) {
        ADD_FAILURE() << "no file name box";
        QMetaObject::invokeMethod(s, "reject");
        return;
      }
      name->setText(QString::fromStdString(tmp.file("missing/out.txt")));
      QMetaObject::invokeMethod(s, "accept");
    });
    d->BitBtn3->click();
    d->BitBtn5->click();
  });
  f->DictMngExecute();
  EXPECT_EQ(typed, 1);
  EXPECT_EQ(secondWindows, 0);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].contains(QString::fromStdString(tmp.file("missing/out.txt"))))
      << reports[0].toStdString();
  EXPECT_FALSE(TransferRunning());
  EXPECT_EQ(f->Dictionaries.At(0)->RecordCount(), records);
  EXPECT_TRUE(f->close());
}

}  // namespace
