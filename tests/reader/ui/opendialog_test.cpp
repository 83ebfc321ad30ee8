// The reader's file dialogs on folders named the way archives made on
// Windows leave them (raw GBK bytes) and named with characters GBK lacks:
// the real dialog, driven as a user drives it (a path typed into its name
// box, then Return), behind the real main window's command.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <filesystem>
#include <memory>

#include "bkfrm.h"
#include "filedialog_typing.h"
#include "gbk.h"
#include "mainform_support.h"
#include "myconfig.h"
#include "paths.h"
#include "rvmainform.h"
#include "rvui_support.h"
#include "showmessage.h"
#include "test_support.h"
#include "toctree.h"

using namespace kv;
namespace fs = std::filesystem;
using kvtest::typeAndReturn;
using rvtest::itemNamed;
using rvtest::Library;
using rvtest::openItem;

namespace {

// Every message, one after another.
std::string joinedMessages(const std::vector<AnsiString>& messages) {
  std::string all;
  for (const AnsiString& m : messages) all += m + "\n";
  return all;
}

// A copy of the test library's files in dir.
void copyLibrary(const std::string& from, const std::string& dir) {
  fs::create_directories(dir);
  fs::copy(from, dir, fs::copy_options::recursive);
}

}  // namespace

TEST(OpenDialog, OpensALibraryBelowARawGbkFolderAndRefusesAPathGbkCannotHold) {
  Library s;
  // As a Windows archive unpacks: every name in raw GBK bytes.
  const std::string rawDir = s.tmp.path() + "/" + gbk::lit("下载") + "/" + gbk::lit("经文库") + "/";
  copyLibrary(s.lib, rawDir);
  TMainForm f(s.start());
  ASSERT_TRUE(f.ExecOpenDialog == nullptr);

  // Typed in UTF-8, as a user types it, it is found as the command line
  // finds it.
  {
    kvtest::TypedInDialog seen;
    auto watch =
        typeAndReturn(QString::fromStdString(s.tmp.path()) + QString::fromUtf8("/下载/经文库/toc.xml"), seen);
    f.Action_OpenToc->trigger();
    ASSERT_TRUE(seen.shown);
    EXPECT_FALSE(seen.stayedOpen) << "Return on a typed path below a raw-GBK folder left the dialog open";
    EXPECT_EQ(f.TocPane->Directory, rawDir);
    EXPECT_NE(itemNamed(f.TocPane->TreeView, "心经"), nullptr);
    EXPECT_EQ(f.Config->LastToc, rawDir);
    EXPECT_TRUE(s.messages.empty());
    EXPECT_TRUE(seen.qtBoxes.isEmpty()) << seen.qtBoxes.join("|").toStdString();
  }

  // A name that is no file there is refused in the dialog, as Qt's own
  // check did.
  {
    kvtest::TypedInDialog seen;
    s.messages.clear();
    auto watch =
        typeAndReturn(QString::fromStdString(s.tmp.path()) + QString::fromUtf8("/下载/无此库/toc.xml"), seen);
    f.Action_OpenToc->trigger();
    EXPECT_TRUE(seen.stayedOpen);
    EXPECT_EQ(s.messages.size(), 1u);
    EXPECT_NE(joinedMessages(s.messages).find(gbk::lit("无此库")), std::string::npos);
    EXPECT_EQ(f.TocPane->Directory, rawDir);
  }

  // A folder with a character GBK lacks: refused with a message naming it,
  // in the dialog, before anything is closed; nothing is stored.
  struct Case {
    const char* folder;
    const char* code;
  };
  for (const Case& c : {Case{"书📚", "U+1F4DA"}, Case{"ß", "U+00DF"}, Case{"한국", "U+D55C U+AD6D"}}) {
    SCOPED_TRACE(c.folder);
    const std::string dir = s.tmp.path() + "/" + c.folder + "/lib/";
    copyLibrary(s.lib, dir);
    openItem(f, "心经");
    const int pages = f.PageControl1->PageCount();
    ASSERT_GT(pages, 0);
    s.messages.clear();
    kvtest::TypedInDialog seen;
    auto watch = typeAndReturn(QString::fromStdString(dir + "toc.xml"), seen);
    f.Action_OpenToc->trigger();
    ASSERT_TRUE(seen.shown);
    EXPECT_TRUE(seen.stayedOpen);
    EXPECT_EQ(s.messages.size(), 1u);
    EXPECT_NE(joinedMessages(s.messages).find(c.code), std::string::npos);
    EXPECT_NE(joinedMessages(s.messages).find(gbk::lit("/lib/toc.xml")), std::string::npos);
    EXPECT_EQ(f.PageControl1->PageCount(), pages);
    EXPECT_EQ(f.TocPane->Directory, rawDir);
    EXPECT_NE(itemNamed(f.TocPane->TreeView, "心经"), nullptr);
    EXPECT_EQ(f.Config->LastToc, rawDir);
  }
}

// The background picture's dialog takes a picture below a raw-GBK folder
// typed in UTF-8 and refuses one GBK cannot name.
TEST(OpenDialog, ThePictureDialogFindsRawGbkNamesAndRefusesWhatGbkCannotHold) {
  kvtest::TempDir dir;
  const std::string raw = dir.path() + "/" + gbk::lit("图片") + "/";
  fs::create_directories(raw);
  kvtest::writeBytes(raw + "bk.gif", "GIF89a");
  fs::create_directories(dir.path() + "/ß");
  kvtest::writeBytes(dir.path() + "/ß/bk.gif", "GIF89a");
  std::vector<AnsiString> messages;
  const MessageHandler old = SetMessageHandler([&](const AnsiString& t) { messages.push_back(t); });

  FMyConfig config;
  config.Type = 1;
  config.IniFileName = dir.file("Kirvan.ini");
  TBkFrm form(nullptr);
  form.Config = &config;
  form.LoadFromConfig();
  {
    kvtest::TypedInDialog seen;
    auto watch = typeAndReturn(QString::fromStdString(dir.path()) + QString::fromUtf8("/图片/bk.gif"), seen);
    form.SpeedButton1Click();
    EXPECT_FALSE(seen.stayedOpen);
    EXPECT_EQ(gbk::fromQString(form.Edit1->text()), raw + "bk.gif");
  }
  EXPECT_TRUE(messages.empty());
  {
    kvtest::TypedInDialog seen;
    auto watch = typeAndReturn(QString::fromStdString(dir.path() + "/ß/bk.gif"), seen);
    form.SpeedButton1Click();
    EXPECT_TRUE(seen.stayedOpen);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_NE(joinedMessages(messages).find("U+00DF"), std::string::npos);
    EXPECT_EQ(gbk::fromQString(form.Edit1->text()), raw + "bk.gif");
  }
  SetMessageHandler(old);
}
