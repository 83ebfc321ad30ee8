// The reader's main window on a library built in a temporary folder,
// offscreen, with a real browser. The browser is slow to start, so one test
// walks through many steps on one window.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWebEnginePage>
#include <atomic>
#include <filesystem>
#include <memory>

#include "dockpanels.h"
#include "docpages.h"
#include "filedevice.h"
#include "fontdialog.h"
#include "gbk.h"
#include "inifile.h"
#include "mainform_support.h"
#include "modalwatch.h"
#include "myconfig.h"
#include "paths.h"
#include "qzclass.h"
#include "readertexts.h"
#include "registry.h"
#include "rvmainform.h"
#include "rvui_support.h"
#include "searchfrm.h"
#include "showmessage.h"
#include "startprocess.h"
#include "test_support.h"
#include "toctree.h"
#include "webbrowser.h"

// Qt's own entry for a key press reaching the shortcuts (its test library's).
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int key,
                                               Qt::KeyboardModifiers mods, const QString& text, bool autorep,
                                               ushort count);

using namespace kv;
namespace fs = std::filesystem;
using kvtest::OnModal;
using rvtest::itemNamed;
using rvtest::Library;
using rvtest::openItem;
using rvtest::waitFor;

namespace {

// The captions of what a whole-text search for word lists, joined by ",".
QString fullTextHits(TMainForm& f, const char* word) {
  f.EdSearch->setEditText(QString::fromUtf8(word));
  f.SbFullText->setChecked(true);
  f.Action_Search->trigger();
  EXPECT_TRUE(waitFor([&] { return !f.SearchFrm->IsBusy(); })) << word;
  QStringList found;
  for (int i = 0; i < f.SearchFrm->LvSearchResu->topLevelItemCount(); ++i)
    found << f.SearchFrm->LvSearchResu->topLevelItem(i)->text(0);
  return found.join(",");
}

}  // namespace

TEST(MainForm, StartsOnALibraryAndWorksItsCommands) {
  Library s;
  auto form = std::make_unique<TMainForm>(s.start());
  TMainForm& f = *form;
  f.show();

  // Before the loop runs: the settings copied for the user, the library
  // chosen from the argument, the rare characters loaded, the panes placed.
  EXPECT_EQ(kvtest::readBytes(s.userIni()), "[SETUP]\r\nMaxOpen=5\r\n");
  EXPECT_EQ(f.Config->MaxOpen, 5);
  EXPECT_EQ(f.TocDir, path::fromFs(s.lib));
  EXPECT_EQ(f.QzTable->Dir, path::fromFs(s.prog + "qz/"));
  EXPECT_NE(f.QzTable->Find("K2"), nullptr);
  EXPECT_EQ(f.windowTitle(), gbk::toQString(GetText(25) + " " + f.VersionText));
  EXPECT_EQ(f.TocPane->HostDockSite(), f.DockPanels->LeftDockPanel);
  EXPECT_GT(f.DockPanels->LeftDockPanel->Extent(), 1);
  EXPECT_EQ(f.SearchFrm->HostDockSite(), f.DockPanels->BottomDockPanel);
  EXPECT_TRUE(f.SearchFrm->isHidden());
  EXPECT_FALSE(f.Tb_ShowSearch->isChecked());
  EXPECT_FALSE(f.Dict.DictPresent);
  EXPECT_TRUE(f.TocPane->TreeView->Images() != nullptr);

  // Once the loop runs: the tree fills, the caption names the library and
  // its start page opens in a tab.
  ASSERT_TRUE(waitFor([&] { return f.TocPane->TreeView->topLevelItemCount() > 0; }));
  // (A maximized document adds its own caption in brackets, as in any
  // window with sub-windows.)
  EXPECT_TRUE(
      f.windowTitle().startsWith(gbk::toQString(GetText(25) + " " + f.VersionText + gbk::lit(" - 测试经藏"))))
      << f.windowTitle().toStdString();
  EXPECT_EQ(f.DockPanels->BottomDockPanel->Extent(), 1);
  ASSERT_EQ(f.PageControl1->PageCount(), 1);
  TDocForm* home = f.ActiveForm();
  ASSERT_NE(home, nullptr);
  EXPECT_TRUE(home->IsStartPage());

  // A node opens a document window in the work area, with its tab.
  openItem(f, "心经");
  ASSERT_EQ(f.PageControl1->PageCount(), 2);
  TDocForm* a = f.ActiveForm();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->FileName(), path::fromFs(s.lib + "sub/a.txt"));
  EXPECT_EQ(f.PageControl1->tabText(1), QString::fromUtf8("心经"));
  EXPECT_EQ(f.PageControl1->currentIndex(), 1);
  EXPECT_EQ(f.MdiArea->subWindowList().size(), 2);
  ASSERT_TRUE(waitFor([&] { return a->PageLoaded; }));
  if (qEnvironmentVariableIsSet("KV_GRAB")) {
    // A picture of the window for a person to look at; the page paints a
    // moment after it has loaded.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1500) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    f.grab().save(qEnvironmentVariable("KV_GRAB"));
    a->grab().save(qEnvironmentVariable("KV_GRAB") + ".doc.png");
  }

  // The tab row brings its window forward.
  f.PageControl1->setCurrentIndex(0);
  EXPECT_EQ(f.ActiveForm(), home);
  f.PageControl1->setCurrentIndex(1);
  EXPECT_EQ(f.ActiveForm(), a);

  // An empty search shows the pane and starts nothing. (The search thread
  // is busy until it first parks.)
  ASSERT_TRUE(waitFor([&] { return !f.SearchFrm->IsBusy(); }));
  f.EdSearch->setEditText("   ");
  f.EdSearch->lineEdit()->returnPressed();
  EXPECT_FALSE(f.SearchFrm->isHidden());
  EXPECT_TRUE(f.Tb_ShowSearch->isChecked());
  EXPECT_GT(f.DockPanels->BottomDockPanel->Extent(), 1);
  EXPECT_FALSE(f.SearchFrm->IsBusy());
  EXPECT_TRUE(f.History.Items.empty());

  // A whole-text search finds the word and lists the hit; the history keeps
  // the text as typed, the search uses it trimmed.
  const QString typed = QString::fromUtf8(" 般若 ");
  f.EdSearch->setEditText(typed);
  f.SbFullText->setChecked(true);
  f.Action_Search->trigger();
  EXPECT_EQ(f.SearchWord, gbk::lit("般若"));
  ASSERT_TRUE(waitFor([&] { return !f.SearchFrm->IsBusy(); }));
  ASSERT_EQ(f.SearchFrm->LvSearchResu->topLevelItemCount(), 1);
  QTreeWidgetItem* row = f.SearchFrm->LvSearchResu->topLevelItem(0);
  EXPECT_EQ(row->text(0), QString::fromUtf8("心经"));
  EXPECT_EQ(row->text(1), gbk::toQString(path::fromFs(s.lib + "sub/a.txt")));
  EXPECT_EQ(f.StatusBar1->currentMessage(), QString::fromUtf8("搜索已完成"));
  ASSERT_EQ(f.History.Items.size(), 1u);
  EXPECT_EQ(f.History.Items[0], gbk::fromQString(typed));
  EXPECT_EQ(kvtest::readBytes(s.config + "Kirvan/history.txt"), gbk::fromQString(typed) + "\r\n");
  EXPECT_EQ(f.EdSearch->currentText(), typed);

  // A title search without a hit says so.
  f.EdSearch->setEditText(QString::fromUtf8("无此经"));
  f.SbFullText->setChecked(false);
  f.Action_Search->trigger();
  ASSERT_TRUE(waitFor([&] { return !f.SearchFrm->IsBusy(); }));
  EXPECT_EQ(f.SearchFrm->LvSearchResu->topLevelItemCount(), 0);
  EXPECT_EQ(f.StatusBar1->currentMessage(), QString::fromUtf8("全文中未找到 无此经"));

  // A key with a character GBK lacks is refused with a message: as "?" it
  // would find every "?".
  s.messages.clear();
  f.EdSearch->setEditText(QString::fromUtf8("般\U0002007C"));
  f.SbFullText->setChecked(true);
  f.Action_Search->trigger();
  EXPECT_FALSE(f.SearchFrm->IsBusy());
  EXPECT_EQ(f.SearchFrm->LvSearchResu->topLevelItemCount(), 0);
  EXPECT_EQ(s.messages.size(), 1u);
  EXPECT_EQ(f.History.Items.size(), 2u);  // kept out of the history too
  s.messages.clear();

  // A bookmark round trip: stored from the active document (Ctrl+3), the
  // document closed, opened again from the slot (Alt+3).
  ASSERT_EQ(f.ActiveForm(), a);
  EXPECT_TRUE(f.BookmarkShortCut(Qt::Key_3, Qt::ControlModifier));
  EXPECT_EQ(f.Config->Bookmarks[3].Path, path::fromFs(s.lib + "sub/a.txt"));
  EXPECT_EQ(f.N_BookMark[3]->text(), gbk::toQString(GetText(53) + "3 - " + gbk::lit("心经")));
  {
    FMyConfig stored;
    stored.IniFileName = path::fromFs(s.userIni());
    stored.Load();
    EXPECT_EQ(stored.Bookmarks[3].Path, path::fromFs(s.lib + "sub/a.txt"));
  }
  a->Close();
  ASSERT_TRUE(waitFor([&] { return f.PageControl1->PageCount() == 1; }));
  EXPECT_FALSE(f.BookmarkShortCut(Qt::Key_3, Qt::NoModifier));
  EXPECT_TRUE(f.BookmarkShortCut(Qt::Key_3, Qt::AltModifier));
  ASSERT_EQ(f.PageControl1->PageCount(), 2);
  EXPECT_EQ(f.ActiveForm()->FileName(), path::fromFs(s.lib + "sub/a.txt"));
  // An empty slot opens nothing, and the key is taken all the same.
  EXPECT_TRUE(f.BookmarkShortCut(Qt::Key_7, Qt::AltModifier));
  EXPECT_EQ(f.PageControl1->PageCount(), 2);

  // A double-clicked hit opens its document with the word.
  openItem(f, "金刚经");
  ASSERT_EQ(f.PageControl1->PageCount(), 3);
  f.EdSearch->setEditText(QString::fromUtf8("如是"));
  f.SbFullText->setChecked(true);
  f.Action_Search->trigger();
  ASSERT_TRUE(waitFor([&] { return !f.SearchFrm->IsBusy(); }));
  ASSERT_EQ(f.SearchFrm->LvSearchResu->topLevelItemCount(), 1);
  f.SearchFrm->LvSearchResu->setCurrentItem(f.SearchFrm->LvSearchResu->topLevelItem(0));
  f.SearchFrm->LvSearchResuDblClick();
  EXPECT_EQ(f.ActiveForm()->FileName(), path::fromFs(s.lib + "sub/b.txt"));
  EXPECT_EQ(f.ActiveForm()->MarkText(), gbk::lit("如是"));

  // Closing saves the placement, the open documents (not the start page) and
  // the active one.
  // The bounds are the outer rectangle, frame included.
  f.resize(700, 500);
  const QRect outer = f.frameGeometry();
  f.PageControl1->setCurrentIndex(1);
  f.close();
  FMyConfig saved;
  saved.IniFileName = path::fromFs(s.userIni());
  saved.Load();
  EXPECT_EQ(saved.LastMainWinState, 0);
  EXPECT_EQ(saved.LastMainWinWidth, outer.width());
  EXPECT_EQ(saved.LastMainWinHeight, outer.height());
  ASSERT_EQ(saved.LastFiles.size(), 2u);
  EXPECT_EQ(saved.LastFiles[0].Path, path::fromFs(s.lib + "sub/a.txt"));
  EXPECT_EQ(saved.LastFiles[1].Path, path::fromFs(s.lib + "sub/b.txt"));
  EXPECT_EQ(saved.LastActive, path::fromFs(s.lib + "sub/a.txt"));
  EXPECT_EQ(saved.LastToc, path::fromFs(s.lib));
  EXPECT_EQ(saved.Bookmarks[3].Path, path::fromFs(s.lib + "sub/a.txt"));
  form.reset();
  EXPECT_TRUE(s.messages.empty());

  // The next start finds the library again through [LAST] TOC and opens at
  // the stored bounds.
  TMainForm again(s.start(""));
  EXPECT_EQ(again.TocDir, path::fromFs(s.lib));
  EXPECT_EQ(again.width(), 700);
  EXPECT_EQ(again.height(), 500);
}

namespace {

QVariant runJs(TDocForm* w, const QString& script) {
  QVariant result;
  bool done = false;
  w->WebBrowser->page()->runJavaScript(script, [&](const QVariant& v) {
    result = v;
    done = true;
  });
  EXPECT_TRUE(waitFor([&] { return done; })) << script.toStdString();
  return result;
}

// The path may hold raw GBK bytes, which no QString names: the picture is
// written elsewhere and copied by its bytes.
void savePicture(const kvtest::TempDir& tmp, const std::string& path, QColor colour, int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(colour);
  const std::string spare = tmp.path() + "/picture.tmp";
  ASSERT_TRUE(img.save(QString::fromStdString(spare), "PNG"));
  fs::copy_file(spare, path, fs::copy_options::overwrite_existing);
}

// A left click on the middle of a page's element, as a user makes it, in
// the window brought forward first.
void clickElement(TDocForm* w, const char* id) {
  w->Activate();
  QApplication::processEvents();
  const QList<QVariant> xy =
      runJs(w, QStringLiteral("var r=document.getElementById('%1').getBoundingClientRect();"
                              "[Math.round(r.left+r.width/2), Math.round(r.top+r.height/2)]")
                   .arg(QString::fromLatin1(id)))
          .toList();
  ASSERT_EQ(xy.size(), 2) << id;
  QWidget* target = w->WebBrowser->focusProxy();
  ASSERT_NE(target, nullptr);
  const QPoint at(xy[0].toInt(), xy[1].toInt());
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent e(type, at, target->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
  }
}

// A text of the contents by its caption, and a word only it holds.
struct TextWord {
  const char* caption;
  std::string word;
};

// Each text opens from the tree in a window of its own whose page holds its
// word, and the full-text search finds each word in its text alone.
void expectTextsOpenAndAreFound(TMainForm& f, const std::vector<TextWord>& texts) {
  for (const TextWord& t : texts) {
    const int before = f.PageControl1->PageCount();
    openItem(f, t.caption);
    ASSERT_EQ(f.PageControl1->PageCount(), before + 1) << t.caption;
    TDocForm* w = f.ActiveForm();
    ASSERT_NE(w, nullptr) << t.caption;
    ASSERT_FALSE(w->TempPage().empty()) << t.caption;
    EXPECT_NE(kvtest::readBytes(path::toFs(w->TempPage())).find(t.word), std::string::npos) << t.caption;
  }
  for (const TextWord& t : texts)
    EXPECT_EQ(fullTextHits(f, t.word.c_str()), QString::fromUtf8(t.caption)) << t.word;
}

// The form shown large enough for a page's links, with its start page
// loaded in the one window it opens.
void showStartPage(TMainForm& f, TDocForm*& home) {
  f.resize(1000, 700);
  f.show();
  ASSERT_TRUE(waitFor([&] { return f.PageControl1->PageCount() == 1; }));
  home = f.ActiveForm();
  ASSERT_NE(home, nullptr);
  ASSERT_TRUE(waitFor([&] { return home->PageLoaded; }));
}

FNode* nodeNamed(TMainForm& f, const char* caption) {
  QTreeWidgetItem* item = itemNamed(f.TocPane->TreeView, caption);
  return item ? FTocTree::NodeOf(item) : nullptr;
}

}  // namespace

// A library's own page as a library written on Windows has it: a start page
// in a folder whose name on disk is raw GBK, with its picture and its style,
// a jump inside the page and a link to a text of a raw GBK name. The page
// shows them all, the jump stays in the page, the link opens the text in a
// window of its own, which shows its rare character and the background.
TEST(MainForm, ALibraryPageShowsWhatItNamesAndItsLinksOpenTheirTexts) {
  Library s;
  const std::string dir = gbk::lit("经论"), picture = gbk::lit("图") + ".png", text = gbk::lit("文") + ".txt";
  fs::create_directories(s.lib + dir + "/images");
  savePicture(s.tmp, s.lib + dir + "/images/" + picture, Qt::blue, 60, 40);
  savePicture(s.tmp, s.prog + "qz/k1.gif", Qt::red, 16, 16);
  savePicture(s.tmp, s.tmp.path() + "/bg.png", Qt::green, 30, 30);
  kvtest::writeBytes(s.lib + dir + "/page.css", "p { color: rgb(1, 2, 3); }");
  kvtest::writeBytes(s.lib + text, gbk::lit("文中[K1]字\r\n"));
  kvtest::writeBytes(
      s.lib + dir + "/home.htm",
      gbk::lit("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
               "<link rel=stylesheet href=\"page.css\"></head><body><p id=p>说明</p>"
               "<img id=pic src=\"images/图.png\"><a id=jump href=\"#end\">下</a><br>"
               "<a id=link href=\"../文.txt\" style=\"font-size:60px\">文</a>"
               "<div style=\"height:3000px\"></div><a name=end>end</a></body></html>"));
  kvtest::writeBytes(s.lib + "toc.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<TOC NAME=\"测试经藏\" HOME=\"经论/home.htm\" ENCODING=\"DEFAULT\">\n"
                     "  <ITEM FILE=\"经论/home.htm\">说明</ITEM>\n"
                     "</TOC>\n");
  kvtest::writeBytes(s.prog + "Kirvan.ini", "[SETUP]\r\nMaxOpen=5\r\n[FONT]\r\nBkType=1\r\nBkFileName=" +
                                                s.tmp.path() + "/bg.png\r\n");
  auto form = std::make_unique<TMainForm>(s.start());
  TMainForm& f = *form;
  f.show();
  ASSERT_TRUE(waitFor([&] { return f.PageControl1->PageCount() == 1; }));
  TDocForm* home = f.ActiveForm();
  ASSERT_NE(home, nullptr);
  ASSERT_TRUE(waitFor([&] { return home->PageLoaded; }));
  EXPECT_TRUE(
      waitFor([&] { return runJs(home, "document.getElementById('pic').naturalWidth").toInt() == 60; }));
  EXPECT_EQ(runJs(home, "getComputedStyle(document.getElementById('p')).color").toString(), "rgb(1, 2, 3)");

  // The jump moves within the page.
  runJs(home, "document.getElementById('jump').click()");
  EXPECT_TRUE(waitFor([&] { return runJs(home, "window.scrollY").toInt() > 1000; }));
  EXPECT_EQ(f.PageControl1->PageCount(), 1);
  runJs(home, "window.scrollTo(0, 0)");

  // A click on the link, as a user makes it, opens the text.
  const QList<QVariant> xy = runJs(home,
                                   "var r=document.getElementById('link').getBoundingClientRect();"
                                   "[Math.round(r.left+r.width/2), Math.round(r.top+r.height/2)]")
                                 .toList();
  ASSERT_EQ(xy.size(), 2);
  QWidget* target = home->WebBrowser->focusProxy();
  const QPoint at(xy[0].toInt(), xy[1].toInt());
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent e(type, at, target->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
  }
  ASSERT_TRUE(waitFor([&] { return f.PageControl1->PageCount() == 2; }));
  TDocForm* opened = f.ActiveForm();
  ASSERT_NE(opened, home);
  EXPECT_EQ(opened->FileName(), path::fromFs(s.lib) + text);
  ASSERT_TRUE(waitFor([&] { return opened->PageLoaded; }));
  EXPECT_TRUE(runJs(opened, "document.body.innerText").toString().contains(QString::fromUtf8("文中")));
  EXPECT_TRUE(waitFor([&] { return runJs(opened, "document.images[0].naturalWidth").toInt() == 16; }));
  runJs(opened, "window.bg = new Image(); bg.src = document.body.getAttribute('background');");
  EXPECT_TRUE(waitFor([&] { return runJs(opened, "bg.naturalWidth").toInt() == 30; }));
  if (qEnvironmentVariableIsSet("KV_GRAB")) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1500) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    f.grab().save(qEnvironmentVariable("KV_GRAB"));
  }
}

// A library made on Windows names the texts in its folders with "\", in FILE
// and in DIRNAME (one ending with it, too); its pages link to them with
// "/". A link opens the text through its tree node, and once open, brings
// that window forward: no second window for the same text.
TEST(MainForm, LinksFindTextsTheContentsNameWithBackslashes) {
  Library s;
  fs::create_directories(s.lib + "a/b");
  kvtest::writeBytes(s.lib + "sub/deep.txt", gbk::lit("深处之文。\r\n"));
  kvtest::writeBytes(s.lib + "a/b/c.txt", gbk::lit("两层之下。\r\n"));
  kvtest::writeBytes(
      s.lib + "home.htm",
      gbk::lit("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
               "</head><body style=\"font-size:40px\"><a id=deep href=\"sub/deep.txt\">深</a><br>"
               "<a id=two href=\"a/b/c.txt\">丙</a></body></html>"));
  kvtest::writeBytes(s.lib + "toc.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<TOC NAME=\"测试经藏\" HOME=\"home.htm\" ENCODING=\"DEFAULT\">\n"
                     "  <ITEM FILE=\"sub\\deep.txt\">深经</ITEM>\n"
                     "  <DIR NAME=\"甲乙\" DIRNAME=\"a\\b\\\">\n"
                     "    <ITEM FILE=\"c.txt\">丙经</ITEM>\n"
                     "  </DIR>\n"
                     "</TOC>\n");
  TMainForm f(s.start());
  TDocForm* home = nullptr;
  ASSERT_NO_FATAL_FAILURE(showStartPage(f, home));

  const struct {
    const char* link;
    const char* caption;
    const char* path;  // the node's path below the library, as the contents write it
    const char* text;
  } cases[] = {{"deep", "深经", "sub\\deep.txt", "深处之文"}, {"two", "丙经", "a\\b\\/c.txt", "两层之下"}};
  // Every window but the start page closed.
  auto closeOthers = [&] {
    for (int i = f.PageControl1->PageCount() - 1; i >= 0; --i)
      if (TDocForm* other = TDocForm::OfTab(f.PageControl1->Pages(i)); other != home) other->Close();
    return waitFor([&] { return f.PageControl1->PageCount() == 1; });
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    FNode* node = nodeNamed(f, c.caption);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Path, path::fromFs(s.lib) + c.path);
    ASSERT_TRUE(closeOthers());
    // Opened from the tree, then by the link: the tree's window comes forward.
    openItem(f, c.caption);
    TDocForm* fromTree = f.ActiveForm();
    ASSERT_EQ(fromTree->Node(), node);
    ASSERT_TRUE(waitFor([&] { return fromTree->PageLoaded; }));
    clickElement(home, c.link);
    ASSERT_TRUE(waitFor([&] { return f.ActiveForm() != home; }));
    EXPECT_EQ(f.ActiveForm(), fromTree);
    EXPECT_EQ(f.PageControl1->PageCount(), 2);
    ASSERT_TRUE(closeOthers());

    // Not open: the link opens it through its node, the tree follows; the
    // link again brings that window forward.
    f.TocPane->TreeView->collapseAll();
    clickElement(home, c.link);
    ASSERT_TRUE(waitFor([&] { return f.ActiveForm() != home; }));
    TDocForm* w = f.ActiveForm();
    EXPECT_EQ(w->Node(), node);
    EXPECT_EQ(node->Window, w);
    EXPECT_EQ(w->FileName(), node->Path);
    EXPECT_EQ(f.PageControl1->PageCount(), 2);
    EXPECT_TRUE(f.TocPane->ItemOf(node->TreeNode)->parent()->isExpanded());
    ASSERT_TRUE(waitFor([&] { return w->PageLoaded; }));
    EXPECT_TRUE(runJs(w, "document.body.innerText").toString().contains(QString::fromUtf8(c.text)));
    clickElement(home, c.link);
    ASSERT_TRUE(waitFor([&] { return f.ActiveForm() != home; }));
    EXPECT_EQ(f.ActiveForm(), w);
    EXPECT_EQ(f.PageControl1->PageCount(), 2);
  }
}

// A library made on Linux may hold texts whose names differ only in case,
// both in its contents: a link and a bookmark open the text they name, not
// the other one; a name that matches none exactly still finds its text
// ignoring case, as a library made on Windows writes it.
TEST(MainForm, TextsWhoseNamesDifferOnlyInCaseOpenByTheirOwnNames) {
  Library s;
  kvtest::writeBytes(s.lib + "A.txt", gbk::lit("大写之文。\r\n"));
  kvtest::writeBytes(s.lib + "a.txt", gbk::lit("小写之文。\r\n"));
  kvtest::writeBytes(s.lib + "only.txt", gbk::lit("独一之文。\r\n"));
  kvtest::writeBytes(
      s.lib + "home.htm",
      gbk::lit("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
               "</head><body style=\"font-size:40px\"><a id=up href=\"A.txt\">大</a><br>"
               "<a id=low href=\"a.txt\">小</a><br><a id=only href=\"ONLY.TXT\">独</a></body></html>"));
  kvtest::writeBytes(s.lib + "toc.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<TOC NAME=\"测试经藏\" HOME=\"home.htm\" ENCODING=\"DEFAULT\">\n"
                     "  <ITEM FILE=\"A.txt\">大写</ITEM>\n"
                     "  <ITEM FILE=\"a.txt\">小写</ITEM>\n"
                     "  <ITEM FILE=\"only.txt\">独一</ITEM>\n"
                     "</TOC>\n");
  TMainForm f(s.start());
  TDocForm* home = nullptr;
  ASSERT_NO_FATAL_FAILURE(showStartPage(f, home));
  const std::string lib = path::fromFs(s.lib);
  // The window on show holds the text of that name and its words.
  auto expectShown = [&](const std::string& file, const char* caption, const char* words) {
    TDocForm* w = f.ActiveForm();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->FileName(), lib + file);
    ASSERT_NE(w->Node(), nullptr);
    EXPECT_EQ(w->Node(), nodeNamed(f, caption));
    ASSERT_TRUE(waitFor([&] { return w->PageLoaded; }));
    EXPECT_TRUE(runJs(w, "document.body.innerText").toString().contains(QString::fromUtf8(words)));
  };
  const struct {
    const char* link;
    const char* file;
    const char* caption;
    const char* words;
  } links[] = {{"low", "a.txt", "小写", "小写之文"},
               {"up", "A.txt", "大写", "大写之文"},
               {"low", "a.txt", "小写", "小写之文"},
               {"only", "only.txt", "独一", "独一之文"}};
  for (const auto& c : links) {
    SCOPED_TRACE(std::string("link ") + c.link);
    clickElement(home, c.link);
    ASSERT_TRUE(waitFor([&] { return f.ActiveForm() != home; }));
    ASSERT_NO_FATAL_FAILURE(expectShown(c.file, c.caption, c.words));
  }
  EXPECT_EQ(f.PageControl1->PageCount(), 4);

  // Bookmarks on both, opened with both windows open and with both closed.
  for (const auto& [slot, file] : {std::pair<int, std::string>{4, "a.txt"}, {5, "A.txt"}}) {
    f.Config->Bookmarks[static_cast<std::size_t>(slot)] = {AnsiString("t"), lib + file, 0};
  }
  for (bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "closed" : "open");
    if (closed) {
      for (int i = f.PageControl1->PageCount() - 1; i >= 0; --i)
        if (TDocForm* other = TDocForm::OfTab(f.PageControl1->Pages(i)); other != home) other->Close();
      ASSERT_TRUE(waitFor([&] { return f.PageControl1->PageCount() == 1; }));
    }
    home->Activate();
    EXPECT_TRUE(f.BookmarkShortCut(Qt::Key_4, Qt::AltModifier));
    ASSERT_NO_FATAL_FAILURE(expectShown("a.txt", "小写", "小写之文"));
    EXPECT_TRUE(f.BookmarkShortCut(Qt::Key_5, Qt::AltModifier));
    ASSERT_NO_FATAL_FAILURE(expectShown("A.txt", "大写", "大写之文"));
    EXPECT_TRUE(f.BookmarkShortCut(Qt::Key_4, Qt::AltModifier));
    ASSERT_NO_FATAL_FAILURE(expectShown("a.txt", "小写", "小写之文"));
  }
  EXPECT_EQ(f.PageControl1->PageCount(), 3);

  // A bookmarked text of another library whose name holds ":" opens with
  // its text.
  const std::string other = s.tmp.path() + "/other:lib/";
  fs::create_directories(other);
  kvtest::writeBytes(other + "a:b.txt", gbk::lit("冒号之文。\r\n"));
  f.Config->Bookmarks[6] = {AnsiString("t"), path::fromFs(other) + "a:b.txt", 0};
  EXPECT_TRUE(f.BookmarkShortCut(Qt::Key_6, Qt::AltModifier));
  TDocForm* w = f.ActiveForm();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->FileName(), path::fromFs(other) + "a:b.txt");
  ASSERT_TRUE(waitFor([&] { return w->PageLoaded; }));
  EXPECT_TRUE(runJs(w, "document.body.innerText").toString().contains(QString::fromUtf8("冒号之文")));
}

// A link to a part of another page opens that page as any link does, in a
// window of its own, and shows the part: when the page is not open yet (once
// it has loaded) and when its window is open already, scrolled elsewhere. A
// part the page lacks leaves it at its top; a text and a page outside the
// contents open as before.
TEST(MainForm, ALinkToAPartOfAnotherPageShowsThatPart) {
  Library s;
  const std::string head =
      "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"></head>";
  const std::string tall = gbk::lit(head +
                                    "<body><p>首</p><div style=\"height:2000px\"></div><p id=\"中\">中</p>"
                                    "<div style=\"height:2000px\"></div><a name=far>远</a>"
                                    "<div style=\"height:1000px\"></div><p id=\"xA\">解</p>"
                                    "<div style=\"height:1000px\"></div><p id=\"x%41\">原</p>"
                                    "<div style=\"height:3000px\"></div></body></html>");
  kvtest::writeBytes(s.lib + "c.htm", tall);
  kvtest::writeBytes(s.lib + "sub/d.htm", tall);
  kvtest::writeBytes(s.lib + "t.txt", gbk::lit("远方之文。\r\n"));
  kvtest::writeBytes(
      s.lib + "home.htm",
      gbk::lit(head + "<body style=\"font-size:30px\"><a id=far href=\"c.htm#far\">远</a><br>"
                      "<a id=mid href=\"c.htm#中\">中</a><br><a id=none href=\"c.htm#nothere\">无</a><br>"
                      "<a id=other href=\"sub/d.htm#far\">别</a><br><a id=text href=\"t.txt#far\">文</a><br>"
                      "<a id=escaped href=\"c.htm#x%41\">转</a>"
                      "</body></html>"));
  kvtest::writeBytes(s.lib + "toc.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<TOC NAME=\"测试经藏\" HOME=\"home.htm\" ENCODING=\"DEFAULT\">\n"
                     "  <ITEM FILE=\"c.htm\">远页</ITEM>\n"
                     "  <ITEM FILE=\"t.txt\">远文</ITEM>\n"
                     "</TOC>\n");
  TMainForm f(s.start());
  TDocForm* home = nullptr;
  ASSERT_NO_FATAL_FAILURE(showStartPage(f, home));

  auto scrollY = [](TDocForm* w) { return runJs(w, "window.scrollY").toInt(); };
  // Where the view stands when that element is at its top.
  auto topOf = [](TDocForm* w, const QString& element) {
    return runJs(w, "Math.round(" + element + ".getBoundingClientRect().top + window.scrollY)").toInt();
  };
  const QString far = "document.getElementsByName('far')[0]";
  const QString mid = QString::fromUtf8("document.getElementById('中')");
  // The window a click on a link of the start page brings forward.
  auto follow = [&](const char* link) -> TDocForm* {
    clickElement(home, link);
    EXPECT_TRUE(waitFor([&] { return f.ActiveForm() != home; })) << link;
    TDocForm* w = f.ActiveForm();
    EXPECT_TRUE(waitFor([&] { return w->PageLoaded; })) << link;
    return w;
  };

  // Not open yet: its own window, its node, at the part once loaded.
  TDocForm* c = follow("far");
  EXPECT_EQ(c->Node(), nodeNamed(f, "远页"));
  EXPECT_EQ(f.PageControl1->PageCount(), 2);
  const int farTop = topOf(c, far);
  ASSERT_GT(farTop, 3000);
  EXPECT_TRUE(waitFor([&] { return scrollY(c) == farTop; })) << scrollY(c);

  // Open already, and scrolled back to the top: the same window moves to
  // the part, also one named in Chinese (the address carries it escaped),
  // and again to the first part.
  const int midTop = topOf(c, mid);
  ASSERT_GT(midTop, 1000);
  ASSERT_LT(midTop, farTop);
  runJs(c, "window.scrollTo(0, 0)");
  ASSERT_EQ(scrollY(c), 0);
  EXPECT_EQ(follow("mid"), c);
  EXPECT_TRUE(waitFor([&] { return scrollY(c) == midTop; })) << scrollY(c);
  EXPECT_EQ(follow("far"), c);
  EXPECT_TRUE(waitFor([&] { return scrollY(c) == farTop; })) << scrollY(c);
  EXPECT_EQ(f.PageControl1->PageCount(), 2);

  // A part the page lacks: at its top.
  c->Close();
  ASSERT_TRUE(waitFor([&] { return f.PageControl1->PageCount() == 1; }));
  c = follow("none");
  EXPECT_EQ(c->Node(), nodeNamed(f, "远页"));
  EXPECT_EQ(scrollY(c), 0);
  // A page the contents do not list opens without a node, at the part.
  TDocForm* d = follow("other");
  EXPECT_NE(d, c);
  EXPECT_EQ(d->Node(), nullptr);
  EXPECT_EQ(d->FileName(), path::fromFs(s.lib) + "sub/d.htm");
  EXPECT_TRUE(waitFor([&] { return scrollY(d) == farTop; })) << scrollY(d);
  // A text opens as it always has.
  TDocForm* t = follow("text");
  EXPECT_EQ(t->Node(), nodeNamed(f, "远文"));
  EXPECT_TRUE(runJs(t, "document.body.innerText").toString().contains(QString::fromUtf8("远方之文")));
  EXPECT_EQ(scrollY(t), 0);
  EXPECT_EQ(f.PageControl1->PageCount(), 4);

  // A part named with an escape is the element of that very name, though
  // another bears the name the escape stands for.
  runJs(c, "window.scrollTo(0, 0)");
  EXPECT_EQ(follow("escaped"), c);
  const int escapedTop = topOf(c, "document.getElementById('x%41')");
  ASSERT_GT(escapedTop, topOf(c, "document.getElementById('xA')"));
  EXPECT_TRUE(waitFor([&] { return scrollY(c) == escapedTop; })) << scrollY(c);
}

namespace {

// A file the engine is reading, cut shorter as soon as a read of it has
// given something: the cut falls during the load, every time.
struct CutDuringLoad {
  std::string path;
  std::int64_t to = 0;
  dev_t device = 0;
  ino_t inode = 0;
  std::atomic<bool> done{false};
};
std::atomic<CutDuringLoad*> cutting{nullptr};

void cutAfterARead(const ReadFile& file, qint64 got) {
  CutDuringLoad* c = cutting.load();
  struct stat st;
  if (!c || got <= 0 || c->done || ::fstat(file.fd(), &st) != 0 || st.st_dev != c->device ||
      st.st_ino != c->inode)
    return;
  if (!c->done.exchange(true) && ::truncate(c->path.c_str(), c->to) != 0) std::abort();
}

// Whether a descriptor of this process is open on the file.
bool holdsFile(const std::string& path) {
  struct stat want;
  if (::stat(path.c_str(), &want) != 0) return false;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
    struct stat st;
    if (::stat(entry.path().c_str(), &st) == 0 && st.st_dev == want.st_dev && st.st_ino == want.st_ino)
      return true;
  }
  return false;
}

}  // namespace

// A page, or a picture on it, that another program cuts shorter while the
// page engine reads it: the page finishes loading with what the file still
// holds, lets go of the file, and its links open their texts in windows of
// their own, as on any page.
TEST(MainForm, APageOrPictureCutShorterDuringItsLoadFinishesLoading) {
  const std::string head =
      "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"></head>"
      "<body><a id=link href=\"sub/a.txt\">" +
      gbk::lit("心经") + "</a><br>";
  std::string big = head;
  while (big.size() < (std::size_t(4) << 20))
    big += gbk::lit("<p>如是我闻。一时佛在舍卫国祇树给孤独园，与大比丘众千二百五十人俱。</p>\r\n");
  big += "</body></html>";
  struct Case {
    const char* what;
    std::string page;
    const char* cut;  // below the library
    std::int64_t to;
  } cases[] = {
      {"a page of 4 MB cut to 1 MB", big, "home.htm", std::int64_t(1) << 20},
      {"a picture of 27 MB cut to 8 MB", head + "<img id=pic src=\"big.bmp\"></body></html>", "big.bmp",
       std::int64_t(8) << 20},
  };
  struct Unhooked {
    ~Unhooked() {
      TFileDevice::SetReadHook(nullptr);
      cutting = nullptr;
    }
  } unhooked;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Library s;
    kvtest::writeBytes(s.lib + "toc.xml",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<TOC NAME=\"测试经藏\" HOME=\"home.htm\" ENCODING=\"DEFAULT\">\n"
                       "  <DIR NAME=\"般若部\" DIRNAME=\"sub\"><ITEM FILE=\"a.txt\">心经</ITEM></DIR>\n"
                       "</TOC>\n");
    kvtest::writeBytes(s.lib + "home.htm", c.page);
    QImage picture(3000, 3000, QImage::Format_RGB888);
    picture.fill(QColor(40, 120, 200));
    ASSERT_TRUE(picture.save(QString::fromStdString(s.lib + "big.bmp"), "BMP"));
    CutDuringLoad cut;
    cut.path = s.lib + c.cut;
    cut.to = c.to;
    struct stat st;
    ASSERT_EQ(::stat(cut.path.c_str(), &st), 0);
    ASSERT_GT(st.st_size, 3 * c.to);
    cut.device = st.st_dev;
    cut.inode = st.st_ino;
    cutting = &cut;
    TFileDevice::SetReadHook(cutAfterARead);

    TMainForm f(s.start());
    f.resize(1000, 700);
    f.show();
    ASSERT_TRUE(waitFor([&] { return f.PageControl1->PageCount() == 1; }));
    TDocForm* home = f.ActiveForm();
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(waitFor([&] { return home->PageLoaded; })) << "the page is still loading";
    EXPECT_TRUE(cut.done) << "the file was not cut during the load";
    EXPECT_TRUE(waitFor([&] { return !holdsFile(cut.path); })) << "the file is still held";
    if (!home->PageLoaded) continue;
    // What the file still held is on the page.
    EXPECT_EQ(runJs(home, "document.getElementById('link') !== null").toBool(), true);
    const QUrl shown = home->WebBrowser->url();
    clickElement(home, "link");
    ASSERT_TRUE(waitFor([&] { return f.ActiveForm() != home; }));
    EXPECT_EQ(f.ActiveForm()->FileName(), path::fromFs(s.lib + "sub/a.txt"));
    EXPECT_EQ(home->WebBrowser->url(), shown);
    EXPECT_EQ(f.PageControl1->PageCount(), 2);
  }
}

namespace {

// Every box a page's script shows while the watch lives, from inside the
// loop that waits for its answer. A box modal to the window is answered at
// once (and counted: the window was held); another goes to onOpen when set,
// as to a user who does something else while it waits, and is otherwise
// answered OK.
struct ScriptBoxes {
  int shown = 0;
  std::vector<QString> texts;  // of the boxes shown, in order
  int modal = 0;
  std::function<void(QDialog*)> onOpen;
  QPointer<QDialog> open;
  QTimer timer;
  bool looking = false;

  ScriptBoxes() {
    QObject::connect(&timer, &QTimer::timeout, [this] { look(); });
    timer.start(5);
  }
  static void answerOk(QDialog* d) {
    if (auto* box = qobject_cast<QMessageBox*>(d))
      box->button(QMessageBox::Ok)->click();
    else
      d->accept();
  }
  void look() {
    if (looking) return;
    looking = true;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* d = qobject_cast<QDialog*>(w);
      if (!d || !d->isVisible() || !(qobject_cast<QMessageBox*>(d) || qobject_cast<QInputDialog*>(d)) ||
          d->property("kvSeen").toBool())
        continue;
      d->setProperty("kvSeen", true);
      ++shown;
      if (auto* box = qobject_cast<QMessageBox*>(d))
        texts.push_back(box->text());
      else
        texts.push_back(static_cast<QInputDialog*>(d)->labelText());
      open = d;
      if (d->isModal() || QApplication::activeModalWidget() == d) {
        ++modal;
        answerOk(d);
      } else if (onOpen) {
        auto fn = std::move(onOpen);
        onOpen = nullptr;
        fn(d);
      } else {
        answerOk(d);
      }
      break;
    }
    looking = false;
  }
};

// A library whose start page is page.
void writeStartPage(const Library& s, const std::string& page) {
  kvtest::writeBytes(s.lib + "home.htm", page);
  kvtest::writeBytes(s.lib + "toc.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<TOC NAME=\"测试经藏\" HOME=\"home.htm\" ENCODING=\"DEFAULT\">\n"
                     "  <DIR NAME=\"般若部\" DIRNAME=\"sub\"><ITEM FILE=\"a.txt\">心经</ITEM></DIR>\n"
                     "</TOC>\n");
}

}  // namespace

// A library page whose script asks in a loop (alert, confirm, prompt) shows
// one box that leaves the window to the user; its further questions are
// answered as cancelled, unseen, until the user clicks in the page. A window
// closed while its page's box waits takes the box with it.
TEST(MainForm, APagesScriptDialogsNeverHoldTheWindow) {
  Library s;
  writeStartPage(s,
                 "<html><body style=\"font-size:30px\"><p id=again>again</p><script>"
                 "var answers = [];"
                 "for (var i = 0; i < 50; i++) {"
                 "  alert('alert ' + i); answers.push(confirm('confirm ' + i));"
                 "  answers.push(prompt('prompt ' + i, 'v'));"
                 "}"
                 "document.getElementById('again').onclick = function () {"
                 "  answers.push(confirm('clicked')); };"
                 "window.done = true;"
                 "</script></body></html>");
  ScriptBoxes boxes;
  TMainForm f(s.start());
  // While the first box waits, the window is still the user's: nothing
  // modal holds it, and a text opens from the tree.
  bool usedMeanwhile = false;
  boxes.onOpen = [&](QDialog* box) {
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    openItem(f, "心经");
    EXPECT_EQ(f.PageControl1->PageCount(), 2);
    EXPECT_EQ(f.ActiveForm()->FileName(), path::fromFs(s.lib + "sub/a.txt"));
    usedMeanwhile = true;
    ScriptBoxes::answerOk(box);
  };
  f.resize(1000, 700);
  f.show();
  ASSERT_TRUE(waitFor([&] { return f.PageControl1->PageCount() >= 1; }));
  TDocForm* home = f.PageControl1->PageCount() ? TDocForm::OfTab(f.PageControl1->Pages(0)) : nullptr;
  ASSERT_NE(home, nullptr);
  ASSERT_TRUE(home->IsStartPage());

  // Answered: the script goes on to its end with every further question
  // cancelled, and no other box.
  ASSERT_TRUE(waitFor([&] { return home->PageLoaded; }));
  EXPECT_EQ(boxes.modal, 0) << "a box held the window";
  EXPECT_TRUE(usedMeanwhile);
  EXPECT_TRUE(runJs(home, "window.done === true").toBool());
  EXPECT_EQ(boxes.shown, 1);
  std::string cancelled = "[false,null";
  for (int i = 1; i < 50; ++i) cancelled += ",false,null";
  cancelled += "]";
  EXPECT_EQ(runJs(home, "JSON.stringify(answers)").toString().toStdString(), cancelled);

  // The user's click in the page lets it ask again.
  clickElement(home, "again");
  EXPECT_TRUE(waitFor([&] { return boxes.shown == 2; }));
  EXPECT_TRUE(waitFor([&] { return runJs(home, "answers[answers.length - 1]").toBool(); }));
  EXPECT_EQ(boxes.modal, 0);

  // Its window closed while the box waits: the box goes, then the page
  // (once the engine has its answer); the rest stays.
  const QPointer<QWebEnginePage> page = home->WebBrowser->page();
  bool closed = false;
  boxes.onOpen = [&](QDialog*) {
    home->Close();
    closed = true;
  };
  clickElement(home, "again");
  ASSERT_TRUE(waitFor([&] { return closed; }));
  EXPECT_TRUE(waitFor([&] { return !boxes.open && f.PageControl1->PageCount() == 1; }));
  EXPECT_TRUE(waitFor([&] { return !page; }));
  EXPECT_EQ(f.ActiveForm()->FileName(), path::fromFs(s.lib + "sub/a.txt"));
  openItem(f, "心经");
  EXPECT_EQ(f.PageControl1->PageCount(), 1);
}

// A page loaded anew may ask again: reloaded while its first box waits, its
// old script's further questions stay unseen, and the reloaded page's first
// box is shown.
TEST(MainForm, APageLoadedAgainShowsItsFirstBox) {
  Library s;
  // Each load of the page names itself in its questions.
  writeStartPage(s,
                 "<html><body><script>"
                 "var load = String(Math.random()).slice(2), answers = [];"
                 "for (var i = 0; i < 50; i++) {"
                 "  alert('alert ' + i + ' ' + load); answers.push(confirm('confirm ' + i + ' ' + load));"
                 "  answers.push(prompt('prompt ' + i + ' ' + load, 'v'));"
                 "}"
                 "window.done = true;"
                 "</script></body></html>");
  ScriptBoxes boxes;
  TMainForm f(s.start());
  TDocForm* home = nullptr;
  bool reloaded = false;
  boxes.onOpen = [&](QDialog* box) {
    ASSERT_NE(home, nullptr);
    home->LoadFile();
    reloaded = true;
    ScriptBoxes::answerOk(box);
  };
  f.resize(1000, 700);
  f.show();
  ASSERT_TRUE(waitFor([&] { return f.PageControl1->PageCount() >= 1; }));
  home = TDocForm::OfTab(f.PageControl1->Pages(0));
  ASSERT_NE(home, nullptr);
  auto shown = [&] {
    QStringList all;
    for (const QString& t : boxes.texts) all << t;
    return all.join(" | ").toStdString();
  };
  ASSERT_TRUE(waitFor([&] { return reloaded; }));
  ASSERT_TRUE(waitFor([&] { return boxes.texts.size() >= 2; })) << shown();
  ASSERT_TRUE(waitFor([&] { return home->PageLoaded && runJs(home, "window.done === true").toBool(); }));
  EXPECT_EQ(boxes.texts.size(), 2u) << shown();
  const std::string first = boxes.texts[0].toStdString(), second = boxes.texts[1].toStdString();
  EXPECT_TRUE(first.starts_with("alert 0 ")) << shown();
  EXPECT_TRUE(second.starts_with("alert 0 ")) << shown();
  EXPECT_NE(first, second) << shown();
  EXPECT_EQ(runJs(home, "'alert 0 ' + load").toString().toStdString(), second) << shown();
}

// A library that another user may write (a shared folder) can swap a text,
// or a whole folder of texts, for a link to the reader's private files after
// the contents were read. Opening a node and the full-text search read only
// what really lies in the library when they open it; links that stay inside
// the library work as before.
TEST(MainForm, TextsSwappedForLinksAfterTheContentsLoadAreNotRead) {
  Library s;
  const std::string privy = s.tmp.path() + "/private/";
  fs::create_directories(privy);
  kvtest::writeBytes(privy + "secret.txt", "SECRETWORD of the reader's user\r\n");
  kvtest::writeBytes(privy + "c.txt", "SECRETWORD in a private folder\r\n");
  fs::create_directories(s.lib + "part");
  fs::create_directories(s.lib + "keep");
  kvtest::writeBytes(s.lib + "part/c.txt", gbk::lit("妙法莲华经。\r\n"));
  kvtest::writeBytes(s.lib + "keep/d.txt", "INSIDEWORD of the library\r\n");
  fs::create_symlink("keep/d.txt", s.lib + "linked.txt");  // links inside the library
  fs::create_directory_symlink("keep", s.lib + "alias");
  kvtest::writeBytes(s.lib + "toc.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<TOC NAME=\"测试经藏\" ENCODING=\"DEFAULT\">\n"
                     "  <DIR NAME=\"般若部\" DIRNAME=\"sub\">\n"
                     "    <ITEM FILE=\"a.txt\">心经</ITEM>\n"
                     "    <ITEM FILE=\"b.txt\">金刚经</ITEM>\n"
                     "  </DIR>\n"
                     "  <DIR NAME=\"法华部\" DIRNAME=\"part\"><ITEM FILE=\"c.txt\">法华经</ITEM></DIR>\n"
                     "  <ITEM FILE=\"linked.txt\">链接</ITEM>\n"
                     "  <DIR NAME=\"别名\" DIRNAME=\"alias\"><ITEM FILE=\"d.txt\">别名经</ITEM></DIR>\n"
                     "</TOC>\n");
  TMainForm f(s.start());
  f.show();
  ASSERT_TRUE(waitFor([&] { return f.TocPane->TreeView->topLevelItemCount() > 0; }));
  ASSERT_NE(itemNamed(f.TocPane->TreeView, "法华经"), nullptr);
  ASSERT_NE(itemNamed(f.TocPane->TreeView, "别名经"), nullptr);

  // Now the swaps: a text for a link to a private file, a real folder for a
  // link to a private folder.
  fs::remove(s.lib + "sub/a.txt");
  fs::create_symlink(privy + "secret.txt", s.lib + "sub/a.txt");
  fs::rename(s.lib + "part", s.tmp.path() + "/part.old");
  fs::create_directory_symlink(privy, s.lib + "part");

  // The page a node's window builds (empty when it built none; a text that
  // leads out counts as missing and opens no window).
  auto pageOf = [&](const char* caption) {
    openItem(f, caption);
    TDocForm* w = f.ActiveForm();
    if (!w || w->TempPage().empty()) return std::string();
    return kvtest::readBytes(path::toFs(w->TempPage()));
  };
  for (const char* swapped : {"心经", "法华经"})
    EXPECT_EQ(pageOf(swapped).find("SECRETWORD"), std::string::npos) << swapped;
  for (const char* inside : {"链接", "别名经"})
    EXPECT_NE(pageOf(inside).find("INSIDEWORD"), std::string::npos) << inside;
  EXPECT_NE(pageOf("金刚经").find(gbk::lit("如是我闻")), std::string::npos);

  // The full-text search reads what the windows read.
  ASSERT_TRUE(waitFor([&] { return !f.SearchFrm->IsBusy(); }));
  EXPECT_EQ(fullTextHits(f, "SECRETWORD"), "");
  EXPECT_EQ(fullTextHits(f, "INSIDEWORD"), QString::fromUtf8("链接,别名经"));
  EXPECT_EQ(fullTextHits(f, "如是"), QString::fromUtf8("金刚经"));
}

// Once its contents are read the library folder is held: the folder's path
// swapped for a link to the user's home (a shared folder's other user can
// do that) leads neither a window nor the search there.
TEST(MainForm, ALibraryFolderSwappedForALinkAfterItsContentsLoadIsNotRead) {
  Library s;
  const std::string home = s.tmp.path() + "/home/";
  fs::create_directories(home + "sub");
  kvtest::writeBytes(home + "sub/a.txt", "SECRETWORD in the home folder\r\n");
  kvtest::writeBytes(home + "sub/b.txt", "SECRETWORD again\r\n");
  kvtest::writeBytes(home + "home.txt", "SECRETWORD at home\r\n");
  TMainForm f(s.start());
  f.show();
  ASSERT_TRUE(waitFor([&] { return f.TocPane->TreeView->topLevelItemCount() > 0; }));
  ASSERT_TRUE(waitFor([&] { return !f.SearchFrm->IsBusy(); }));

  const std::string lib = s.lib.substr(0, s.lib.size() - 1);
  fs::rename(lib, lib + ".old");
  fs::create_directory_symlink(home, lib);

  for (const char* caption : {"心经", "金刚经", "说明"}) {
    openItem(f, caption);
    TDocForm* w = f.ActiveForm();
    ASSERT_NE(w, nullptr) << caption;
    const std::string page =
        w->TempPage().empty() ? std::string() : kvtest::readBytes(path::toFs(w->TempPage()));
    EXPECT_EQ(page.find("SECRETWORD"), std::string::npos) << caption;
  }
  // What is shown is the library's own text, from the folder held.
  openItem(f, "心经");
  EXPECT_NE(kvtest::readBytes(path::toFs(f.ActiveForm()->TempPage())).find(gbk::lit("观自在菩萨")),
            std::string::npos);

  EXPECT_EQ(fullTextHits(f, "SECRETWORD"), "");
  EXPECT_EQ(fullTextHits(f, "般若"), QString::fromUtf8("心经"));
}

// A library unpacked from a Windows archive under a folder named in UTF-8
// (as a download folder is): its texts' names are raw GBK bytes, and the
// table of contents spells some in another letter case. Every text opens
// and is searched.
TEST(MainForm, TextsNamedInRawGbkOrInAnotherCaseOpenAndAreSearched) {
  Library s;
  const std::string down = s.prog + gbk::toUtf8(gbk::lit("下载")) + "/";
  fs::create_directories(down + "Sub");
  fs::create_directories(down + gbk::lit("经"));
  kvtest::writeBytes(down + "toc.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<TOC NAME=\"下载经藏\" ENCODING=\"DEFAULT\">\n"
                     "  <ITEM FILE=\"经卷.txt\">经卷</ITEM>\n"
                     "  <ITEM FILE=\"sub/LOTUS.TXT\">莲华</ITEM>\n"
                     "  <DIR NAME=\"经部\" DIRNAME=\"经\"><ITEM FILE=\"abc.TXT\">小经</ITEM></DIR>\n"
                     "</TOC>\n");
  kvtest::writeBytes(down + gbk::lit("经卷.txt"), gbk::lit("RAWNAME 如是我闻。\r\n"));
  kvtest::writeBytes(down + "Sub/lotus.txt", gbk::lit("OTHERCASE 妙法莲华。\r\n"));
  kvtest::writeBytes(down + gbk::lit("经/Abc.txt"), gbk::lit("BOTHWAYS 金刚般若。\r\n"));
  TMainForm f(s.start(gbk::lit("下载/")));
  f.show();
  ASSERT_TRUE(waitFor([&] { return f.TocPane->TreeView->topLevelItemCount() > 0; }));
  ASSERT_TRUE(waitFor([&] { return !f.SearchFrm->IsBusy(); }));

  expectTextsOpenAndAreFound(f, {{"经卷", "RAWNAME"}, {"莲华", "OTHERCASE"}, {"小经", "BOTHWAYS"}});
}

// A library named in UTF-8 below a folder named in raw GBK (unpacked from a
// Windows archive): its path text keeps the name's UTF-8 bytes, which read
// as GBK may end on a lead byte before the "/". Each such library opens from
// the open command and from the command line, its texts open and are
// searched; so do libraries below a folder named in UTF-8.
TEST(MainForm, LibrariesBelowAFolderNamedInRawGbkOpenAndAreSearched) {
  Library s;
  // Each in a folder of its own: a raw GBK name and its UTF-8 form side by
  // side would both answer to the same text.
  const std::string parents[] = {"raw/" + gbk::lit("下载"), "utf8/" + gbk::toUtf8(gbk::lit("下载"))};
  const char* names[] = {"经", "经文库", "论", "经文", "佛经文库"};
  struct Case {
    std::string folder;  // on disk, ending with "/"
    std::string word;    // in its text only
  };
  std::vector<Case> cases;
  for (const std::string& parent : parents)
    for (const char* name : names) {
      const std::string word = "WORD" + std::to_string(cases.size());
      const std::string folder = s.prog + parent + "/" + name + "/";
      fs::create_directories(folder + "sub");
      kvtest::writeBytes(folder + "toc.xml",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<TOC NAME=\"经藏\" ENCODING=\"DEFAULT\">\n"
                         "  <ITEM FILE=\"t.txt\">本文</ITEM>\n"
                         "  <DIR NAME=\"部\" DIRNAME=\"sub\"><ITEM FILE=\"u.txt\">下文</ITEM></DIR>\n"
                         "</TOC>\n");
      kvtest::writeBytes(folder + "t.txt", gbk::lit("如是我闻。") + word + "A\r\n");
      kvtest::writeBytes(folder + "sub/u.txt", gbk::lit("一时佛在。") + word + "B\r\n");
      cases.push_back({folder, word});
    }

  // What a library shows: each text opens with its words, and a search
  // finds each in its text.
  auto check = [&](TMainForm& f, const Case& c) {
    ASSERT_TRUE(waitFor([&] { return f.TocPane->TreeView->topLevelItemCount() > 0; }));
    ASSERT_TRUE(waitFor([&] { return !f.SearchFrm->IsBusy(); }));
    EXPECT_EQ(f.TocPane->Directory, path::fromFs(c.folder));
    expectTextsOpenAndAreFound(f, {{"本文", c.word + "A"}, {"下文", c.word + "B"}});
  };

  {
    TMainForm f(s.start());
    f.show();
    // The start library first: its loading is queued.
    ASSERT_TRUE(waitFor([&] { return f.TocPane->TreeView->topLevelItemCount() > 0; }));
    for (const Case& c : cases) {
      SCOPED_TRACE(kvtest::toHex(path::fromFs(c.folder)));
      f.ExecOpenDialog = [&](const AnsiString&, const QString&) {
        return AnsiString(path::fromFs(c.folder + "toc.xml"));
      };
      f.Action_OpenToc->trigger();
      check(f, c);
    }
  }
  // The command line names the library by its bytes on disk.
  const Case& first = cases[0];
  TMainFormStart start = s.start();
  start.Param1 = path::fromFs(first.folder.substr(s.prog.size()));
  TMainForm f(start);
  f.show();
  check(f, first);
}

// The smoothing switch is kept in the reader's own settings and taken up
// again at the next start.
TEST(MainForm, SmoothingIsRestoredAtTheNextStart) {
  Library s;
  {
    TMainForm f(s.start());
    ASSERT_TRUE(f.Tb_Smooth->isChecked());
    f.Action_Smooth->trigger();
    EXPECT_FALSE(f.Tb_Smooth->isChecked());
    EXPECT_EQ(QApplication::font().styleStrategy() & QFont::NoAntialias, QFont::NoAntialias);
    EXPECT_EQ(TIniFile(s.userIni()).ReadString("FONT", "FontSmoothing", ""), "0");
  }
  SetFontSmoothing(2);  // as a new process starts
  QFont plain = QApplication::font();
  plain.setStyleStrategy(QFont::PreferDefault);
  QApplication::setFont(plain);
  {
    TMainForm f(s.start());
    EXPECT_FALSE(f.Tb_Smooth->isChecked());
    EXPECT_FALSE(GetFontSmoothing());
    EXPECT_EQ(QApplication::font().styleStrategy() & QFont::NoAntialias, QFont::NoAntialias);
    f.Action_Smooth->trigger();
    EXPECT_TRUE(f.Tb_Smooth->isChecked());
  }
  TMainForm again(s.start());
  EXPECT_TRUE(again.Tb_Smooth->isChecked());
  EXPECT_EQ(QApplication::font().styleStrategy() & QFont::NoAntialias, 0);
}

// Bounds stored on a larger screen (or at another scale factor) are fitted
// into this screen's available area.
TEST(MainForm, RestoredBoundsLargerThanTheScreenAreFitted) {
  Library s;
  fs::create_directories(fs::path(s.userIni()).parent_path());
  kvtest::writeBytes(s.userIni(),
                     "[LAST]\r\nMainWinStateLeft=-300\r\nMainWinStateTop=20\r\n"
                     "MainWinStateWidth=5000\r\nMainWinStateHeight=4000\r\n");
  TMainForm f(s.start());
  ASSERT_TRUE(f.screen());
  const QRect area = f.screen()->availableGeometry();
  ASSERT_LT(area.width(), 5000);
  // The whole window, frame included.
  EXPECT_EQ(f.frameGeometry().size(), area.size());
  EXPECT_TRUE(area.contains(f.frameGeometry())) << f.x() << "," << f.y();
}

// Every other document as it was: maximised, its page on show when its tab
// is the active one.
void expectShowsItsPage(TMainForm& f, TDocForm* w) {
  auto* sub = qobject_cast<QMdiSubWindow*>(w->Form());
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(sub->isMaximized());
  EXPECT_FALSE(sub->isMinimized());
  EXPECT_EQ(f.MdiArea->activeSubWindow(), sub);
  EXPECT_TRUE(w->WebBrowser->isVisible());
  EXPECT_EQ(sub->geometry(), f.MdiArea->viewport()->rect());
  EXPECT_GT(w->WebBrowser->height(), f.MdiArea->viewport()->height() / 2);
}

TEST(MainForm, ClosingADocumentKeepsTheOthersAsTheyWere) {
  Library s;
  TMainForm f(s.start());
  f.resize(1000, 700);
  f.show();
  ASSERT_TRUE(waitFor([&] { return f.TocPane->TreeView->topLevelItemCount() > 0; }));
  ASSERT_EQ(f.PageControl1->PageCount(), 1);
  TDocForm* home = f.ActiveForm();
  openItem(f, "心经");
  TDocForm* a = f.ActiveForm();
  openItem(f, "金刚经");
  TDocForm* b = f.ActiveForm();
  ASSERT_EQ(f.PageControl1->PageCount(), 3);
  ASSERT_TRUE(waitFor([&] { return home->PageLoaded && a->PageLoaded && b->PageLoaded; }));

  // Each window has normal bounds of its own inside the work area, cascaded,
  // to come back to from its maximised state.
  const QRect area = f.MdiArea->viewport()->rect();
  QList<QRect> normal;
  for (TDocForm* w : {home, a, b}) {
    const FWindowBounds n = w->Bounds();
    const QRect r(n.Left, n.Top, n.Width, n.Height);
    EXPECT_TRUE(area.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    EXPECT_GE(r.width(), area.width() / 2);
    EXPECT_GE(r.height(), area.height() / 2);
    normal.push_back(r);
  }
  EXPECT_NE(normal[0].topLeft(), normal[1].topLeft());
  EXPECT_NE(normal[1].topLeft(), normal[2].topLeft());

  // The middle one closed by the frame's key: the next tab's page shows.
  f.PageControl1->setCurrentIndex(1);
  ASSERT_EQ(f.ActiveForm(), a);
  QApplication::setActiveWindow(&f);
  f.EdSearch->setFocus();
  QApplication::processEvents();
  // A key press as the window system hands it on: shortcuts first.
  EXPECT_TRUE(qt_sendShortcutOverrideEvent(f.EdSearch->lineEdit(), 0, Qt::Key_F4, Qt::ControlModifier,
                                           QString(), false, 1));
  ASSERT_TRUE(waitFor([&] { return f.PageControl1->PageCount() == 2; }));
  QApplication::processEvents();
  ASSERT_EQ(f.ActiveForm(), b);
  expectShowsItsPage(f, b);
  EXPECT_TRUE(home->IsMaximized());
  f.PageControl1->setCurrentIndex(0);
  QApplication::processEvents();
  expectShowsItsPage(f, home);

  // Closed by its sub-window's own close button, the last one goes the same way.
  f.PageControl1->setCurrentIndex(1);
  qobject_cast<QMdiSubWindow*>(b->Form())->close();
  ASSERT_TRUE(waitFor([&] { return f.PageControl1->PageCount() == 1; }));
  QApplication::processEvents();
  ASSERT_EQ(f.ActiveForm(), home);
  expectShowsItsPage(f, home);

  // The contents pane floated out while its tree holds the focus: the
  // active document stays the active one.
  openItem(f, "心经");
  TDocForm* again = f.ActiveForm();
  ASSERT_EQ(f.PageControl1->currentIndex(), 1);
  QApplication::setActiveWindow(&f);
  f.TocPane->TreeView->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  ASSERT_TRUE(f.TocPane->TreeView->hasFocus());
  DragDockTo(f.TocPane, f.mapToGlobal(QPoint(f.width() / 2, f.height() / 2)));
  QApplication::processEvents();
  EXPECT_EQ(f.TocPane->HostDockSite(), nullptr);
  EXPECT_EQ(f.ActiveForm(), again);
  EXPECT_EQ(f.MdiArea->activeSubWindow(), again->Form());
  EXPECT_TRUE(f.TocPane->TreeView->hasFocus());

  // What is stored for it is the normal bounds and the maximised state.
  f.close();
  FMyConfig saved;
  saved.IniFileName = path::fromFs(s.userIni());
  saved.Load();
  ASSERT_EQ(saved.LastFiles.size(), 1u);
  EXPECT_TRUE(saved.LastFiles[0].Maximized);
  EXPECT_GE(saved.LastFiles[0].Width, area.width() / 2);
  EXPECT_GE(saved.LastFiles[0].Height, area.height() / 2);
}

TEST(MainForm, OpenTocClosesDocumentsAndReadsTheChosenLibrary) {
  Library s;
  fs::create_directories(s.prog + "other");
  kvtest::writeBytes(s.prog + "other/toc.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<TOC NAME=\"另一\" HOME=\"\" ENCODING=\"DEFAULT\">\n"
                     "  <ITEM FILE=\"c.txt\">丙</ITEM>\n"
                     "</TOC>\n");
  kvtest::writeBytes(s.prog + "other/c.txt", "c\r\n");
  TMainForm f(s.start());
  ASSERT_TRUE(waitFor([&] { return f.TocPane->TreeView->topLevelItemCount() > 0; }));
  ASSERT_EQ(f.PageControl1->PageCount(), 1);

  // A release over the tab row closes the active document only with Ctrl.
  openItem(f, "心经");
  ASSERT_EQ(f.PageControl1->PageCount(), 2);
  f.PageControl1MouseUp(Qt::LeftButton, Qt::NoModifier);
  EXPECT_EQ(f.PageControl1->PageCount(), 2);
  f.PageControl1MouseUp(Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(f.PageControl1->PageCount(), 1);

  // Rows of a search point at nodes: a new table of contents takes them away.
  // (The search thread is busy until it first parks.)
  ASSERT_TRUE(waitFor([&] { return !f.SearchFrm->IsBusy(); }));
  f.EdSearch->setEditText(QString::fromUtf8("经"));
  f.Action_Search->trigger();
  ASSERT_TRUE(waitFor([&] { return !f.SearchFrm->IsBusy(); }));
  EXPECT_EQ(f.SearchFrm->LvSearchResu->topLevelItemCount(), 2);

  // Cancelled: nothing changes.
  f.ExecOpenDialog = [](const AnsiString&, const QString&) -> AnsiString { return {}; };
  f.Action_OpenToc->trigger();
  EXPECT_EQ(f.PageControl1->PageCount(), 1);

  AnsiString offered;
  f.ExecOpenDialog = [&](const AnsiString& name, const QString&) {
    offered = name;
    return AnsiString(path::fromFs(s.prog + "other/toc.xml"));
  };
  f.Action_OpenToc->trigger();
  EXPECT_EQ(offered, path::fromFs(s.lib + "toc.xml"));
  EXPECT_EQ(f.PageControl1->PageCount(), 0);
  EXPECT_EQ(f.TocPane->Directory, path::fromFs(s.prog + "other/"));
  EXPECT_NE(itemNamed(f.TocPane->TreeView, "丙"), nullptr);
  EXPECT_EQ(f.SearchFrm->LvSearchResu->topLevelItemCount(), 0);
  EXPECT_EQ(f.Config->LastToc, path::fromFs(s.prog + "other/"));
  // The caption names the library now shown.
  EXPECT_TRUE(f.windowTitle().endsWith(QString::fromUtf8(" - 另一"))) << f.windowTitle().toStdString();
}

TEST(MainForm, FontAndBackgroundCommandsApplyOnlyWhenConfirmed) {
  Library s;
  TMainForm f(s.start());
  // A face this machine lacks, bold and italic, a colour and a character
  // set: the real dialog confirmed unchanged keeps every value.
  FFontSettings& page = f.Config->Font;
  page.FontName = gbk::lit("宋体");
  page.FontSize = 12;
  page.FontBold = true;
  page.FontItalic = true;
  page.FontColor = 0x123456;
  page.FontCharset = 134;
  const FFontSettings before = page;
  {
    OnModal<TFontDialog> ok([](TFontDialog* d) { d->BtnOk->click(); });
    f.Action_ChangeFont->trigger();
  }
  EXPECT_EQ(page.FontName, before.FontName);
  EXPECT_EQ(page.FontSize, 12);
  EXPECT_TRUE(page.FontBold);
  EXPECT_TRUE(page.FontItalic);
  EXPECT_FALSE(page.FontUnderline);
  EXPECT_EQ(page.FontColor, 0x123456);
  EXPECT_EQ(page.FontCharset, 134);
  EXPECT_TRUE(f.RPStyle1.GetTextStyle(f.DocTextStyle).Style & fsBold);

  // The tree's face with CJK coverage has no bold variant: bold stays.
  FFontSettings& tree = f.Config->TocFont;
  tree.FontName = gbk::fromQString(CjkFallbackFamily());
  tree.FontBold = true;
  {
    OnModal<TFontDialog> ok([](TFontDialog* d) { d->BtnOk->click(); });
    f.Action_TocFont->trigger();
  }
  EXPECT_TRUE(tree.FontBold);
  EXPECT_TRUE(f.TocPane->TreeView->font().bold());

  // A cancelled dialog changes nothing; a confirmed one stores and applies,
  // colour included.
  {
    OnModal<TFontDialog> cancel([](TFontDialog* d) {
      d->CbSize->setEditText("30");
      d->BtnCancel->click();
    });
    f.Action_TocFont->trigger();
  }
  EXPECT_NE(tree.FontSize, 30);
  {
    OnModal<TFontDialog> change([](TFontDialog* d) {
      d->CbSize->setEditText("30");
      d->LbStyle->setCurrentRow(0);
      d->CbColor->setCurrentIndex(d->CbColor->findData(clRed));
      d->BtnOk->click();
    });
    f.Action_TocFont->trigger();
  }
  EXPECT_EQ(tree.FontSize, 30);
  EXPECT_FALSE(tree.FontBold);
  EXPECT_EQ(tree.FontColor, clRed);
  EXPECT_EQ(f.TocPane->TreeView->font().pixelSize(), 40);
  EXPECT_EQ(f.TocPane->TreeView->palette().color(QPalette::Text), QColor(Qt::red));
  const int qzBefore = f.QzHeight;
  {
    OnModal<TFontDialog> bigger([](TFontDialog* d) {
      d->CbSize->setEditText("30");
      d->BtnOk->click();
    });
    f.Action_ChangeFont->trigger();
  }
  EXPECT_GT(f.QzHeight, qzBefore);
  EXPECT_EQ(f.TocPane->QzHeight, f.QzHeight);
  {
    FMyConfig stored;
    stored.IniFileName = path::fromFs(s.userIni());
    stored.Load();
    EXPECT_EQ(stored.Font.FontSize, 30);
    EXPECT_EQ(stored.Font.FontName, gbk::lit("宋体"));
    EXPECT_TRUE(stored.Font.FontBold);
    EXPECT_EQ(stored.TocFont.FontColor, clRed);
  }

  // The background dialog's answer decides whether the colours are applied.
  int asked = -1;
  f.ExecBkDialog = [&](int mode) {
    asked = mode;
    f.Config->TocFont.BkColor = 0x00FF00;
    return false;
  };
  f.Action_TocBk->trigger();
  EXPECT_EQ(asked, 1);
  EXPECT_NE(f.TocPane->TreeView->palette().color(QPalette::Base), QColor(0, 255, 0));
  f.ExecBkDialog = [&](int mode) {
    asked = mode;
    f.Config->Font.BkColor = 0x0000FF;
    return true;
  };
  f.Action_Bk->trigger();
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(f.RPStyle1.Color, TColor(0x0000FF));
}

TEST(MainForm, BarsPanesAndDocumentlessCommands) {
  Library s;
  TMainForm f(s.start("nothing/"));
  // No "toc.xml" anywhere: the program folder, and an empty tree.
  EXPECT_EQ(f.TocDir, path::fromFs(s.prog));
  f.show();
  ASSERT_TRUE(waitFor([&] { return f.Config->LastToc == path::fromFs(s.prog); }));
  EXPECT_EQ(f.TocPane->TreeView->topLevelItemCount(), 0);
  EXPECT_EQ(f.windowTitle(), gbk::toQString(GetText(25) + " " + f.VersionText + " - "));

  // Commands for a document do nothing without one.
  for (QAction* a : {f.Action_FindText, f.Action_FindNext, f.Action_Print, f.Action_AutoScroll}) a->trigger();
  EXPECT_FALSE(f.Tb_AutoScroll->isChecked());
  // Help only where its file is.
  EXPECT_FALSE(f.Action_HelpContent->isEnabled());

  f.Action_ToolBar->trigger();
  EXPECT_TRUE(f.ToolBar1->isHidden());
  EXPECT_FALSE(f.N_ToolBar->isChecked());
  f.Action_ToolBar->trigger();
  EXPECT_FALSE(f.ToolBar1->isHidden());
  EXPECT_TRUE(f.N_ToolBar->isChecked());
  f.Action_SearchBar->trigger();
  EXPECT_TRUE(f.SearchBar->isHidden());
  EXPECT_FALSE(f.N_SearchBar->isChecked());

  // The contents pane closes into a collapsed panel and comes back at a
  // quarter of the width.
  f.Action_ShowToc->trigger();
  EXPECT_TRUE(f.TocPane->isHidden());
  EXPECT_FALSE(f.Tb_ShowToc->isChecked());
  ASSERT_TRUE(waitFor([&] { return f.DockPanels->LeftDockPanel->Extent() == 1; }));
  f.Action_ShowToc->trigger();
  EXPECT_FALSE(f.TocPane->isHidden());
  EXPECT_TRUE(f.Tb_ShowToc->isChecked());
  EXPECT_EQ(f.DockPanels->LeftDockPanel->Extent(), f.DockPanels->width() / 4);

  // A word typed in another letter case than a history entry stays as typed
  // when the box loses the focus.
  f.History.AddHistory("abc", f.Config->HistroyNum);
  f.LoadHistory();
  f.EdSearch->setEditText("ABC");
  emit f.EdSearch->lineEdit()->editingFinished();
  EXPECT_EQ(f.EdSearch->currentText(), QString("ABC"));

  // The menus carry the table's captions.
  EXPECT_EQ(f.Menu_File->title(), gbk::toQString(GetText(0)));
  EXPECT_EQ(f.N1->title(), gbk::toQString(GetText(53) + "(&Bookmark)"));
  EXPECT_EQ(f.N_BookMark[0]->text(), gbk::toQString(GetText(53) + "0 - "));
  EXPECT_EQ(f.Action_OpenToc->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
}

// Two panes in one panel: closing one leaves the other as it was shown, its
// button true to it; one floated out and docked back leaves both usable.
TEST(MainForm, ClosingOnePaneOfAPanelKeepsTheOtherAsItWas) {
  Library s;
  TMainForm f(s.start("nothing/"));
  f.resize(1000, 700);
  f.show();
  TDockPanel* left = f.DockPanels->LeftDockPanel;
  auto usable = [&](TDockableForm* pane) {
    return pane->isVisible() && pane->HostDockSite() == left && pane->width() == left->width() &&
           pane->width() >= 2 * kMinDockExtent && pane->height() >= 100;
  };
  auto geometry = [](QWidget* w) {
    return std::to_string(w->isVisible()) + " " + std::to_string(w->width()) + "x" +
           std::to_string(w->height());
  };
  // The panel hears of a close by a posted call: one posted after it has
  // run once this one does.
  auto settled = [&] {
    bool done = false;
    QMetaObject::invokeMethod(
        &f, [&] { done = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(waitFor([&] { return done; }));
  };
  ASSERT_TRUE(waitFor([&] { return usable(f.TocPane); })) << geometry(f.TocPane);

  // The search pane comes up in its own panel and is dragged below the
  // contents pane.
  f.Action_ShowSearchFrm->trigger();
  ASSERT_TRUE(f.SearchFrm->isVisible());
  DragDockTo(f.SearchFrm, left->mapToGlobal(QPoint(left->width() / 2, left->height() - 20)));
  ASSERT_EQ(f.SearchFrm->HostDockSite(), left);
  EXPECT_TRUE(f.DockPanels->BottomDockPanel->Collapsed());
  ASSERT_TRUE(waitFor([&] { return usable(f.TocPane) && usable(f.SearchFrm); }))
      << "contents " << geometry(f.TocPane) << ", search " << geometry(f.SearchFrm);
  const int extent = left->Extent();

  // Closed by its button, or by its own close box: the other keeps the panel.
  for (bool button : {true, false}) {
    SCOPED_TRACE(button ? "button" : "close box");
    if (button)
      f.Action_ShowToc->trigger();
    else
      f.TocPane->close();
    settled();
    EXPECT_TRUE(f.TocPane->isHidden());
    EXPECT_FALSE(f.Tb_ShowToc->isChecked());
    EXPECT_EQ(left->Extent(), extent);
    EXPECT_TRUE(usable(f.SearchFrm)) << "search " << geometry(f.SearchFrm);
    EXPECT_TRUE(f.Tb_ShowSearch->isChecked());
    f.Action_ShowToc->trigger();
    EXPECT_TRUE(f.Tb_ShowToc->isChecked());
    ASSERT_TRUE(waitFor([&] { return usable(f.TocPane) && usable(f.SearchFrm); }))
        << "contents " << geometry(f.TocPane) << ", search " << geometry(f.SearchFrm);
  }

  // Floated out, the panel stays with the search pane; docked back, both
  // share it.
  DragDockTo(f.TocPane, f.mapToGlobal(QPoint(f.width() / 2, f.height() / 2)));
  ASSERT_EQ(f.TocPane->HostDockSite(), nullptr);
  settled();
  EXPECT_EQ(left->Extent(), extent);
  EXPECT_TRUE(usable(f.SearchFrm)) << "search " << geometry(f.SearchFrm);
  DragDockTo(f.TocPane, left->mapToGlobal(QPoint(left->width() / 2, 20)));
  ASSERT_EQ(f.TocPane->HostDockSite(), left);
  ASSERT_TRUE(waitFor([&] { return usable(f.TocPane) && usable(f.SearchFrm); }))
      << "contents " << geometry(f.TocPane) << ", search " << geometry(f.SearchFrm);
  EXPECT_TRUE(f.Tb_ShowToc->isChecked());
  EXPECT_TRUE(f.Tb_ShowSearch->isChecked());

  // The last one shown going collapses the panel, floated out or closed; a
  // pane dropped back opens it again.
  f.Action_ShowSearchFrm->trigger();
  settled();
  EXPECT_FALSE(f.Tb_ShowSearch->isChecked());
  EXPECT_EQ(left->Extent(), extent);
  DragDockTo(f.TocPane, f.mapToGlobal(QPoint(f.width() / 2, f.height() / 2)));
  EXPECT_TRUE(left->Collapsed());
  EXPECT_TRUE(f.DockPanels->VSplitter->isHidden());
  DragDockTo(f.TocPane, left->mapToGlobal(QPoint(0, 20)));
  ASSERT_EQ(f.TocPane->HostDockSite(), left);
  EXPECT_EQ(left->Extent(), f.DockPanels->width() / 4);
  EXPECT_TRUE(usable(f.TocPane)) << "contents " << geometry(f.TocPane);
  f.Action_ShowToc->trigger();
  ASSERT_TRUE(waitFor([&] { return left->Collapsed(); }));
}

namespace {
struct RecordingStarter : ProcessStarter {
  bool StartDetached(const AnsiString& program, const std::vector<AnsiString>& arguments) override {
    started.push_back({program, arguments});
    return true;
  }
  std::vector<std::pair<AnsiString, std::vector<AnsiString>>> started;
};
}  // namespace

TEST(MainForm, LookUpGoesToTheRegisteredDictionary) {
  Library s;
  {
    TRegistry reg(s.reg);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Torv\\Zanpel", true));
    reg.WriteString("ExeFile", "/opt/zanpel dir/Zanpel");
    reg.WriteInteger("Version", 0x30001);
  }
  TMainForm f(s.start());
  EXPECT_TRUE(f.Dict.DictPresent);
  EXPECT_TRUE(f.TocPane->Zanpel);
  auto starter = std::make_shared<RecordingStarter>();
  f.Dict.SetStarter(starter);
  f.Dict.BlockName = "Zanpel_reader_test_none";  // no dictionary runs
  // The pane hands a page's word on; the dictionary is started with it.
  f.TocPane->OnQryDict(f.TocPane, gbk::lit("般若 波罗蜜"));
  ASSERT_EQ(starter->started.size(), 1u);
  EXPECT_EQ(starter->started[0].first, "/opt/zanpel dir/Zanpel");
  EXPECT_EQ(starter->started[0].second, std::vector<AnsiString>{gbk::lit("般若 波罗蜜")});
}
