// The reader's main window on a display with a window manager, driven by
// keys and clicks sent through the X server: where the keyboard goes, where
// the window and its frame land, what its text looks like on the screen.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <iterator>
#include <memory>
#include <vector>

#include "docpages.h"
#include "filedialog.h"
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

namespace {

// What a widget shows on the screen now.
QImage onScreen(QWidget* w) {
  const QPoint at = w->mapToGlobal(QPoint(0, 0));
  return w->screen()
      ->grabWindow(0, at.x(), at.y(), w->width(), w->height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

// How many pixels two pictures of one widget differ in.
int differingPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return a.width() * a.height();
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

}  // namespace

// Smoothing switched off is off again after the next start, on every widget
// the window made before the setting was read (menu bar, the row of
// document tabs, the panes' captions), as after the command itself.
TEST(MainFormWm, SmoothingSwitchedOffStaysOffAfterAStart) {
  KV_REQUIRE_WM();
  Library s;
  s.writeUserIni("[FONT]\r\nFontSmoothing=0\r\n");
  TMainForm f(s.start());
  f.resize(1000, 700);
  ASSERT_TRUE(kvtest::showManaged(&f));
  ASSERT_NE(openDocument(f), nullptr);
  ASSERT_FALSE(f.Tb_Smooth->isChecked());
  // The pointer away from the window: nothing is hovered.
  kvtest::xdotool({"mousemove", "--sync", "1270", "1010"});
  QWidget* caption = f.TocPane->findChild<QLabel*>();
  ASSERT_NE(caption, nullptr);
  struct Part {
    const char* name;
    QWidget* widget;
  } parts[] = {{"menu bar", f.menuBar()}, {"tabs", f.PageControl1->tabBar()}, {"caption", caption}};
  std::vector<QImage> started, smoothed, plain;
  // Each part painted now, with what it holds now: the picture reaches the
  // display before the display is asked for it.
  auto shoot = [&](std::vector<QImage>& into) {
    for (const Part& p : parts) {
      p.widget->repaint();
      into.push_back(onScreen(p.widget));
    }
  };
  shoot(started);
  // The command, as at run time: on, then off again.
  f.activateWindow();
  ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &f; }));
  ASSERT_TRUE(kvtest::pressKeys("F6"));
  ASSERT_TRUE(waitUntil([&] { return f.Tb_Smooth->isChecked(); }));
  shoot(smoothed);
  ASSERT_TRUE(kvtest::pressKeys("F6"));
  ASSERT_TRUE(waitUntil([&] { return !f.Tb_Smooth->isChecked(); }));
  shoot(plain);
  // The application's fonts set anew, as a desktop theme does.
  QFont reset = QApplication::font();
  reset.setStyleStrategy(QFont::PreferDefault);
  QApplication::setFont(reset);
  std::vector<QImage> afterReset;
  shoot(afterReset);
  for (size_t i = 0; i < std::size(parts); ++i) {
    SCOPED_TRACE(parts[i].name);
    EXPECT_GT(differingPixels(smoothed[i], plain[i]), 20) << "smoothing makes no difference here";
    EXPECT_EQ(differingPixels(started[i], plain[i]), 0) << "not drawn plain after the start";
    EXPECT_EQ(differingPixels(afterReset[i], plain[i]), 0) << "not drawn plain after the fonts were reset";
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
      // The manager places and frames the window in its own time.
      waitUntil([&] {
        const QRect now = f->frameGeometry();
        return now.top() < f->geometry().top() && area.contains(now) && (!c.kept || now == c.stored) &&
               (start == 0 || now == first);
      });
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

// Maximized by the last close or by the setup, the window is maximized on
// the screen once its first page has come (the page engine makes its
// surface then), the document's own window in the work area is maximized
// too, and a close stores the window maximized again.
TEST(MainFormWm, AMaximizedWindowAndItsDocumentStayMaximizedPastTheFirstPage) {
  KV_REQUIRE_WM();
  const std::string bounds =
      "MainWinStateLeft=100\r\nMainWinStateTop=80\r\nMainWinStateWidth=700\r\nMainWinStateHeight=500\r\n";
  struct Case {
    const char* what;
    std::string ini;
  } cases[] = {
      {"maximized at the last close", "[LAST]\r\nMainWinState=1\r\n" + bounds},
      {"maximized by the setup", "[SETUP]\r\nMainWinState=1\r\n[LAST]\r\nMainWinState=0\r\n" + bounds},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Library s;
    s.writeUserIni(c.ini);
    auto f = std::make_unique<TMainForm>(s.start());
    f->show();
    // The start page of the library opens by itself.
    TDocForm* doc = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (doc = f->ActiveForm()) && doc->PageLoaded; }, 60000));
    EXPECT_TRUE(waitUntil([&] { return kvtest::maximizedOnScreen(f->winId()); }))
        << "the window is not maximized once the page has come";
    EXPECT_TRUE(f->isMaximized());
    auto* sub = qobject_cast<QMdiSubWindow*>(doc->Form());
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->isMaximized()) << "the document's window is no longer maximized";
    f->close();
    f.reset();
    EXPECT_EQ(TIniFile(s.userIni()).ReadInteger("LAST", "MainWinState", -1), 1);
  }
}

// Started maximized, the window goes back to the bounds stored with it,
// title bar included, when the user restores it with the title bar; the next
// close stores them unchanged.
TEST(MainFormWm, AWindowStartedMaximizedIsRestoredToItsStoredBounds) {
  KV_REQUIRE_WM();
  const QRect stored(100, 80, 700, 500);
  Library s;
  s.writeUserIni(
      "[LAST]\r\nMainWinState=1\r\nMainWinStateLeft=100\r\nMainWinStateTop=80\r\n"
      "MainWinStateWidth=700\r\nMainWinStateHeight=500\r\n");
  auto f = std::make_unique<TMainForm>(s.start());
  f->show();
  TDocForm* doc = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (doc = f->ActiveForm()) && doc->PageLoaded; }, 60000));
  ASSERT_TRUE(waitUntil([&] { return kvtest::maximizedOnScreen(f->winId()); }));
  // A double click on the title bar gives the window back its normal bounds.
  const QPoint title = kvtest::titleBarOf(f->winId());
  ASSERT_FALSE(title.isNull());
  ASSERT_TRUE(kvtest::xdotool({"mousemove", "--sync", std::to_string(title.x()), std::to_string(title.y()),
                               "click", "--repeat", "2", "--delay", "80", "1"}));
  ASSERT_TRUE(waitUntil([&] { return !kvtest::maximizedOnScreen(f->winId()) && !f->isMaximized(); }));
  waitUntil([&] { return f->frameGeometry() == stored; }, 5000);
  const QRect outer = f->frameGeometry();
  EXPECT_EQ(outer, stored) << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height();
  f->close();
  f.reset();
  TIniFile ini(s.userIni());
  EXPECT_EQ(ini.ReadInteger("LAST", "MainWinState", -1), 0);
  EXPECT_EQ(
      QRect(ini.ReadInteger("LAST", "MainWinStateLeft", 0), ini.ReadInteger("LAST", "MainWinStateTop", 0),
            ini.ReadInteger("LAST", "MainWinStateWidth", 0),
            ini.ReadInteger("LAST", "MainWinStateHeight", 0)),
      stored);
}

// Ctrl+digit typed in the open dialog's name box stays the dialog's: the
// bookmark of that slot is left as it was. The same keys in the main window
// store one.
TEST(MainFormWm, CtrlDigitInTheOpenDialogStoresNoBookmark) {
  KV_REQUIRE_WM();
  Library s;
  TMainForm f(s.start());
  f.resize(1000, 700);
  ASSERT_TRUE(kvtest::showManaged(&f));
  TDocForm* doc = openDocument(f);
  ASSERT_NE(doc, nullptr);
  const FBookmark before = f.Config->Bookmarks[1];

  kv::TFileDialog* files = nullptr;
  QString typed;
  QTimer typing;
  QElapsedTimer clock;
  clock.start();
  int step = 0;
  QObject::connect(&typing, &QTimer::timeout, [&] {
    auto* d = qobject_cast<kv::TFileDialog*>(QApplication::activeModalWidget());
    if (d && clock.elapsed() > 30000) {
      d->reject();  // the keys never came: the test fails below, not hangs
    } else if (step == 0 && d && QApplication::activeWindow() == d) {
      step = 1;
      files = d;
      kvtest::pressKeys("ctrl+a");
      kvtest::typeText("x");
      kvtest::pressKeys("ctrl+1");
      kvtest::typeText("y");
    } else if (step == 1 && files->findChild<QLineEdit*>("fileNameEdit")->text() == "xy") {
      step = 2;
      typed = files->findChild<QLineEdit*>("fileNameEdit")->text();
      kvtest::pressKeys("Escape");
    }
  });
  typing.start(20);
  f.Action_OpenToc->trigger();
  typing.stop();
  EXPECT_EQ(step, 2) << "the keys never reached the dialog's name box";
  EXPECT_EQ(typed.toStdString(), "xy");
  EXPECT_EQ(f.Config->Bookmarks[1].Path, before.Path) << "Ctrl+1 in the dialog stored a bookmark";
  EXPECT_EQ(f.Config->Bookmarks[1].Title, before.Title);

  // In the main window the same keys store the document.
  ASSERT_TRUE(kvtest::clickAt(f.TocPane->TreeView->mapToGlobal(f.TocPane->TreeView->rect().center())));
  ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &f; }));
  ASSERT_TRUE(kvtest::pressKeys("ctrl+1"));
  EXPECT_TRUE(waitUntil([&] { return f.Config->Bookmarks[1].Path == doc->FileName(); }, 5000));
}
