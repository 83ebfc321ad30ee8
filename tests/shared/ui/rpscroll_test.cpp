#include "rpscroll.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <memory>
#include <vector>

#include "controltag.h"

using namespace kv;

namespace {

// A shown scroller whose client area is about 300 x 300 pixels.
struct Shown {
  std::unique_ptr<TRPScroller> s = std::make_unique<TRPScroller>();
  int vscrolled = 0;
  Shown() {
    s->resize(320, 320);
    s->show();
    s->OnVScrolled = [this](QObject* sender) {
      EXPECT_EQ(sender, s.get());
      ++vscrolled;
    };
  }
  int pageSteps() const { return s->ClientHeight() / 10; }
};

void key(QWidget* w, int qtKey) {
  QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
}

bool wheel(QWidget* w, int delta) {
  QPointF at(10, 10);
  QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &e);
  return e.isAccepted();
}

QWidget* child(TRPScroller* s, int left, int tag) {
  auto* w = new QWidget(s->viewport());
  w->setGeometry(left, 0, 40, 20);
  SetTag(w, tag);
  Tag2Y(w);
  return w;
}

}  // namespace

TEST(RPScroller, WindowCreationSetsStepAndPositions) {
  TRPScroller s;
  EXPECT_EQ(s.VSmallStep(), 0);  // no window yet
  s.UpdateScrollBars(500, 200);  // harmless without a step
  s.resize(320, 320);
  s.show();
  EXPECT_EQ(s.VSmallStep(), 10);
  EXPECT_EQ(s.VPos(), 0);
  // The bars were set from the client area once it had its size.
  EXPECT_EQ(s.ContentSteps(), s.ClientHeight() / 10);
  EXPECT_EQ(s.ContentWidth(), s.ClientWidth());
  // The bare scroller paints its step numbers in red on the button face.
  QImage shot = s.viewport()->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  bool red = false;  // tiny digits: reddish rather than pure red
  for (int y = 0; y < 40 && !red; ++y)
    for (int x = 0; x < 20 && !red; ++x) {
      QColor c(shot.pixel(x, y));
      red = c.red() > c.green() + 40 && c.red() > c.blue() + 40;
    }
  EXPECT_TRUE(red);

  s.UpdateScrollBars(1000, 200);
  s.SetVPos(50);
  s.SetHPos(100);
  ASSERT_EQ(s.VPos(), 50);
  ASSERT_EQ(s.HPos(), 100);
  // A new parent means a new window: the step and both positions start over.
  QWidget host;
  s.setParent(&host);
  host.show();
  s.show();
  EXPECT_EQ(s.VSmallStep(), 10);
  EXPECT_EQ(s.VPos(), 0);
  EXPECT_EQ(s.HPos(), 0);
  s.setParent(nullptr);
}

TEST(RPScroller, ChildrenFollowAScrollAndComeBackExactly) {
  Shown w;
  TRPScroller* s = w.s.get();
  s->UpdateScrollBars(1000, 5000);
  QWidget* near = child(s, 5, 100);
  QWidget* far = child(s, 50, 5000);
  QWidget* beyond = child(s, 60, 24000);
  EXPECT_EQ(beyond->y(), 10000);  // Tag2Y limits the real top

  s->SetVPos(2000);  // 20000 pixels down: children move up
  QApplication::processEvents();
  EXPECT_EQ(Tag(near), 100 - 20000);
  EXPECT_EQ(near->y(), -10000);
  EXPECT_EQ(far->y(), -10000);
  EXPECT_EQ(Tag(beyond), 4000);
  EXPECT_EQ(beyond->y(), 4000);

  s->SetVPos(0);
  EXPECT_EQ(near->y(), 100);
  EXPECT_EQ(far->y(), 5000);
  EXPECT_EQ(Tag(beyond), 24000);
  EXPECT_EQ(beyond->y(), 10000);

  // A tag that becomes 25000 sits at 10000 and still comes back.
  s->SetVPos(2000);
  QWidget* late = child(s, 0, 5000);
  s->SetVPos(0);
  EXPECT_EQ(Tag(late), 25000);
  EXPECT_EQ(late->y(), 10000);
  s->SetVPos(2000);
  EXPECT_EQ(late->y(), 5000);

  // Horizontal moves shift left edges the same way; with a repaint instead of
  // moved pixels the children move all the same.
  s->SetRepaintOnScroll(true);
  s->SetHPos(300);
  EXPECT_EQ(near->x(), 5 - 300);
  EXPECT_EQ(far->x(), 50 - 300);
  s->SetHPos(0);
  EXPECT_EQ(near->x(), 5);
  EXPECT_EQ(far->x(), 50);
  EXPECT_EQ(late->y(), 5000);
}

TEST(RPScroller, ShortDocumentNeverMoves) {
  Shown w;
  TRPScroller* s = w.s.get();
  s->UpdateScrollBars(100, 3);
  EXPECT_TRUE(s->verticalScrollBar()->isVisible());
  EXPECT_FALSE(s->verticalScrollBar()->isEnabled());
  EXPECT_FALSE(s->horizontalScrollBar()->isEnabled());
  for (int k : {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Right}) key(s, k);
  wheel(s->viewport(), -240);
  s->WMVScroll(SB_THUMBPOSITION, 2);
  s->ScrollTo(25);
  EXPECT_EQ(s->VPos(), 0);
  EXPECT_EQ(s->HPos(), 0);
  EXPECT_EQ(s->GetVScrollMax(), 0);
  EXPECT_EQ(w.vscrolled, 0);
}

TEST(RPScroller, KeysMoveTheViewBeforeTheOwnerSeesThem) {
  Shown w;
  TRPScroller* s = w.s.get();
  s->UpdateScrollBars(2000, 500);
  std::vector<int> seen;
  s->OnKeyDown = [&](QObject*, QKeyEvent*) { seen.push_back(s->VPos()); };

  key(s, Qt::Key_Down);
  EXPECT_EQ(s->VPos(), 1);
  key(s, Qt::Key_PageDown);
  EXPECT_EQ(s->VPos(), 1 + w.pageSteps() - 1);
  key(s, Qt::Key_Up);
  EXPECT_EQ(s->VPos(), w.pageSteps() - 1);
  key(s, Qt::Key_PageUp);
  EXPECT_EQ(s->VPos(), 0);
  key(s, Qt::Key_End);
  EXPECT_EQ(s->VPos(), s->GetVScrollMax());
  EXPECT_EQ(s->GetVScrollMax(), 500 - w.pageSteps() + 1);
  key(s, Qt::Key_Home);
  EXPECT_EQ(s->VPos(), 0);
  key(s, Qt::Key_Right);
  EXPECT_EQ(s->HPos(), 10);
  key(s, Qt::Key_Left);
  EXPECT_EQ(s->HPos(), 0);
  key(s, Qt::Key_A);  // reaches the owner, scrolls nothing

  std::vector<int> want = {1, w.pageSteps(), w.pageSteps() - 1, 0, 500 - w.pageSteps() + 1, 0, 0, 0, 0};
  EXPECT_EQ(seen, want);
  EXPECT_EQ(w.vscrolled, 6);
}

TEST(RPScroller, WheelNotchesAndTouchpads) {
  Shown w;
  TRPScroller* s = w.s.get();
  s->UpdateScrollBars(100, 500);
  EXPECT_TRUE(wheel(s->viewport(), -120));
  EXPECT_EQ(s->VPos(), 2);
  for (int i = 0; i < 3; ++i) wheel(s->viewport(), -40);  // a touchpad's small deltas
  EXPECT_EQ(s->VPos(), 4);
  wheel(s->verticalScrollBar(), 120);  // over the bar: the same steps
  EXPECT_EQ(s->VPos(), 2);
  s->SetWheelStep(5);
  wheel(s->viewport(), -240);
  EXPECT_EQ(s->VPos(), 12);
  s->SetWheelStep(0);
  EXPECT_FALSE(wheel(s->viewport(), -120));  // not handled: the parent may take it
  EXPECT_EQ(s->VPos(), 12);
}

TEST(RPScroller, BarsDriveAndFollowThePosition) {
  Shown w;
  TRPScroller* s = w.s.get();
  QScrollBar* bar = s->verticalScrollBar();
  s->UpdateScrollBars(100, 50000);  // beyond the 16 bits of a scroll message
  EXPECT_TRUE(bar->isEnabled());
  EXPECT_EQ(bar->maximum(), s->GetVScrollMax());
  EXPECT_EQ(bar->pageStep(), w.pageSteps());

  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(s->VPos(), 1);
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(s->VPos(), w.pageSteps());
  EXPECT_EQ(bar->value(), s->VPos());
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(s->VPos(), 50000 - w.pageSteps() + 1);
  bar->setSliderPosition(45000);  // a click in the trough or a tracked thumb
  EXPECT_EQ(s->VPos(), 45000);

  // Without tracking the view stays while the thumb is dragged and follows
  // when it is let go.
  s->SetTracking(false);
  bar->setSliderDown(true);
  bar->setSliderPosition(30000);
  EXPECT_EQ(s->VPos(), 45000);
  bar->setSliderDown(false);
  EXPECT_EQ(s->VPos(), 30000);
  EXPECT_EQ(bar->value(), 30000);

  // A position set in code shows on the bar.
  s->SetVPos(7);
  EXPECT_EQ(bar->value(), 7);
  s->SetHPos(0);
  s->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(s->HPos(), 0);  // a document as wide as the client area
}

TEST(RPScroller, HiddenVerticalBarStillScrolls) {
  Shown w;
  TRPScroller* s = w.s.get();
  s->SetVScrollVisible(false);
  s->UpdateScrollBars(100, 500);
  EXPECT_FALSE(s->verticalScrollBar()->isVisible());
  EXPECT_EQ(s->ContentSteps(), 500);
  key(s, Qt::Key_Down);
  wheel(s->viewport(), -120);
  EXPECT_EQ(s->VPos(), 3);
  s->SetVScrollVisible(true);
  EXPECT_TRUE(s->verticalScrollBar()->isVisible());
  EXPECT_EQ(s->AutoScroll(0), 4);
  EXPECT_EQ(w.vscrolled, 3);
}
