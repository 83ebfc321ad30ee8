// The reader's main window on a display with a window manager, driven by
// keys and clicks sent through the X server: where the keyboard goes, where
// the window and its frame land, what its text looks like on the screen.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QTabBar>
#include <QToolButton>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <iterator>
#include <memory>
#include <vector>

#include "docpages.h"
#include "inifile.h"
#include "myconfig.h"
#include "toctree.h"
#include "webbrowser.h"
#include "wm_session.h"
#include "wmfixture.h"

using namespace kv;
using kvtest::waitUntil;
using rvwm::Library;

namespace {

bool inside(const QWidget* outer, const QWidget* w) {
  return w && (w == outer || outer->isAncestorOf(w));
}

// The main window on the screen, its tree filled, the document "心经" open
// and painted.
TDocForm* openDocument(TMainForm& f) {
  if (!waitUntil([&] { return f.TocPane->TreeView->topLevelItemCount() > 0; })) return nullptr;
  QTreeWidgetItem* item = rvwm::itemNamed(f.TocPane->TreeView, "心经");
  if (!item) return nullptr;
  f.TocPane->TreeView->setCurrentItem(item);
  f.TocPane->OpenSelected();
  TDocForm* doc = f.ActiveForm();
  if (!doc || !waitUntil([&] { return doc->PageLoaded; }, 60000)) return nullptr;
  kvtest::settle(500);
  return doc;
}

}  // namespace

// Ctrl+F gives the find box the keyboard: the word typed next goes into it
// and Enter finds it in the page. Both ways to the key: the document's own
// shortcut (focus in the page) and the main window's (focus in the tree),
// with the box opened anew and with the box left open behind the window.
TEST(MainFormWm, CtrlFTakesTheKeyboardAndEnterFindsTheWord) {
  KV_REQUIRE_WM();
  Library s;
  TMainForm f(s.start());
  f.resize(1000, 700);
  ASSERT_TRUE(kvtest::showManaged(&f));
  TDocForm* doc = openDocument(f);
  ASSERT_NE(doc, nullptr);
  int matches = -1;
  QObject::connect(doc->WebBrowser->page(), &QWebEnginePage::findTextFinished,
                   [&](const QWebEngineFindTextResult& r) { matches = r.numberOfMatches(); });

  struct Case {
    const char* from;
    QWidget* click;
    const char* word;
  } cases[] = {{"page", doc->WebBrowser, "lotus"}, {"tree", f.TocPane->TreeView, "lotu"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    // A click where a person reads (or browses the tree) puts the keyboard
    // there, in the main window.
    const QPoint at = c.click->mapToGlobal(c.click->rect().center());
    ASSERT_TRUE(kvtest::clickAt(at));
    ASSERT_TRUE(waitUntil([&] {
      return QApplication::activeWindow() == &f && inside(c.click, QApplication::focusWidget());
    })) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                        : "no focus");
    kvtest::settle(200);
    matches = -1;
    ASSERT_TRUE(kvtest::pressKeys("ctrl+f"));
    QDialog* box = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (box = doc->FindDialog()) && box->isVisible(); }));
    // The text left from before is selected, so typing replaces it.
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == box; }, 5000))
        << "the find box did not take the keyboard";
    kvtest::settle(200);
    ASSERT_TRUE(kvtest::typeText(c.word));
    ASSERT_TRUE(kvtest::pressKeys("Return"));
    auto* edit = box->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(waitUntil([&] { return matches >= 0; }, 5000))
        << "no search; the box holds \"" << edit->text().toStdString() << "\"";
    EXPECT_EQ(edit->text().toStdString(), c.word);
    EXPECT_EQ(matches, 1);
    // The box stays open: the next Ctrl+F finds it behind the main window.
  }
}

// The stored bounds are the window's outer rectangle: after a start the
// whole window, title bar included, lies inside the available area, and a
// close and another start keep it where it was.
TEST(MainFormWm, StoredBoundsKeepTheWholeFrameOnTheScreen) {
  KV_REQUIRE_WM();
  struct Case {
    const char* what;
    QRect stored;
    bool kept;  // fits as it is
  } cases[] = {
      {"larger than the screen", QRect(-300, 20, 5000, 4000), false},
      {"past the bottom right", QRect(900, 700, 800, 600), false},
      {"on the screen", QRect(100, 80, 800, 600), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Library s;
    s.writeUserIni("[LAST]\r\nMainWinState=0\r\nMainWinStateLeft=" + std::to_string(c.stored.x()) +
                   "\r\nMainWinStateTop=" + std::to_string(c.stored.y()) +
                   "\r\nMainWinStateWidth=" + std::to_string(c.stored.width()) +
                   "\r\nMainWinStateHeight=" + std::to_string(c.stored.height()) + "\r\n");
    QRect first;
    for (int start = 0; start < 2; ++start) {
      SCOPED_TRACE(start);
      auto f = std::make_unique<TMainForm>(s.start());
      ASSERT_TRUE(kvtest::showManaged(f.get()));
      const QRect area = f->screen()->availableGeometry();
      waitUntil([&] { return area.contains(f->frameGeometry()); }, 3000);
      kvtest::settle(300);
      const QRect outer = f->frameGeometry();
      EXPECT_LT(outer.top(), f->geometry().top());  // framed, with a title bar
      EXPECT_TRUE(area.contains(outer))
          << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height();
      if (c.kept) {
        EXPECT_EQ(outer, c.stored);
      }
      if (start == 0) {
        first = outer;
      } else {
        EXPECT_EQ(outer, first);
      }
      f->close();
      f.reset();
      TIniFile ini(s.userIni());
      EXPECT_EQ(
          QRect(ini.ReadInteger("LAST", "MainWinStateLeft", 0), ini.ReadInteger("LAST", "MainWinStateTop", 0),
                ini.ReadInteger("LAST", "MainWinStateWidth", 0),
                ini.ReadInteger("LAST", "MainWinStateHeight", 0)),
          outer);
    }
  }
}
