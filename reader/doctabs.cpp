/*
 * A tab and its row are linked both ways. Each TTabSheet points to its TPageControl, and the
 * control lists the sheets in order. Every change goes through the control's private insert,
 * remove and changed, which update both sides and then fire the virtual notifications. Neither
 * side owns the other: a destroyed sheet leaves its row, and a destroyed row detaches its sheets.
 */
#include "doctabs.h"

#include <algorithm>

namespace kv {

TTabSheet::~TTabSheet() {
  SetPageControl(nullptr);
}

void TTabSheet::SetCaption(const AnsiString& caption) {
  caption_ = caption;
  if (control_) control_->changed(this);
}

void TTabSheet::SetHighlighted(bool on) {
  if (highlighted_ == on) return;
  highlighted_ = on;
  if (control_) control_->changed(this);
}

void TTabSheet::SetPageControl(TPageControl* control) {
  // The sheet leaves its old row before joining, so it is never listed twice. Passing its own row
  // moves it to the end.
  if (control_) control_->remove(this);
  if (control) control->insert(this);
}

TPageControl::~TPageControl() {
  for (TTabSheet* s : pages_) s->control_ = nullptr;
}

TTabSheet* TPageControl::Pages(int index) const {
  if (index < 0 || index >= PageCount()) return nullptr;
  return pages_[static_cast<std::size_t>(index)];
}

int TPageControl::IndexOf(const TTabSheet* sheet) const {
  auto it = std::find(pages_.begin(), pages_.end(), sheet);
  return it == pages_.end() ? -1 : static_cast<int>(it - pages_.begin());
}

void TPageControl::SetActivePage(TTabSheet* sheet) {
  // Null clears the active page.
  if (sheet && sheet->control_ != this) return;
  if (active_ == sheet) return;
  active_ = sheet;
  ActivePageChanged(sheet);
}

void TPageControl::insert(TTabSheet* sheet) {
  pages_.push_back(sheet);
  sheet->control_ = this;
  PageInserted(sheet, PageCount() - 1);
}

void TPageControl::remove(TTabSheet* sheet) {
  int index = IndexOf(sheet);
  if (index < 0) return;
  pages_.erase(pages_.begin() + index);
  sheet->control_ = nullptr;
  if (active_ == sheet) {
    // As a page control does: the next page (or the one before) becomes active.
    active_ = pages_.empty() ? nullptr : pages_[std::min<std::size_t>(index, pages_.size() - 1)];
    PageRemoved(sheet, index);
    ActivePageChanged(active_);
    return;
  }
  PageRemoved(sheet, index);
}

void TPageControl::changed(TTabSheet* sheet) {
  PageChanged(sheet, IndexOf(sheet));
}

}  // namespace kv
