// What the main window keeps and shows between commands: selections in a
// read-only install, the F3 state, the progress bar, the status panels, the
// history of a handed-over word and the help commands.
#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

#include "langid.h"
#include "mainform_fixture.h"
#include "mngform.h"
#include "modalwatch.h"
#include "zdlist.h"

using namespace kv;
using namespace zdtest;
using kvtest::readBytes;

namespace {

// The menu item of the dictionary at index i of the window's list.
QAction* dictionaryItem(TForm1& f, int i) {
  const QList<QAction*> items = f.MENU_Option->actions();
  return items[items.size() - f.Dictionaries.Count() + i];
}

}  // namespace

TEST_F(MainFormTest, AReadOnlyInstallKeepsSelectionsAcrossARestartAndReportsAFileOnce) {
  // The bundled dictionary "sample" (selected) and one of the user's own,
  // made earlier in the data folder.
  const std::string user = tmp.path() + "/data/Zanpel";
  writeDictionary(user + "/mine", "mine", false, {{"m", "x"}});
  const std::string bundledIni = prog + "sample/sample.ini";
  const std::string bundledBytes = readBytes(bundledIni);
  kvtest::ReadOnlyFolder readOnly(prog);
  Messages messages;
  {
    auto f = open();
    ASSERT_EQ(f->Dictionaries.Names(), (std::vector<AnsiString>{"sample", "mine"}));
    dictionaryItem(*f, 0)->trigger();  // the bundled one off: its file takes nothing
    EXPECT_EQ(messages.texts, std::vector<AnsiString>{FormatUiText(GetUiText(31), {bundledIni})});
    dictionaryItem(*f, 1)->trigger();  // the user's one on
    dictionaryItem(*f, 0)->trigger();
    dictionaryItem(*f, 0)->trigger();  // off again: named once only
    EXPECT_EQ(messages.texts.size(), 1u);
    EXPECT_FALSE(dictionaryItem(*f, 0)->isChecked());
    EXPECT_TRUE(dictionaryItem(*f, 1)->isChecked());
    EXPECT_EQ(f->StatusText(0), FormatUiText(GetUiText(16), {2, 1}));
    // A new dictionary goes to the data folder and names no bundled file.
    ASSERT_NE(f->CreateDictionary("fresh"), nullptr);
    EXPECT_EQ(messages.texts.size(), 1u);
    EXPECT_TRUE(fs::exists(user + "/fresh/fresh.ini"));
    f->close();
  }
  EXPECT_EQ(readBytes(bundledIni), bundledBytes);

  auto f = open();
  ASSERT_EQ(f->Dictionaries.Names(), (std::vector<AnsiString>{"sample", "fresh", "mine"}));
  EXPECT_FALSE(f->Dictionaries.At(0)->Selected);
  EXPECT_FALSE(dictionaryItem(*f, 0)->isChecked());
  EXPECT_TRUE(f->Dictionaries.At(2)->Selected);
  EXPECT_TRUE(dictionaryItem(*f, 2)->isChecked());
  EXPECT_EQ(messages.texts.size(), 1u);
}

TEST_F(MainFormTest, F3HeldEndsWhenTheProgramOrItsWindowLosesTheKeys) {
  auto f = open();
  QLineEdit* box = f->Edit1->lineEdit();
  const std::pair<const char*, std::function<void()>> ways[] = {
      {"application inactive",
       [] {
         QApplicationStateChangeEvent e(Qt::ApplicationInactive);
         QCoreApplication::sendEvent(qApp, &e);
       }},
      {"window deactivated",
       [&] {
         QEvent e(QEvent::WindowDeactivate);
         QCoreApplication::sendEvent(f.get(), &e);
       }},
  };
  for (const auto& [name, leave] : ways) {
    box->clear();
    QKeyEvent f3(QEvent::KeyPress, Qt::Key_F3, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &f3);
    leave();  // F3 is let go in another program
    kvtest::NoDialog none;
    QKeyEvent m(QEvent::KeyPress, Qt::Key_M, Qt::NoModifier, QStringLiteral("m"));
    QCoreApplication::sendEvent(box, &m);
    QCoreApplication::processEvents();
    EXPECT_EQ(none.shown, 0) << name;
    EXPECT_EQ(box->text(), QStringLiteral("m")) << name;
  }
}

TEST_F(MainFormTest, ProgressBarStandsEmptyBetweenDictionaries) {
  auto f = open();
  f->Edit1->setEditText(gbk::toQString(g("般")));
  f->BitBtn1Click();
  // Before the first report: empty, not the busy animation of maximum 0.
  EXPECT_GT(f->ProgressBar->maximum(), 0);
  EXPECT_EQ(f->ProgressBar->value(), 0);
  f->Progress.Store(0, 2, 4);
  f->Timer1Timer();
  EXPECT_EQ(f->ProgressBar->maximum(), 4);
  EXPECT_EQ(f->ProgressBar->value(), 2);
  // A dictionary's final report.
  f->Progress.Store(-1, 0, 0);
  f->Timer1Timer();
  EXPECT_GT(f->ProgressBar->maximum(), 0);
  EXPECT_EQ(f->ProgressBar->value(), 0);
  ASSERT_TRUE(waitFor([&] { return !f->Searching; }));
}

TEST_F(MainFormTest, StatusPanelsShowLanguageTextsAsPlainText) {
  fs::create_directories(prog + "1033");
  writeBytes(prog + "1033/lang.ini", "[Zanpel]\r\n16=<b>%d</b>/%d\r\n");
  setUserDefaultLangIDForTests(1033);
  auto f = open();
  setUserDefaultLangIDForTests(std::nullopt);
  for (QLabel* panel : f->StatusPanels) EXPECT_EQ(panel->textFormat(), Qt::PlainText);
  EXPECT_EQ(f->StatusPanels[0]->text(), QStringLiteral("<b>1</b>/1"));
  f->close();
  ResetUiTexts();
}

TEST_F(MainFormTest, AWordHandedOverWithLineBreaksIsOneHistoryLine) {
  auto f = open(AnsiString("pra\r\njna"));
  ASSERT_TRUE(waitFor([&] { return !f->Searching && !f->History.Items.empty(); }));
  EXPECT_EQ(f->History.Items.front(), "pra jna");
  EXPECT_EQ(readBytes(f->History.FileName()), "pra jna\r\n");
}

TEST_F(MainFormTest, HelpIsOfferedOnlyWithItsFileBesideTheProgram) {
  {
    auto f = open();
    EXPECT_FALSE(f->BitBtn4->isEnabled());
    EXPECT_FALSE(f->MENU_Content->isEnabled());
    f->close();
  }
  writeBytes(prog + "Zanpel.chm", "help");
  auto f = open();
  EXPECT_TRUE(f->BitBtn4->isEnabled());
  EXPECT_TRUE(f->MENU_Content->isEnabled());
}
