// What the main window keeps and shows between commands: settings in an
// edited or damaged key file, selections in a read-only install, the F3 state, the progress bar, the status
// panels, the history of a handed-over word and the help commands.
#include <sys/stat.h>

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include "application.h"
#include "langid.h"
#include "mainform_fixture.h"
#include "mngform.h"
#include "modalwatch.h"
#include "paths.h"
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

TEST_F(MainFormTest, AReadOnlyInstallKeepsSelectionsOverTwoRunsAndReportsOnlyWhatIsLost) {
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
    // The bundled one off: its file takes nothing, the user's record keeps
    // the choice, nothing is lost and nothing said.
    dictionaryItem(*f, 0)->trigger();
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(readBytes(user + "/Selected.txt"), "0\t" + bundledIni + "\r\n");
    dictionaryItem(*f, 1)->trigger();  // the user's one on
    dictionaryItem(*f, 0)->trigger();
    dictionaryItem(*f, 0)->trigger();
    EXPECT_FALSE(dictionaryItem(*f, 0)->isChecked());
    EXPECT_TRUE(dictionaryItem(*f, 1)->isChecked());
    EXPECT_EQ(f->StatusText(0), FormatUiText(GetUiText(16), {2, 1}));
    // A new dictionary goes to the data folder.
    ASSERT_NE(f->CreateDictionary("fresh"), nullptr);
    EXPECT_TRUE(fs::exists(user + "/fresh/fresh.ini"));
    f->close();
  }
  EXPECT_TRUE(messages.texts.empty());
  EXPECT_EQ(readBytes(bundledIni), bundledBytes);

  // A second run: the choices are back, and saving the user's own changes
  // says nothing about the bundled file either.
  {
    auto f = open();
    ASSERT_EQ(f->Dictionaries.Names(), (std::vector<AnsiString>{"sample", "fresh", "mine"}));
    EXPECT_FALSE(f->Dictionaries.At(0)->Selected);
    EXPECT_FALSE(dictionaryItem(*f, 0)->isChecked());
    EXPECT_TRUE(f->Dictionaries.At(2)->Selected);
    EXPECT_TRUE(dictionaryItem(*f, 2)->isChecked());
    dictionaryItem(*f, 2)->trigger();
    ASSERT_NE(f->CreateDictionary("second"), nullptr);
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(readBytes(bundledIni), bundledBytes);

    // Where the user's record cannot be written either, the choice is
    // really lost: named, once.
    kvtest::ReadOnlyFolder userReadOnly(user);
    dictionaryItem(*f, 0)->trigger();
    dictionaryItem(*f, 0)->trigger();
    EXPECT_EQ(messages.texts, std::vector<AnsiString>{FormatUiText(GetUiText(31), {bundledIni})});
    f->close();
  }
  EXPECT_EQ(readBytes(bundledIni), bundledBytes);
}

// The key file as an editor leaves it: a byte-order mark, blanks after the
// header and after numbers. The start reads it, writes ExeFile and Version
// into it, and every setting lasts.
TEST_F(MainFormTest, SettingsInAnEditedKeyFileLastThroughTheStart) {
  const std::string keyFile = start.RegistryRoot + "/software/torv/zanpel.reg";
  fs::create_directories(start.RegistryRoot + "/software/torv");
  kvtest::writeBytes(keyFile,
                     "\xEF\xBB\xBF"
                     "KVREG 1 \r\n"
                     "I\tAlwaysOnTop\t1 \r\n"
                     "S\tFontName\tSerif\r\n"
                     "I\tHisNum\t 20\r\n"
                     "I\tSearchAll\t1\t\r\n"
                     "I\tKeyColor\t255 \r\n");
  Messages messages;
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    auto f = open();
    EXPECT_TRUE(f->Settings.AlwaysOnTop);
    EXPECT_TRUE(f->MENU_AlwaysOnTop->isChecked());
    EXPECT_TRUE(f->SpeedButton1->isChecked());
    EXPECT_EQ(f->Settings.FontName, "Serif");
    EXPECT_EQ(f->FStyle1.GetTextStyle(f->DocTextStyle).FontName, "Serif");
    EXPECT_EQ(f->Settings.HisNum, 20);
    EXPECT_TRUE(f->Settings.SearchAll);
    EXPECT_EQ(f->Settings.KeyColor, 255);
    f->close();
  }
  EXPECT_TRUE(messages.texts.empty());
  const std::string bytes = readBytes(keyFile);
  EXPECT_NE(bytes.find("S\tExeFile\t"), std::string::npos);
  EXPECT_NE(bytes.find("I\tAlwaysOnTop\t1\n"), std::string::npos);
  EXPECT_NE(bytes.find("I\tHisNum\t20\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(keyFile + ".damaged"));
}

// A key file that does not read at all: the start keeps it aside, begins
// from the defaults and says once which file it kept.
TEST_F(MainFormTest, ADamagedKeyFileIsKeptAsideAndTheUserToldOnce) {
  const std::string keyFile = start.RegistryRoot + "/software/torv/zanpel.reg";
  fs::create_directories(start.RegistryRoot + "/software/torv");
  const std::string damaged = kvtest::hex("00 FF 13 37") + "KVREG 1\nI\tAlwaysOnTop\t1\n";
  kvtest::writeBytes(keyFile, damaged);
  TApplication::InstallNoticeHandlers();  // as the program's application object does
  Messages messages;
  {
    auto f = open();
    EXPECT_EQ(messages.texts, std::vector<AnsiString>{RegistryKeptAsideText(keyFile, keyFile + ".damaged")});
    EXPECT_FALSE(f->Settings.AlwaysOnTop);
    EXPECT_EQ(f->Settings.HisNum, 50);
    f->close();
  }
  EXPECT_EQ(readBytes(keyFile + ".damaged"), damaged);
  EXPECT_NE(readBytes(keyFile).find("I\tHisNum\t50\n"), std::string::npos);
  auto again = open();
  again->close();
  EXPECT_EQ(messages.texts.size(), 1u);
  SetRegistryNoticeHandler(nullptr);
  SetSessionNoticeHandler(nullptr);
}

// A key that cannot be written, in the shapes that stop root too: the start
// tells it once, naming the key's file, and the program starts and runs
// with its settings in memory; the close says nothing more.
TEST_F(MainFormTest, AKeyThatCannotBeWrittenIsToldOnceAndTheProgramStillStarts) {
  const std::pair<const char*, std::function<void(const std::string& root, const std::string& key)>>
      shapes[] = {
          {"a folder where the key's file goes",
           [](const std::string&, const std::string& key) { fs::create_directories(key); }},
          {"a folder where the lock file goes",
           [](const std::string& root, const std::string&) { fs::create_directories(root + "/.lock"); }},
          {"a FIFO as the key's file",
           [](const std::string&, const std::string& key) {
             fs::create_directories(fs::path(key).parent_path());
             ASSERT_EQ(::mkfifo(key.c_str(), 0600), 0);
           }},
          {"a plain file as the registry root",
           [](const std::string& root, const std::string&) { kvtest::writeBytes(root, "not a folder"); }},
      };
  int n = 0;
  for (const auto& [name, make] : shapes) {
    SCOPED_TRACE(name);
    start.RegistryRoot = tmp.path() + "/registry" + std::to_string(++n);
    const std::string keyFile = start.RegistryRoot + "/software/torv/zanpel.reg";
    make(start.RegistryRoot, keyFile);
    TApplication::InstallNoticeHandlers();  // as the program's application object does
    Messages messages;
    {
      auto f = open();
      ASSERT_TRUE(f->FirstInstance());
      ASSERT_EQ(messages.texts.size(), 1u);
      EXPECT_EQ(
          messages.texts[0].rfind(gbk::lit("设置无法保存到“") + path::fromFs(keyFile) + gbk::lit("”："), 0),
          0u)
          << gbk::toUtf8(messages.texts[0]);
      f->show();
      EXPECT_TRUE(f->isVisible());
      EXPECT_EQ(f->Settings.HisNum, 50);
      lookUp(*f, g("般"));
      EXPECT_EQ(f->ListView1->topLevelItemCount(), 2);
      f->SpeedButton1Click();  // always on top: in memory, lost at close
      f->close();
      EXPECT_FALSE(f->isVisible());
    }
    EXPECT_EQ(messages.texts.size(), 1u);
    SetRegistryNoticeHandler(nullptr);
    SetSessionNoticeHandler(nullptr);
  }
}

// Settings first refused as the window closes: the box that tells it does
// not hold the window up; it stays on its own until the user has read it.
TEST_F(MainFormTest, TheFirstRefusedWriteAtCloseDoesNotHoldTheWindowOpen) {
  const std::string keyFile = start.RegistryRoot + "/software/torv/zanpel.reg";
  TApplication::InstallNoticeHandlers();
  auto f = open();
  f->show();
  ASSERT_TRUE(fs::is_regular_file(keyFile));
  // The key's file is taken away while the program runs.
  fs::remove(keyFile);
  fs::create_directory(keyFile);
  int waitedWithWindowOpen = 0;
  kvtest::OnModal<QMessageBox> waited([&](QMessageBox* box) {
    waitedWithWindowOpen += f->isVisible() ? 1 : 0;
    box->accept();
  });
  f->close();
  EXPECT_FALSE(f->isVisible());
  EXPECT_EQ(waitedWithWindowOpen, 0);
  QMessageBox* told = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) told = box;
  ASSERT_NE(told, nullptr);
  EXPECT_TRUE(told->text().contains(QString::fromStdString(keyFile))) << told->text().toStdString();
  told->close();
  QCoreApplication::processEvents();
  EXPECT_TRUE(fs::is_directory(keyFile));
  SetRegistryNoticeHandler(nullptr);
  SetSessionNoticeHandler(nullptr);
}

TEST_F(MainFormTest, F3OrMHeldEndsWhenTheProgramOrItsWindowLosesTheKeys) {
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
  auto key = [&](QEvent::Type type, Qt::Key k) {
    QKeyEvent e(type, k, Qt::NoModifier, k == Qt::Key_M ? QStringLiteral("m") : QString());
    QCoreApplication::sendEvent(box, &e);
  };
  for (const auto& [name, leave] : ways) {
    for (Qt::Key held : {Qt::Key_F3, Qt::Key_M}) {
      SCOPED_TRACE(name);
      SCOPED_TRACE(held == Qt::Key_F3 ? "F3 held" : "M held");
      const Qt::Key next = held == Qt::Key_F3 ? Qt::Key_M : Qt::Key_F3;
      box->clear();
      key(QEvent::KeyPress, held);
      leave();  // the key is let go in another program
      box->clear();
      kvtest::NoDialog none;
      key(QEvent::KeyPress, next);
      QCoreApplication::processEvents();
      EXPECT_EQ(none.shown, 0);
      if (next == Qt::Key_M) {
        EXPECT_EQ(box->text(), QStringLiteral("m"));
      }
      key(QEvent::KeyRelease, next);
    }
  }
}

TEST_F(MainFormTest, ProgressBarStandsEmptyBetweenDictionaries) {
  auto f = open();
  f->Edit1->setEditText(gbk::toQString(g("般")));
  f->BitBtn1Click();
  // Before the first report: empty, not the busy animation of maximum 0.
  EXPECT_GT(f->ProgressBar->maximum(), 0);
  EXPECT_EQ(f->ProgressBar->value(), 0);
  // The look-up's own reports race with the test's: let it end first, then
  // drive the bar the way the timer does.
  ASSERT_TRUE(waitFor([&] { return !f->Searching; }));
  f->ShowProgress(2, 4);
  EXPECT_EQ(f->ProgressBar->maximum(), 4);
  EXPECT_EQ(f->ProgressBar->value(), 2);
  // A dictionary's final report.
  f->ShowProgress(0, 0);
  EXPECT_GT(f->ProgressBar->maximum(), 0);
  EXPECT_EQ(f->ProgressBar->value(), 0);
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
