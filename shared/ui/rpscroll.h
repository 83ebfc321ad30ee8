#pragma once
// TRPScroller: the scrolling base of the rich-text view. It owns the two
// scroll bars and the position of a document taller (and perhaps wider) than
// the client area, turns bar actions, keys and the mouse wheel into position
// changes, moves the painted pixels and the child controls, and reports
// vertical moves through OnVScrolled. The vertical position counts steps of
// VSmallStep pixels, the horizontal one pixels: a document point (x, y) shows
// at client (x - HPos, y - VPos * VSmallStep).
//
// The client area is viewport(); child controls belong there and keep their
// unlimited vertical position in their Tag (see Tag2Y). Both bars are always
// shown, disabled when there is nothing to scroll; the vertical one is hidden
// while VScrollVisible is false.
//
// The window counts as created when the control is first polished (before
// it is first shown and before its first resize), and again after a change of
// parent: until then VSmallStep is 0 and a derived view does not lay out.
// A derived view that overrides resizeEvent calls this class's first.
#include <QAbstractScrollArea>
#include <cstdint>
#include <functional>

#include "events.h"
#include "scrollmodel.h"

class QKeyEvent;
class QPainter;

namespace kv {

class TRPScroller : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit TRPScroller(QWidget* Owner = nullptr);
  ~TRPScroller() override;

  // Whether the view follows the thumb while it is dragged.
  bool Tracking() const { return model_.Tracking; }
  void SetTracking(bool Value);
  bool VScrollVisible() const { return vScrollVisible_; }
  void SetVScrollVisible(bool Value);
  // A move repaints the whole client area instead of moving its pixels (for
  // a background that does not scroll with the text).
  bool RepaintOnScroll() const { return repaintOnScroll_; }
  void SetRepaintOnScroll(bool Value) { repaintOnScroll_ = Value; }
  std::int32_t WheelStep() const { return model_.WheelStep; }
  void SetWheelStep(std::int32_t Value) { model_.WheelStep = Value; }

  std::int32_t VSmallStep() const { return model_.VSmallStep; }
  std::int32_t HPos() const { return model_.HPos; }
  std::int32_t VPos() const { return model_.VPos; }
  // The document y at the client's top: VPos * VSmallStep, kept in 32 bits.
  std::int32_t TopY() const;
  std::int32_t ContentWidth() const { return model_.ContentWidth; }
  std::int32_t ContentSteps() const { return model_.ContentSteps; }

  // Raised after the vertical position has changed.
  TNotifyEvent OnVScrolled;
  // Raised for every key pressed in the control, after the scroll keys have
  // moved the view.
  std::function<void(QObject* Sender, QKeyEvent* Key)> OnKeyDown;

  int ClientWidth() const;
  int ClientHeight() const;

  // Document width in pixels (-1: leave the horizontal bar) and height in
  // steps; the derived view calls it after every layout.
  void UpdateScrollBars(int Width, int Steps);
  void SetVPos(int P);
  void SetHPos(int P);
  // Scrolls so that document pixel y is in the top step.
  void ScrollTo(int Y);
  int GetVScrollPos() const { return model_.VPos; }
  void SetVScrollPos(int P) { SetVPos(P); }
  // The largest vertical position the bar allows.
  int GetVScrollMax() const { return model_.VBar.MaxPos(); }
  // One step down; returns the new position.
  int AutoScroll(int);

  // Adds dy to every child's Tag (then Tag2Y) and dx to its left edge.
  void ScrollChildren(int dx, int dy);
  // Tag2Y for every child control.
  void UpdateChildren();

  // Scroll-bar messages: a scroll code and, for the thumb codes, the
  // position.
  void WMVScroll(int Code, int Pos = 0);
  void WMHScroll(int Code, int Pos = 0);

 protected:
  // The window came into being: step 10, positions 0, bars for a document
  // the size of the client area.
  virtual void CreateWnd();
  // Paints the client area; the bare scroller writes its step numbers.
  virtual void Paint(QPainter& Canvas, const QRect& ClipRect);
  // Key-down handling after the scroll keys: raises OnKeyDown.
  virtual void KeyDown(QKeyEvent* Key);
  // One wheel notch toward or away from the user; true when handled.
  virtual bool DoMouseWheelDown();
  virtual bool DoMouseWheelUp();

  // The position model, for a derived view that sets positions or the step
  // directly (nothing moves; it updates the bars afterwards).
  TScrollModel& Scroll() { return model_; }
  const TScrollModel& Scroll() const { return model_; }

  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  // Positions change only through SetVPos and SetHPos.
  void scrollContentsBy(int, int) override {}

 private:
  void barAction(bool vertical, int action);
  void syncClient();
  void syncBars();
  void moveContent(std::int64_t dx, std::int64_t dy);

  TScrollModel model_;
  bool repaintOnScroll_ = false;
  bool vScrollVisible_ = true;
  bool windowCreated_ = false;
  // The bars still hold what CreateWnd set, from a client area that may
  // not have had its size yet.
  bool barsFromCreate_ = false;
};

// Sets the control's top to its Tag, limited to -10000 .. 10000.
void Tag2Y(QWidget* Control);

}  // namespace kv
