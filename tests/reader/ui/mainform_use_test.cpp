// The main window used as a person uses it: keys pressed where the
// reader's focus is (in the page of a document), the window made smaller
// and larger, the documents arranged.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWebEnginePage>
#include <filesystem>

#include "child_process.h"
#include "dockpanels.h"
#include "fontdialog.h"
#include "fonts.h"
#include "mainform_support.h"
#include "modalwatch.h"
#include "myconfig.h"
#include "rvui_support.h"
#include "searchfrm.h"
#include "webbrowser.h"

using namespace kv;
using rvtest::Library;
using rvtest::openItem;
using rvtest::waitFor;

namespace {

// The page of the active document takes the focus; the widget that really
// holds it then (the browser's own focus proxy).
QWidget* focusPage(TMainForm& f) {
  TDocForm* w = f.ActiveForm();
  if (!w) return nullptr;
  QApplication::setActiveWindow(&f);
  w->WebBrowser->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  QWidget* focus = QApplication::focusWidget();
  if (!focus || !(focus == w->WebBrowser || w->WebBrowser->isAncestorOf(focus))) return nullptr;
  return focus;
}

struct ThreeDocuments {
  Library s;
  TMainForm f{s.start()};
  ThreeDocuments() {
    f.resize(1000, 700);
    f.show();
    EXPECT_TRUE(waitFor([&] { return f.TocPane->TreeView->topLevelItemCount() > 0; }));
    openItem(f, "心经");
    openItem(f, "金刚经");
    EXPECT_EQ(f.PageControl1->PageCount(), 3);
    EXPECT_TRUE(waitFor([&] {
      for (int i = 0; i < f.PageControl1->PageCount(); ++i)
        if (!TDocForm::OfTab(f.PageControl1->Pages(i))->PageLoaded) return false;
      return true;
    }));
  }
};

}  // namespace

// Both closing keys close the active document from inside its page, one
// after the other, down to the last document.
TEST(MainFormUse, CloseKeysWorkFromThePage) {
  ThreeDocuments d;
  TMainForm& f = d.f;
  for (QKeySequence key : {QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::CTRL | Qt::Key_F4),
                           QKeySequence(Qt::CTRL | Qt::Key_W)}) {
    const int before = f.PageControl1->PageCount();
    TDocForm* active = f.ActiveForm();
    ASSERT_NE(active, nullptr);
    QWidget* page = focusPage(f);
    ASSERT_NE(page, nullptr);
    QTest::keySequence(page, key);
    ASSERT_TRUE(waitFor([&] { return f.PageControl1->PageCount() == before - 1; }))
        << key.toString().toStdString();
    EXPECT_NE(f.ActiveForm(), active);
  }
  EXPECT_EQ(f.PageControl1->PageCount(), 0);
}

// Every other key of the main window reaches its command from the page too:
// none has a twin in the document window that would make it ambiguous.
TEST(MainFormUse, EveryMainWindowKeyWorksFromThePage) {
  ThreeDocuments d;
  TMainForm& f = d.f;
  int opened = 0;
  f.ExecOpenDialog = [&](const AnsiString&, const QString&) -> AnsiString {
    ++opened;
    return {};
  };
  int checked = 0;
  for (QAction* a : f.actions()) {
    if (a->shortcut().isEmpty()) continue;
    ++checked;
    int triggered = 0;
    auto c = QObject::connect(a, &QAction::triggered, [&] { ++triggered; });
    QWidget* page = focusPage(f);
    ASSERT_NE(page, nullptr);
    QTest::keySequence(page, a->shortcut());
    QApplication::processEvents();
    QObject::disconnect(c);
    EXPECT_EQ(triggered, 1) << a->objectName().toStdString();
    // The find box opens over the page; the next key goes to the page again.
    if (QDialog* find = f.ActiveForm()->FindDialog()) find->hide();
    // Smoothing switched back as it was.
    if (a == f.Action_Smooth) f.Action_Smooth->trigger();
  }
  EXPECT_GE(checked, 6);
  EXPECT_EQ(opened, 1);
  ASSERT_NE(f.ActiveForm()->FindDialog(), nullptr);
  EXPECT_EQ(f.PageControl1->PageCount(), 3);
}

// The window made smaller than its panels: the panels give way down to
// their minimum, the documents, the splitters and the panes keep a place in
// the window; made larger again, each panel is back at its chosen extent.
TEST(MainFormUse, ASmallerWindowKeepsItsDocuments) {
  ThreeDocuments d;
  TMainForm& f = d.f;
  TDockPanels& p = *f.DockPanels;
  f.Action_ShowSearchFrm->trigger();  // the bottom panel opens too
  QApplication::processEvents();
  ASSERT_FALSE(f.SearchFrm->isHidden());
  // Each panel chosen wide by its splitter, as far as the window lets it.
  p.LeftDockPanel->SetExtent(p.ClampExtent(p.LeftDockPanel, 700));
  p.BottomDockPanel->SetExtent(p.ClampExtent(p.BottomDockPanel, 400));
  const int left = p.LeftDockPanel->Extent(), bottom = p.BottomDockPanel->Extent();
  ASSERT_GE(left, 600);
  ASSERT_GE(bottom, 300);

  auto expectAllInside = [&](const char* when) {
    SCOPED_TRACE(when);
    const QRect all = p.rect();
    QWidget* client = p.Client();
    // The work area keeps its least size, room for a window's caption.
    EXPECT_GE(client->width(), std::max(kMinDockExtent, f.MdiArea->minimumSizeHint().width()));
    EXPECT_GE(client->height(), std::max(kMinDockExtent, f.MdiArea->minimumSizeHint().height()));
    for (QWidget* w : {client, static_cast<QWidget*>(p.VSplitter), static_cast<QWidget*>(p.HSplitter1),
                       static_cast<QWidget*>(p.LeftDockPanel), static_cast<QWidget*>(p.BottomDockPanel)})
      EXPECT_TRUE(all.contains(w->geometry())) << w->objectName().toStdString();
    // The panes whole, their captions' close buttons on show.
    for (QWidget* pane :
         {static_cast<QWidget*>(f.TocPane.data()), static_cast<QWidget*>(f.SearchFrm.data())}) {
      const QRect r(pane->mapTo(&p, QPoint(0, 0)), pane->size());
      EXPECT_TRUE(all.contains(r)) << pane->objectName().toStdString();
    }
    // The active document fills what is left.
    auto* sub = qobject_cast<QMdiSubWindow*>(f.ActiveForm()->Form());
    EXPECT_EQ(sub->geometry(), f.MdiArea->viewport()->rect());
  };

  f.resize(500, 450);
  QApplication::processEvents();
  ASSERT_LT(f.DockPanels->width(), left + 100);
  ASSERT_LT(f.DockPanels->height(), bottom + 100);
  expectAllInside("narrowed");
  EXPECT_GE(p.LeftDockPanel->width(), kMinDockExtent);
  EXPECT_LT(p.LeftDockPanel->width(), left);

  f.resize(1000, 700);
  QApplication::processEvents();
  expectAllInside("widened");
  EXPECT_EQ(p.LeftDockPanel->width(), left);
  EXPECT_EQ(p.BottomDockPanel->height(), bottom);
}

// Window > Cascade sets the documents one behind the other inside the work
// area: each whole, its caption buttons on show.
TEST(MainFormUse, CascadedWindowsFitTheWorkArea) {
  ThreeDocuments d;
  TMainForm& f = d.f;
  for (QSize size : {QSize(1000, 700), QSize(640, 480)}) {
    f.resize(size);
    QApplication::processEvents();
    QAction* cascade = f.Action_WindowCascade;
    ASSERT_TRUE(f.Menu_Window->actions().contains(cascade));
    cascade->trigger();
    QApplication::processEvents();
    const QRect area = f.MdiArea->viewport()->rect();
    QList<QPoint> corners;
    for (QMdiSubWindow* sub : f.MdiArea->subWindowList()) {
      EXPECT_FALSE(sub->isMaximized());
      EXPECT_TRUE(area.contains(sub->geometry()))
          << sub->x() << "," << sub->y() << " " << sub->width() << "x" << sub->height() << " in "
          << area.width() << "x" << area.height();
      corners.push_back(sub->pos());
    }
    ASSERT_EQ(corners.size(), 3);
    EXPECT_NE(corners[0], corners[1]);
    EXPECT_NE(corners[1], corners[2]);
    // No scroll bar: nothing lies outside.
    EXPECT_FALSE(f.MdiArea->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(f.MdiArea->verticalScrollBar()->isVisible());
  }
}

// A look-up from a page selection across a line break, a rare character and
// the characters the page escapes: the dictionary gets the text as Copy
// gives it, by both roads (started with the word, then sent it).
TEST(MainFormUse, ALookUpHandsTheSelectionAsText) {
  ThreeDocuments d;
  TMainForm& f = d.f;
  // ("<" last: a "<" with no ">" after it reads the rest as one element.)
  const std::string text = gbk::lit("甲&乙[K1]丙\r\n　　丁\"戊<己");
  kvtest::writeBytes(d.s.lib + "look.txt", text);
  const std::string log = d.s.tmp.path() + "/child.log";
  const std::string block = "kvtest_lookup_" + std::to_string(::getpid());
  kvtest::ScopedEnv env("KV_CHILD_BLOCK", block);
  env.set("KV_CHILD_LOG", log);
  f.Dict.BlockName = block;
  f.Dict.DictPresent = true;
  f.Dict.DictExeFile = KV_ZANPEL_CHILD;

  ASSERT_NE(f.OpenPath(path::fromFs(d.s.lib + "look.txt")), nullptr);
  TDocForm* w = f.ActiveForm();
  ASSERT_TRUE(waitFor([&] { return w->PageLoaded; }));
  bool selected = false;
  w->WebBrowser->page()->runJavaScript(
      "var r=document.createRange();r.selectNodeContents(document.body);"
      "getSelection().removeAllRanges();getSelection().addRange(r);getSelection().toString().length",
      [&](const QVariant& v) { selected = v.toInt() > 0; });
  ASSERT_TRUE(waitFor([&] { return selected; }));

  for (int road = 0; road < 2; ++road) {
    w->RunContextCommand(TFrmRv::cmdQryDict);
    ASSERT_TRUE(waitFor([&] {
      const std::string got = kvtest::readBytes(log);
      std::size_t n = 0;
      for (std::size_t at = got.find(" lookup"); at != std::string::npos; at = got.find(" lookup", at + 1))
        ++n;
      return n == static_cast<std::size_t>(road + 1);
    }));
  }
  WindowToken dict = f.Dict.GetDictWindow();
  ASSERT_NE(dict, 0u);
  const std::string pid = std::to_string(dict) + " ";
  std::string hex = kvtest::toHex(text);
  std::erase(hex, ' ');
  EXPECT_EQ(kvtest::readBytes(log), pid + "first " + std::to_string(dict) + "\n" + pid + "text " + hex +
                                        "\n" + pid + "lookup\n" + pid + "text " + hex + "\n" + pid +
                                        "lookup\n" + pid + "raise\n");
  ::kill(static_cast<pid_t>(dict), SIGTERM);
  EXPECT_TRUE(kvtest::waitForText(log, pid + "closed"));
}

// Font sizes of 0 or less stored by hand: shown as the font dialog shows
// them (0 as 10, a negative size by its value), kept in the file through a
// start, the font dialog left with OK and a close.
TEST(MainFormUse, StoredFontSizesOfZeroOrLessStayAsStored) {
  Library s;
  std::filesystem::create_directories(s.config + "Kirvan");
  kvtest::writeBytes(s.userIni(), "[FONT]\r\nFontSize=0\r\n[TOCFONT]\r\nFontSize=-12\r\n");
  {
    TMainForm f(s.start());
    f.show();
    ASSERT_TRUE(waitFor([&] { return f.TocPane->TreeView->topLevelItemCount() > 0; }));
    EXPECT_EQ(f.TocPane->TreeView->font().pixelSize(), FontPixelSize(12));
    EXPECT_EQ(f.QzHeight, QFontMetrics(MakeFont(f.Config->Font.FontName, 10, 0)).height());
    QString shown;
    kvtest::OnModal<TFontDialog> watch([&](TFontDialog* d) {
      shown = d->CbSize->currentText();
      d->BtnOk->click();
    });
    f.Action_ChangeFont->trigger();
    EXPECT_EQ(shown, "10");
    EXPECT_EQ(f.Config->Font.FontSize, 0);
    f.close();
  }
  const std::string bytes = kvtest::readBytes(s.userIni());
  EXPECT_NE(bytes.find("\r\nFontSize=0\r\n"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("\r\nFontSize=-12\r\n"), std::string::npos) << bytes;
}
