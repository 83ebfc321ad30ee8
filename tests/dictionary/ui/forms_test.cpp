/*
 * Tests the program's Qt dialogs and the transfer wrappers that report through message boxes. The
 * creation and import forms are checked for captions taken from the UI text table, the progress
 * form for its title and progress scaling, and the import, export and create wrappers for their
 * progress window, reported messages, busy refusal, cancel and duplicate handling. Modal dialogs
 * and blocking work are driven by zero-delay timer callbacks, which fire once the blocking call
 * starts handling GUI events. Messages collects each reported text so the tests can compare the
 * sequence.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <filesystem>

#include "creform.h"
#include "filedialog.h"
#include "fzd.h"
#include "gbk.h"
#include "imform.h"
#include "processform.h"
#include "showmessage.h"
#include "test_support.h"
#include "transferui.h"
#include "uitexts.h"
#include "zdlist.h"
#include "zdui_support.h"

using namespace kv;
using kvtest::writeBytes;
using zdtest::Messages;
using zdtest::ui;
namespace fs = std::filesystem;

namespace {

// Returns the first visible top-level TProcessForm, or null; tests use it to see that a progress
// window is up during a transfer and gone afterwards.
TProcessForm* shownProgress() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = qobject_cast<TProcessForm*>(w); p && p->isVisible()) return p;
  return nullptr;
}

}  // namespace

TEST(CreForm, CaptionsFromTheTextTableAndTheName) {
  kvtest::TempDir prog;
  fs::create_directories(prog.path() + "/1033");
  // Key 60 in the Zanpel section of the language file replaces built-in text 60, so the title
  // below comes from the file rather than ui(60).
  writeBytes(prog.path() + "/1033/lang.ini", "[Zanpel]\r\n60=New dictionary\r\n");
  LoadLanguageFile(prog.path() + "/", 1033);
  {
    TCreForm form(nullptr);
    form.show();
    EXPECT_EQ(form.windowTitle(), "New dictionary");
    EXPECT_EQ(form.Label1->text(), ui(61));
    EXPECT_EQ(form.Edit1->text(), ui(62));
    EXPECT_EQ(form.BitBtn1->text(), ui(58));
    EXPECT_EQ(form.BitBtn2->text(), ui(63));
    // With Edit1 left at its default, the name is this GBK literal.
    EXPECT_EQ(form.GetDictionaryName(), gbk::lit("自定义辞典"));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());  // fixed size
    form.Edit1->setText(QString::fromUtf8("  我的辞典 "));
    // The name is returned untrimmed: the leading and trailing spaces survive.
    EXPECT_EQ(form.GetDictionaryName(), gbk::lit("  我的辞典 "));
    form.BitBtn1->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
  }
  // After the reset the loaded override is gone, so a newly built form falls back to ui(60).
  ResetUiTexts();
  TCreForm form(nullptr);
  form.show();
  EXPECT_EQ(form.windowTitle(), ui(60));
  form.BitBtn2->click();
  EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST(ImForm, HelpTextCaptionsAndPickedFile) {
  kvtest::TempDir prog;
  writeBytes(prog.file("src.txt"), "<#BLOCK>a<#NR>b<#BLOCK><#NR>");
  TImForm form(nullptr, prog.path() + "/");
  // Text set before show is cleared on show, as the empty check below expects.
  form.Edit1->setText("left over");
  form.show();
  EXPECT_EQ(form.windowTitle(), ui(64));
  QStringList lines = form.Memo1->toPlainText().split('\n');
  ASSERT_EQ(lines.size(), 7);
  // The seven help lines are texts 68 to 74 in order.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(lines[i], ui(68 + i));
  EXPECT_TRUE(form.Memo1->isReadOnly());
  EXPECT_TRUE(form.Edit1->text().isEmpty());
  EXPECT_EQ(form.Label1->text(), ui(65));
  EXPECT_EQ(form.BitBtn3->text(), ui(66));
  EXPECT_EQ(form.BitBtn1->text(), ui(67));
  EXPECT_EQ(form.BitBtn2->text(), ui(63));
  // The format's lines are longer than the box is wide: all of each is in
  // view.
  QCoreApplication::processEvents();
  EXPECT_EQ(form.Memo1->horizontalScrollBar()->maximum(), 0);

  // The picker starts in the program folder; a picked file fills Edit1.
  QString startedIn;
  // Fires inside click(), once the picker's modal loop is running: it records the start folder and
  // accepts the chosen file.
  QTimer::singleShot(0, [&] {
    auto* dlg = qobject_cast<kv::TFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    startedIn = dlg->directory().absolutePath();
    dlg->selectFile(QString::fromStdString(prog.file("src.txt")));
    QMetaObject::invokeMethod(dlg, "accept");
  });
  form.BitBtn3->click();
  EXPECT_EQ(startedIn, QString::fromStdString(prog.path()));
  EXPECT_EQ(form.GetSourceName(), prog.file("src.txt"));

  // Cancelling the picker keeps the name.
  QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
  form.BitBtn3->click();
  EXPECT_EQ(form.GetSourceName(), prog.file("src.txt"));
}

TEST(ProcessForm, TitleAndScaledProgress) {
  TProcessForm form(nullptr);
  form.SetTitle(GetUiText(110));
  EXPECT_EQ(form.windowTitle(), ui(110));
  EXPECT_EQ(form.Label1->text(), ui(110));
  EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
  form.SetProgress(3, 10);
  EXPECT_EQ(form.ProgressBar1->maximum(), 10);
  EXPECT_EQ(form.ProgressBar1->value(), 3);
  // 5 << 30 is 5368709120, beyond INT_MAX, so SetProgress must scale both values down while
  // keeping the ratio at one half.
  const std::int64_t big = std::int64_t{5} << 30;
  form.SetProgress(big / 2, big);
  EXPECT_LE(form.ProgressBar1->maximum(), INT_MAX);
  EXPECT_NEAR(double(form.ProgressBar1->value()) / form.ProgressBar1->maximum(), 0.5, 0.001);
}

TEST(TransferUi, ImportShowsProgressAndTheMessage) {
  kvtest::TempDir dir;
  zdtest::writeDictionaryData(dir.path(), "d", {{"a", "b"}});
  Fzd dict(dir.file("d.idx"), dir.file("d.tit"), dir.file("d.nr"));
  std::string text;
  for (int i = 0; i < 50; ++i) text += "<#BLOCK>t" + std::to_string(i) + "<#NR>e";
  writeBytes(dir.file("s.txt"), text + "<#BLOCK><#NR>");

  Messages messages;
  bool sawProgress = false;
  ImportResult nested{};
  // Starting at -1 means a later value of 0 shows the nested call actually returned a refusal.
  nested.UiText = -1;
  // Runs inside the import, when it lets the GUI handle its events.
  QTimer::singleShot(0, [&] {
    TProcessForm* p = shownProgress();
    sawProgress = p && p->windowTitle() == ui(110);
    nested = ImportFileAndReport(nullptr, dict, dir.file("s.txt"), {});
  });
  int parked = 0;
  // The callback is expected to run once during this import.
  ImportResult r = ImportFileAndReport(nullptr, dict, dir.file("s.txt"), [&] { ++parked; });
  EXPECT_TRUE(sawProgress);
  EXPECT_EQ(nested.UiText, 0);  // a second import while one runs is refused
  EXPECT_EQ(parked, 1);
  EXPECT_EQ(r.Entries, 50);
  // 51 is the one record written beforehand plus the 50 imported blocks; the empty trailing block
  // adds nothing.
  EXPECT_EQ(dict.RecordCount(), 51);
  // The nested refusal reports the busy text first, then the outer import reports its own result.
  EXPECT_EQ(messages.texts, (std::vector<AnsiString>{TransferBusyText(), ImportMessage(r)}));
  EXPECT_EQ(shownProgress(), nullptr);
  EXPECT_FALSE(TransferRunning());

  // A cancel while it runs undoes it.
  QTimer::singleShot(0, [] { CancelTransfer(); });
  r = ImportFileAndReport(nullptr, dict, dir.file("s.txt"), {});
  EXPECT_EQ(r.Stop, ImportStop::Cancelled);
  EXPECT_EQ(dict.RecordCount(), 51);
  EXPECT_EQ(messages.texts.back(), ImportMessage(r));

  // A missing source: text 33 and no progress window.
  r = ImportFileAndReport(nullptr, dict, dir.file("missing.txt"), {});
  EXPECT_EQ(messages.texts.back(), GetUiText(33));
}

TEST(TransferUi, ExportAndCreateReport) {
  kvtest::TempDir dir;
  Messages messages;
  zdtest::writeDictionaryData(dir.path(), "new", {});
  Fzd closed(dir.file("new.idx"), dir.file("new.tit"), dir.file("new.nr"));
  // This dictionary was written with no entries; export fails and reports text 38.
  EXPECT_FALSE(ExportFileAndReport(nullptr, closed, dir.file("out.txt")).ok);
  EXPECT_EQ(messages.texts, std::vector<AnsiString>{GetUiText(38)});

  zdtest::writeDictionaryData(dir.path(), "d", {{"a", "b"}});
  Fzd dict(dir.file("d.idx"), dir.file("d.tit"), dir.file("d.nr"));
  EXPECT_TRUE(ExportFileAndReport(nullptr, dict, dir.file("out.txt")).ok);
  EXPECT_EQ(messages.texts.size(), 1u);  // success says nothing
  EXPECT_EQ(shownProgress(), nullptr);

  FDictionaryList list;
  const AnsiString base = dir.path() + "/";
  Fzd* made = CreateDictionaryAndReport(nullptr, list, base, gbk::lit("自定义辞典"), {base});
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(messages.texts.size(), 1u);
  // Creating the same name a second time returns null, reports text 106 and leaves the list at one
  // dictionary.
  EXPECT_EQ(CreateDictionaryAndReport(nullptr, list, base, gbk::lit("自定义辞典"), {base}), nullptr);
  EXPECT_EQ(messages.texts.back(), GetUiText(106));
  EXPECT_EQ(list.Count(), 1);
}
