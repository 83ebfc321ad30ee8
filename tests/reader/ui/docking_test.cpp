#include "docking.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QRubberBand>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QWindow>

#include "bkfrm.h"
#include "dockpanels.h"
#include "readertexts.h"

using namespace kv;

namespace {

void settle() {
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
}

QPoint globalAt(QWidget* w, int x, int y) {
  return w->mapToGlobal(QPoint(x, y));
}

// A main window of 800 x 600 filled by the dock panels, and two floating
// panes: the contents pane A and the search pane B.
struct Desk {
  Desk() {
    main.setGeometry(100, 100, 800, 600);
    panels = new TDockPanels(&main);
    panels->setGeometry(0, 0, 800, 600);
    client = new QWidget;
    panels->SetClient(client);
    main.show();
    a = new TDockableForm(&main);
    b = new TDockableForm(&main);
    a->SetCaption("A");
    b->SetCaption("B");
    a->MainWnd = b->MainWnd = panels;
    a->setGeometry(300, 200, 400, 300);
    b->setGeometry(950, 50, 200, 150);
    a->show();
    b->show();
    settle();
  }
  QWidget main;
  TDockPanels* panels;
  QWidget* client;
  TDockableForm* a;
  TDockableForm* b;
};

// A left-button drag on w, in global coordinates.
void dragOn(QWidget* w, QPoint from, QPoint to) {
  auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
    QPoint local = w->mapFromGlobal(global);
    QMouseEvent e(type, QPointF(local), QPointF(global), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton);
  send(QEvent::MouseMove, from + (to - from) / 2, Qt::LeftButton);
  send(QEvent::MouseMove, to, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

template <class Host>
Host* hostOf(TDockableForm* f) {
  return dynamic_cast<Host*>(f->HostDockSite());
}

}  // namespace

TEST(Docking, DropOnTheMiddleOfAFloatingPaneMakesATabbedHost) {
  Desk d;
  DragDockTo(d.b, globalAt(d.a, 200, 150));
  auto* host = hostOf<TTabDockHost>(d.a);
  ASSERT_TRUE(host);
  EXPECT_EQ(hostOf<TTabDockHost>(d.b), host);
  EXPECT_EQ(host->windowTitle(), gbk::toQString(GetText(47)));
  EXPECT_EQ(host->geometry(), QRect(300, 200, 400, 300));  // the pane's former place and size
  EXPECT_TRUE(host->isVisible());
  ASSERT_EQ(host->PageControl1->count(), 2);
  EXPECT_EQ(host->TabIndexOf(d.a), 0);
  EXPECT_EQ(host->PageControl1->tabText(1), "B");
  EXPECT_TRUE(d.a->DockSite);
}

TEST(Docking, DropNearAnEdgeMakesASideBySideHost) {
  struct Case {
    QPoint at;  // in A, 400 x 300
    Qt::Orientation orientation;
    int indexOfB;
  } cases[] = {
      {{10, 150}, Qt::Horizontal, 0},   // left fifth
      {{395, 150}, Qt::Horizontal, 1},  // right fifth
      {{200, 10}, Qt::Vertical, 0},     // top
      {{200, 290}, Qt::Vertical, 1},    // bottom
  };
  for (const Case& c : cases) {
    Desk d;
    DragDockTo(d.b, globalAt(d.a, c.at.x(), c.at.y()));
    auto* host = hostOf<TConjoinDockHost>(d.a);
    ASSERT_TRUE(host) << c.at.x() << "," << c.at.y();
    EXPECT_EQ(hostOf<TConjoinDockHost>(d.b), host);
    EXPECT_EQ(host->geometry(), QRect(300, 200, 400, 300));
    EXPECT_EQ(host->Splitter()->orientation(), c.orientation);
    EXPECT_EQ(host->Splitter()->indexOf(d.b), c.indexOfB);
    EXPECT_FALSE(d.a->DockSite);
    EXPECT_FALSE(d.b->DockSite);
    EXPECT_TRUE(host->isVisible());
    EXPECT_EQ(host->windowTitle(), gbk::toQString(GetText(47)));
  }
}

TEST(Docking, PreviewOfAPaneZone) {
  Desk d;
  QRect preview;
  ASSERT_TRUE(d.a->DockOver(d.b, globalAt(d.a, 10, 150), preview));
  EXPECT_EQ(preview, QRect(300, 200, 200, 300));
  ASSERT_TRUE(d.a->DockOver(d.b, globalAt(d.a, 200, 150), preview));
  EXPECT_EQ(preview, QRect(380, 260, 240, 180));
}

TEST(Docking, DraggingOneOfTwoPanesOutFloatsTheOther) {
  {  // side by side: the other pane at its own undock size
    Desk d;
    DragDockTo(d.b, globalAt(d.a, 10, 150));
    QPointer<QWidget> host = hostOf<TConjoinDockHost>(d.a);
    ASSERT_TRUE(host);
    DragDockTo(d.b, QPoint(1500, 900));  // nowhere: it floats
    EXPECT_EQ(d.b->HostDockSite(), nullptr);
    EXPECT_TRUE(d.b->isWindow());
    EXPECT_EQ(d.b->geometry(), QRect(1500, 900, 200, 150));
    EXPECT_TRUE(d.b->DockSite);
    settle();
    EXPECT_FALSE(host);
    EXPECT_EQ(d.a->HostDockSite(), nullptr);
    EXPECT_TRUE(d.a->isWindow());
    EXPECT_TRUE(d.a->isVisible());
    EXPECT_EQ(d.a->size(), QSize(400, 300));
    EXPECT_TRUE(d.a->DockSite);
  }
  {  // tabbed: the other pane at the host's size
    Desk d;
    DragDockTo(d.b, globalAt(d.a, 200, 150));
    QPointer<TTabDockHost> host = hostOf<TTabDockHost>(d.a);
    ASSERT_TRUE(host);
    host->resize(500, 350);
    settle();
    DragDockTo(d.b, QPoint(1500, 900));
    settle();
    EXPECT_FALSE(host);
    EXPECT_EQ(d.a->HostDockSite(), nullptr);
    EXPECT_EQ(d.a->size(), QSize(500, 350));
  }
}

TEST(Docking, ATabCannotGoBackIntoItsOwnHost) {
  Desk d;
  DragDockTo(d.b, globalAt(d.a, 200, 150));
  auto* host = hostOf<TTabDockHost>(d.a);
  ASSERT_TRUE(host);
  QTabBar* bar = host->PageControl1->tabBar();
  QPoint onTabs = bar->mapToGlobal(QPoint(bar->width() - 2, bar->height() / 2));
  EXPECT_EQ(FindDockTarget(d.b, onTabs), host);
  DragDockTo(d.b, onTabs);
  settle();
  EXPECT_EQ(hostOf<TTabDockHost>(d.b), host);
  EXPECT_EQ(host->PageControl1->count(), 2);
}

TEST(Docking, ClosingPanesAndSideBySideHosts) {
  Desk d;
  DragDockTo(d.b, globalAt(d.a, 10, 150));
  QPointer<TConjoinDockHost> host = hostOf<TConjoinDockHost>(d.a);
  ASSERT_TRUE(host);
  // Closing the host with two panes only hides it.
  host->close();
  settle();
  ASSERT_TRUE(host);
  EXPECT_TRUE(host->isHidden());
  host->show();
  // Closing one of its two panes leaves it open; closing the last hides it.
  d.a->close();
  EXPECT_TRUE(d.a->isHidden());
  EXPECT_TRUE(host->isVisible());
  d.b->close();
  EXPECT_TRUE(host->isHidden());
  settle();
  EXPECT_TRUE(host);  // panes are hidden, never freed, by closing
}

TEST(Docking, DropOnAPaneInAPanelGoesIntoThePanel) {
  Desk d;
  d.a->ManualDock(d.panels->LeftDockPanel);
  settle();
  EXPECT_EQ(d.panels->LeftDockPanel->Extent(), 200);
  DragDockTo(d.b, globalAt(d.a, d.a->width() / 2, d.a->height() / 2));
  EXPECT_EQ(d.b->HostDockSite(), d.panels->LeftDockPanel);
  EXPECT_EQ(d.panels->LeftDockPanel->DockClientCount(), 2);
  EXPECT_TRUE(d.b->isVisible());
}

TEST(Docking, OthersThanPanesAreRefused) {
  Desk d;
  QWidget plain;
  QRect preview;
  EXPECT_FALSE(d.a->FormDockOver(&plain, QPoint(200, 150), preview));
  d.a->CMDockClient(&plain, QPoint(200, 150));
  EXPECT_EQ(d.a->HostDockSite(), nullptr);
  EXPECT_FALSE(d.panels->LeftDockPanel->DockOver(&plain, globalAt(d.panels, 0, 300), preview));
  EXPECT_FALSE(d.panels->LeftDockPanelGetSiteInfo(&plain));
  DragDockTo(d.b, globalAt(d.a, 10, 150));
  auto* host = hostOf<TConjoinDockHost>(d.a);
  ASSERT_TRUE(host);
  EXPECT_FALSE(host->DockOver(&plain, globalAt(host, 200, 150), preview));
  TTabDockHost tabs(&d.main);
  EXPECT_FALSE(tabs.DockOver(&plain, globalAt(&tabs, 10, 10), preview));
}

TEST(DockPanels, OpenAndCollapse) {
  Desk d;
  TDockPanels& p = *d.panels;
  for (TDockPanel* panel : {p.LeftDockPanel, p.RightDockPanel, p.TopDockPanel, p.BottomDockPanel}) {
    EXPECT_EQ(panel->Extent(), 1);
    EXPECT_TRUE(p.SplitterOf(panel)->isHidden());
  }
  // Start-up: the visible contents pane opens the left panel; the hidden
  // search pane leaves the bottom one collapsed.
  d.b->hide();
  d.a->ManualDock(p.LeftDockPanel);
  d.b->ManualDock(p.BottomDockPanel);
  EXPECT_EQ(p.LeftDockPanel->Extent(), 200);
  EXPECT_FALSE(p.VSplitter->isHidden());
  EXPECT_EQ(p.BottomDockPanel->Extent(), 1);
  EXPECT_EQ(p.LeftDockPanel->geometry(), QRect(0, 0, 200, 600));
  EXPECT_EQ(p.VSplitter->geometry(), QRect(200, 0, 3, 600));
  EXPECT_EQ(d.client->geometry().left(), 203);
  EXPECT_TRUE(d.a->isVisible());
  EXPECT_TRUE(d.b->isHidden());

  // The preview of a collapsed panel is the band it opens to.
  QRect preview;
  ASSERT_TRUE(p.BottomDockPanel->DockOver(d.a, QPoint(), preview));
  QPoint bottomLeft = p.BottomDockPanel->mapToGlobal(QPoint(0, 0));
  EXPECT_EQ(preview, QRect(bottomLeft - QPoint(0, 150), QSize(p.BottomDockPanel->width(), 150)));
  ASSERT_TRUE(p.RightDockPanel->DockOver(d.a, QPoint(), preview));
  EXPECT_EQ(preview.width(), 200);
  EXPECT_EQ(preview.right(), p.RightDockPanel->mapToGlobal(QPoint(0, 0)).x() - 1);

  // Dropping onto a collapsed panel opens it at a quarter.
  d.b->show();
  FloatForm(d.b, QRect(950, 50, 200, 150));
  p.RightDockPanel->SetExtent(37);
  p.ShowDockPanel(p.RightDockPanel, false, nullptr);
  DragDockTo(d.b, globalAt(&p, 799, 300));
  EXPECT_EQ(d.b->HostDockSite(), p.RightDockPanel);
  EXPECT_EQ(p.RightDockPanel->Extent(), 200);
  EXPECT_EQ(p.VSplitter1->geometry(), QRect(597, 0, 3, 600));

  // A collapsed panel takes a drop a few pixels off its one-pixel strip; a
  // point further in is no target.
  EXPECT_EQ(FindDockTarget(d.a, globalAt(&p, 400, 590)), p.BottomDockPanel);
  EXPECT_EQ(FindDockTarget(d.a, globalAt(&p, 400, 5)), p.TopDockPanel);
  EXPECT_EQ(FindDockTarget(d.a, globalAt(&p, 400, 580)), nullptr);

  // Two panes in a panel: one leaving keeps it open, the last collapses it.
  DragDockTo(d.a, globalAt(&p, 799, 100));
  EXPECT_EQ(p.LeftDockPanel->Extent(), 1);
  EXPECT_TRUE(p.VSplitter->isHidden());
  EXPECT_EQ(p.RightDockPanel->DockClientCount(), 2);
  DragDockTo(d.a, QPoint(1500, 900));
  EXPECT_EQ(p.RightDockPanel->Extent(), 200);
  EXPECT_FALSE(p.VSplitter1->isHidden());
  DragDockTo(d.b, QPoint(1500, 900));
  EXPECT_EQ(p.RightDockPanel->Extent(), 1);
  EXPECT_TRUE(p.VSplitter1->isHidden());
}

TEST(DockPanels, ClosingAPaneCollapsesItsPanelAndTheToggleReopensIt) {
  Desk d;
  TDockPanels& p = *d.panels;
  std::vector<TDockableForm*> raised;
  p.OnPaneClosing = [&](TDockableForm* pane) { raised.push_back(pane); };
  for (TDockableForm* f : {d.a, d.b})
    f->OnClose = [&p](TDockableForm* s, TCloseAction& action) { p.PaneClose(s, action); };
  d.a->ManualDock(p.LeftDockPanel);
  d.a->close();
  EXPECT_TRUE(d.a->isHidden());
  EXPECT_EQ(raised, std::vector<TDockableForm*>{d.a});
  EXPECT_EQ(p.LeftDockPanel->Extent(), 200);  // the message is posted
  settle();
  EXPECT_EQ(p.LeftDockPanel->Extent(), 1);

  p.TogglePane(d.a);
  EXPECT_FALSE(d.a->isHidden());
  EXPECT_EQ(p.LeftDockPanel->Extent(), 200);
  p.TogglePane(d.a);
  settle();
  EXPECT_TRUE(d.a->isHidden());
  EXPECT_EQ(p.LeftDockPanel->Extent(), 1);

  // A pane whose side-by-side host was closed comes back with the host.
  p.TogglePane(d.a);
  FloatForm(d.a, QRect(300, 200, 400, 300));
  DragDockTo(d.b, globalAt(d.a, 10, 150));
  auto* host = hostOf<TConjoinDockHost>(d.a);
  ASSERT_TRUE(host);
  d.a->close();
  d.b->close();
  ASSERT_TRUE(host->isHidden());
  host->setWindowTitle("old");
  p.TogglePane(d.b);
  EXPECT_TRUE(host->isVisible());
  EXPECT_EQ(host->windowTitle(), gbk::toQString(GetText(47)));
  EXPECT_FALSE(d.b->isHidden());
  EXPECT_TRUE(d.a->isHidden());
}

TEST(DockPanels, ATabbedHostComesBackWithItsPane) {
  Desk d;
  DragDockTo(d.b, globalAt(d.a, 200, 150));
  auto* host = hostOf<TTabDockHost>(d.a);
  ASSERT_TRUE(host);
  d.b->close();
  EXPECT_FALSE(host->PageControl1->isTabVisible(1));
  host->close();
  settle();
  ASSERT_TRUE(host->isHidden());
  d.panels->TogglePane(d.b);
  EXPECT_TRUE(host->isVisible());
  EXPECT_FALSE(d.b->isHidden());
  EXPECT_TRUE(host->PageControl1->isTabVisible(1));
}

TEST(Docking, TheGrabberDragsWithARubberBand) {
  Desk d;
  QWidget* grabber = d.b->findChild<TDockGrabber*>();
  ASSERT_TRUE(grabber);
  auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
    QPoint local = grabber->mapFromGlobal(global);
    QMouseEvent e(type, QPointF(local), QPointF(global), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(grabber, &e);
  };
  QPoint start = grabber->mapToGlobal(QPoint(10, 5));
  QPoint target = globalAt(d.a, 200, 150);
  send(QEvent::MouseButtonPress, start, Qt::LeftButton);
  send(QEvent::MouseMove, target, Qt::LeftButton);
  QRubberBand* band = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* r = qobject_cast<QRubberBand*>(w); r && r->isVisible()) band = r;
  ASSERT_TRUE(band);
  EXPECT_EQ(band->geometry(), QRect(380, 260, 240, 180));  // the centre zone
  send(QEvent::MouseButtonRelease, target, Qt::NoButton);
  EXPECT_TRUE(hostOf<TTabDockHost>(d.b));
}

TEST(Docking, AFloatingPaneDocksByItsOwnCaption) {
  Desk d;
  // Floating panes and hosts are frameless: their own caption bar, on top,
  // carries the title and the close button.
  EXPECT_TRUE(d.b->windowFlags() & Qt::FramelessWindowHint);
  auto* caption = d.b->findChild<TCaptionBar*>();
  ASSERT_TRUE(caption);
  EXPECT_EQ(caption->Caption(), "B");
  EXPECT_LT(caption->mapTo(d.b, QPoint(0, 0)).y(), 8);
  EXPECT_TRUE(caption->findChild<QToolButton*>());
  EXPECT_EQ(caption->backgroundRole(), QPalette::Highlight);  // a title bar

  // Dragged by the caption to empty space, the pane lands where the band
  // showed it: the point held stays under the mouse.
  const QPoint held = caption->mapToGlobal(QPoint(20, 5));
  const QPoint before = d.b->pos();
  dragOn(caption, held, held + QPoint(-100, 300));
  EXPECT_EQ(d.b->HostDockSite(), nullptr);
  EXPECT_EQ(d.b->pos(), before + QPoint(-100, 300));

  // Dragged onto the middle of the other pane, it makes a tabbed host, which
  // has a caption bar of its own.
  caption = d.b->findChild<TCaptionBar*>();
  dragOn(caption, caption->mapToGlobal(QPoint(20, 5)), globalAt(d.a, 200, 150));
  auto* host = hostOf<TTabDockHost>(d.b);
  ASSERT_TRUE(host);
  EXPECT_TRUE(host->windowFlags() & Qt::FramelessWindowHint);
  auto* hostCaption = host->findChild<THostCaption*>();
  ASSERT_TRUE(hostCaption);
  EXPECT_EQ(hostCaption->Caption(), gbk::toQString(GetText(47)));
  EXPECT_LT(hostCaption->mapTo(host, QPoint(0, 0)).y(), 8);
  EXPECT_EQ(caption->backgroundRole(), QPalette::Button);  // a docked pane's grabber

  // Dragging the host's caption moves the host; its close button closes it.
  const QPoint hostAt = host->pos();
  const QPoint onBar = hostCaption->mapToGlobal(QPoint(40, 5));
  dragOn(hostCaption, onBar, onBar + QPoint(30, 20));
  EXPECT_EQ(host->pos(), hostAt + QPoint(30, 20));
  hostCaption->findChild<QToolButton*>()->click();
  settle();
  EXPECT_TRUE(host->isHidden());

  // A pane of a host is dragged out by its grabber and floats, frameless.
  host->show();
  TCaptionBar* grabber = d.a->findChild<TCaptionBar*>();
  dragOn(grabber, grabber->mapToGlobal(QPoint(20, 5)), QPoint(1500, 900));
  settle();
  EXPECT_EQ(d.a->HostDockSite(), nullptr);
  EXPECT_TRUE(d.a->isWindow());
  EXPECT_TRUE(d.a->windowFlags() & Qt::FramelessWindowHint);
}

TEST(Docking, AFrameEdgeSizesAFloatingPane) {
  Desk d;
  const QRect was = d.b->geometry();
  const QPoint edge = d.b->mapToGlobal(QPoint(d.b->width() - 1, d.b->height() / 2));
  dragOn(d.b, edge, edge + QPoint(60, 0));
  EXPECT_EQ(d.b->geometry(), was.adjusted(0, 0, 60, 0));
}

TEST(DockPanels, ATabSwitchKeepsBothPanesOfATabbedHost) {
  Desk d;
  TDockPanels& p = *d.panels;
  DragDockTo(d.b, globalAt(d.a, 200, 150));
  auto* host = hostOf<TTabDockHost>(d.a);
  ASSERT_TRUE(host);
  QTabWidget* tabs = host->PageControl1;
  const int ta = host->TabIndexOf(d.a), tb = host->TabIndexOf(d.b);
  for (int i : {ta, tb, ta, tb}) {
    tabs->setCurrentIndex(i);
    EXPECT_FALSE(d.a->isHidden());
    EXPECT_FALSE(d.b->isHidden());
    EXPECT_TRUE(tabs->isTabVisible(ta));
    EXPECT_TRUE(tabs->isTabVisible(tb));
    EXPECT_EQ(host->VisibleDockClientCount(), 2);
  }
  EXPECT_FALSE(d.a->isVisible());  // behind the other tab, yet open

  // The toggle of the pane behind the other tab closes it, and the next
  // brings it back to the front.
  p.TogglePane(d.a);
  EXPECT_TRUE(d.a->isHidden());
  EXPECT_FALSE(tabs->isTabVisible(ta));
  EXPECT_EQ(tabs->currentIndex(), tb);
  p.TogglePane(d.a);
  EXPECT_FALSE(d.a->isHidden());
  EXPECT_TRUE(tabs->isTabVisible(ta));
  EXPECT_EQ(tabs->currentIndex(), ta);
  EXPECT_TRUE(d.a->isVisible());
  EXPECT_FALSE(d.b->isHidden());
}

TEST(DockPanels, ASplitterStopsShortOfTheWindowEdges) {
  Desk d;
  TDockPanels& p = *d.panels;
  d.a->ManualDock(p.LeftDockPanel);
  d.b->ManualDock(p.BottomDockPanel);
  ASSERT_EQ(p.LeftDockPanel->Extent(), 200);
  ASSERT_EQ(p.BottomDockPanel->Extent(), 150);
  const QRect all = p.rect();
  auto dragSplitter = [&](QWidget* bar, QPoint by) {
    const QPoint at = bar->mapToGlobal(QPoint(1, 1));
    dragOn(bar, at, at + by);
  };

  // Past the far edge: the documents keep a strip, the splitter stays in.
  dragSplitter(p.VSplitter, QPoint(2000, 0));
  EXPECT_GE(d.client->width(), kMinDockExtent);
  EXPECT_TRUE(all.contains(p.VSplitter->geometry()));
  dragSplitter(p.HSplitter1, QPoint(0, -2000));
  EXPECT_GE(d.client->height(), kMinDockExtent);
  EXPECT_TRUE(all.contains(p.HSplitter1->geometry()));
  EXPECT_GE(p.BottomDockPanel->Extent(), kMinDockExtent);

  // Past the near edge: the panel keeps a strip, its splitter can be caught.
  dragSplitter(p.VSplitter, QPoint(-2000, 0));
  EXPECT_EQ(p.LeftDockPanel->Extent(), kMinDockExtent);
  EXPECT_EQ(p.VSplitter->geometry().left(), kMinDockExtent);
  dragSplitter(p.HSplitter1, QPoint(0, 2000));
  EXPECT_EQ(p.BottomDockPanel->Extent(), kMinDockExtent);
  EXPECT_TRUE(all.contains(p.HSplitter1->geometry()));
}

TEST(Docking, AModalDialogStandsAboveFloatingPanes) {
  Desk d;
  DragDockTo(d.b, globalAt(d.a, 10, 150));
  auto* host = hostOf<TConjoinDockHost>(d.a);
  ASSERT_TRUE(host);
  TDockableForm c(&d.main);
  c.show();
  settle();
  auto onTop = [](QWidget* w) {
    return w->windowHandle() && (w->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
  };
  EXPECT_TRUE(onTop(host));
  EXPECT_TRUE(onTop(&c));

  // The background dialog, modal to the main window: the floating windows
  // give their place on top up to it while it is there.
  TBkFrm dialog(&d.main);
  dialog.open();
  settle();
  EXPECT_FALSE(onTop(host));
  EXPECT_FALSE(onTop(&c));
  // A message over it changes nothing; the floating windows wait for the
  // last modal window to go.
  QDialog message(&dialog);
  message.setModal(true);
  message.show();
  message.hide();
  EXPECT_FALSE(onTop(&c));
  dialog.reject();
  settle();
  EXPECT_TRUE(onTop(host));
  EXPECT_TRUE(onTop(&c));
}
