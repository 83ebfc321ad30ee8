// The dictionary's main window on a display with a window manager, driven
// by keys through the X server: the find dialog's box and the F3 + M
// shortcut, where the window manager's focus really is.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTreeWidget>
#include <set>
#include <vector>

#include "../ui/mainform_fixture.h"
#include "finddialog.h"
#include "wm_session.h"

using kvtest::waitUntil;

namespace {

using namespace zdtest;

// Every key event the program sees, as the window system hands it on.
struct KeyLog : QObject {
  struct Key {
    QEvent::Type type;
    int key;
    bool autoRepeat;
    quint64 time;
  };
  std::vector<Key> keys;
  KeyLog() { qApp->installEventFilter(this); }
  ~KeyLog() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    // A shortcut's key comes as its override alone: that is its press.
    const auto type = e->type() == QEvent::ShortcutOverride ? QEvent::KeyPress : e->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
      auto* k = static_cast<QKeyEvent*>(e);
      keys.push_back({type, k->key(), k->isAutoRepeat(), k->timestamp()});
    }
    return false;
  }
  bool seen(QEvent::Type type, int key, bool autoRepeat = false) const {
    for (const Key& k : keys)
      if (k.type == type && k.key == key && k.autoRepeat == autoRepeat) return true;
    return false;
  }
  // A repeat of the held key from the from-th event on: a press marked so,
  // or one with the time of the release before it (the window system hands
  // on the two apart when it reads them apart).
  bool repeated(int key, std::size_t from = 0) const {
    for (std::size_t i = std::max<std::size_t>(from, 1); i < keys.size(); ++i)
      if (keys[i].type == QEvent::KeyPress && keys[i].key == key &&
          (keys[i].autoRepeat || (keys[i - 1].type == QEvent::KeyRelease && keys[i - 1].key == key &&
                                  keys[i - 1].time == keys[i].time)))
        return true;
    return false;
  }
  // The presses of a key, repeats included (a press comes as its override
  // and then itself, at one time).
  int presses(int key) const {
    std::set<quint64> times;
    for (const Key& k : keys)
      if (k.type == QEvent::KeyPress && k.key == key) times.insert(k.time);
    return static_cast<int>(times.size());
  }
};

bool activate(WId window) {
  return kvtest::xdotool({"windowactivate", "--sync", std::to_string(window)});
}

class MainFormKeys : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    writeDictionary(prog + "plain", "plain", true,
                    {{"lotus", "the lotus grows in mud, and mud feeds its root"}, {"lily", "a flower"}});
  }

  // The window on the screen with the keyboard, the entry "lotus" on show
  // (the last word "lotus").
  std::unique_ptr<TForm1> shown() {
    auto f = open();
    f->resize(900, 650);
    if (!kvtest::showManaged(f.get())) return nullptr;
    lookUp(*f, "lotus");
    if (f->ListView1->topLevelItemCount() != 1) return nullptr;
    f->ListView1->setCurrentItem(f->ListView1->topLevelItem(0));
    if (f->EntryTitle != "lotus" || !activate(f->winId())) return nullptr;
    if (!waitUntil([&] { return QApplication::activeWindow() == f.get(); })) return nullptr;
    return f;
  }

  Messages messages;  // "Not Find!" is collected, never waits for a click
};

// Ctrl+F, a word typed and Enter find the word in the entry: the box's word
// is selected and the box has the keyboard each time the dialog opens, the
// first time in a run, again after a find, and when it was left open behind
// the main window.
TEST_F(MainFormKeys, CtrlFSelectsTheWordSoTheTypedOneReplacesIt) {
  KV_REQUIRE_WM();
  auto f = shown();
  ASSERT_NE(f, nullptr);
  TFindDialog* box = f->FindDialog1;
  struct Case {
    const char* when;
    const char* word;
    bool leftOpenBehind;
  } cases[] = {{"first time", "mud", false}, {"again", "root", false}, {"open behind", "grows", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    const AnsiString before = f->LastKey();
    ASSERT_TRUE(kvtest::pressKeys("ctrl+f"));
    ASSERT_TRUE(waitUntil([&] { return box->isVisible(); }));
    if (c.leftOpenBehind) {
      ASSERT_TRUE(activate(f->winId()));
      ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == f.get(); }));
      ASSERT_TRUE(box->isVisible());
      ASSERT_TRUE(kvtest::pressKeys("ctrl+f"));
    }
    // The keys go where the window manager's focus is: wait until it is in
    // the box.
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == box->Edit; }, 10000))
        << "the box did not take the keyboard";
    EXPECT_EQ(box->FindText(), before);
    ASSERT_TRUE(kvtest::typeText(c.word));
    ASSERT_TRUE(kvtest::pressKeys("Return"));
    ASSERT_TRUE(waitUntil([&] { return !box->isVisible() || !messages.texts.empty(); }));
    EXPECT_EQ(box->Edit->text().toStdString(), c.word);
    EXPECT_TRUE(messages.texts.empty()) << messages.texts.front();
    EXPECT_EQ(f->LastKey(), c.word);
    EXPECT_EQ(f->NrMemo->GetSelText(), c.word);
    messages.texts.clear();
    if (box->isVisible()) box->hide();
  }
}

// F3 and M held, whichever was pressed first, open dictionary management,
// and an F3 that opens it finds no next hit. A key held long enough to
// repeat is still held. A key let go in another program is no longer held
// when the window has the keyboard again: F3 alone then finds the next hit.
TEST_F(MainFormKeys, F3AndMHeldInEitherOrderOpenDictionaryManagement) {
  KV_REQUIRE_WM();
  auto f = shown();
  ASSERT_NE(f, nullptr);
  // Another program's window, to take the keyboard for a while.
  QProcess other;
  const std::string title = "other" + std::to_string(QCoreApplication::applicationPid());
  other.start("xmessage",
              {"-title", QString::fromStdString(title), "-geometry", "+600+500", "another program"});
  ASSERT_TRUE(other.waitForStarted(30000)) << "xmessage";
  unsigned long otherWindow = 0;
  ASSERT_TRUE(waitUntil([&] {
    std::string out;
    if (kvtest::xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"}, &out))
      otherWindow = std::strtoul(out.c_str(), nullptr, 10);
    return otherWindow != 0;
  }));
  ASSERT_TRUE(activate(f->winId()));  // the new window took the keyboard
  ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == f.get(); }));

  int opened = 0;
  // Management takes the keyboard, as a person sees it open, before it is
  // closed.
  kvtest::OnEachModal<TMngForm> management([&](TMngForm* d) {
    ++opened;
    QPointer<TMngForm> shown(d);
    waitUntil([&] { return !shown || QApplication::activeWindow() == shown; }, 10000);
    if (shown) shown->reject();
  });
  struct Case {
    const char* what;
    const char* first;
    const char* second;
    bool repeatFirst;          // held until it repeats before the second
    bool firstLetGoElsewhere;  // let go while another program has the keys
    bool repeatSecondAfter;    // held on until it repeats once management has closed
  } cases[] = {
      {"F3 then M", "F3", "m", false, false, false},
      {"M then F3", "m", "F3", false, false, false},
      {"F3 repeating, then M", "F3", "m", true, false, false},
      {"M repeating, then F3", "m", "F3", true, false, false},
      {"M let go elsewhere, then F3", "m", "F3", false, true, false},
      {"F3 let go elsewhere, then M", "F3", "m", false, true, false},
      {"M then F3, F3 held on", "m", "F3", false, false, true},
      {"F3 then M, M held on", "F3", "m", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int firstKey = std::string(c.first) == "F3" ? Qt::Key_F3 : Qt::Key_M;
    const int secondKey = firstKey == Qt::Key_F3 ? Qt::Key_M : Qt::Key_F3;
    f->Edit1->lineEdit()->clear();
    f->LastFoundLine = -1;
    opened = 0;
    KeyLog log;
    ASSERT_TRUE(kvtest::xdotool({"keydown", c.first}));
    ASSERT_TRUE(waitUntil([&] { return log.seen(QEvent::KeyPress, firstKey) || opened; }));
    if (c.repeatFirst) {
      ASSERT_TRUE(waitUntil([&] { return log.repeated(firstKey); }, 10000))
          << "the server does not repeat a held key";
    }
    if (c.firstLetGoElsewhere) {
      ASSERT_TRUE(activate(otherWindow));
      // The window has lost the keyboard by the program's own account.
      ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == nullptr; }));
      ASSERT_TRUE(kvtest::xdotool({"keyup", c.first}));
      ASSERT_TRUE(activate(f->winId()));
      ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == f.get(); }));
    }
    ASSERT_TRUE(kvtest::xdotool({"keydown", c.second}));
    ASSERT_TRUE(waitUntil([&] { return log.seen(QEvent::KeyPress, secondKey); }));
    // The first key, pressed alone, may have typed (and repeated) until now.
    const QString typedBefore = f->Edit1->lineEdit()->text();
    const bool both = !c.firstLetGoElsewhere;
    if (both) {
      EXPECT_TRUE(waitUntil([&] { return opened > 0; }, 10000)) << "no management window";
    }
    if (c.repeatSecondAfter) {
      // Management has come and gone; the window has the keys again and the
      // second key, still held, repeats there.
      ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == f.get(); }));
      const std::size_t back = log.keys.size();
      ASSERT_TRUE(waitUntil([&] { return log.repeated(secondKey, back); }, 10000))
          << "the server does not repeat a held key";
    }
    ASSERT_TRUE(kvtest::xdotool({"keyup", c.second}));
    if (!c.firstLetGoElsewhere) {
      ASSERT_TRUE(kvtest::xdotool({"keyup", c.first}));
    }
    ASSERT_TRUE(waitUntil(
        [&] { return log.seen(QEvent::KeyRelease, secondKey) && QApplication::activeWindow() == f.get(); }));
    if (both) {
      EXPECT_EQ(opened, 1);
      // F3 pressed first finds the next hit on its own, as F3 alone does.
      if (secondKey == Qt::Key_F3) {
        EXPECT_EQ(f->LastFoundLine, -1) << "F3 found the next hit";
      }
      EXPECT_TRUE(messages.texts.empty()) << messages.texts.front();
      EXPECT_EQ(f->Edit1->lineEdit()->text(), typedBefore) << "a key of the shortcut was typed";
    } else {
      EXPECT_EQ(opened, 0);
      if (secondKey == Qt::Key_F3) {
        EXPECT_TRUE(waitUntil([&] { return f->LastFoundLine >= 0; })) << "F3 alone found nothing";
      } else {
        // As often as it came: a key held for a while repeats.
        EXPECT_EQ(f->Edit1->lineEdit()->text(), QString(log.presses(Qt::Key_M), QLatin1Char('m')))
            << "M alone is typed";
      }
    }
    messages.texts.clear();
  }
  other.kill();
  other.waitForFinished(10000);
}

}  // namespace
