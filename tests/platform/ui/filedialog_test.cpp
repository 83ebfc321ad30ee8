// The file dialog of both programs, offscreen, driven by key events and
// clicks as a user drives it: a huge folder, folders GBK cannot name, paths
// typed with ".", "..", "~" and doubled "/", the keys that go up, a filter
// that ignores case and a folder that may not be listed.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "filedialog.h"
#include "gbk.h"
#include "showmessage.h"
#include "test_support.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

// Every message the dialog shows, instead of its box.
struct Messages {
  std::vector<AnsiString> texts;
  MessageHandler old = SetMessageHandler([this](const AnsiString& t) { texts.push_back(t); });
  ~Messages() { SetMessageHandler(old); }
  std::string all() const {
    std::string s;
    for (const AnsiString& t : texts) s += t + "\n";
    return s;
  }
};

// The dialog on the screen with the keyboard, as a user sees it.
struct Shown {
  TFileDialog dialog;
  QLineEdit* name;
  QAbstractItemView* list;
  QLabel* folder;
  QToolButton* up;
  Shown(QFileDialog::AcceptMode mode, const std::string& dir, const QString& filter = QString())
      : dialog(nullptr, mode, QString(), filter) {
    dialog.setDirectory(QString::fromStdString(dir));
    dialog.resize(900, 400);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    name = dialog.findChild<QLineEdit*>("fileNameEdit");
    list = dialog.findChild<QAbstractItemView*>("listView");
    folder = dialog.findChild<QLabel*>("lookInLabel");
    up = dialog.findChild<QToolButton*>("toParentButton");
  }
  // The name box holds a path and Return is pressed in it.
  void type(const QString& text) {
    name->setFocus();
    name->setText(text);
    QTest::keyClick(name, Qt::Key_Return);
  }
  // The folder the dialog shows (wide enough here to show it whole).
  std::string shownFolder() const { return folder->text().toStdString(); }
  QStringList listed() const {
    QStringList out;
    for (int r = 0; r < list->model()->rowCount(); ++r) out << list->model()->index(r, 0).data().toString();
    return out;
  }
  // The list's item of that name made current, with the keyboard in the list.
  bool pick(const QString& shown) {
    for (int r = 0; r < list->model()->rowCount(); ++r) {
      const QModelIndex i = list->model()->index(r, 0);
      if (i.data().toString() != shown) continue;
      list->setFocus();
      list->setCurrentIndex(i);
      return true;
    }
    return false;
  }
};

void touch(const std::string& path) {
  fs::create_directories(fs::path(path).parent_path());
  kvtest::writeBytes(path, "");
}

}  // namespace

// A folder of many files: what listing it adds to the program is a few
// hundred bytes a name, not the pictures of an icon for each (70 KB a name,
// which grew without end on a folder of 100,000).
TEST(FileDialog, AHugeFolderAddsLittleMemoryPerName) {
  kvtest::TempDir dir;
  const int count = 5000;
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%05d.txt", i);
    const int fd = ::open(dir.file(name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  kvtest::TempDir small;
  touch(small.file("00000.txt"));
  {
    // What any dialog costs the first time is not counted.
    Shown warm(QFileDialog::AcceptOpen, small.path(), "Text (*.txt)");
    QTest::qWait(0);
  }
  auto residentKb = [] {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
      std::fclose(f);
    }
    return resident * ::sysconf(_SC_PAGESIZE) / 1024;
  };
  const long before = residentKb();
  Shown d(QFileDialog::AcceptOpen, dir.path(), "Text (*.txt)");
  d.dialog.repaint();
  ASSERT_EQ(d.list->model()->rowCount(), count);
  const long added = residentKb() - before;
  EXPECT_LT(added, 25 * 1024) << "listing " << count << " files added " << added / 1024 << " MB";
}

// A folder whose name GBK cannot hold: going into it is refused with a
// message that names its characters, and a file chosen or typed in it (the
// dialog started there) is refused the same way, never handed back with "?"
// for them. Both dialogs.
TEST(FileDialog, AFolderGbkCannotNameIsRefusedWhenEnteredOrChosen) {
  kvtest::TempDir dir;
  const std::string base = dir.path() + "/";
  touch(base + "한국/lib/toc.xml");
  for (QFileDialog::AcceptMode mode : {QFileDialog::AcceptOpen, QFileDialog::AcceptSave}) {
    SCOPED_TRACE(mode == QFileDialog::AcceptOpen ? "open" : "save");
    {
      Messages messages;
      Shown d(mode, base);
      ASSERT_TRUE(d.pick(QString::fromUtf8("한국")));
      QTest::keyClick(d.list, Qt::Key_Return);
      EXPECT_NE(messages.all().find("U+D55C U+AD6D"), std::string::npos) << messages.all();
      EXPECT_EQ(d.shownFolder(), base);
      EXPECT_TRUE(d.dialog.isVisible());
    }
    // Started inside it, as a caller may: whatever is chosen there is
    // refused, by the list and by a name typed.
    for (bool typed : {false, true}) {
      SCOPED_TRACE(typed ? "typed" : "picked");
      Messages messages;
      Shown d(mode, base + "한국/lib/");
      if (typed) {
        d.type("new.xml");
      } else {
        ASSERT_TRUE(d.pick("toc.xml"));
        QTest::keyClick(d.list, Qt::Key_Return);
      }
      EXPECT_TRUE(d.dialog.isVisible()) << "handed back " << d.dialog.FileName();
      EXPECT_EQ(d.dialog.FileName(), "");
      ASSERT_EQ(messages.texts.size(), 1u);
      EXPECT_NE(messages.all().find("U+D55C U+AD6D"), std::string::npos) << messages.all();
      // Up leads out to the nearest folder GBK can name.
      QTest::mouseClick(d.up, Qt::LeftButton);
      EXPECT_EQ(d.shownFolder(), base);
    }
  }
}

// Paths typed into the name box, from a folder below the base: the folder
// shown after Return, where Up leads from there, and the path the dialog
// hands back. ".", ".." and doubled "/" are resolved, "~" is the home
// folder, and the filter finds "TOC.XML" under "toc.xml".
TEST(FileDialog, TypedPathsAreResolvedBeforeTheyAreShownOrHandedBack) {
  kvtest::TempDir dir;
  const std::string base = dir.path();
  touch(base + "/下载/库/TOC.XML");
  touch(base + "/下载/库/note.txt");
  fs::create_directories(base + "/五千文件");
  kvtest::ScopedEnv home("HOME", base + "/下载");
  struct Case {
    std::string typed;
    std::string shown;     // the folder shown after Return
    std::string upLeads;   // where Up leads from there
    std::string handedBack;  // GBK, as UTF-8 here; "" when the dialog stays
  } cases[] = {
      {"..", base + "/", fs::path(base).parent_path().string() + "/", ""},
      {"../下载", base + "/下载/", base + "/", ""},
      {"..//下载/./库/", base + "/下载/库/", base + "/下载/", ""},
      {".", base + "/五千文件/", base + "/", ""},
      {base + "//下载///库/..", base + "/下载/", base + "/", ""},
      {"~", base + "/下载/", base + "/", ""},
      {"~/库", base + "/下载/库/", base + "/下载/", ""},
      {"../下载/库/../库/toc.xml", "", "", base + "/下载/库/toc.xml"},
      {"~/./库//TOC.XML", "", "", base + "/下载/库/TOC.XML"},
      {base + "/五千文件/../下载/库/toc.xml", "", "", base + "/下载/库/toc.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Messages messages;
    Shown d(QFileDialog::AcceptOpen, base + "/五千文件", gbk::toQString(gbk::lit("目录文件 (toc.xml)")));
    d.type(QString::fromStdString(c.typed));
    EXPECT_TRUE(messages.texts.empty()) << messages.all();
    if (!c.handedBack.empty()) {
      EXPECT_FALSE(d.dialog.isVisible());
      EXPECT_EQ(d.dialog.FileName(), gbk::lit(c.handedBack.c_str()));
      continue;
    }
    EXPECT_TRUE(d.dialog.isVisible());
    EXPECT_EQ(d.shownFolder(), c.shown);
    EXPECT_EQ(d.name->text().toStdString(), "");
    if (c.shown == base + "/下载/库/") {
      EXPECT_EQ(d.listed().join("|").toStdString(), "TOC.XML");
    }
    QTest::mouseClick(d.up, Qt::LeftButton);
    EXPECT_EQ(d.shownFolder(), c.upLeads);
  }
}

// Backspace and Alt+Up in the list go up; in the name box Backspace edits
// the name and Alt+Up goes up.
TEST(FileDialog, BackspaceAndAltUpGoUp) {
  kvtest::TempDir dir;
  const std::string base = dir.path();
  touch(base + "/a/b/c.txt");
  Shown d(QFileDialog::AcceptOpen, base + "/a/b");
  ASSERT_TRUE(d.pick("c.txt"));
  QTest::keyClick(d.list, Qt::Key_Backspace);
  EXPECT_EQ(d.shownFolder(), base + "/a/");
  ASSERT_TRUE(d.pick("b"));
  QTest::keyClick(d.list, Qt::Key_Up, Qt::AltModifier);
  EXPECT_EQ(d.shownFolder(), base + "/");
  d.name->setFocus();
  d.name->setText("xy");
  d.name->end(false);
  QTest::keyClick(d.name, Qt::Key_Backspace);
  EXPECT_EQ(d.name->text().toStdString(), "x");
  EXPECT_EQ(d.shownFolder(), base + "/");
  QTest::keyClick(d.name, Qt::Key_Up, Qt::AltModifier);
  EXPECT_EQ(d.shownFolder(), fs::path(base).parent_path().string() + "/");
}

namespace {

// A folder its user may not list (mode 000): going into it by the list or
// by a typed name says so and stays; a file typed inside it is said to be
// unreadable there, not missing. Run by a user other than root.
void checkUnlistableFolder() {
  kvtest::TempDir dir;
  const std::string base = dir.path() + "/";
  touch(base + "closed/toc.xml");
  ASSERT_EQ(::chmod((base + "closed").c_str(), 0), 0);
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    Messages messages;
    Shown d(QFileDialog::AcceptOpen, base);
    if (way == 0) {
      ASSERT_TRUE(d.pick("closed"));
      QTest::keyClick(d.list, Qt::Key_Return);
    } else {
      d.type(way == 1 ? "closed" : "closed/toc.xml");
    }
    EXPECT_TRUE(d.dialog.isVisible());
    EXPECT_EQ(d.shownFolder(), base);
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0], gbk::lit("无法打开文件夹“") + base + gbk::lit("closed/”：没有读取它的权限。"));
  }
  ::chmod((base + "closed").c_str(), 0700);
}

}  // namespace

TEST(FileDialog, AFolderThatCannotBeListedSaysSoAndStays) {
  if (::getuid() != 0) {
    checkUnlistableFolder();
    return;
  }
  // Root lists anything: the check runs again in this program as nobody.
  const uid_t nobody = 65534;
  QProcess child;
  child.setProgram(QString::fromLocal8Bit(fs::read_symlink("/proc/self/exe").c_str()));
  child.setArguments({"--gtest_filter=FileDialog.AFolderThatCannotBeListedSaysSoAndStays"});
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.setChildProcessModifier([nobody] {
    if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(97);
  });
  child.start();
  ASSERT_TRUE(child.waitForStarted(30000));
  ASSERT_TRUE(child.waitForFinished(120000));
  const std::string out = child.readAll().toStdString();
  if (child.exitCode() == 97) GTEST_SKIP() << "this program could not run as nobody, who may not list the folder";
  EXPECT_EQ(child.exitCode(), 0) << "as nobody:\n" << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << "as nobody:\n" << out;
}
