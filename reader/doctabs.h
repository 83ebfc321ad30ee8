#pragma once
// The main window's row of document tabs as the document windows see it: a
// tab carries its window in its Tag, a caption and a highlight; the row
// knows its pages in order and which one is active. The main window shows
// the row by overriding the notifications.
#include <vector>

#include "gbk.h"

namespace kv {

class TFrmRv;
class TPageControl;

class TTabSheet {
 public:
  TTabSheet() = default;
  ~TTabSheet();  // leaves its page control
  TTabSheet(const TTabSheet&) = delete;
  TTabSheet& operator=(const TTabSheet&) = delete;

  TFrmRv* Tag = nullptr;  // the document window of the tab

  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& caption);
  bool Highlighted() const { return highlighted_; }
  void SetHighlighted(bool on);
  TPageControl* PageControl() const { return control_; }
  // Moves the tab to the end of control (out of the one it was in); null
  // takes it out.
  void SetPageControl(TPageControl* control);

 private:
  friend class TPageControl;
  AnsiString caption_;
  bool highlighted_ = false;
  TPageControl* control_ = nullptr;
};

class TPageControl {
 public:
  TPageControl() = default;
  virtual ~TPageControl();  // the tabs stay alive, outside any control
  TPageControl(const TPageControl&) = delete;
  TPageControl& operator=(const TPageControl&) = delete;

  int PageCount() const { return static_cast<int>(pages_.size()); }
  TTabSheet* Pages(int index) const;
  int IndexOf(const TTabSheet* sheet) const;
  TTabSheet* ActivePage() const { return active_; }
  void SetActivePage(TTabSheet* sheet);  // a tab of another control is ignored

 protected:
  virtual void PageInserted(TTabSheet*, int /*index*/) {}
  virtual void PageRemoved(TTabSheet*, int /*index*/) {}
  virtual void PageChanged(TTabSheet*, int /*index*/) {}  // caption or highlight
  virtual void ActivePageChanged(TTabSheet*) {}

 private:
  friend class TTabSheet;
  void insert(TTabSheet* sheet);
  void remove(TTabSheet* sheet);
  void changed(TTabSheet* sheet);
  std::vector<TTabSheet*> pages_;
  TTabSheet* active_ = nullptr;
};

}  // namespace kv
