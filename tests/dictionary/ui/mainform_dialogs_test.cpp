// The main window's commands that open the management, browse, options,
// about, font, colour and find windows, and what the window shows after
// them.
#include <sys/stat.h>

#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <optional>

#include "aboutform.h"
#include "askbox.h"
#include "creform.h"
#include "filedialog.h"
#include "finddialog.h"
#include "fontdialog.h"
#include "imform.h"
#include "mainform_fixture.h"
#include "mngform.h"
#include "modalwatch.h"
#include "paths.h"
#include "sbrow.h"
#include "setupform.h"
#include "transferui.h"
#include "writefile.h"

using namespace kv;
using namespace zdtest;
using kvtest::OnEachModal;
using kvtest::OnModal;
using kvtest::readBytes;

namespace {

// Swaps in an ask handler for its lifetime. The handler answers any question with the fixed ok
// value, whatever the title and text. Destruction puts back the handler that was active before, so
// nested instances unwind in reverse order.
class Answers {
 public:
  // The previous handler is kept in old_ so that the destructor can restore it.
  explicit Answers(bool ok) {
    old_ = SetAskHandler([ok](const AnsiString&, const AnsiString&) { return ok; });
  }
  ~Answers() { SetAskHandler(old_); }

 private:
  // The handler that was installed when this instance was made.
  AskHandler old_;
};

// Adds helpers that show the main window, make it active and drive it with key events sent
// straight to its widgets.
class MainFormDialogs : public MainFormTest {
 protected:
  // The window shown and active, so that its shortcuts work.
  std::unique_ptr<TForm1> shown() {
    auto f = open();
    f->show();
    activate(f.get());
    return f;
  }
  // Pending events are processed before activating, so the show takes effect. They are processed
  // again afterwards, so the activation is done before any key is sent.
  static void activate(QWidget* w) {
    QCoreApplication::processEvents();
    w->activateWindow();
    QApplication::setActiveWindow(w);
    QCoreApplication::processEvents();
  }

  // A key press goes to the window's shortcuts first, as a typed one does.
  static void press(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // Press and release are both sent synchronously. Handlers that track a held key see it let go;
    // the F3-with-M chord below relies on sending the press alone.
    QKeyEvent down(QEvent::KeyPress, key, mods);
    QCoreApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, mods);
    QCoreApplication::sendEvent(w, &up);
  }

  static bool checked(QAction* a) { return a->isChecked(); }
};

// For each case a fresh watcher records the dialog's exact meta-object and its parent, then
// rejects it. A command that opens nothing leaves both values null, so both checks fail. A
// subclass of the expected dialog also fails, because the meta-object pointers must match exactly.
TEST_F(MainFormDialogs, EveryCommandOpensItsWindowOwnedByTheMainWindow) {
  auto f = shown();
  lookUp(*f, g("般若"));
  f->ListView1->setCurrentItem(f->ListView1->topLevelItem(0));  // print and save need an entry
  struct Case {
    const char* name;
    std::function<void()> run;
    const QMetaObject* dialog;
  };
  // Several commands share one dialog type. For example, SpeedButton2 and SpeedButton3 both expect
  // TSetupForm, and three commands expect QColorDialog.
  const std::vector<Case> cases = {
      {"SpeedButton2", [&] { f->SpeedButton2->click(); }, &TSetupForm::staticMetaObject},
      {"SpeedButton3", [&] { f->SpeedButton3->click(); }, &TSetupForm::staticMetaObject},
      {"SpeedButton4", [&] { f->SpeedButton4->click(); }, &TMngForm::staticMetaObject},
      {"DictMng", [&] { f->DictMng->trigger(); }, &TMngForm::staticMetaObject},
      {"MENU_About", [&] { f->MENU_About->trigger(); }, &TAboutForm::staticMetaObject},
      {"BitBtn3", [&] { f->BitBtn3->click(); }, &TFontDialog::staticMetaObject},
      {"N_Font", [&] { f->N_Font->trigger(); }, &TFontDialog::staticMetaObject},
      {"N8", [&] { f->N8->trigger(); }, &TFontDialog::staticMetaObject},
      {"N_LvFont", [&] { f->N_LvFont->trigger(); }, &TFontDialog::staticMetaObject},
      {"N_BkColor", [&] { f->N_BkColor->trigger(); }, &QColorDialog::staticMetaObject},
      {"N9", [&] { f->N9->trigger(); }, &QColorDialog::staticMetaObject},
      {"N_LvBkColor", [&] { f->N_LvBkColor->trigger(); }, &QColorDialog::staticMetaObject},
      {"BitBtn6", [&] { f->BitBtn6->click(); }, &kv::TFileDialog::staticMetaObject},
      {"MENU_SaveAs", [&] { f->MENU_SaveAs->trigger(); }, &kv::TFileDialog::staticMetaObject},
      {"BitBtn5", [&] { f->BitBtn5->click(); }, &QPrintDialog::staticMetaObject},
      {"MENU_Print", [&] { f->MENU_Print->trigger(); }, &QPrintDialog::staticMetaObject},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QMetaObject* type = nullptr;
    QWidget* owner = nullptr;
    // The watcher lives only for this iteration, so each case's dialog is handled by that case's
    // own handler.
    OnModal<QDialog> watch([&](QDialog* d) {
      type = d->metaObject();
      owner = d->parentWidget();
      d->reject();
    });
    c.run();
    EXPECT_EQ(type, c.dialog);
    EXPECT_EQ(owner, f.get());
  }
}

TEST_F(MainFormDialogs, OptionsAndFavouritesButtonsOpenTheirPages) {
  auto f = shown();
  // SpeedButton2 must open the setup form on page 0 and SpeedButton3 on page 2. The page index is
  // read before BitBtn1 is clicked.
  for (auto [button, page] : {std::pair{f->SpeedButton2, 0}, std::pair{f->SpeedButton3, 2}}) {
    int at = -1;
    OnModal<TSetupForm> watch([&](TSetupForm* d) {
      at = d->PageControl1->currentIndex();
      d->BitBtn1->click();
    });
    button->click();
    EXPECT_EQ(at, page);
  }
  // The about box shows the window's own version.
  QString version;
  OnModal<TAboutForm> about([&](TAboutForm* d) {
    version = d->Label1->text();
    d->Button1->click();
  });
  f->MENU_About->trigger();
  // Only the suffix is checked, so the label may carry other text before the version.
  EXPECT_TRUE(version.endsWith(gbk::toQString(f->VersionText))) << version.toStdString();
}

// The steps depend on one another. Three look-ups build the history, the selected row gives find
// and F3 an entry, and the history steps start from HistoryPos 1.
TEST_F(MainFormDialogs, ShortcutsReachTheirCommands) {
  Messages messages;
  auto f = shown();
  lookUp(*f, g("般"));
  lookUp(*f, g("般舟"));
  lookUp(*f, "prajna");
  f->ListView1->setCurrentItem(f->ListView1->topLevelItem(0));
  // Ctrl+F: the find dialog, with the last key.
  press(f->ListView1, Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(f->FindDialog1->isVisible());
  EXPECT_EQ(f->FindDialog1->FindText(), "prajna");
  f->FindDialog1->hide();
  // Hiding the find dialog can leave it active, so the main window is activated again before the
  // next shortcut.
  activate(f.get());
  // F3: the next hit in the entry.
  press(f->ListView1, Qt::Key_F3);
  // -1 means no hit yet. Any other value shows that F3 searched the entry for the find text.
  EXPECT_NE(f->LastFoundLine, -1);
  // This release event is kept for reuse below, where it lets go of the F3 held during M.
  QKeyEvent f3up(QEvent::KeyRelease, Qt::Key_F3, Qt::NoModifier);
  QCoreApplication::sendEvent(f->ListView1, &f3up);
  // F6: smoothing.
  const bool smooth = f->Action_Smooth->isChecked();
  press(f->ListView1, Qt::Key_F6);
  // The state is compared with the state before the key, so the check holds whichever way
  // smoothing started.
  EXPECT_NE(f->Action_Smooth->isChecked(), smooth);
  // Ctrl+B: the older word of the history, looked up.
  ASSERT_EQ(f->HistoryPos, 1);
  press(f->ListView1, Qt::Key_B, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return !f->Searching; }));
  EXPECT_EQ(f->HistoryPos, 2);
  EXPECT_EQ(gbk::fromQString(f->Edit1->currentText()), g("般"));
  // Ctrl+N: the newer one.
  press(f->ListView1, Qt::Key_N, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return !f->Searching; }));
  EXPECT_EQ(gbk::fromQString(f->Edit1->currentText()), g("般舟"));
  // F3 held with M: the management window, from any control.
  int managed = 0;
  OnModal<TMngForm> watch([&](TMngForm* d) {
    ++managed;
    d->BitBtn5->click();
  });
  // The F3 press is sent without its release, so F3 counts as held while M goes by. The keys go to
  // the look-up box's line edit to show the chord works away from the list.
  QKeyEvent f3(QEvent::KeyPress, Qt::Key_F3, Qt::NoModifier);
  QCoreApplication::sendEvent(f->Edit1->lineEdit(), &f3);
  press(f->Edit1->lineEdit(), Qt::Key_M);
  QCoreApplication::sendEvent(f->Edit1->lineEdit(), &f3up);
  // The window may open after the key events return, so the count is polled rather than read at
  // once.
  ASSERT_TRUE(waitFor([&] { return managed > 0; }));
  EXPECT_EQ(managed, 1);
}

TEST_F(MainFormDialogs, ManagementBrowseFillsTheResultListAndStopsALookUp) {
  auto f = shown();
  lookUp(*f, g("波罗蜜多"));
  ASSERT_EQ(f->ListView1->topLevelItemCount(), 1);
  // Selects the first dictionary in SelCdLv and clicks BitBtn6. The rows checked below are that
  // dictionary's records.
  OnModal<TMngForm> watch([&](TMngForm* d) {
    d->SelCdLv->setCurrentItem(d->SelCdLv->topLevelItem(0));
    d->BitBtn6->click();
  });
  f->DictMngExecute();
  // All four records appear in the order the fixture wrote them, not only the one hit of the
  // earlier look-up.
  const std::vector<AnsiString> records = {g("般若"), "prajna", g("波罗蜜多"), g("般舟")};
  EXPECT_EQ(rows(f->ListView1), records);
  // The header is UI text 22 formatted with the record count, 4.
  EXPECT_EQ(gbk::fromQString(f->ListView1->headerItem()->text(0)), FormatUiText(GetUiText(22), {4}));
  EXPECT_EQ(gbk::fromQString(f->ListView1->topLevelItem(1)->text(1)), "sample");
  // A row of the browse shows its entry.
  f->ListView1->setCurrentItem(f->ListView1->topLevelItem(2));
  EXPECT_EQ(f->EntryTitle, g("波罗蜜多"));

  // A look-up still running is stopped first: its hits do not join the
  // records.
  f->Edit1->setEditText("prajna");
  // BitBtn1Click returns while the look-up still runs, so the browse below starts with Searching
  // still true.
  f->BitBtn1Click();
  ASSERT_TRUE(f->Searching);
  f->BrowseDictionary(f->Dictionaries.At(0));
  EXPECT_FALSE(f->Searching);
  // Lets any results still queued from the stopped look-up arrive. The rows must stay exactly the
  // browse's four.
  QCoreApplication::processEvents();
  EXPECT_EQ(rows(f->ListView1), records);
}

TEST_F(MainFormDialogs, ManagementNewDictionaryAndImportUpdateTheWindow) {
  Messages messages;
  auto f = shown();
  // The menu's size beforehand, so the test can check that one dictionary adds exactly one item.
  const int items = static_cast<int>(f->MENU_Option->actions().size());
  // Three blocks, the last one empty. The expected count of 2 records shows that only x/y and z/w
  // become entries.
  writeBytes(tmp.file("src.txt"), "<#BLOCK>x<#NR>y<#BLOCK>z<#NR>w<#BLOCK><#NR>");
  bool wordDuringImport = false, lookUpDuringImport = true;
  OnModal<TMngForm> watch([&](TMngForm* d) {
    // New dictionary "fresh": empty, so not opened.
    OnModal<TCreForm> name([](TCreForm* c) {
      c->Edit1->setText("fresh");
      c->BitBtn1->click();
    });
    d->BitBtn1->click();
    // Without a second row there is nothing to import into. BitBtn5 is clicked so the management
    // window's modal call returns and the test can go on.
    if (d->SelCdLv->topLevelItemCount() != 2) {
      ADD_FAILURE() << "no new dictionary";
      d->BitBtn5->click();
      return;
    }
    // A newly created, empty dictionary has its menu item present but disabled.
    EXPECT_FALSE(f->MENU_Option->actions().back()->isEnabled());
    // The import opens it.
    d->SelCdLv->setCurrentItem(d->SelCdLv->topLevelItem(1));
    // Any question put during the import is answered yes. The answers last until the handler
    // returns.
    Answers yes(true);
    OnModal<TImForm> source([&](TImForm* i) {
      i->Edit1->setText(QString::fromStdString(tmp.file("src.txt")));
      // A word from another program arrives while the import runs.
      QMetaObject::invokeMethod(
          f.get(),
          [&] {
            wordDuringImport = TransferRunning();
            f->Edit1->setEditText("x");
            f->BitBtn1Click();
            lookUpDuringImport = f->Searching;
          },
          Qt::QueuedConnection);
      i->BitBtn1->click();
    });
    d->BitBtn4->click();
    d->BitBtn5->click();
  });
  f->DictMngExecute();
  ASSERT_EQ(f->Dictionaries.Count(), 2);
  Fzd* fresh = f->Dictionaries.At(1);
  EXPECT_EQ(fresh->RecordCount(), 2);
  EXPECT_EQ(static_cast<int>(f->MENU_Option->actions().size()), items + 1);
  QAction* item = f->MENU_Option->actions().back();
  // The dictionary's number, 2, with an accelerator marker, then its name.
  EXPECT_EQ(item->text(), QStringLiteral("&2.fresh"));
  EXPECT_TRUE(item->isEnabled());
  EXPECT_EQ(f->ComboBox1->count(), 2);
  // UI text 16 formatted with 2 and 1, after the new dictionary was added.
  EXPECT_EQ(f->StatusText(0), FormatUiText(GetUiText(16), {2, 1}));
  EXPECT_EQ(messages.texts.size(), 1u);  // the import's report
  EXPECT_TRUE(wordDuringImport);
  EXPECT_FALSE(lookUpDuringImport);
}

TEST_F(MainFormDialogs, ClosingDuringAnImportIsRefusedAndTheImportEndsWhole) {
  Messages messages;
  auto f = shown();
  // Enough entries that the import hands events over many times.
  std::string source;
  // 3000 entries of about 220 bytes each, roughly 660 KB, so the import runs long enough for the
  // timer to fire during it.
  constexpr int kEntries = 3000;
  for (int i = 0; i < kEntries; ++i)
    source += "<#BLOCK>w" + std::to_string(i) + "<#NR>" + std::string(200, 'x') + "\r\n";
  source += "<#BLOCK><#NR>";
  writeBytes(tmp.file("big.txt"), source);
  const int before = f->Dictionaries.At(0)->RecordCount();

  TMngForm* manage = nullptr;
  bool tried = false, dialogStayed = false, windowStayed = false;
  std::size_t busyMessages = 0;
  QTimer poll;
  // Acts once only, on the first tick after the management window is known and a transfer is
  // running.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (tried || !manage || !TransferRunning()) return;
    tried = true;
    // Esc, the dialog's close box, the window's close box.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(manage, &esc);
    manage->close();
    dialogStayed = manage->isVisible();
    // close() returning false is the refusal; the window must also still be visible.
    windowStayed = !f->close() && f->isVisible();
    // A second import or export meanwhile is refused, and says so.
    const std::size_t shown = messages.texts.size();
    // Two further transfer commands during the import. Each must add exactly one busy message,
    // giving the count of 2 checked below.
    manage->BitBtn3->click();
    manage->BitBtn4->click();
    for (std::size_t i = shown; i < messages.texts.size(); ++i)
      busyMessages += messages.texts[i] == TransferBusyText();
  });
  poll.start(1);
  OnModal<TMngForm> watch([&](TMngForm* d) {
    manage = d;
    Answers yes(true);
    // Answers is made inside the handler, so its yes answers cover the whole import and end when
    // the window closes.
    importIntoFirstAndClose(d, tmp.file("big.txt"));
  });
  f->DictMngExecute();
  // If the import finished before the first tick, nothing was tried and the remaining checks would
  // prove nothing.
  ASSERT_TRUE(tried);
  EXPECT_TRUE(dialogStayed);
  EXPECT_TRUE(windowStayed);
  EXPECT_EQ(busyMessages, 2u);
  ASSERT_EQ(f->Dictionaries.Count(), 1);
  // All 3000 new records are there despite the close attempts, so the import ran to its end.
  EXPECT_EQ(f->Dictionaries.At(0)->RecordCount(), before + kEntries);
  ASSERT_FALSE(messages.texts.empty());
  // rfind with position 0 equal to 0 is a starts-with test: the last message begins with UI text
  // 35.
  EXPECT_EQ(messages.texts.back().rfind(GetUiText(35), 0), 0u) << messages.texts.back();  // the report
  // Once it is over the window closes.
  EXPECT_TRUE(f->close());
}

TEST_F(MainFormDialogs, SavingAnEntryOffersTextFilesOfEitherCase) {
  auto f = shown();
  lookUp(*f, g("般若"));
  f->ListView1->setCurrentItem(f->ListView1->topLevelItem(0));
  QStringList filters;
  OnModal<kv::TFileDialog> watch([&](kv::TFileDialog* d) {
    filters = d->nameFilters();
    d->reject();
  });
  f->BitBtn6Click();
  ASSERT_EQ(filters.size(), 1);
  // The patterns between the last brackets, matched as a file system that
  // tells case apart does.
  const QString filter = filters.front();
  const qsizetype open = filter.lastIndexOf('(');
  // Takes the text between the last '(' and the final character. For example, in "Text files
  // (*.txt *.TXT)" open is 11 and the size is 24, so mid(12, 11) gives "*.txt *.TXT".
  const QStringList patterns = filter.mid(open + 1, filter.size() - open - 2).split(' ', Qt::SkipEmptyParts);
  for (const QString& name : {QStringLiteral("a.txt"), QStringLiteral("b.TXT")}) {
    bool matched = false;
    for (const QString& p : patterns)
      matched = matched ||
                QRegularExpression(QRegularExpression::wildcardToRegularExpression(p)).match(name).hasMatch();
    EXPECT_TRUE(matched) << name.toStdString() << " " << filter.toStdString();
  }
}

// Saving an entry through the save dialog where it cannot be written says
// so, naming the file and why, and leaves what was there: a file marked
// read-only (replacing it confirmed), and a folder the user may not write.
TEST_F(MainFormDialogs, SavingAnEntryWhereItCannotBeWrittenSaysSoAndLeavesTheFile) {
  auto f = shown();
  lookUp(*f, g("般若"));
  f->ListView1->setCurrentItem(f->ListView1->topLevelItem(0));
  fs::create_directories(tmp.file("open"));
  fs::create_directories(tmp.file("locked"));
  kvtest::writeBytes(tmp.file("open/marked.txt"), "kept");
  // Read-only for everyone, so saving over it fails even after the replacement is confirmed.
  ASSERT_EQ(::chmod(tmp.file("open/marked.txt").c_str(), 0444), 0);
  struct Case {
    const char* label;
    std::string file;
    bool saves;
  };
  const Case cases[] = {
      {"a file of its own", tmp.file("open/entry.txt"), true},
      {"a file marked read-only", tmp.file("open/marked.txt"), false},
      {"a folder the user may not write", tmp.file("locked/entry.txt"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // "(none)" stands for an absent file, so the before-and-after comparison also covers a file
    // that must not appear.
    const std::string before = fs::exists(c.file) ? readBytes(c.file) : std::string("(none)");
    Messages messages;
    bool shown = false, asked = false, stayed = false;
    OnModal<kv::TFileDialog> watch([&](kv::TFileDialog* d) {
      shown = true;
      // The name field is found by object name; the assertion stops this handler if the dialog has
      // none.
      auto* name = d->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name, nullptr);
      name->setText(QString::fromStdString(c.file));
      // Answers Yes to every message box, covering the replace confirmation. asked records that
      // some box came up.
      OnEachModal<QMessageBox> replace([&](QMessageBox* box) {
        asked = true;
        box->button(QMessageBox::Yes)->click();
      });
      // Return accepts the typed name. The dialog must be gone afterwards even when saving fails,
      // and a dialog left open is rejected so the modal call ends.
      QTest::keyClick(name, Qt::Key_Return);
      stayed = d->isVisible();
      if (stayed) d->reject();
    });
    {
      // The folder is made unwritable only for the folder case, and only around the click.
      std::optional<kvtest::ReadOnlyFolder> locked;
      if (std::string_view(c.label).find("folder") != std::string_view::npos) locked.emplace(tmp.file("locked"));
      f->BitBtn6->click();
    }
    ASSERT_TRUE(shown);
    EXPECT_FALSE(stayed);
    // A question is expected exactly when a file already stood at the name.
    EXPECT_EQ(asked, before != "(none)");
    if (c.saves) {
      EXPECT_TRUE(messages.texts.empty());
      EXPECT_NE(readBytes(c.file).find(g("智慧")), std::string::npos);
      continue;
    }
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_NE(messages.texts[0].find(c.file), std::string::npos) << gbk::toUtf8(messages.texts[0]);
    // Both failing cases must report the permission-denied text as well as the file name.
    EXPECT_NE(messages.texts[0].find(WriteErrorText(EACCES)), std::string::npos) << gbk::toUtf8(messages.texts[0]);
    EXPECT_EQ(fs::exists(c.file) ? readBytes(c.file) : std::string("(none)"), before);
  }
  // Nothing half-written was left beside them.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.file("open")), {}), 2);
  // The locked folder stays empty. The open folder holds just entry.txt and marked.txt.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.file("locked")), {}), 0);
}

TEST_F(MainFormDialogs, OptionsChangeTheSearchModeMenuAndTheHistoryBox) {
  auto f = shown();
  lookUp(*f, g("般若"));
  lookUp(*f, g("般舟"));
  ASSERT_TRUE(checked(f->MENU_Normal));
  Fzd* sample = f->Dictionaries.At(0);
  OnModal<TSetupForm> watch([&](TSetupForm* d) {
    d->Rb_Include->setChecked(true);
    d->SelCdLv->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    // The history page: one row dropped, one added.
    d->PageControl1->setCurrentIndex(1);
    // Removes the second history row, 般. Together with the row that BitBtn4 adds, the expectations
    // below show the list then reads 般舟 and New Item.
    delete d->HistoryLv->topLevelItem(1);
    d->BitBtn4->click();
    d->BitBtn5->click();
    d->BitBtn2->click();
  });
  f->SpeedButton2->click();
  EXPECT_FALSE(checked(f->MENU_Normal));
  EXPECT_TRUE(checked(f->MENU_Include));
  // Unchecking the sample in the setup form clears Selected and is written to its ini file as
  // SELECTED=0.
  EXPECT_FALSE(sample->Selected);
  QAction* item = f->MENU_Option->actions().back();
  EXPECT_FALSE(item->isChecked());
  EXPECT_EQ(f->StatusText(0), FormatUiText(GetUiText(16), {1, 0}));
  EXPECT_NE(readBytes(path::toFs(sample->IniFileName)).find("SELECTED=0"), std::string::npos);
  ASSERT_EQ(f->Edit1->count(), 2);
  EXPECT_EQ(f->Edit1->itemText(0), gbk::toQString(g("般舟")));
  EXPECT_EQ(f->Edit1->itemText(1), QStringLiteral("New Item"));
  EXPECT_EQ(gbk::fromQString(f->Edit1->currentText()), g("般舟"));  // the box's text stays
  // The saved history holds one line per row, each ending in CRLF, in the list's order.
  EXPECT_EQ(readBytes(prog + "history.txt"), g("般舟") + "\r\nNew Item\r\n");

  // Closing without applying changes nothing.
  OnModal<TSetupForm> again([&](TSetupForm* d) {
    d->Rb_Exact->setChecked(true);
    d->BitBtn1->click();
  });
  f->SpeedButton2->click();
  EXPECT_TRUE(checked(f->MENU_Include));
  // SearchType stays 2, the value left by the include mode applied above, because the second visit
  // closes with BitBtn1.
  EXPECT_EQ(f->Settings.SearchType, 2);
}

TEST_F(MainFormDialogs, AFavouriteAddedFromTheResultListFillsTheLookUpBox) {
  auto f = shown();
  // 般 finds 般若 and 般舟, so row 1 is 般舟, which N33 adds as a favourite.
  lookUp(*f, g("般"));
  ASSERT_EQ(f->ListView1->topLevelItemCount(), 2);
  f->ListView1->setCurrentItem(f->ListView1->topLevelItem(1));
  f->N33->trigger();
  // A different text in the box shows that the favourite replaces it.
  f->Edit1->setEditText("typed");
  const int rowsBefore = f->ListView1->topLevelItemCount();
  QStringList offered;
  OnModal<TSetupForm> watch([&](TSetupForm* d) {
    for (int i = 0; i < d->UseLb->count(); ++i) offered << d->UseLb->item(i)->text();
    d->UseLb->setCurrentRow(0);
    d->BitBtn6->click();
  });
  f->SpeedButton3->click();
  EXPECT_EQ(offered, QStringList{gbk::toQString(g("般舟"))});
  EXPECT_EQ(gbk::fromQString(f->Edit1->currentText()), g("般舟"));
  // No look-up starts.
  EXPECT_FALSE(f->Searching);
  EXPECT_EQ(f->ListView1->topLevelItemCount(), rowsBefore);
}

}  // namespace

// The font dialogs give back what they were given when confirmed unchanged
// (faces this machine lacks included), and a new colour comes back.
TEST_F(MainFormDialogs, FontDialogsKeepWhatIsUnchangedAndTakeTheColour) {
  auto f = shown();
  f->Settings.FontName = g("宋体");
  f->Settings.FontSize = 12;
  // Arbitrary values. Confirming the dialog unchanged must give each one back, the face included,
  // whether or not this machine has it.
  f->Settings.FontColor = 0x123456;
  f->Settings.FontCharset = 0x186;
  {
    OnModal<TFontDialog> ok([](TFontDialog* d) { d->BtnOk->click(); });
    f->BitBtn3->click();
  }
  EXPECT_EQ(f->Settings.FontName, g("宋体"));
  EXPECT_EQ(f->Settings.FontSize, 12);
  EXPECT_EQ(f->Settings.FontColor, 0x123456);
  EXPECT_EQ(f->Settings.FontCharset, 0x186);

  // The list face is kept to show that the colour change leaves the face alone.
  const AnsiString listFace = f->Settings.LvFontName;
  {
    OnModal<TFontDialog> red([](TFontDialog* d) {
      // The red entry is chosen by its item data, not by its position in the box.
      d->CbColor->setCurrentIndex(d->CbColor->findData(clRed));
      d->BtnOk->click();
    });
    f->N8->trigger();
  }
  EXPECT_EQ(f->Settings.LvFontColor, clRed);
  EXPECT_EQ(f->Settings.LvFontName, listFace);
  // The new colour reaches the list's palette, not just the settings.
  EXPECT_EQ(f->ListView1->palette().color(QPalette::Text), QColor(Qt::red));
}

// The print button's own dialog, printing to a file whose name is a link
// planted in a shared folder, leading to a private file of the user's: the
// link is replaced by the entry's PDF and the private file keeps its bytes.
TEST_F(MainFormDialogs, PrintingToAFileReplacesALinkAtItsName) {
  const std::string secret = tmp.file("secret.key");
  kvtest::writeBytes(secret, "private bytes of the user\n");
  ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
  fs::create_directories(tmp.file("shared"));
  const std::string chosen = tmp.file("shared/entry.pdf");
  // The name chosen for printing is a symbolic link to the private file.
  fs::create_symlink(secret, chosen);
  auto f = shown();
  lookUp(*f, g("般若"));
  // The entry is shown by selecting the first row if the look-up did not already show it.
  if (f->NrMemo->GetLineCount() == 0) f->ListView1->setCurrentItem(f->ListView1->topLevelItem(0));
  ASSERT_GT(f->NrMemo->GetLineCount(), 0);
  bool named = false;
  // Should the dialog ask whether to overwrite the name, the answer is yes.
  OnEachModal<QMessageBox> overwrite([&](QMessageBox* box) {
    if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
      yes->click();
    } else {
      ADD_FAILURE() << box->text().toStdString();
      box->reject();
    }
  });
  OnModal<QPrintDialog> print([&](QPrintDialog* d) {
    // The output file field found by object name; a missing or disabled field means printing to a
    // file is not offered.
    auto* name = d->findChild<QLineEdit*>("filename");
    if (!name || !name->isEnabled()) {
      ADD_FAILURE() << "no file to print to";
      d->reject();
      return;
    }
    named = true;
    name->setText(QString::fromStdString(chosen));
    d->accept();
  });
  f->BitBtn5->click();
  ASSERT_TRUE(named);
  EXPECT_EQ(kvtest::readBytes(secret), "private bytes of the user\n");
  // symlink_status does not follow links. A regular file here means the link itself was replaced,
  // not written through.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(chosen)));
  EXPECT_EQ(kvtest::readBytes(chosen).substr(0, 5), "%PDF-");
  // Only entry.pdf remains in the folder, so no temporary file was left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.file("shared")), {}), 1);
}
