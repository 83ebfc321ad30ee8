// The pane with real document windows from the factory the main window uses.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <filesystem>

#include "doctabs.h"
#include "frmrvwindow.h"
#include "myconfig.h"
#include "paths.h"
#include "test_support.h"
#include "toctree.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

// Runs the event loop in slices of up to 20 ms until cond holds, and returns false after 60
// seconds so that a page that never loads fails the test instead of hanging it.
bool waitFor(const std::function<bool()>& cond) {
  QElapsedTimer t;
  t.start();
  while (!cond()) {
    if (t.elapsed() > 60000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

}  // namespace

TEST(TocPaneWindows, RealDocumentWindowsMeetThePane) {
  // Turns off the page engine's sandbox and GPU with Chromium flags, but only when the environment
  // sets no flags of its own, so a run's own flags still win.
  if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
  kvtest::TempDir dir;
  fs::create_directories(dir.path() + "/j");
  // The library has a folder J (on disk j) holding a.txt, and b.txt at the root; the texts are GBK
  // bytes to match the encoding the table declares.
  kvtest::writeBytes(dir.file("toc.xml"), gbk::lit("<?xml version=\"1.0\" encoding=\"GBK\"?><TOC NAME=\"T\" "
                                                   "ENCODING=\"DEFAULT\"><DIR NAME=\"J\" DIRNAME=\"j\">"
                                                   "<ITEM FILE=\"a.txt\">甲</ITEM></DIR>"
                                                   "<ITEM FILE=\"b.txt\">乙</ITEM></TOC>"));
  kvtest::writeBytes(dir.file("j/a.txt"), gbk::lit("如是我闻"));
  kvtest::writeBytes(dir.file("b.txt"), gbk::lit("一时佛在"));

  FMyConfig config;
  config.MaxOpen = 5;
  FFrmRvFactory factory;
  factory.Config = &config;
  TPageControl tabs;
  QWidget owner;
  auto* pane = new FTocTree(&owner);
  pane->Factory = &factory;
  pane->SetConfig(&config);
  pane->Pc = &tabs;
  // Directory needs its trailing slash because paths are built by appending to it, e.g. Directory
  // + "j/a.txt", and PicDir is expected to be Directory + "images/".
  pane->Directory = dir.path() + "/";
  // The pane hands each new sheet here to join tabs; without this, PageCount would not see the
  // window.
  pane->OnGetTabSheet = [&](QObject*, TTabSheet* sheet) { sheet->SetPageControl(&tabs); };
  std::vector<AnsiString> words;
  pane->OnQryDict = [&](QObject*, const AnsiString& w) { words.push_back(w); };
  pane->Reload();

  FNode* a = pane->FindNode(pane->Directory + "j/a.txt");
  ASSERT_TRUE(a);
  pane->OpenNode(a, AnsiString());
  auto* w = dynamic_cast<TFrmRvWindow*>(a->Window);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->Node, a);
  EXPECT_EQ(w->FileName, a->Path);
  EXPECT_EQ(w->Config, &config);
  EXPECT_EQ(w->MaxOpen, 5);
  EXPECT_EQ(w->PicDir, pane->Directory + "images/");
  ASSERT_EQ(tabs.PageCount(), 1);
  EXPECT_EQ(tabs.Pages(0)->Tag, w);
  EXPECT_EQ(tabs.Pages(0)->Caption(), gbk::lit("甲"));
  EXPECT_EQ(tabs.ActivePage(), tabs.Pages(0));
  // The page loads through the event loop, so it is awaited before TempPage is checked.
  ASSERT_TRUE(waitFor([&] { return w->PageLoaded; }));
  EXPECT_FALSE(w->TempPage().empty());

  // A link to the other document opens it through its node; the first stays.
  w->OnLinkClick(w, "B.TXT");
  FNode* b = pane->FindNode(pane->Directory + "b.txt");
  ASSERT_TRUE(b && b->Window);
  EXPECT_EQ(tabs.PageCount(), 2);
  EXPECT_EQ(pane->OpenPath(gbk::upper(a->Path)), a->Window);
  EXPECT_EQ(tabs.ActivePage(), tabs.Pages(0));

  // A look-up from the page reaches the pane's handler.
  w->OnQryDict(w, gbk::lit("佛"));
  EXPECT_EQ(words, std::vector<AnsiString>{gbk::lit("佛")});

  // Closing the window takes its tab away and frees it after its close.
  QPointer<QWidget> gone = w;
  AnsiString page = w->TempPage();
  w->Close();
  EXPECT_EQ(a->Window, nullptr);
  EXPECT_EQ(tabs.PageCount(), 1);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(gone);
  EXPECT_FALSE(fs::exists(path::toFs(page)));

  // Deleting the pane takes b's remaining tab away as well.
  delete pane;
  EXPECT_EQ(tabs.PageCount(), 0);
}
