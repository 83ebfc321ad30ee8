#include "mainform.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <tuple>

#include "bmpfile.h"
#include "finddialog.h"
#include "fzd.h"
#include "gbk.h"
#include "gifwriter.h"
#include "jpeg_bytes.h"
#include "mainform_fixture.h"
#include "mngform.h"
#include "modalwatch.h"
#include "paths.h"
#include "qzwriter.h"
#include "richpane.h"
#include "showmessage.h"
#include "test_support.h"
#include "uitexts.h"
#include "registry.h"
#include "zdentry.h"
#include "zdversion.h"

using namespace kv;
using namespace zdtest;
using kvtest::readBytes;

namespace {

// A downloaded dictionary whose titles file links to a file of the user's,
// with an import journal that would cut it to nothing: the file stays, the
// user is told once, and the window starts with the other dictionaries.
TEST_F(MainFormTest, ADictionaryLinkedOutOfItsFolderIsToldAndLeftUnopened) {
  kvtest::TempDir outside;
  const std::string victim = outside.file("notes.txt");
  writeBytes(victim, "the user's notes");
  writeDictionary(prog + "evil", "evil", true, {{"e", "x"}});
  fs::remove(prog + "evil/evil.tit");
  fs::create_symlink(victim, prog + "evil/evil.tit");
  writeBytes(prog + "evil/evil.idx.import", "ZanpelImport\r\n0\r\n0\r\n0\r\n");
  std::vector<QString> told;
  kvtest::OnModal<QMessageBox> watch([&](QMessageBox* box) {
    told.push_back(box->text());
    box->accept();
  });
  auto f = open();
  ASSERT_TRUE(waitFor([&] { return !told.empty(); }));
  EXPECT_TRUE(told[0].contains("evil"));
  EXPECT_EQ(kvtest::readBytes(victim), "the user's notes");
  ASSERT_EQ(f->Dictionaries.Count(), 2);
  EXPECT_FALSE(f->Dictionaries.At(0)->Opened());  // "evil" sorts first
  EXPECT_TRUE(f->Dictionaries.At(1)->Opened());
  lookUp(*f, g("般若"));
  EXPECT_FALSE(rows(f->ListView1).empty());
  // The start and a look-up behind it have run: one message in all.
  EXPECT_EQ(told.size(), 1u);
}

// An import killed under an earlier version of the program left a journal
// that gives sizes only, and the dictionary has been changed since: the
// start cuts nothing, moves the journal aside and says so, once.
TEST_F(MainFormTest, AJournalThatNoLongerFitsTheFilesIsSetAsideAndToldOnce) {
  writeDictionary(prog + "old", "old", true, {{g("般若"), "x"}, {g("般舟"), "y"}});
  const std::string journal = prog + "old/old.idx.import";
  writeBytes(journal, "ZanpelImport\r\n12\r\n2\r\n2\r\n");
  const std::string before =
      readBytes(prog + "old/old.idx") + readBytes(prog + "old/old.tit") + readBytes(prog + "old/old.nr");
  std::vector<QString> told;
  kvtest::OnModal<QMessageBox> watch([&](QMessageBox* box) {
    told.push_back(box->text());
    box->accept();
  });
  auto f = open();
  ASSERT_TRUE(waitFor([&] { return !told.empty(); }));
  EXPECT_TRUE(told[0].contains(QString::fromStdString(journal + ".aside"))) << told[0].toStdString();
  EXPECT_EQ(
      readBytes(prog + "old/old.idx") + readBytes(prog + "old/old.tit") + readBytes(prog + "old/old.nr"),
      before);
  EXPECT_FALSE(fs::exists(journal));
  ASSERT_EQ(f->Dictionaries.Count(), 2);
  lookUp(*f, g("般"));
  EXPECT_EQ(f->ListView1->topLevelItemCount(), 4);  // both dictionaries whole
  // A second start has nothing to tell.
  f->close();
  f.reset();
  auto again = open();
  lookUp(*again, g("般"));
  EXPECT_EQ(told.size(), 1u);
}

TEST_F(MainFormTest, LookUpListsRowsAndShowsTheEntryWithItsMarkup) {
  auto f = open();
  ASSERT_TRUE(f->FirstInstance());
  EXPECT_EQ(f->Dictionaries.Count(), 1);
  lookUp(*f, "  " + g("般") + " ");
  EXPECT_EQ(gbk::fromQString(f->Edit1->currentText()), g("般"));
  EXPECT_EQ(rows(f->ListView1), (std::vector<AnsiString>{g("般若"), g("般舟")}));
  EXPECT_EQ(f->StatusText(4), FormatUiText(GetUiText(20), {2}));
  EXPECT_EQ(gbk::fromQString(f->ListView1->headerItem()->text(0)), FormatUiText(GetUiText(22), {2}));

  f->ListView1->setCurrentItem(f->ListView1->topLevelItem(0));
  EXPECT_EQ(f->EntryTitle, g("般若"));
  auto it = items(*f);
  // The header with the key highlighted, then the explanation with the jump.
  const int doc = f->DocTextStyle;
  std::vector<std::pair<AnsiString, int>> want = {{g("【"), doc},
                                                  {g("般"), kKeyStyle},
                                                  {g("若】"), doc},
                                                  {g("智慧。参见"), doc},
                                                  {"(" + g("参见:"), doc},
                                                  {g("波罗蜜多"), kJumpStyle},
                                                  {")", doc},
                                                  {g("。"), doc},
                                                  {"FROM:" + g("【sample】"), kFromStyle},
                                                  {"", kRuleStyle},
                                                  {"", kRuleStyle}};
  EXPECT_EQ(it, want);
  EXPECT_EQ(f->StatusText(2), "1/2");
  EXPECT_EQ(f->StatusText(3), FormatUiText(GetUiText(25), {static_cast<int>(f->EntryText.size())}));

  // Enter in the look-up box looks up as the button does, whether it comes
  // to the combo box (which has the focus) or to its line edit.
  for (QWidget* target : {static_cast<QWidget*>(f->Edit1), static_cast<QWidget*>(f->Edit1->lineEdit())}) {
    f->ClearResults();
    f->Edit1->setEditText("prajna");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    ASSERT_TRUE(waitFor([&] { return !f->Searching; }));
    EXPECT_EQ(rows(f->ListView1), (std::vector<AnsiString>{"prajna"}));
  }
}

TEST_F(MainFormTest, RareCharacterBecomesAPictureAndAJumpLooksItsTargetUp) {
  auto f = open();
  lookUp(*f, "prajna");
  ASSERT_EQ(f->ListView1->topLevelItemCount(), 1);
  f->ListView1->setCurrentItem(f->ListView1->topLevelItem(0));
  bool pictured = false;
  for (const TLineInfo& li : f->NrMemo->Items())
    if (li.Kind == rpkQz && li.Text == "[A001]" && !li.Graphic.isNull()) pictured = true;
  EXPECT_TRUE(pictured);
  EXPECT_EQ(f->Entry.EntryPictures.size(), 1u);

  // The view is laid out: the jump has an id; following it looks up 般若.
  ASSERT_GT(f->NrMemo->JumpCount, 0);
  EXPECT_EQ(f->NrMemo->GetJumpString(f->NrMemo->FirstJumpNo), g("般若"));
  f->NrMemoJump(f->NrMemo->FirstJumpNo);
  ASSERT_TRUE(waitFor([&] { return !f->Searching; }));
  EXPECT_EQ(gbk::fromQString(f->Edit1->currentText()), g("般若"));
  EXPECT_EQ(rows(f->ListView1), (std::vector<AnsiString>{g("般若")}));
}

// Ctrl+Q reloads the rare characters from the "qz" folder that has the
// name now: one moved aside for a new one, or deleted and made again.
TEST_F(MainFormTest, CtrlQReloadsTheRareCharactersOfAReplacedFolder) {
  const std::string qz = prog + "qz";
  ASSERT_TRUE(writeQzArchive(qz + "/qz.dat", {{"Z999", "z", blackSquare()}}));
  auto f = open();
  f->show();
  QCoreApplication::processEvents();
  f->activateWindow();
  QApplication::setActiveWindow(f.get());
  auto pictured = [&] {
    lookUp(*f, "prajna");
    f->ListView1->setCurrentItem(f->ListView1->topLevelItem(0));
    for (const TLineInfo& li : f->NrMemo->Items())
      if (li.Kind == rpkQz && li.Text == "[A001]" && !li.Graphic.isNull()) return true;
    return false;
  };
  auto reload = [&] {
    QTest::keyClick(f->Edit1, Qt::Key_Q, Qt::ControlModifier);
    QCoreApplication::processEvents();  // the load is queued
  };
  EXPECT_FALSE(pictured());

  fs::rename(qz, qz + ".old");
  fs::create_directory(qz);
  ASSERT_TRUE(writeQzArchive(qz + "/qz.dat", {{"A001", "a", blackSquare()}}));
  reload();
  EXPECT_TRUE(pictured()) << "after the folder was moved aside for a new one";

  fs::remove_all(qz);
  fs::create_directory(qz);
  ASSERT_TRUE(writeQzArchive(qz + "/qz.dat", {{"Z999", "z", blackSquare()}}));
  reload();
  EXPECT_FALSE(pictured()) << "after the folder was deleted and made again";
  ASSERT_TRUE(writeQzArchive(qz + "/qz.dat", {{"A001", "a", blackSquare()}}));
  reload();
  EXPECT_TRUE(pictured()) << "after the new folder's archive changed";
}

TEST_F(MainFormTest, HistoryStepsLookUpOlderAndNewerWordsWithoutReordering) {
  auto f = open();
  for (const char* w : {"a", "b", "c"}) lookUp(*f, w);  // history c, b, a
  ASSERT_EQ(f->History.Items, (std::vector<AnsiString>{"c", "b", "a"}));
  ASSERT_EQ(f->HistoryPos, 1);
  f->PrevItem->trigger();
  ASSERT_TRUE(waitFor([&] { return !f->Searching; }));
  EXPECT_EQ(f->LastKey(), "a");
  EXPECT_EQ(f->HistoryPos, 2);
  f->PrevItem->trigger();  // at the oldest: nothing
  EXPECT_EQ(f->HistoryPos, 2);
  f->NextItem->trigger();
  ASSERT_TRUE(waitFor([&] { return !f->Searching; }));
  EXPECT_EQ(f->LastKey(), "b");
  EXPECT_EQ(f->History.Items, (std::vector<AnsiString>{"c", "b", "a"}));
  EXPECT_EQ(readBytes(prog + "history.txt"), "c\r\nb\r\na\r\n");
}

TEST_F(MainFormTest, MessagesForEmptyWordMissingDictionaryAndSelection) {
  Messages m;
  auto f = open();
  lookUp(*f, "   ");
  f->BitBtn2Click();  // nothing selected in the view
  f->Dictionaries.At(0)->Selected = false;
  lookUp(*f, "x");
  EXPECT_EQ(m.texts, (std::vector<AnsiString>{GetUiText(17), GetUiText(27), GetUiText(18)}));
}

TEST_F(MainFormTest, BrowseListShowsADictionarysEntries) {
  auto f = open();
  ASSERT_EQ(rows(f->ListView2), (std::vector<AnsiString>{"sample"}));
  f->ListView2->setCurrentItem(f->ListView2->topLevelItem(0));  // still dictionaries: no entry
  EXPECT_TRUE(f->EntryTitle.empty());
  f->ListView2DblClick();
  EXPECT_FALSE(f->BrowseListsDictionaries);
  EXPECT_EQ(f->ListView2->topLevelItemCount(), 4);
  EXPECT_EQ(gbk::fromQString(f->ListView2->headerItem()->text(0)), FormatUiText(GetUiText(22), {4}));
  f->ListView2->setCurrentItem(f->ListView2->topLevelItem(2));
  EXPECT_EQ(f->EntryTitle, g("波罗蜜多"));
  EXPECT_EQ(f->StatusText(2), "3/4");
}

TEST_F(MainFormTest, FindWrapsThroughTheLinesAndSaysWhenNothingIsThere) {
  Messages m;
  auto f = open();
  lookUp(*f, "prajna");
  f->ListView1->setCurrentItem(f->ListView1->topLevelItem(0));
  f->FindDialog1->SetFindText(g("般若"));
  f->FindDialog1Find();
  const int first = f->LastFoundLine;
  ASSERT_GE(first, 0);
  EXPECT_TRUE(f->NrMemo->SelectionExists());
  EXPECT_EQ(f->NrMemo->GetSelText(), g("般若"));
  f->FindNextInEntry();  // the only hit: wraps to the same line
  EXPECT_EQ(f->LastFoundLine, first);
  f->FindDialog1->SetFindText("zzz");
  f->FindDialog1Find();
  EXPECT_EQ(m.texts, (std::vector<AnsiString>{"Not Find!"}));
}

TEST_F(MainFormTest, SaveTextPagesAsBitmapsAndFavourites) {
  Messages m;
  auto f = open();
  lookUp(*f, g("波罗蜜多"));
  f->ListView1->setCurrentItem(f->ListView1->topLevelItem(0));
  AnsiString proposed;
  f->AskSaveFile = [&](const AnsiString& p) {
    proposed = p;
    return std::optional<AnsiString>(tmp.path() + "/entry.txt");
  };
  f->BitBtn6Click();
  EXPECT_EQ(proposed, g("波罗蜜多"));
  EXPECT_NE(readBytes(tmp.path() + "/entry.txt").find(g("到彼岸")), std::string::npos);

  f->PageBitmapDir = tmp.path() + "/";
  f->PrintToBmpExecute();
  EXPECT_EQ(readBytes(tmp.path() + "/波罗蜜多1.bmp").substr(0, 2), "BM");

  EXPECT_TRUE(m.texts.empty());
  f->N33Click();
  f->N33Click();
  EXPECT_EQ(readBytes(prog + "ReUse.txt"), g("波罗蜜多") + "\r\n" + g("波罗蜜多") + "\r\n");
}

TEST_F(MainFormTest, StartWordIsLookedUpAndASecondStartForwardsItsWord) {
  // The program's own block: a second start of the real program finds us.
  start.BlockName = AnsiString(kInstanceBlockName);
  auto f = open(g("般"));
  ASSERT_TRUE(f->FirstInstance()) << "the test's own session folder holds no other dictionary";
  ASSERT_TRUE(waitFor([&] { return !f->Searching; }));
  EXPECT_EQ(f->ListView1->topLevelItemCount(), 2);

  // The word has a blank: it arrives whole.
  QProcess second;
  second.start(QStringLiteral(KV_ZANPEL_EXE), {QStringLiteral("pra jna")});
  ASSERT_TRUE(second.waitForStarted());
  ASSERT_TRUE(waitFor([&] { return second.state() == QProcess::NotRunning; }));
  EXPECT_EQ(second.exitCode(), 0);
  ASSERT_TRUE(waitFor([&] { return !f->Searching; }));
  EXPECT_EQ(f->Edit1->currentText(), QStringLiteral("pra jna"));
  EXPECT_EQ(f->LastKey(), "pra jna");
  EXPECT_EQ(f->ListView1->topLevelItemCount(), 0);

  // Once the first has closed, a new start is a first instance again.
  f->close();
  f.reset();
  auto again = open();
  EXPECT_TRUE(again->FirstInstance());
}

TEST_F(MainFormTest, StoredLookIsAppliedAtStartAndTheSanskritFontToggles) {
  {
    ZdSettings stored(start.RegistryRoot);
    stored.LoadSettings("Zanpel");
    stored.AlwaysOnTop = true;
    stored.DispFw = true;
    stored.FontName = "Serif";
    ASSERT_TRUE(stored.SaveSettings());
  }
  auto f = open();
  EXPECT_TRUE(f->SpeedButton1->isChecked());
  EXPECT_TRUE(f->MENU_AlwaysOnTop->isChecked());
  EXPECT_TRUE(f->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(f->SpeedButton5->isChecked());
  TFontInfo& doc = f->FStyle1.GetTextStyle(f->DocTextStyle);
  EXPECT_EQ(doc.FontName, "Diacritic");
  EXPECT_EQ(f->FStyle1.GetTextStyle(kKeyStyle).FontName, "Serif");
  f->SpeedButton5Click();
  EXPECT_FALSE(f->SpeedButton5->isChecked());
  EXPECT_EQ(doc.FontName, "Serif");
  EXPECT_FALSE(f->Settings.DispFw);
}

TEST_F(MainFormTest, WordMessageDuringALookUpOnlyFillsTheBox) {
  Messages m;
  auto f = open();
  f->Edit1->setEditText(gbk::toQString(g("般")));
  f->BitBtn1Click();
  ASSERT_TRUE(f->Searching);  // its end comes through the event loop
  EXPECT_EQ(f->Instance.WMCopyData(CopyDataMessage{1, 0, std::string("prajna\0tail", 11)}), 1);
  EXPECT_EQ(f->Edit1->currentText(), QStringLiteral("prajna"));
  ASSERT_TRUE(waitFor([&] { return !f->Searching; }));
  EXPECT_EQ(f->LastKey(), g("般"));
  EXPECT_EQ(f->ListView1->topLevelItemCount(), 2);
  // An empty word empties the box and asks for one.
  EXPECT_EQ(f->Instance.WMCopyData(CopyDataMessage{1, 0, ""}), 1);
  EXPECT_TRUE(f->Edit1->currentText().isEmpty());
  EXPECT_EQ(m.texts, (std::vector<AnsiString>{GetUiText(17)}));
  // A word that arrives after the window has closed asks nothing.
  f->close();
  EXPECT_EQ(f->Instance.WMCopyData(CopyDataMessage{1, 0, "late"}), 1);
  EXPECT_EQ(m.texts.size(), 1u);
}

TEST_F(MainFormTest, SearchModeFromTheMenuLastsOnlyThisRunButTheLookIsStored) {
  {
    auto f = open();
    f->MENU_Include->trigger();
    EXPECT_TRUE(f->MENU_Include->isChecked());
    EXPECT_FALSE(f->MENU_Normal->isChecked());
    EXPECT_EQ(f->Settings.SearchType, 2);
    f->SpeedButton6Click();  // full text: stored at close
    f->close();
  }
  auto f = open();
  EXPECT_EQ(f->Settings.SearchType, 0);
  EXPECT_TRUE(f->MENU_Normal->isChecked());
  EXPECT_TRUE(f->Settings.SearchAll);
  EXPECT_TRUE(f->SpeedButton6->isChecked());
  EXPECT_TRUE(f->MENU_SearchAll->isChecked());
}

TEST_F(MainFormTest, ClosingDuringALookUpStopsItBeforeTheDictionariesGo) {
  std::vector<std::pair<std::string, std::string>> many;
  for (int i = 0; i < 40000; ++i) many.emplace_back("w" + std::to_string(i), std::string(200, 'x'));
  writeDictionary(prog + "big", "big", true, many);
  auto f = open();
  f->Settings.SearchAll = true;  // explanations too: a long scan
  f->Edit1->setEditText("zzz");
  f->BitBtn1Click();
  EXPECT_TRUE(f->Searching);
  f->close();
  EXPECT_FALSE(f->Searching);
  EXPECT_EQ(f->Dictionaries.Count(), 0);
}

TEST_F(MainFormTest, NewDictionaryGetsItsMenuItemAndBrowseRows) {
  auto f = open();
  const int menuItems = static_cast<int>(f->MENU_Option->actions().size());
  Fzd* d = f->CreateDictionary("fresh");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(f->Dictionaries.Count(), 2);
  EXPECT_EQ(static_cast<int>(f->MENU_Option->actions().size()), menuItems + 1);
  EXPECT_EQ(f->MENU_Option->actions().back()->text(), QStringLiteral("&2.fresh"));
  EXPECT_EQ(f->ComboBox1->count(), 2);
  EXPECT_EQ(rows(f->ListView2), (std::vector<AnsiString>{"sample", "fresh"}));
  // Empty, it does not open: its item is disabled and it is not counted.
  EXPECT_FALSE(f->MENU_Option->actions().back()->isEnabled());
  EXPECT_EQ(f->StatusText(0), FormatUiText(GetUiText(16), {1, 1}));
  // Toggled, it is selected for look-ups and its description written.
  f->ToggleDictionary(d);
  EXPECT_TRUE(d->Selected);
  EXPECT_NE(readBytes(path::toFs(d->IniFileName)).find("SELECTED=1"), std::string::npos);
}

TEST_F(MainFormTest, HoldingF3AndPressingMOpensDictionaryManagement) {
  auto f = open();
  lookUp(*f, g("波罗蜜多"));
  auto key = [&](QEvent::Type type, int k) {
    QKeyEvent e(type, k, Qt::NoModifier);
    QCoreApplication::sendEvent(f->ListView1, &e);
  };
  {
    kvtest::NoDialog none;
    key(QEvent::KeyPress, Qt::Key_M);  // M alone: nothing
    QCoreApplication::processEvents();
    EXPECT_EQ(none.shown, 0);
  }
  // Browsing the dictionary chosen there lists its records.
  int shown = 0;
  kvtest::OnModal<TMngForm> choose([&](TMngForm* m) {
    ++shown;
    m->SelCdLv->setCurrentItem(m->SelCdLv->topLevelItem(0));
    m->BitBtn6->click();
  });
  key(QEvent::KeyPress, Qt::Key_F3);
  key(QEvent::KeyPress, Qt::Key_M);
  key(QEvent::KeyRelease, Qt::Key_M);
  key(QEvent::KeyRelease, Qt::Key_F3);
  QCoreApplication::processEvents();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(rows(f->ListView1).size(), 4u);
  kvtest::NoDialog none;
  key(QEvent::KeyPress, Qt::Key_M);  // F3 let go
  QCoreApplication::processEvents();
  EXPECT_EQ(none.shown, 0);
}

#ifdef KV_MAKE_SAMPLE
TEST_F(MainFormTest, SampleDictionaryShowsPicturesAndRareCharacters) {
  ASSERT_NO_FATAL_FAILURE(useSample());
  Messages m;
  auto f = open();
  f->resize(739, 455);
  f->show();
  lookUp(*f, g("莲花"));
  ASSERT_EQ(f->ListView1->topLevelItemCount(), 1);
  f->ListView1->setCurrentItem(f->ListView1->topLevelItem(0));
  int pictures = 0;
  for (const TLineInfo& li : f->NrMemo->Items()) pictures += li.Kind == rpkPicture;
  EXPECT_EQ(pictures, 1);
  lookUp(*f, g("罕用字"));
  f->ListView1->setCurrentItem(f->ListView1->topLevelItem(0));
  int rare = 0;
  for (const TLineInfo& li : f->NrMemo->Items()) rare += li.Kind == rpkQz;
  EXPECT_EQ(rare, 2);
  EXPECT_TRUE(m.texts.empty());
  f->ConcatOutput = true;
  lookUp(*f, g("莲花"));
  f->ListView1->setCurrentItem(f->ListView1->topLevelItem(0));
  QCoreApplication::processEvents();
  if (const char* out = std::getenv("KV_SAMPLE_SCREENSHOT"))
    f->grab().toImage().save(QString::fromLocal8Bit(out));
}

TEST_F(MainFormTest, SampleLookUpShowsTheEntryInTheWindow) {
  ASSERT_NO_FATAL_FAILURE(useSample());
  Messages m;
  auto f = open();
  f->resize(739, 455);
  f->show();
  lookUp(*f, g("般若"));
  ASSERT_GE(f->ListView1->topLevelItemCount(), 1);
  EXPECT_EQ(rows(f->ListView1).front(), g("般若"));
  f->ListView1->setCurrentItem(f->ListView1->topLevelItem(0));
  EXPECT_EQ(f->EntryTitle, g("般若"));
  EXPECT_EQ(f->EntryDictName, g("佛学小辞典"));
  QCoreApplication::processEvents();
  const QImage shot = f->grab().toImage();
  EXPECT_EQ(shot.size(), QSize(739, 455));
  if (const char* out = std::getenv("KV_SAMPLE_LOOKUP_SCREENSHOT")) shot.save(QString::fromLocal8Bit(out));
  EXPECT_TRUE(m.texts.empty());
}
#endif

TEST_F(MainFormTest, WindowRendersItsControlsAndEntry) {
  auto f = open();
  f->resize(739, 455);
  f->show();
  lookUp(*f, g("般"));
  f->ListView1->setCurrentItem(f->ListView1->topLevelItem(0));
  QCoreApplication::processEvents();
  QImage shot = f->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.size(), QSize(739, 455));
  if (const char* out = std::getenv("KV_SCREENSHOT")) shot.save(QString::fromLocal8Bit(out));
  // The entry view paints something besides its background.
  QImage view = f->NrMemo->grab().toImage();
  const QRgb bg = view.pixel(view.width() - 2, view.height() - 2);
  int ink = 0;
  for (int y = 0; y < view.height(); ++y)
    for (int x = 0; x < view.width(); ++x) ink += view.pixel(x, y) != bg;
  EXPECT_GT(ink, 100);
}

// The view paints in its viewport, which covers the scroll area opaquely:
// an entry shown must repaint the viewport itself, or the window keeps the
// old picture until something else exposes it.
TEST_F(MainFormTest, ShowingAnEntryRepaintsTheEntryView) {
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  auto f = open();
  f->resize(739, 455);
  f->show();
  lookUp(*f, g("般"));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  f->NrMemo->viewport()->installEventFilter(&counter);
  const int before = counter.paints;
  f->ListView1->setCurrentItem(f->ListView1->topLevelItem(0));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_GT(counter.paints, before);
  f->NrMemo->viewport()->removeEventFilter(&counter);
}

}  // namespace

TEST_F(MainFormTest, StartRegistersPathAndVersionForTheReader) {
  auto f = open();
  TRegistry reg(start.RegistryRoot);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Torv\\Zanpel", false));
  EXPECT_EQ(reg.ReadString("ExeFile"), path::fromFs(QCoreApplication::applicationFilePath().toStdString()));
  // The reader counts a dictionary only above version 3.0.
  EXPECT_EQ(reg.ReadInteger("Version"), CompiledVersion().Number());
  EXPECT_GT(CompiledVersion().Number(), 0x30000);
}

// Two names that differ only in a character's second byte (0x41 'A' against
// 0x61 'a') are two dictionaries: choosing one in the browse box lists it.
TEST_F(MainFormTest, BrowseBoxTellsNamesApartBySecondBytes) {
  const std::string upperName = "\x81\x41", lowerName = "\x81\x61";
  for (const auto& [file, name, title] :
       {std::tuple<std::string, std::string, std::string>{"u", upperName, "one"}, {"l", lowerName, "two"}}) {
    writeDictionary(prog + file, file, false, {{title, "x"}});
    writeBytes(prog + file + "/" + file + ".ini", "[Zanpel]\r\nNAME=" + name + "\r\nINDEXFILE=" + file +
                                                      ".idx\r\nTITLEFILE=" + file + ".tit\r\nNRFILE=" + file +
                                                      ".nr\r\nSELECTED=0\r\n");
  }
  auto f = open();
  ASSERT_EQ(f->Dictionaries.Count(), 3);
  for (const auto& [name, title] :
       {std::pair<std::string, std::string>{upperName, "one"}, {lowerName, "two"}}) {
    f->ComboBox1->setCurrentText(gbk::toQString(name));
    f->ComboBox1Click();
    EXPECT_EQ(rows(f->ListView2), (std::vector<AnsiString>{title}));
  }
}

namespace {

// Every row of both lists shows one of three icons made once: a new icon
// per row cost tens of kilobytes each.
TEST_F(MainFormTest, RowsOfBothListsShareTheirIcons) {
  auto f = open();
  f->ListView2->setCurrentItem(f->ListView2->topLevelItem(0));
  f->ListView2DblClick();  // the browse list of the sample's entries
  lookUp(*f, g("般"));
  ASSERT_EQ(f->ListView2->topLevelItemCount(), 4);
  ASSERT_EQ(f->ListView1->topLevelItemCount(), 2);
  const qint64 plain = f->ListView2->topLevelItem(0)->icon(0).cacheKey();
  for (QTreeWidget* list : {f->ListView1, f->ListView2})
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      EXPECT_EQ(list->topLevelItem(i)->icon(0).cacheKey(), plain) << i;
  f->ListView1->setCurrentItem(f->ListView1->topLevelItem(1));
  const qint64 chosen = f->ListView1->topLevelItem(1)->icon(0).cacheKey();
  EXPECT_NE(chosen, plain);
  f->ListView2->setCurrentItem(f->ListView2->topLevelItem(3));
  EXPECT_EQ(f->ListView2->topLevelItem(3)->icon(0).cacheKey(), chosen);
  f->ListView1->setCurrentItem(f->ListView1->topLevelItem(0));
  EXPECT_EQ(f->ListView1->topLevelItem(1)->icon(0).cacheKey(), plain);
}

// A look-up with many hits reaches the window in slices: rows appear while
// the event loop keeps turning, and a stop pressed after the first rows ends
// the look-up after the few hits already queued, the rows in record order.
TEST_F(MainFormTest, ManyHitsArriveInSlicesAndAStopActsMidway) {
  std::vector<std::pair<std::string, std::string>> many;
  for (int i = 0; i < 40000; ++i) many.emplace_back("w" + std::to_string(i), "x");
  writeDictionary(prog + "big", "big", true, many);
  auto f = open();
  f->Edit1->setEditText("w");
  f->BitBtn1Click();
  // The scan runs ahead while the window is busy elsewhere: its hits wait
  // until the queue is full.
  QElapsedTimer busy;
  busy.start();
  while (!f->SearchThread->ScanWaitsForRoom()) {
    ASSERT_LT(busy.elapsed(), 60000) << "the scan never filled the queue";
    QThread::msleep(1);
  }
  ASSERT_TRUE(waitFor([&] { return f->ListView1->topLevelItemCount() > 0; }));
  const int firstSeen = f->ListView1->topLevelItemCount();
  EXPECT_LT(firstSeen, 40000) << "the hits came in one batch";
  EXPECT_TRUE(f->Searching);
  EXPECT_EQ(gbk::fromQString(f->ListView1->headerItem()->text(0)), FormatUiText(GetUiText(22), {firstSeen}));
  f->BitBtn1Click();  // the stop button
  ASSERT_TRUE(waitFor([&] { return !f->Searching; }));
  const int n = f->ListView1->topLevelItemCount();
  EXPECT_LT(n, 40000) << "the stop did not act";
  EXPECT_GE(n, firstSeen);
  EXPECT_EQ(f->StatusText(4), FormatUiText(GetUiText(20), {n}));
  for (int i = 0; i < n; ++i)
    ASSERT_EQ(RowRecord(f->ListView1->topLevelItem(i)->data(0, Qt::UserRole).toUInt()), i) << i;
}

// An entry naming many missing pictures shows one message, for the first;
// every missing one is drawn as its text.
TEST_F(MainFormTest, OnlyTheFirstMissingPictureOfAnEntryShowsAMessage) {
  writeDictionary(prog + "pics", "pics", true,
                  {{"pics", "<PIC>m1.gif</PIC>a<PIC>m2.gif</PIC>b<PIC>m3.gif</PIC>"}});
  auto f = open();
  Messages messages;
  lookUp(*f, "pics");
  ASSERT_EQ(f->ListView1->topLevelItemCount(), 1);
  f->ListView1->setCurrentItem(f->ListView1->topLevelItem(0));
  EXPECT_EQ(messages.texts, (std::vector<AnsiString>{"Open Picture Error:" + prog + "pics/images/m1.gif"}));
  int shown = 0;
  for (const auto& [text, style] : items(*f)) shown += text.starts_with("[PIC:m");
  EXPECT_EQ(shown, 3);
  // Shown again: one message again.
  f->ShowEntry();
  EXPECT_EQ(messages.texts.size(), 2u);
}

// Pictures saved in CMYK (inverted, as Adobe's writers store it) and in
// YCCK are shown in their colours, each on its line, with no message.
TEST_F(MainFormTest, CmykPicturesOfAnEntryShowInTheirColours) {
  const unsigned char red[4] = {0, 255, 255, 0}, blue[4] = {255, 255, 0, 0};
  writeDictionary(prog + "cmyk", "cmyk", true, {{"cmyk", "<PIC>c.jpg</PIC>\r\n<PIC>y.JPG</PIC>"}});
  fs::create_directories(prog + "cmyk/images");
  writeBytes(prog + "cmyk/images/c.jpg", kvtest::makeCmykJpeg(40, 30, red, JCS_CMYK, true));
  writeBytes(prog + "cmyk/images/y.JPG", kvtest::makeCmykJpeg(24, 20, blue, JCS_YCCK, true));
  auto f = open();
  f->resize(739, 455);
  f->show();
  Messages messages;
  lookUp(*f, "cmyk");
  ASSERT_EQ(f->ListView1->topLevelItemCount(), 1);
  f->ListView1->setCurrentItem(f->ListView1->topLevelItem(0));
  QCoreApplication::processEvents();
  EXPECT_TRUE(messages.texts.empty());
  const QImage view = f->NrMemo->viewport()->grab().toImage();
  std::vector<QRgb> colours;
  for (const TDrawLineInfo& line : f->NrMemo->DrawLines) {
    if (f->NrMemo->ItemOf(line)->Kind != rpkPicture) continue;
    EXPECT_TRUE(line.StartsLine);
    colours.push_back(view.pixel(line.Left + line.Width / 2, line.Top + line.Height / 2));
  }
  ASSERT_EQ(colours.size(), 2u);
  for (auto [got, want] : {std::pair{colours[0], qRgb(255, 0, 0)}, std::pair{colours[1], qRgb(0, 0, 255)}}) {
    EXPECT_NEAR(qRed(got), qRed(want), 8);
    EXPECT_NEAR(qGreen(got), qGreen(want), 8);
    EXPECT_NEAR(qBlue(got), qBlue(want), 8);
  }
}

// The entry shows the explanation's own line breaks, no more and no fewer,
// wherever the highlight of the looked-up word, a jump, a picture or a rare
// character cuts the text.
TEST_F(MainFormTest, TheEntryShowsTheExplanationsLineBreaksWhereverItIsCut) {
  struct Case {
    const char* text;
    std::vector<const char*> want;  // the explanation's lines as laid out
  };
  const std::vector<Case> cases = {
      {"甲乙\r\n丙丁\r\n戊己", {"甲乙", "丙丁", "戊己"}},
      {"第三行乙\r\n\r\n乙第五行", {"第三行乙", "", "乙第五行"}},
      {"乙\r\n\r\n\r\n乙", {"乙", "", "", "乙"}},
      {"乙尾\r\n丙", {"乙尾", "丙"}},
      {"甲乙\n丙\r丁", {"甲乙", "丙", "丁"}},
      {"末乙\r\n", {"末乙"}},
      {"末乙\r\n\r\n", {"末乙", ""}},
      {"\r\n首乙", {"", "首乙"}},
      {"<SEEALSO>乙</SEEALSO>\r\n下", {"(参见:乙)", "下"}},
      {"上\r\n<SEEALSO>甲</SEEALSO>\r\n\r\n下", {"上", "(参见:甲)", "", "下"}},
      {"<PIC>p.gif</PIC>\r\n下乙", {"<pic>", "下乙"}},
      {"<PIC>none.gif</PIC>\r\n下乙", {"[PIC:none.gif]", "下乙"}},
      {"[A001]\r\n乙", {"[A001]", "乙"}},
      {"乙\r\n[A001]\r\n\r\n乙", {"乙", "[A001]", "", "乙"}},
      // Pictures side by side make one line; a break between them, or
      // between a picture and a rare character, gives each its own.
      {"上\r\n<PIC>p.gif</PIC>\r\n<PIC>q.bmp</PIC>\r\n下乙", {"上", "<pic>", "<pic>", "下乙"}},
      {"<PIC>p.gif</PIC>\r\n<PIC>q.bmp</PIC>\r\n<PIC>p.gif</PIC>乙", {"<pic>", "<pic>", "<pic>", "乙"}},
      {"乙<PIC>p.gif</PIC><PIC>q.bmp</PIC>\r\n<PIC>p.gif</PIC>", {"乙", "<pic><pic>", "<pic>"}},
      {"乙\r\n<PIC>p.gif</PIC>\r\n\r\n<PIC>q.bmp</PIC>", {"乙", "<pic>", "", "<pic>"}},
      {"\r\n<PIC>p.gif</PIC>\r\n<PIC>q.bmp</PIC>乙", {"", "<pic>", "<pic>", "乙"}},
      {"<PIC>p.gif</PIC>\r\n[A001]乙", {"<pic>", "[A001]乙"}},
      {"<PIC>p.gif</PIC>[A001]乙", {"<pic>[A001]乙"}},
      {"[A001]\r\n<PIC>p.gif</PIC>乙", {"[A001]", "<pic>", "乙"}},
      {"乙[A001]<PIC>p.gif</PIC>", {"乙[A001]", "<pic>"}},
      {"<PIC>none.gif</PIC>\r\n<PIC>p.gif</PIC>乙", {"[PIC:none.gif]", "<pic>", "乙"}},
      {"<PIC>p.gif</PIC>\r\n<PIC>none.gif</PIC>乙", {"<pic>", "[PIC:none.gif]乙"}},
  };
  std::vector<std::pair<std::string, std::string>> entries;
  for (std::size_t i = 0; i < cases.size(); ++i)
    entries.emplace_back(g("乙") + std::to_string(i), g(cases[i].text));
  writeDictionary(prog + "lines", "lines", true, entries);
  fs::create_directories(prog + "lines/images");
  writeBytes(prog + "lines/images/p.gif", blackSquare());
  QImage wide(20, 6, QImage::Format_RGB32);
  wide.fill(Qt::blue);
  writeBytes(prog + "lines/images/q.bmp", EncodeBmp(wide));
  auto f = open();
  f->show();
  f->resize(1000, 600);  // no line wraps
  QCoreApplication::processEvents();
  Messages messages;  // the missing picture's
  lookUp(*f, g("乙"));
  ASSERT_EQ(f->ListView1->topLevelItemCount(), static_cast<int>(cases.size()));
  for (int row = 0; row < f->ListView1->topLevelItemCount(); ++row) {
    f->ListView1->setCurrentItem(f->ListView1->topLevelItem(row));
    const std::size_t i = std::stoul(f->EntryTitle.substr(g("乙").size()));
    ASSERT_LT(i, cases.size());
    SCOPED_TRACE(cases[i].text);
    // The explanation lies between the first two rules.
    const std::vector<AnsiString> all = shownLines(*f->NrMemo);
    const auto rule1 = std::find(all.begin(), all.end(), "---");
    ASSERT_NE(rule1, all.end());
    const auto rule2 = std::find(rule1 + 1, all.end(), "---");
    ASSERT_NE(rule2, all.end());
    std::vector<AnsiString> want;
    for (const char* line : cases[i].want) want.push_back(g(line));
    EXPECT_EQ(std::vector<AnsiString>(rule1 + 1, rule2), want);
    // The header and the tail stand as they were.
    EXPECT_EQ(std::vector<AnsiString>(all.begin(), rule1),
              std::vector<AnsiString>{g("【") + f->EntryTitle + g("】")});
    EXPECT_EQ(std::vector<AnsiString>(rule2, all.end()),
              (std::vector<AnsiString>{"---", "FROM:" + g("【lines】"), "---", "", ""}));
  }
}

}  // namespace
