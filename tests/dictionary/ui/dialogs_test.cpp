// The management window, the browse range dialog, the options dialog and
// the about box, driven offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <functional>

#include "aboutform.h"
#include "askbox.h"
#include "creform.h"
#include "filedialog.h"
#include "filedialog_typing.h"
#include "fzd.h"
#include "gbk.h"
#include "imform.h"
#include "inifile.h"
#include "mngform.h"
#include "modalwatch.h"
#include "processform.h"
#include "registry.h"
#include "sbrow.h"
#include "searchtrd.h"
#include "setupform.h"
#include "shellopen.h"
#include "showmessage.h"
#include "sysinfo.h"
#include "test_support.h"
#include "uitexts.h"
#include "zdbrowse.h"
#include "zddialogs.h"
#include "zdhistory.h"
#include "zdimport.h"
#include "zdlist.h"
#include "zdsettings.h"
#include "zdui_support.h"
#include "zdversion.h"

using namespace kv;
using kvtest::NoDialog;
using kvtest::OnModal;
using kvtest::readBytes;
using kvtest::writeBytes;
using zdtest::Messages;
using zdtest::ui;
namespace fs = std::filesystem;

namespace {

// Replaces the ask handler for as long as it lives: every question is recorded with its text and
// caption and gets the same answer, ok; the destructor puts back whichever handler was installed
// before.
class Answers {
 public:
  explicit Answers(bool ok) {
    // The handler captures this, so questions land in this object's asked list only while the
    // object is alive.
    old_ = SetAskHandler([this, ok](const AnsiString& text, const AnsiString& caption) {
      asked.emplace_back(text, caption);
      return ok;
    });
  }
  ~Answers() { SetAskHandler(old_); }
  std::vector<std::pair<AnsiString, AnsiString>> asked;

 private:
  AskHandler old_;
};

// Records each added row as its dictionary and record number and keeps the last caption; the
// starting caption "untouched" lets a test tell whether any caption was set.
class FakeResults : public FResultList {
 public:
  std::vector<std::pair<Fzd*, int>> rows;
  AnsiString caption = "untouched";
  void BeginUpdate() override {}
  void EndUpdate() override {}
  void ClearResults() override { rows.clear(); }
  void AddResult(Fzd* dict, int record) override { rows.emplace_back(dict, record); }
  void SetResultCaption(const AnsiString& text) override { caption = text; }
};

// Drops every report of the search thread, so a look-up can run with no window behind it.
class NoReports : public FSearchReports {
 public:
  void ReportsWaiting() override {}
  void AddResult(Fzd*, int) override {}
  void SearchDone() override {}
};

// A program folder with dictionaries, its settings, history and lists.
class Dialogs : public ::testing::Test {
 protected:
  // A fresh program folder for each test; the settings file, the history file and each
  // dictionary's own folder all live below it.
  kvtest::TempDir prog;
  // Declared after prog, and members start in declaration order, so prog's folder exists when the
  // settings file name is built from it.
  ZdSettings settings{prog.file("reg")};
  FDictionaryList list;
  ZdHistory history{prog.file("history.txt")};
  FakeResults results;
  NoReports reports;
  // The search thread keeps the address of reports, which is declared before it and so outlives
  // it.
  FSearchTrd thread{&reports};
  // Filled by the context's callbacks, in the order a dialog calls them.
  std::vector<Fzd*> registered, reopened;
  // Counts of the apply callbacks, checked to see whether the options dialog applied and how
  // often.
  int searchApplied = 0, historyApplied = 0;
  std::vector<AnsiString> chosen;

  // Loads settings under a fixed program path; tests then set single fields such as SearchType or
  // HisNum before opening a form.
  void SetUp() override { settings.LoadSettings("/opt/Zanpel"); }
  // Stops any look-up a test started while its dictionaries still exist, and restores the default
  // UI texts a language file may have replaced.
  void TearDown() override {
    thread.StopAndDiscard();
    ResetUiTexts();
  }

  // Writes a dictionary of records entries titled t0, t1, … with texts e0, e1, … in a folder of
  // its own and registers it with its index, title, text and settings files; records 2 gives
  // titles t0 and t1.
  Fzd* addDictionary(const std::string& name, int records, bool selected = false) {
    const std::string dir = prog.path() + "/" + name;
    fs::create_directories(dir);
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < records; ++i) entries.emplace_back("t" + std::to_string(i), "e" + std::to_string(i));
    zdtest::writeDictionaryData(dir, name, entries);
    const std::string base = dir + "/" + name;
    // The list is given the GBK form of the path, while the folder itself was created from the
    // UTF-8 name.
    const AnsiString path = gbk::lit(base);  // paths are GBK texts
    Fzd* d = list.RegisterDictionary(gbk::lit(name), path + ".idx", path + ".tit", path + ".nr", selected,
                                     path + ".ini");
    list.RenumberDictionaries();
    return d;
  }

  // Wires a main-window context to the fixture: each callback records into a fixture field and
  // StopLookUp stops the fixture's thread, so a test can check what a dialog asked the main window
  // to do.
  ZdMainContext context() {
    ZdMainContext c;
    c.ProgramDir = prog.path() + "/";
    c.Dictionaries = &list;
    c.Settings = &settings;
    c.History = &history;
    c.StopLookUp = [this] { thread.StopAndDiscard(); };
    c.Results = &results;
    c.DictionaryRegistered = [this](Fzd* d) { registered.push_back(d); };
    c.DictionaryReopened = [this](Fzd* d) { reopened.push_back(d); };
    c.SearchOptionsApplied = [this] { ++searchApplied; };
    c.HistoryApplied = [this] { ++historyApplied; };
    c.FavouriteChosen = [this](const AnsiString& text) { chosen.push_back(text); };
    return c;
  }

  // The first column of each top-level row, top to bottom.
  static QStringList rows(QTreeWidget* list) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(0);
    return out;
  }
  // An ASSERT inside a void helper only returns from the helper, so the calling test goes on after
  // a failed selection.
  static void select(QTreeWidget* list, int row) {
    list->setCurrentItem(list->topLevelItem(row));
    ASSERT_TRUE(list->topLevelItem(row)->isSelected());
  }
};

// What the user types into a file dialog's name box.
void typeFileName(kv::TFileDialog* d, const std::string& name) {
  // Finds the name box by its object name; the test fails here if the dialog has no child of that
  // name.
  auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(edit, nullptr);
  edit->setText(QString::fromStdString(name));
}

// Saves a picture of the dialog when KV_SHOT_DIR names a folder, to look at.
void shot(QWidget* w, const char* name) {
  const QByteArray dir = qgetenv("KV_SHOT_DIR");
  if (dir.isEmpty()) return;
  // Without a folder named in KV_SHOT_DIR nothing is grabbed, so ordinary runs save no pictures.
  QCoreApplication::processEvents();  // layouts settle before the first paint
  w->grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
}

// In the import form: its pick button, then OK when the pick filled the
// box (Cancel when it did not); what the box held is returned.
QString pickThenAnswer(TImForm* f) {
  // The pick runs its file dialog inside this click, so whatever answers that dialog must already
  // be in place, as every caller arranges before calling.
  f->BitBtn3->click();
  const QString inBox = f->Edit1->text();
  if (inBox.isEmpty())
    f->BitBtn2->click();
  else
    f->BitBtn1->click();
  // The box is read before OK or Cancel, so the caller sees what the pick alone put there.
  return inBox;
}

}  // namespace

// ---- management window ----

TEST_F(Dialogs, ManagementListsEveryDictionaryAndEnterBrowses) {
  // Three dictionaries registered in order; their rows must show in the same order, the empty one
  // included.
  addDictionary("甲", 3);
  addDictionary("empty", 0);  // not opened, listed all the same
  addDictionary("丙", 2);
  TMngForm form(nullptr, context());
  form.show();
  shot(&form, "mngform");
  EXPECT_EQ(form.windowTitle(), ui(75));
  EXPECT_EQ(form.BitBtn1->text(), ui(76));
  EXPECT_EQ(form.BitBtn3->text(), ui(77));
  EXPECT_EQ(form.BitBtn4->text(), ui(78));
  EXPECT_EQ(form.BitBtn6->text(), ui(79));
  EXPECT_EQ(form.BitBtn5->text(), ui(80));
  // Equal minimum and maximum sizes: the window cannot be resized.
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  EXPECT_EQ(rows(form.SelCdLv), (QStringList{QString::fromUtf8("甲"), "empty", QString::fromUtf8("丙")}));
  // Nothing is chosen until the user picks a row.
  EXPECT_EQ(form.ChosenDictionary, nullptr);

  // Enter on the third row accepts the dialog with the third registered dictionary as its choice.
  select(form.SelCdLv, 2);
  form.SelCdLv->setFocus();
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(form.SelCdLv, &enter);
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.ChosenDictionary, list.At(2));
}

TEST_F(Dialogs, ManagementWithoutDictionariesDoesNothingButCloses) {
  // With an empty list, export and import open no dialog at all, which NoDialog counts.
  TMngForm form(nullptr, context());
  form.show();
  EXPECT_EQ(form.SelCdLv->topLevelItemCount(), 0);
  NoDialog none;
  form.BitBtn3->click();  // export
  form.BitBtn4->click();  // import
  EXPECT_EQ(none.shown, 0);
  form.BitBtn6->click();  // browse: closes, nothing chosen
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.ChosenDictionary, nullptr);

  // A second form, because the first has already closed with its result.
  TMngForm again(nullptr, context());
  again.show();
  again.BitBtn5->click();
  EXPECT_EQ(again.result(), QDialog::Rejected);
}

TEST_F(Dialogs, ManagementCreatesADictionaryShownAtTheEnd) {
  addDictionary("a", 1);
  Messages messages;
  TMngForm form(nullptr, context());
  form.show();
  for (int round = 0; round < 2; ++round) {
    // A new watcher is made in each round and ends with it, answering the single create dialog
    // that round opens; the first round registers a new dictionary, the second finds its name
    // taken.
    OnModal<TCreForm> watch1([](TCreForm* f) { f->BitBtn1->click(); });  // the proposed name
    form.BitBtn1->click();
  }
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(rows(form.SelCdLv), (QStringList{"a", ui(62)}));
  // The registered callback fires once, for the dictionary added at the end.
  EXPECT_EQ(registered, std::vector<Fzd*>{list.At(1)});
  // The folder and settings file carry the name of UI text 62 in UTF-8, the file system's
  // spelling.
  const std::string dir = prog.path() + "/" + gbk::toUtf8(GetUiText(62));
  EXPECT_TRUE(fs::is_regular_file(dir + "/" + gbk::toUtf8(GetUiText(62)) + ".ini"));
  // The second time the name is taken.
  EXPECT_EQ(messages.texts, std::vector<AnsiString>{GetUiText(106)});

  // Cancel creates nothing.
  OnModal<TCreForm> watch2([](TCreForm* f) { f->BitBtn2->click(); });
  // Answered by the watcher just above with Cancel.
  form.BitBtn1->click();
  EXPECT_EQ(list.Count(), 2);
}

TEST_F(Dialogs, ManagementExportProposesTheNameAndReplacesAFile) {
  addDictionary("a", 1);
  addDictionary("词典", 2);
  writeBytes(prog.file("out.txt"), "old contents, longer than the export");
  Messages messages;
  TMngForm form(nullptr, context());
  form.show();
  // Row 1 is the dictionary 词典, whose name the save dialog proposes with .txt added.
  select(form.SelCdLv, 1);
  QString proposed;
  OnModal<kv::TFileDialog> watch3([&](kv::TFileDialog* d) {
    proposed = QFileInfo(d->selectedFiles().value(0)).fileName();
    typeFileName(d, prog.file("out.txt"));
    // Called through the meta-object system by name, which reaches the slot whatever its access in
    // the dialog class.
    QMetaObject::invokeMethod(d, "accept");
  });
  form.BitBtn3->click();
  EXPECT_EQ(proposed, QString::fromUtf8("词典.txt"));
  // Each record is written as <#BLOCK>title CRLF <#NR>text CRLF and a blank line, with a bare
  // marker pair at the end; nothing of the longer old contents remains, so the file was truncated,
  // not overwritten in place.
  EXPECT_EQ(readBytes(prog.file("out.txt")),
            "<#BLOCK>t0\r\n<#NR>e0\r\n\r\n<#BLOCK>t1\r\n<#NR>e1\r\n\r\n<#BLOCK><#NR>");
  EXPECT_TRUE(messages.texts.empty());

  // A cancelled save dialog writes nothing.
  OnModal<kv::TFileDialog> watch4([&](kv::TFileDialog* d) {
    typeFileName(d, prog.file("none.txt"));
    QMetaObject::invokeMethod(d, "reject");
  });
  form.BitBtn3->click();
  EXPECT_FALSE(fs::exists(prog.file("none.txt")));
}

TEST_F(Dialogs, ManagementImportAsksSourceFirstAndParksTheLookUp) {
  addDictionary("a", 1);
  Fzd* target = addDictionary("b", 2);
  writeBytes(prog.file("src.txt"), "<#BLOCK>x<#NR>y<#BLOCK>z<#NR>w<#BLOCK><#NR>");
  Messages messages;
  TMngForm form(nullptr, context());
  form.show();
  select(form.SelCdLv, 1);
  // Installs one answer and a watcher that types src.txt into the import dialog and presses OK,
  // then returns the questions asked.
  auto importVia = [&](bool confirm) {
    Answers answers(confirm);
    OnModal<TImForm> watch5([&](TImForm* f) {
      f->Edit1->setText(QString::fromStdString(prog.file("src.txt")));
      f->BitBtn1->click();
    });
    form.BitBtn4->click();
    return answers.asked;
  };

  // Cancel in the question: nothing imported.
  auto asked = importVia(false);
  ASSERT_EQ(asked.size(), 1u);
  // The question names the source file and the target dictionary b, under the caption Alert.
  EXPECT_EQ(asked[0].first, gbk::lit("确实要将") + prog.file("src.txt") + gbk::lit("导入b中吗？"));
  EXPECT_EQ(asked[0].second, "Alert");
  EXPECT_EQ(target->RecordCount(), 2);
  EXPECT_TRUE(messages.texts.empty());

  // A look-up running over the dictionary is parked before it is closed.
  thread.Reset();
  thread.AddDictionary(target);
  thread.SetQuery(2, true, "zz");
  ASSERT_TRUE(thread.Start());
  asked = importVia(true);
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_FALSE(thread.Busy());
  // The two records of src.txt come after the two that were there: 2 + 2 = 4, the first new title
  // at index 2 and z at index 3.
  EXPECT_EQ(target->RecordCount(), 4);
  EXPECT_EQ(target->GetTitle(3), "z");
  EXPECT_EQ(messages.texts.size(), 1u);
  // The reopened callback names the target once, after the import.
  EXPECT_EQ(reopened, std::vector<Fzd*>{target});

  // Cancelling the import dialog asks nothing.
  OnModal<TImForm> watch6([](TImForm* f) { f->BitBtn2->click(); });
  // This answer would accept any question, so an empty list shows that cancelling the import
  // dialog asked nothing.
  Answers none(true);
  form.BitBtn4->click();
  EXPECT_TRUE(none.asked.empty());
  EXPECT_EQ(target->RecordCount(), 4);
}

// The import source and the export target are found below a folder named in
// raw GBK (as a Windows archive unpacks) when typed in the file dialog as a
// user types it; a folder named with characters GBK lacks is refused with a
// message naming it, in the file dialog and in the import dialog's own box,
// and nothing is imported or written.
TEST_F(Dialogs, FileDialogsReachRawGbkFoldersAndRefuseWhatGbkCannotHold) {
  addDictionary("a", 1);
  Fzd* target = addDictionary("b", 2);
  const std::string src = "<#BLOCK>x<#NR>y<#BLOCK>z<#NR>w<#BLOCK><#NR>";
  // The folder's name is the GBK bytes of 下载, not its UTF-8 spelling; a check at the end shows no
  // UTF-8 folder of that name was ever made.
  const std::string raw = prog.path() + "/" + gbk::lit("下载") + "/";
  fs::create_directories(raw);
  writeBytes(raw + "src.txt", src);
  Messages messages;
  TMngForm form(nullptr, context());
  form.show();
  select(form.SelCdLv, 1);
  // The import dialog's pick button, then OK when the pick filled the box.
  auto importVia = [&](const QString& typed, kvtest::TypedInDialog& seen, QString& inBox) {
    Answers answers(true);
    OnModal<TImForm> watch([&](TImForm* f) {
      // Kept in a variable until the watcher returns, so its typing applies to the file dialog the
      // pick opens.
      auto pick = kvtest::typeAndReturn(typed, seen);
      inBox = pickThenAnswer(f);
    });
    form.BitBtn4->click();
    return answers.asked.size();
  };

  {
    kvtest::TypedInDialog seen;
    QString inBox;
    // One question, the file dialog closed, the box holding the raw GBK path, 2 records imported
    // and one report message.
    EXPECT_EQ(
        importVia(QString::fromStdString(prog.path()) + QString::fromUtf8("/下载/src.txt"), seen, inBox), 1u);
    ASSERT_TRUE(seen.shown);
    EXPECT_FALSE(seen.stayedOpen) << seen.qtBoxes.join("|").toStdString();
    EXPECT_EQ(gbk::fromQString(inBox), raw + "src.txt");
    EXPECT_EQ(target->RecordCount(), 4);
    EXPECT_EQ(messages.texts.size(), 1u);  // the import's report
  }

  // Each name holds a character that the test expects GBK to lack.
  for (const char* folder : {"한국", "书📚", "ß"}) {
    SCOPED_TRACE(folder);
    const std::string dir = prog.path() + "/" + folder + "/";
    fs::create_directories(dir);
    writeBytes(dir + "src.txt", src);
    messages.texts.clear();
    kvtest::TypedInDialog seen;
    QString inBox;
    EXPECT_EQ(importVia(QString::fromStdString(dir + "src.txt"), seen, inBox), 0u);
    EXPECT_TRUE(seen.stayedOpen);
    EXPECT_TRUE(inBox.isEmpty());
    ASSERT_EQ(messages.texts.size(), 1u);
    // The refusal names the character by its U+ code point and keeps the rest of the path,
    // /src.txt included.
    EXPECT_NE(messages.texts[0].find("U+"), std::string::npos) << messages.texts[0];
    EXPECT_NE(messages.texts[0].find("/src.txt"), std::string::npos) << messages.texts[0];
    EXPECT_EQ(target->RecordCount(), 4);

    // Typed into the import dialog's own box: refused there, nothing asked.
    messages.texts.clear();
    Answers answers(true);
    bool stayed = false;
    OnModal<TImForm> typedIn([&](TImForm* f) {
      f->Edit1->setText(QString::fromStdString(dir + "src.txt"));
      f->BitBtn1->click();
      // Read right after OK; Cancel then closes the still-open dialog so its modal loop ends.
      stayed = f->isVisible();
      f->BitBtn2->click();
    });
    form.BitBtn4->click();
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(answers.asked.empty());
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_NE(messages.texts[0].find("U+"), std::string::npos) << messages.texts[0];
    EXPECT_EQ(target->RecordCount(), 4);

    // The export's save dialog refuses it too, and writes nothing.
    messages.texts.clear();
    kvtest::TypedInDialog saved;
    // Kept alive across the export click so the save dialog is typed into and answered.
    auto save = kvtest::typeAndReturn(QString::fromStdString(dir + "out.txt"), saved);
    form.BitBtn3->click();
    EXPECT_TRUE(saved.stayedOpen);
    EXPECT_EQ(messages.texts.size(), 1u);
    EXPECT_FALSE(fs::exists(dir + "out.txt"));
  }

  // An export typed below the raw-GBK folder lands there.
  messages.texts.clear();
  kvtest::TypedInDialog saved;
  auto save =
      kvtest::typeAndReturn(QString::fromStdString(prog.path()) + QString::fromUtf8("/下载/out.txt"), saved);
  form.BitBtn3->click();
  EXPECT_FALSE(saved.stayedOpen);
  EXPECT_TRUE(fs::is_regular_file(raw + "out.txt"));
  // The UTF-8 spelling of the folder is never created: the export went into the raw GBK folder.
  EXPECT_FALSE(fs::exists(prog.path() + "/下载"));
  EXPECT_TRUE(messages.texts.empty());
}

// The import's source is reached by browsing alone below a folder named in
// raw GBK: listed by its GBK text, entered, and the file chosen there is
// imported.
TEST_F(Dialogs, ImportBrowsesIntoARawGbkFolder) {
  addDictionary("a", 1);
  Fzd* target = addDictionary("b", 2);
  // Two levels of raw GBK names, which the browse must enter one after the other.
  const std::string raw = prog.path() + "/" + gbk::lit("下载") + "/" + gbk::lit("词库") + "/";
  fs::create_directories(raw);
  writeBytes(raw + "src.txt", "<#BLOCK>x<#NR>y<#BLOCK>z<#NR>w<#BLOCK><#NR>");
  Messages messages;
  TMngForm form(nullptr, context());
  form.show();
  select(form.SelCdLv, 1);
  kvtest::BrowsedInDialog seen;
  QString inBox;
  Answers answers(true);
  OnModal<TImForm> watch([&](TImForm* f) {
    // Walks the dialog by the listed texts; missing names the first step that was not listed.
    kvtest::BrowseInDialog browse({QString::fromUtf8("下载"), QString::fromUtf8("词库"), "src.txt"}, seen);
    inBox = pickThenAnswer(f);
  });
  form.BitBtn4->click();
  ASSERT_TRUE(seen.shown);
  EXPECT_TRUE(seen.missing.isEmpty()) << "not listed: " << seen.missing.toStdString()
                                      << "; listed: " << seen.listed.join(" / ").toStdString();
  EXPECT_FALSE(seen.stayedOpen);
  EXPECT_EQ(gbk::fromQString(inBox), raw + "src.txt");
  EXPECT_EQ(target->RecordCount(), 4);
}

// ---- browsing ----

TEST_F(Dialogs, BrowseRangeDialogRowsNumbersAndTexts) {
  TSBrow form(nullptr);
  // 12000 records cut into ranges of 5000, the last one shorter: 1-5000, 5001-10000, 10001-12000.
  form.FillRanges(12000);
  form.show();
  shot(&form, "sbrow");
  EXPECT_EQ(form.windowTitle(), ui(79));
  EXPECT_EQ(form.ListView1->headerItem()->text(0), ui(83));
  EXPECT_EQ(form.ListView1->columnWidth(0), 200);
  EXPECT_EQ(form.Label1->text(), ui(84));
  EXPECT_EQ(form.Label2->text(), ui(86) + ui(85));
  EXPECT_EQ(form.Label3->text(), ui(86));
  EXPECT_EQ(form.BitBtn1->text(), ui(58));
  EXPECT_EQ(form.BitBtn2->text(), ui(63));
  EXPECT_EQ(rows(form.ListView1), (QStringList{"1-->5000", "5001-->10000", "10001-->12000"}));
  // Both numbers start at 0: a range left as it is holds no record.
  for (QSpinBox* s : {form.CSpinEdit1, form.CSpinEdit2}) {
    EXPECT_EQ(s->minimum(), 0);
    EXPECT_EQ(s->maximum(), 12000);
    EXPECT_EQ(s->value(), 0);
  }
  // Both bounds left at 0 give an empty range even after clamping.
  EXPECT_EQ(ClampBrowseRange(form.GetRange(), 12000).End, 0);

  select(form.ListView1, 2);
  EXPECT_EQ(form.CSpinEdit1->value(), 10001);
  EXPECT_EQ(form.CSpinEdit2->value(), 12000);
  select(form.ListView1, 1);
  EXPECT_EQ(form.CSpinEdit1->value(), 5001);
  EXPECT_EQ(form.CSpinEdit2->value(), 10000);
  // The one-based numbers shown become a half-open, zero-based range: 5001..10000 gives Start 5000
  // and End 10000.
  EXPECT_EQ(form.GetRange().Start, 5000);
  EXPECT_EQ(form.GetRange().End, 10000);

  // Typed numbers stay within the records.
  form.CSpinEdit2->setValue(99999);
  // The box clamps the value to its maximum, the record count.
  EXPECT_EQ(form.CSpinEdit2->value(), 12000);
}

TEST_F(Dialogs, BrowsingSmallDictionariesAtOnceAndLargeOnesByRange) {
  // 5000 records are shown without a dialog; 5001 opens the range dialog instead.
  Fzd* small = addDictionary("small", 5000);
  Fzd* big = addDictionary("big", 5001);
  const ZdMainContext c = context();
  {
    NoDialog none;
    BrowseDictionary(c, small);
    EXPECT_EQ(none.shown, 0);
  }
  EXPECT_EQ(results.rows.size(), 5000u);
  EXPECT_EQ(results.caption, gbk::lit("词条[5000]"));

  // Cancel keeps the list.
  QStringList offered;
  OnModal<TSBrow> watch7([&](TSBrow* f) {
    offered = rows(f->ListView1);
    f->BitBtn2->click();
  });
  BrowseDictionary(c, big);
  // Two ranges, the second holding only the last record.
  EXPECT_EQ(offered, (QStringList{"1-->5000", "5001-->5001"}));
  EXPECT_EQ(results.rows.size(), 5000u);

  // The range left at its first values lists no rows.
  OnModal<TSBrow> unchanged([&](TSBrow* f) { f->BitBtn1->click(); });
  BrowseDictionary(c, big);
  EXPECT_TRUE(results.rows.empty());
  EXPECT_EQ(results.caption, gbk::lit("词条[0]"));

  OnModal<TSBrow> watch8([&](TSBrow* f) {
    f->CSpinEdit1->setValue(100);
    f->CSpinEdit2->setValue(200);
    f->BitBtn1->click();
  });
  BrowseDictionary(c, big);
  // 100 to 200 becomes records 99 through 199: 101 rows, and the caption counts them.
  ASSERT_EQ(results.rows.size(), 101u);
  EXPECT_EQ(results.rows.front(), std::make_pair(big, 99));
  EXPECT_EQ(results.rows.back(), std::make_pair(big, 199));
  EXPECT_EQ(results.caption, gbk::lit("词条[101]"));

  BrowseDictionary(c, nullptr);  // nothing
  EXPECT_EQ(results.rows.size(), 101u);
}

TEST_F(Dialogs, ManagementBrowseButtonBrowsesTheChosenDictionary) {
  addDictionary("a", 3);
  Fzd* fresh = addDictionary("new", 0);
  const ZdMainContext c = context();
  OnModal<TMngForm> watch9([&](TMngForm* f) {
    select(f->SelCdLv, 0);
    f->BitBtn6->click();
  });
  DictMngExecute(c);
  EXPECT_EQ(results.rows.size(), 3u);

  // A dictionary without entries: an empty list, counted as 0.
  OnModal<TMngForm> watch10([&](TMngForm* f) {
    select(f->SelCdLv, 1);
    f->BitBtn6->click();
  });
  DictMngExecute(c);
  // The empty dictionary is never opened, yet browsing it still clears the list and counts 0.
  EXPECT_FALSE(fresh->Opened());
  EXPECT_TRUE(results.rows.empty());
  EXPECT_EQ(results.caption, gbk::lit("词条[0]"));

  // Closing browses nothing.
  results.caption = "kept";
  OnModal<TMngForm> watch11([&](TMngForm* f) {
    select(f->SelCdLv, 0);
    f->BitBtn5->click();
  });
  DictMngExecute(c);
  EXPECT_EQ(results.caption, "kept");
}

// ---- options ----

TEST_F(Dialogs, OptionsSearchPageShowsAndAppliesModeAndSelection) {
  addDictionary("a", 1, true);
  addDictionary("b", 1, true);
  addDictionary("c", 1, true);
  // SearchType 1 shows as the exact button; the include button applies as 2.
  settings.SearchType = 1;
  TSetupForm form(nullptr, context());
  form.show();
  shot(&form, "setupform-search");
  EXPECT_EQ(form.windowTitle(), ui(87));
  EXPECT_EQ(form.PageControl1->tabText(0), ui(88));
  EXPECT_EQ(form.PageControl1->tabText(1), ui(89));
  EXPECT_EQ(form.PageControl1->tabText(2), ui(90));
  EXPECT_EQ(form.GroupBox1->title(), ui(105));
  EXPECT_EQ(form.Rb_Normal->text(), ui(91));
  EXPECT_EQ(form.Rb_Exact->text(), ui(92));
  EXPECT_EQ(form.Rb_Include->text(), ui(93));
  EXPECT_EQ(form.BitBtn1->text(), ui(80));
  EXPECT_EQ(form.BitBtn2->text(), ui(58));
  EXPECT_EQ(form.BitBtn3->text(), ui(94));
  EXPECT_TRUE(form.Rb_Exact->isChecked());
  EXPECT_EQ(rows(form.SelCdLv), (QStringList{"a", "b", "c"}));

  // Unchecking two and applying: skipped from now on, and after a restart.
  form.SelCdLv->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  form.SelCdLv->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
  form.Rb_Include->setChecked(true);
  // Apply keeps the dialog open, writes each dictionary's selection into its own settings file as
  // 0 or 1, and saves the mode, as the rereading shows.
  form.BitBtn3->click();
  EXPECT_FALSE(list.At(0)->Selected);
  EXPECT_TRUE(list.At(1)->Selected);
  EXPECT_FALSE(list.At(2)->Selected);
  EXPECT_EQ(settings.SearchType, 2);
  EXPECT_EQ(searchApplied, 1);
  EXPECT_EQ(TIniFile(prog.path() + "/a/a.ini").ReadString("Zanpel", "SELECTED", ""), "0");
  EXPECT_EQ(TIniFile(prog.path() + "/b/b.ini").ReadString("Zanpel", "SELECTED", ""), "1");
  ZdSettings reread(prog.file("reg"));
  reread.LoadSettings("/opt/Zanpel");
  EXPECT_EQ(reread.SearchType, 2);

  // Changing the mode and closing without applying changes nothing.
  form.Rb_Normal->setChecked(true);
  // Closing rejects, and the normal button's change is never applied.
  form.BitBtn1->click();
  EXPECT_EQ(settings.SearchType, 2);
  EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST_F(Dialogs, OptionsOkAppliesAndCloses) {
  addDictionary("a", 1, false);
  settings.SearchType = 7;  // no button of its own
  TSetupForm form(nullptr, context());
  form.show();
  // No radio button matches 7, so none is checked.
  EXPECT_FALSE(form.Rb_Normal->isChecked() || form.Rb_Exact->isChecked() || form.Rb_Include->isChecked());
  form.SelCdLv->topLevelItem(0)->setCheckState(0, Qt::Checked);
  // OK applies the selection and still reports the search options applied, leaving the unmatched
  // mode as it was.
  form.BitBtn2->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(settings.SearchType, 7);
  EXPECT_TRUE(list.At(0)->Selected);
  EXPECT_EQ(searchApplied, 1);
}

TEST_F(Dialogs, OptionsHistoryPageEditsAndApplies) {
  settings.HisNum = 10;
  // Nine rows against a length of 10, so the add button has room for exactly one more.
  for (int i = 0; i < 9; ++i) history.Items.push_back("w" + std::to_string(i));
  TSetupForm form(nullptr, context());
  form.PageControl1->setCurrentIndex(1);
  form.show();
  shot(&form, "setupform-history");
  EXPECT_EQ(form.Label1->text(), ui(95));
  EXPECT_EQ(form.Label2->text(), ui(96));
  EXPECT_EQ(form.BitBtn8->text(), ui(97));
  EXPECT_EQ(form.BitBtn4->text(), ui(98));
  EXPECT_EQ(form.BitBtn9->text(), ui(99));
  EXPECT_EQ(form.BitBtn5->text(), ui(94));
  EXPECT_EQ(form.HisSe->value(), 10);
  EXPECT_EQ(form.HisSe->minimum(), 0);
  EXPECT_EQ(form.HisSe->maximum(), 200);
  EXPECT_EQ(form.HistoryLv->topLevelItemCount(), 9);

  // 9 rows below 10: one "New Item"; at 10 nothing more.
  form.BitBtn4->click();
  form.BitBtn4->click();
  ASSERT_EQ(form.HistoryLv->topLevelItemCount(), 10);
  EXPECT_EQ(form.HistoryLv->topLevelItem(9)->text(0), "New Item");

  // Edit and delete act on the selected row only.
  auto editors = [&] {
    std::vector<QLineEdit*> open;
    for (QLineEdit* e : form.HistoryLv->viewport()->findChildren<QLineEdit*>())
      if (e->isVisible()) open.push_back(e);
    return open;
  };
  // With no row selected, edit opens no editor and delete removes nothing.
  form.BitBtn8->click();
  form.BitBtn9->click();
  EXPECT_TRUE(editors().empty());
  EXPECT_EQ(form.HistoryLv->topLevelItemCount(), 10);
  select(form.HistoryLv, 9);
  form.BitBtn8->click();
  ASSERT_EQ(editors().size(), 1u);
  QLineEdit* editor = editors().front();
  EXPECT_EQ(editor->text(), "New Item");
  editor->setText(QString::fromUtf8("般若"));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(editor, &enter);
  QCoreApplication::processEvents();  // the view takes the text queued
  EXPECT_EQ(form.HistoryLv->topLevelItem(9)->text(0), QString::fromUtf8("般若"));
  // Row 0 (w0) is deleted and the length set to 5 before applying.
  select(form.HistoryLv, 0);
  form.BitBtn9->click();
  form.HisSe->setValue(5);

  // Apply writes every row and the length; the look-up box follows.
  form.BitBtn5->click();
  std::vector<AnsiString> expected;
  for (int i = 1; i < 9; ++i) expected.push_back("w" + std::to_string(i));
  expected.push_back(gbk::lit("般若"));
  // Nine rows are kept although the length is 5: applying writes every row of the list.
  EXPECT_EQ(history.Items, expected);
  EXPECT_EQ(settings.HisNum, 5);
  EXPECT_EQ(historyApplied, 1);
  std::string file;
  for (const AnsiString& e : expected) file += e + "\r\n";
  // The file holds one GBK line per row, each ending in CRLF.
  EXPECT_EQ(readBytes(prog.file("history.txt")), file);
  TRegistry reg(prog.file("reg"));
  ASSERT_TRUE(reg.OpenKey(kZanpelKey, false));
  // The length is saved as an integer under kZanpelKey in the settings file.
  EXPECT_EQ(reg.ReadInteger("HisNum"), 5);

  // Deleting every row empties the list and the file.
  while (form.HistoryLv->topLevelItemCount() > 0) {
    select(form.HistoryLv, 0);
    form.BitBtn9->click();
  }
  form.BitBtn5->click();
  EXPECT_TRUE(history.Items.empty());
  EXPECT_EQ(readBytes(prog.file("history.txt")), "");
}

TEST_F(Dialogs, OptionsFavouriteGoesToTheLookUpBoxAndCloses) {
  // The favourites come from reuse.txt, one GBK line per entry, CRLF-ended.
  writeBytes(prog.file("reuse.txt"), "abc\r\n" + gbk::lit("涅槃") + "\r\n");
  const ZdMainContext c = context();
  int page = -1;
  OnModal<TSetupForm> watch12([&](TSetupForm* f) {
    page = f->PageControl1->currentIndex();
    shot(f, "setupform-favourites");
    EXPECT_EQ(f->BitBtn6->text(), ui(100));
    ASSERT_EQ(f->UseLb->count(), 2);
    EXPECT_EQ(f->UseLb->item(1)->text(), QString::fromUtf8("涅槃"));
    f->BitBtn6->click();  // nothing selected: stays open
    EXPECT_TRUE(f->isVisible());
    f->UseLb->setCurrentRow(1);
    // A double click on row 1 sends its GBK text to the look-up box and closes the dialog; neither
    // apply callback runs.
    emit f->UseLb->itemDoubleClicked(f->UseLb->item(1));
  });
  ShowSetupForm(c, SetupPage::Favourites);
  EXPECT_EQ(page, 2);
  EXPECT_EQ(chosen, std::vector<AnsiString>{gbk::lit("涅槃")});
  EXPECT_EQ(searchApplied + historyApplied, 0);

  // Without the file the page is empty; the options button opens page 1.
  fs::remove(prog.file("reuse.txt"));
  OnModal<TSetupForm> watch13([&](TSetupForm* f) {
    page = f->PageControl1->currentIndex();
    EXPECT_EQ(f->UseLb->count(), 0);
    // The options page opens as page 0, the favourites page as page 2.
    f->BitBtn1->click();
  });
  ShowSetupForm(c, SetupPage::Options);
  EXPECT_EQ(page, 0);
}

// ---- about box ----

TEST_F(Dialogs, EveryLabelShowsItsTextAsPlainText) {
  addDictionary("d", 1);
  TProcessForm progress(nullptr);
  progress.SetTitle(GetUiText(110));
  TCreForm create(nullptr);
  // Every form is built with contents of its own, so each has labels with text to check.
  TImForm import(nullptr, prog.path() + "/");
  TSBrow browse(nullptr);
  browse.FillRanges(6000);
  TSetupForm setup(nullptr, context());
  TAboutForm about(nullptr, "1.0");
  TMngForm manage(nullptr, context());
  for (QWidget* form :
       std::initializer_list<QWidget*>{&progress, &create, &import, &browse, &setup, &about, &manage}) {
    form->show();
    for (QLabel* l : form->findChildren<QLabel*>()) {
      // Empty labels and labels inside file dialogs are not checked.
      if (l->text().isEmpty() || qobject_cast<kv::TFileDialog*>(l->window()))
        continue;  // Qt's own dialogs aside
      // A label not in plain-text format may show text that looks like markup as rich text; plain
      // text shows every character as it is.
      EXPECT_EQ(l->textFormat(), Qt::PlainText)
          << form->objectName().toStdString() << " " << l->objectName().toStdString();
    }
    form->hide();
  }
}

TEST(AboutForm, CaptionsMachineLinesAndTheContactLink) {
  std::int32_t number = 0;
  const AnsiString version = GetVersionText(number);
  TAboutForm form(nullptr, version);
  form.show();
  shot(&form, "aboutform");
  EXPECT_EQ(form.windowTitle(), ui(59));
  // A fixed window size.
  EXPECT_EQ(form.size(), QSize(312, 227));
  EXPECT_EQ(form.Button1->text(), ui(58));
  EXPECT_EQ(form.Label1->text(), gbk::toQString(GetUiText(53) + version));
  EXPECT_EQ(form.Label2->text(), ui(111));
  EXPECT_EQ(form.Label3->text(), ui(57));
  const std::string host = sysinfo::computerName(), user = sysinfo::userName();
  // An empty host name or user name is replaced by UI text 56.
  EXPECT_EQ(form.Label4->text(), gbk::toQString(GetUiText(54) + (host.empty() ? GetUiText(56) : host)));
  EXPECT_EQ(form.Label5->text(), gbk::toQString(GetUiText(55) + (user.empty() ? GetUiText(56) : user)));
  EXPECT_EQ(form.Label6->text(), gbk::toQString(sysinfo::systemVersion()));
  EXPECT_FALSE(form.Image1->pixmap().isNull());
  EXPECT_FALSE(form.Image2->pixmap().isNull());

  std::vector<std::string> opened;
  // Replaced so that no link is opened for real: each request is recorded and reported as opened.
  ShellOpenHandler old = SetShellOpenHandler([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  // A press and a release inside Label2 make a click, which opens the built-in contact link.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(form.Label2, &press);
  QApplication::sendEvent(form.Label2, &release);
  EXPECT_EQ(opened, std::vector<std::string>{"mailto:zanpel@example.org"});

  // A language file's line is shown and opened; one naming a program is
  // shown but not opened.
  kvtest::TempDir prog;
  fs::create_directories(prog.path() + "/1033");
  writeBytes(prog.path() + "/1033/lang.ini", "[Zanpel]\r\n111=https://example.org/contact\r\n59=About\r\n");
  // Reads 1033/lang.ini below the program folder; its keys are UI text numbers, so 111 replaces
  // the link text and 59 the title.
  LoadLanguageFile(prog.path() + "/", 1033);
  TAboutForm second(nullptr, version);
  second.show();
  EXPECT_EQ(second.windowTitle(), "About");
  EXPECT_EQ(second.Label2->text(), "https://example.org/contact");
  second.Label2Click();
  // The link text now names a program; clicking after the reload adds nothing to opened.
  writeBytes(prog.path() + "/1033/lang.ini", "[Zanpel]\r\n111=/usr/bin/xterm\r\n");
  LoadLanguageFile(prog.path() + "/", 1033);
  second.Label2Click();
  EXPECT_EQ(opened, (std::vector<std::string>{"mailto:zanpel@example.org", "https://example.org/contact"}));
  // Puts back the old handler and the default texts so later tests see neither change.
  SetShellOpenHandler(old);
  ResetUiTexts();

  second.Button1->click();
  EXPECT_EQ(second.result(), QDialog::Accepted);
}
