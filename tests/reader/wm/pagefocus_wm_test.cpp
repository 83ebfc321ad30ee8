// The keyboard leaves a document's page: Tab past the page's last element
// that takes the focus goes on to the main window's next control, Shift+Tab
// before its first to the previous one, as from any other control; a page
// with nothing that takes the focus passes Tab straight on. Real keys
// through the X server, under the window manager.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>
#include <QWebEnginePage>

#include "docpages.h"
#include "toctree.h"
#include "webbrowser.h"
#include "wm_session.h"
#include "wmfixture.h"

using namespace kv;
using kvtest::waitUntil;

namespace {

bool inside(const QWidget* outer, const QWidget* w) {
  return w && (w == outer || outer->isAncestorOf(w));
}

std::string focusName() {
  QWidget* w = QApplication::focusWidget();
  if (!w) return "nothing";
  std::string s = w->metaObject()->className();
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (!p->objectName().isEmpty()) return s + " in " + p->objectName().toStdString();
  return s;
}

// The id of the element that has the focus inside the page; "" for none
// (the page itself).
std::string focusedInPage(QWebEnginePage* page) {
  std::string id = "?";
  bool done = false;
  page->runJavaScript(QStringLiteral("document.activeElement && document.activeElement !== document.body"
                                     " ? document.activeElement.id : ''"),
                      [&](const QVariant& v) {
                        id = v.toString().toStdString();
                        done = true;
                      });
  waitUntil([&] { return done; }, 10000);
  return id;
}

}  // namespace

TEST(PageFocusWm, TabAndShiftTabLeaveThePageForTheMainWindowsControls) {
  KV_REQUIRE_WM();
  rvwm::Library s;
  kvtest::writeBytes(s.lib + "toc.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<TOC NAME=\"测试经藏\" HOME=\"home.txt\" ENCODING=\"DEFAULT\">\n"
                     "  <ITEM FILE=\"home.txt\">说明</ITEM>\n"
                     "  <ITEM FILE=\"links.htm\">目次</ITEM>\n"
                     "  <DIR NAME=\"般若部\" DIRNAME=\"sub\">\n"
                     "    <ITEM FILE=\"a.txt\">心经</ITEM>\n"
                     "  </DIR>\n"
                     "</TOC>\n");
  kvtest::writeBytes(s.lib + "links.htm",
                     "<html><body><p>contents</p>"
                     "<p><a id=\"one\" href=\"sub/a.txt\">one</a></p>"
                     "<p><a id=\"two\" href=\"home.txt\">two</a></p></body></html>");
  TMainForm f(s.start());
  f.resize(1000, 700);
  ASSERT_TRUE(kvtest::showManaged(&f));
  ASSERT_TRUE(waitUntil([&] { return f.TocPane->TreeView->topLevelItemCount() > 0; }));
  QWidget* tabRow = f.PageControl1->tabBar();
  QWidget* tree = f.TocPane->TreeView;

  struct Case {
    const char* document;
    std::vector<std::string> elements;  // what takes the focus in the page, in its order
  } cases[] = {{"目次", {"one", "two"}}, {"心经", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    QTreeWidgetItem* item = rvwm::itemNamed(f.TocPane->TreeView, c.document);
    ASSERT_NE(item, nullptr);
    f.TocPane->TreeView->setCurrentItem(item);
    f.TocPane->OpenSelected();
    TDocForm* doc = f.ActiveForm();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(waitUntil([&] { return doc->PageLoaded; }, 60000));
    kvtest::settle(500);
    QWebEnginePage* page = doc->WebBrowser->page();
    auto focusIs = [&](const QWidget* w) {
      return waitUntil([&] { return inside(w, QApplication::focusWidget()); });
    };
    auto pageFocusIs = [&](const std::string& id) {
      return waitUntil([&] { return inside(doc, QApplication::focusWidget()) && focusedInPage(page) == id; });
    };

    // A click below the page's text puts the keyboard in the page.
    QWidget* view = doc->WebBrowser;
    ASSERT_TRUE(kvtest::clickAt(view->mapToGlobal(QPoint(view->width() / 2, view->height() - 20))));
    ASSERT_TRUE(pageFocusIs("")) << focusName();

    // The page's own order first.
    for (const std::string& id : c.elements) {
      ASSERT_TRUE(kvtest::pressKeys("Tab"));
      ASSERT_TRUE(pageFocusIs(id)) << "Tab to " << id << "; focus in " << focusName();
    }
    // Past the last, the main window's next control: the page is last in its
    // Tab order, so Tab goes round to the row of document tabs, and on to
    // the search box.
    ASSERT_TRUE(kvtest::pressKeys("Tab"));
    EXPECT_TRUE(focusIs(tabRow)) << "Tab past the page's end; focus in " << focusName()
                                 << ", in the page on \"" << focusedInPage(page) << "\"";
    ASSERT_TRUE(kvtest::pressKeys("Tab"));
    EXPECT_TRUE(focusIs(f.EdSearch)) << focusName();
    ASSERT_TRUE(kvtest::pressKeys("shift+Tab"));
    ASSERT_TRUE(focusIs(tabRow)) << focusName();

    // Shift+Tab comes back to the page at its last element, and goes on
    // backwards through the page and out before its first, to the contents
    // tree.
    ASSERT_TRUE(kvtest::pressKeys("shift+Tab"));
    EXPECT_TRUE(pageFocusIs(c.elements.empty() ? "" : c.elements.back())) << focusName();
    for (std::size_t i = c.elements.size(); i-- > 1;) {
      ASSERT_TRUE(kvtest::pressKeys("shift+Tab"));
      ASSERT_TRUE(pageFocusIs(c.elements[i - 1])) << focusName();
    }
    ASSERT_TRUE(kvtest::pressKeys("shift+Tab"));
    EXPECT_TRUE(focusIs(tree)) << "Shift+Tab before the page's start; focus in " << focusName()
                               << ", in the page on \"" << focusedInPage(page) << "\"";
  }
}

// Moving the focus with the keyboard never changes the document on show:
// from the search box, Tab and Shift+Tab go round the main window's
// controls to the page of the document in front, whichever of two it is,
// and on out of it, and neither the caption, the active tab nor the
// document in front of the work area changes on the way.
TEST(PageFocusWm, TabFromTheSearchBoxReachesTheDocumentOnShow) {
  KV_REQUIRE_WM();
  rvwm::Library s;
  kvtest::writeBytes(s.lib + "toc.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<TOC NAME=\"测试经藏\" HOME=\"links.htm\" ENCODING=\"DEFAULT\">\n"
                     "  <ITEM FILE=\"links.htm\">目次</ITEM>\n"
                     "  <DIR NAME=\"般若部\" DIRNAME=\"sub\">\n"
                     "    <ITEM FILE=\"a.txt\">心经</ITEM>\n"
                     "  </DIR>\n"
                     "</TOC>\n");
  kvtest::writeBytes(s.lib + "links.htm",
                     "<html><body><p>contents</p>"
                     "<p><a id=\"one\" href=\"sub/a.txt\">one</a></p>"
                     "<p><a id=\"two\" href=\"links.htm\">two</a></p></body></html>");
  TMainForm f(s.start());
  f.resize(1000, 700);
  ASSERT_TRUE(kvtest::showManaged(&f));
  // The start page opens by itself; the text is opened from the tree.
  TDocForm* start = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (start = f.ActiveForm()) && start->PageLoaded; }, 60000));
  rvtest::openItem(f, "心经");
  TDocForm* text = f.ActiveForm();
  ASSERT_NE(text, start);
  ASSERT_TRUE(waitUntil([&] { return text->PageLoaded; }, 60000));
  kvtest::settle(500);
  QWidget* tabRow = f.PageControl1->tabBar();
  QWidget* tree = f.TocPane->TreeView;
  auto* work = f.findChild<QMdiArea*>("MdiArea");
  ASSERT_NE(work, nullptr);

  struct Case {
    const char* what;
    TDocForm* shown;
    bool forward;
    std::vector<std::string> elements;  // the page's stops in the order met
    QWidget* after;                     // where the focus goes past the page
  } cases[] = {
      {"the text, Tab", text, true, {}, tabRow},
      {"the text, Shift+Tab", text, false, {}, tree},
      {"the start page, Tab", start, true, {"one", "two"}, tabRow},
      {"the start page, Shift+Tab", start, false, {"two", "one"}, tree},
  };
  // Each case on its own: one that fails leaves the others to run.
  auto run = [&](const Case& c) {
    c.shown->Activate();
    ASSERT_TRUE(
        waitUntil([&] { return f.ActiveForm() == c.shown && work->currentSubWindow() == c.shown->Form(); }));
    const QString caption = f.windowTitle();
    auto unchanged = [&] {
      return f.ActiveForm() == c.shown && work->currentSubWindow() == c.shown->Form() &&
             f.windowTitle() == caption;
    };
    const QPoint box = f.EdSearch->mapToGlobal(f.EdSearch->rect().center());
    ASSERT_TRUE(kvtest::clickAt(box));
    ASSERT_TRUE(waitUntil([&] { return inside(f.EdSearch, QApplication::focusWidget()); })) << focusName();
    const char* key = c.forward ? "Tab" : "shift+Tab";

    // Round the window's controls, one stop a press, until a document has
    // the keyboard.
    auto inDocument = [&] {
      QWidget* w = QApplication::focusWidget();
      return w && (inside(start, w) || inside(text, w));
    };
    int presses = 0;
    while (!inDocument() && presses < 15) {
      QWidget* before = QApplication::focusWidget();
      ASSERT_TRUE(kvtest::pressKeys(key));
      ++presses;
      ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() != before || !unchanged(); }))
          << "press " << presses << " moved nothing; focus in " << focusName();
      ASSERT_TRUE(unchanged()) << "press " << presses << " brought \""
                               << f.ActiveForm()->windowTitle().toStdString()
                               << "\" forward; the window reads \"" << f.windowTitle().toStdString() << "\"";
    }
    ASSERT_TRUE(inside(c.shown, QApplication::focusWidget()))
        << "no document after " << presses << " presses";

    // Through the page's own stops and out of it, the document staying.
    QWebEnginePage* page = c.shown->WebBrowser->page();
    for (std::size_t i = 0; i < c.elements.size(); ++i) {
      if (i > 0) {
        ASSERT_TRUE(kvtest::pressKeys(key));
      }
      ASSERT_TRUE(waitUntil([&] { return focusedInPage(page) == c.elements[i]; }))
          << c.elements[i] << "; focus in " << focusName();
    }
    ASSERT_TRUE(kvtest::pressKeys(key));
    EXPECT_TRUE(waitUntil([&] { return inside(c.after, QApplication::focusWidget()); }))
        << "past the page; focus in " << focusName();
    EXPECT_TRUE(unchanged());
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    run(c);
  }
}
