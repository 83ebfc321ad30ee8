#include "richpane.h"

#include <QResizeEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <optional>

#include "controltag.h"
#include "rppaneinput.h"
#include "rpstyle.h"

namespace kv {

TRPSize TPaneMeasurer::ControlSize(const QObject* Control) {
  if (auto* w = qobject_cast<const QWidget*>(Control)) return {w->width(), w->height()};
  return {};
}

TRichPane::TRichPane(QWidget* Owner) : TRPScroller(Owner) {
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setMouseTracking(true);  // the jump under the mouse
  resize(100, 40);
}

TRichPane::~TRichPane() {
  // No Deselect here: OnSelect must not reach an owner that is being torn
  // down itself.
  ClearItems();
  delete ScrollTimer.data();
}

std::int32_t TRichPane::TextStyleCount() const {
  return style_ ? style_->TextStyles().Count() : -1;
}

void TRichPane::AddControl(QWidget* Control, bool Center) {
  if (!Control) return;
  Control->setParent(viewport());
  Control->show();
  AddControlItem(Control, Center);
}

void TRichPane::FreeControl(QObject* Control) {
  auto* w = qobject_cast<QWidget*>(Control);
  if (!w) {
    TRPDocument::FreeControl(Control);
    return;
  }
  // Later, not now: the control may be the one whose handler cleared the view.
  w->hide();
  w->deleteLater();
}

void TRichPane::ClearTemporal() {
  if (QTimer* t = ScrollTimer.data()) {
    // Later, not now: this may run in a handler called from the timer's tick.
    t->stop();
    t->deleteLater();
    ScrollTimer.clear();
  }
  TRPDocument::ClearTemporal();
}

void TRichPane::Deselect() {
  Selecting = false;
  TRPDocument::Deselect();
  if (OnSelect) OnSelect(this);
}

TPaneMeasurer TRichPane::ScreenMeasurer() const {
  if (!style_) return TPaneMeasurer(std::vector<QFont>{});
  return TPaneMeasurer(*style_);
}

void TRichPane::Format() {
  Format_(false, 0, nullptr, false);
}

void TRichPane::FormatTail() {
  Format_(false, 0, nullptr, true);
}

void TRichPane::Format_(bool OnlyResized, int Depth, TRPMeasurer* Canvas, bool OnlyTail) {
  if (VSmallStep() == 0 || !style_ || formatting_ || Depth > 1) return;
  // Whatever happens below, the view never stays "formatting".
  struct Guard {
    bool& flag;
    explicit Guard(bool& f) : flag(f) { flag = true; }
    ~Guard() { flag = false; }
  } guard(formatting_);

  std::int32_t sNo = -1, eNo = -1, sOffs = 0, eOffs = 0;
  if (Depth == 0) StoreSelBounds(sNo, eNo, sOffs, eOffs);
  const int savedPos = TopY();

  std::optional<TPaneMeasurer> screen;
  if (!Canvas) Canvas = &screen.emplace(ScreenMeasurer());
  TFormatOutcome out =
      FormatItems(*Canvas, LayoutClientWidth(), style_->Width, style_->Height, OnlyResized, OnlyTail);
  AdjustChildrenCoords();

  // The fields only: nothing is scrolled here.
  Scroll().HPos = 0;
  Scroll().VPos = 0;
  const int oldW = ClientWidth(), oldH = ClientHeight();
  std::int64_t width = std::int64_t(out.ContentWidth) + LeftMargin + RightMargin;
  UpdateScrollBars(static_cast<int>(std::clamp<std::int64_t>(width, 0, INT32_MAX)),
                   TextHeight / VSmallStep());

  if (ClientWidth() != oldW || ClientHeight() != oldH) {
    // A scroll bar came or went: once more for the new client area.
    formatting_ = false;
    ScrollTo(savedPos);
    Format_(OnlyResized, Depth + 1, Canvas, false);
    formatting_ = true;
  }
  if (OnlyResized) ScrollTo(savedPos);
  if (OnlyTail) ScrollTo(TextHeight);
  if (Depth == 0) RestoreSelBounds(sNo, eNo, sOffs, eOffs);
}

void TRichPane::AdjustChildrenCoords() {
  for (const TDrawLineInfo& d : DrawLines) {
    const TLineInfo* item = ItemOf(d);
    if (!item || item->Kind != rpkControl) continue;
    auto* w = qobject_cast<QWidget*>(item->Control.data());
    if (!w) continue;
    w->move(d.Left, w->y());
    SetTag(w, d.Top);
    Tag2Y(w);
  }
}

void TRichPane::resizeEvent(QResizeEvent* e) {
  TRPScroller::resizeEvent(e);
  Format_(true, 0, nullptr, false);
  if (OnResized) OnResized(this);
}

}  // namespace kv
