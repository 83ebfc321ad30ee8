// The document window with a real browser, offscreen. The browser is slow to
// start, so each test walks through many steps on one window.
#include "frmrv.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <filesystem>
#include <memory>

#include "clipboard.h"
#include "doctabs.h"
#include "fileops.h"
#include "gbk.h"
#include "myconfig.h"
#include "paths.h"
#include "qzclass.h"
#include "readertexts.h"
#include "rvui_support.h"
#include "test_support.h"
#include "webbrowser.h"

using namespace kv;
namespace fs = std::filesystem;
using rvtest::waitFor;

namespace {

QVariant runJs(TFrmRv& w, const QString& script) {
  QVariant result;
  bool done = false;
  w.WebBrowser->page()->runJavaScript(script, [&](const QVariant& v) {
    result = v;
    done = true;
  });
  EXPECT_TRUE(waitFor([&] { return done; })) << script.toStdString();
  return result;
}

AnsiString selectionHtml(TFrmRv& w) {
  AnsiString html;
  bool done = false;
  w.GetSelectionHtml(false, [&](const AnsiString& h) {
    html = h;
    done = true;
  });
  EXPECT_TRUE(waitFor([&] { return done; }));
  return html;
}

void loadAndWait(TFrmRv& w) {
  w.LoadFile();
  ASSERT_TRUE(waitFor([&] { return w.PageLoaded; }));
}

class FakeClipboard : public TClipboard {
 public:
  FakeClipboard() { old_ = SetClipboard(this); }
  ~FakeClipboard() override { SetClipboard(old_); }
  void SetAsText(const AnsiString& text) override {
    Text = text;
    ++Sets;
  }
  AnsiString AsText() const override { return Text; }
  AnsiString Text;
  int Sets = 0;

 private:
  TClipboard* old_ = nullptr;
};

void writePicture(const std::string& path, QColor colour, int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(colour);
  // The browser tells pictures by their bytes, not by their names.
  ASSERT_TRUE(img.save(QString::fromStdString(path), "PNG"));
}

struct Library {
  kvtest::TempDir tmp;
  std::string lib, qz;
  FQzClass table;
  std::unique_ptr<FMyConfig> config = std::make_unique<FMyConfig>();
  Library() {
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
      qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    lib = tmp.path() + "/lib/";
    qz = tmp.path() + "/qz/";
    fs::create_directories(lib + "images");
    fs::create_directories(qz);
    fs::create_directories(tmp.path() + "/other");
    writePicture(qz + "k.gif", Qt::red, 16, 16);
    writePicture(lib + "images/p.gif", Qt::blue, 40, 30);
    writePicture(tmp.path() + "/other/o.gif", Qt::green, 10, 10);
    table.Dir = path::fromFs(qz);
    table.AddItem("K", "k.gif");
    config->Font.FontName = "WenQuanYi Micro Hei";
    config->Font.FontColor = 0x000080;
    config->Font.BkColor = 0xE0F0F0;
  }
  void setUp(TFrmRv& w, const std::string& file) {
    w.FileName = path::fromFs(lib + file);
    w.PicDir = path::fromFs(lib + "images/");
    w.Qz = &table;
    w.QzWidth = 20;
    w.QzHeight = 20;
    w.Config = config.get();
    w.resize(640, 360);
    w.show();
  }
};

}  // namespace

TEST(FrmRvBrowser, PageSelectionMenuNavigationAndLoads) {
  Library L;
  const std::string text = gbk::lit("第一行[K]\r\n第二行<PIC>p.gif</PIC>\r\n第三行 [Q] 完");
  kvtest::writeBytes(L.lib + "a.txt", text);
  kvtest::writeBytes(L.lib + "b.htm",
                     "<html><body><img id=in src=\"images/p.gif\"><img id=out src=\"file://" + L.tmp.path() +
                         "/other/o.gif\"><a id=link href=\"a.txt\">a</a></body></html>");
  FakeClipboard clipboard;
  auto w = std::make_unique<TFrmRv>();
  L.setUp(*w, "a.txt");
  std::vector<AnsiString> links, lookups;
  w->OnLinkClick = [&](TFrmRv* sender, const AnsiString& url) {
    EXPECT_EQ(sender, w.get());
    links.push_back(url);
  };
  w->OnQryDict = [&](TFrmRv*, const AnsiString& word) { lookups.push_back(word); };

  loadAndWait(*w);
  const std::string firstPage = path::toFs(w->TempPage());
  EXPECT_TRUE(fs::exists(firstPage));
  EXPECT_GT(w->LoadTime, 0);

  // The rare character is a picture loaded from the table's folder, the
  // <PIC> one from the picture folder; an unknown key stays text.
  QString images = runJs(*w,
                         "Array.from(document.images).map(function(i){"
                         "return i.alt+':'+i.naturalWidth+':'+(i.getAttribute('ispic')||'')}).join(',')")
                       .toString();
  EXPECT_EQ(images, "K:16:,p.gif:40:true");
  EXPECT_TRUE(runJs(*w, "document.body.innerText").toString().contains("[Q]"));

  // A selection of the whole text goes back to its markup.
  runJs(*w,
        "var r=document.createRange();r.selectNodeContents(document.body);"
        "getSelection().removeAllRanges();getSelection().addRange(r);");
  AnsiString html = selectionHtml(*w);
  EXPECT_NE(html.find("<IMG alt=K "), std::string::npos) << html;
  EXPECT_NE(html.find("<IMG alt=p.gif ispic=true "), std::string::npos) << html;
  EXPECT_EQ(TFrmRv::HtmlToMarkup(html), text);
  w->RunContextCommand(TFrmRv::cmdCopy);
  ASSERT_TRUE(waitFor([&] { return clipboard.Sets == 1; }));
  EXPECT_EQ(clipboard.Text, text);

  // The look-up hands on the selection's HTML, and an empty one too.
  w->RunContextCommand(TFrmRv::cmdQryDict);
  ASSERT_TRUE(waitFor([&] { return lookups.size() == 1; }));
  EXPECT_EQ(lookups[0], html);
  runJs(*w, "getSelection().removeAllRanges();");
  w->RunContextCommand(TFrmRv::cmdQryDict);
  ASSERT_TRUE(waitFor([&] { return lookups.size() == 2; }));
  EXPECT_EQ(lookups[1], "");
  w->RunContextCommand(TFrmRv::cmdCopy);
  ASSERT_TRUE(waitFor([&] { return clipboard.Sets == 2; }));
  EXPECT_EQ(clipboard.Text, "");

  // A right click opens the window's own menu; Select all, picked by its key
  // letter, selects the whole page. A dismissed menu does nothing.
  w->RunContextCommand(0);
  int menus = 0;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!popup) return;
    if (popup->actions().size() == 3) ++menus;
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(popup, &key);
  });
  poll.start(10);
  QWidget* target = w->WebBrowser->focusProxy();
  const QPoint at(300, 200);
  QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                    Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::RightButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QApplication::sendEvent(target, &release);
  ASSERT_TRUE(waitFor([&] { return menus > 0; }));
  poll.stop();
  EXPECT_EQ(menus, 1);
  ASSERT_TRUE(waitFor([&] {
    return runJs(*w, QString::fromUtf8("getSelection().toString().indexOf('第一行')>=0 && "
                                       "getSelection().toString().indexOf('完')>0"))
        .toBool();
  }));

  std::unique_ptr<QMenu> menu(w->CreateContextMenu());
  ASSERT_EQ(menu->actions().size(), 3);
  EXPECT_EQ(gbk::fromQString(menu->actions()[0]->text()), gbk::lit("复制(&C)"));
  EXPECT_EQ(menu->actions()[1]->data().toInt(), TFrmRv::cmdSelectAll);
  EXPECT_EQ(gbk::fromQString(menu->actions()[2]->text()), gbk::lit("查辞典(&D)"));

  // Find in the page.
  int matches = -1;
  QObject::connect(w->WebBrowser->page(), &QWebEnginePage::findTextFinished,
                   [&](const QWebEngineFindTextResult& r) { matches = r.numberOfMatches(); });
  w->FindText(QString::fromUtf8("行"));
  ASSERT_TRUE(waitFor([&] { return matches >= 0; }));
  EXPECT_EQ(matches, 3);

  if (!qEnvironmentVariableIsEmpty("KV_SHOT_DIR"))
    w->grab().save(qEnvironmentVariable("KV_SHOT_DIR") + "/frmrv.png");

  // Once loaded, a page follows no link: a remote address and a file
  // elsewhere go to the owner instead, a jump inside the page goes ahead.
  const QUrl shown = w->WebBrowser->url();
  runJs(*w, "location.href='http://example.invalid/x.html'");
  runJs(*w, "location.href='file:///etc/hostname'");
  runJs(*w, "location.href='#top'");
  ASSERT_TRUE(waitFor([&] { return links.size() >= 2; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(links, (std::vector<AnsiString>{"http://example.invalid/x.html", "file:///etc/hostname"}));
  EXPECT_EQ(w->WebBrowser->url().adjusted(QUrl::RemoveFragment), shown);

  // An .htm document is shown as it is; it loads its own pictures but
  // nothing from outside its folders, and the page written before is gone.
  w->FileName = path::fromFs(L.lib + "b.htm");
  w->LoadTime = 0;
  loadAndWait(*w);
  EXPECT_GT(w->LoadTime, 0);
  EXPECT_EQ(w->TempPage(), "");
  EXPECT_FALSE(fs::exists(firstPage));
  EXPECT_EQ(runJs(*w, "document.getElementById('in').naturalWidth").toInt(), 40);
  EXPECT_EQ(runJs(*w, "document.getElementById('out').naturalWidth").toInt(), 0);
  runJs(*w, "document.getElementById('link').click()");
  ASSERT_TRUE(waitFor([&] { return links.size() == 3; }));
  EXPECT_EQ(links[2], "file://" + path::fromFs(L.lib) + "a.txt");

  // Rendering twice keeps only the second page; closing deletes it.
  w->FileName = path::fromFs(L.lib + "a.txt");
  loadAndWait(*w);
  const std::string second = path::toFs(w->TempPage());
  w->Render();
  ASSERT_TRUE(waitFor([&] { return w->PageLoaded; }));
  const std::string third = path::toFs(w->TempPage());
  EXPECT_NE(second, third);
  EXPECT_FALSE(fs::exists(second));
  EXPECT_TRUE(fs::exists(third));
  w.reset();
  EXPECT_FALSE(fs::exists(third));
}

TEST(FrmRvBrowser, ActivationClosesTheWindowLoadedLongestAgo) {
  Library L;
  kvtest::writeBytes(L.lib + "a.txt", "a");
  TPageControl pages;
  std::vector<TFrmRv*> closed;
  std::vector<std::string> events;
  auto open = [&](const char* caption, std::int64_t loadTime) {
    auto* w = new TFrmRv;
    w->setWindowTitle(caption);
    w->MaxOpen = 2;
    w->OnClose = [&](TFrmRv* sender) {
      closed.push_back(sender);
      sender->ReleaseView();
      sender->deleteLater();
    };
    w->OnSelect = [&](TFrmRv* s) { events.push_back("select " + gbk::fromQString(s->windowTitle())); };
    w->OnUnSelect = [&](TFrmRv* s) { events.push_back("unselect " + gbk::fromQString(s->windowTitle())); };
    auto* sheet = new TTabSheet;
    w->SetTabSheet(sheet);
    sheet->SetPageControl(&pages);
    w->LoadTime = loadTime;
    return w;
  };
  const std::int64_t now = QDateTime::currentSecsSinceEpoch();
  TFrmRv* a = open("a", now - 30);
  TFrmRv* b = open("b", now - 20);
  TFrmRv* c = open("c", now - 10);
  EXPECT_EQ(b->TabSheet->Caption(), "b");
  EXPECT_EQ(b->TabSheet->Tag, b);

  // The oldest-loaded window may not close itself.
  a->Activate();
  EXPECT_TRUE(closed.empty());
  EXPECT_EQ(pages.ActivePage(), a->TabSheet);
  EXPECT_EQ(events, (std::vector<std::string>{"unselect a", "select a"}));

  c->Activate();
  ASSERT_EQ(closed, std::vector<TFrmRv*>{a});
  EXPECT_EQ(pages.PageCount(), 2);
  EXPECT_EQ(pages.ActivePage(), c->TabSheet);
  EXPECT_TRUE(c->TabSheet->Highlighted());
  EXPECT_FALSE(b->TabSheet->Highlighted());

  // Windows loaded in this second (or later: an hour ahead, so that a slow
  // machine cannot let the test clock catch up) never qualify.
  TFrmRv* d = open("d", now + 3600);
  b->LoadTime = now + 3600;
  c->LoadTime = now + 3600;
  d->Activate();
  EXPECT_EQ(closed.size(), 1u);
  EXPECT_EQ(pages.PageCount(), 3);

  // In sub-windows of the main window, activating one activates its document
  // window; closing the document window closes its sub-window.
  {
    QMdiArea area;
    area.resize(400, 300);
    area.show();
    auto* e = open("e", now + 3600);
    QMdiSubWindow* subC = area.addSubWindow(c);
    QMdiSubWindow* subE = area.addSubWindow(e);
    subC->show();
    subE->show();
    area.setActiveSubWindow(subC);
    events.clear();
    area.setActiveSubWindow(subE);
    EXPECT_EQ(pages.ActivePage(), e->TabSheet);
    EXPECT_EQ(events, (std::vector<std::string>{"unselect e", "select e"}));
    e->Close();
    EXPECT_EQ(closed.back(), e);
    EXPECT_FALSE(subE->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    c->setParent(nullptr);
  }

  // Find opens the window's find box; the actions carry the table's texts.
  d->Action1_FindTxt->trigger();
  ASSERT_NE(d->FindDialog(), nullptr);
  EXPECT_TRUE(d->FindDialog()->isVisible());
  EXPECT_EQ(gbk::fromQString(d->FindDialog()->windowTitle()), GetText(22));
  EXPECT_EQ(gbk::fromQString(d->Action_QryDict->text()), GetText(51));
  EXPECT_EQ(d->Action_FindNext->shortcut(), QKeySequence(Qt::Key_F3));

  // The stand-ins of commands the page does itself.
  EXPECT_FALSE(d->AutoScroll(1));
  EXPECT_EQ(d->GetPosition(), 0);

  // A document that cannot be read leaves the window as it was.
  d->FileName = path::fromFs(L.lib + "missing.txt");
  d->LoadFile();
  EXPECT_EQ(d->TempPage(), "");
  EXPECT_EQ(d->LoadTime, now + 3600);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (TFrmRv* w : {b, c, d}) {
    w->ReleaseView();
    delete w;
  }
  EXPECT_EQ(pages.PageCount(), 0);
}
