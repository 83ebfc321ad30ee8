#pragma once
// What the contents pane needs of a document window: the pane is the only
// maker of document windows, and makes them through a factory, so the pane
// and the window class meet only here. The document window (TFrmRv)
// implements FDocWindow; the main window hands the pane a factory that makes
// them.
#include <QImage>
#include <QVariant>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "gbk.h"

namespace kv {

class FDocWindow;
class FQzClass;
class TRPStyle;
struct FNode;

// The window's notifications, bound by the pane when it makes the window.
struct FDocWindowEvents {
  std::function<void(FDocWindow* Sender)> OnClose;  // the form's close
  std::function<void(FDocWindow* Sender, const AnsiString& Target)> OnLinkClick;
  std::function<void(FDocWindow* Sender)> OnUnSelect;
  std::function<void(FDocWindow* Sender)> OnSelect;
  std::function<void(FDocWindow* Sender, const AnsiString& Word)> OnQryDict;
};

class FDocWindow {
 public:
  virtual ~FDocWindow() = default;
  // The window as a widget; freeing it frees the window.
  virtual QWidget* Form() = 0;

  // Set-up, in the order the pane hands it.
  virtual void SetEncoding(std::int32_t code) = 0;
  virtual void SetLineSpace(std::int32_t lineSpace) = 0;
  virtual void SetIcon(const QImage& icon) = 0;
  virtual void SetStyle(TRPStyle* style) = 0;
  virtual void SetBkBitmap(const QImage* bitmap) = 0;  // null: none
  virtual void SetNode(FNode* node) = 0;
  virtual void SetFileName(const AnsiString& fileName) = 0;
  virtual void SetCaption(const AnsiString& caption) = 0;
  virtual void SetQz(FQzClass* qz, std::int32_t qzHeight, std::int32_t qzWidth) = 0;
  virtual void SetPicDir(const AnsiString& picDir) = 0;
  virtual void SetEvents(FDocWindowEvents events) = 0;
  virtual void SetMarkText(const AnsiString& mark) = 0;
  virtual void SetMaxOpen(std::int32_t maxOpen) = 0;
  // Binds the window to its tab (the tab's window is then SheetWindow(tab)).
  virtual void SetTabSheet(QWidget* sheet) = 0;
  virtual void SetDictPresent(bool present) = 0;

  virtual FNode* Node() const = 0;
  virtual AnsiString FileName() const = 0;
  virtual AnsiString MarkText() const = 0;

  // Reads and shows the document.
  virtual void LoadFile() = 0;
  // Selects its tab, keeps the open windows within the maximum, brings the
  // window to the front and raises OnSelect.
  virtual void Activate() = 0;
  // Detaches and frees the window's tab; called before the window is freed.
  virtual void ReleaseView() = 0;
  // After a change of the background.
  virtual void UpdateView() = 0;
  // Once its page has loaded, shows the part of it that a link's fragment
  // (percent-encoded, as an address carries it) names; a page without that
  // part, or a text, stays where it is.
  virtual void ShowAnchor(const AnsiString& fragment) = 0;
  // Closes the window as the user does: its OnClose runs.
  virtual void Close() = 0;
};

class FTocTree;

class FDocWindowFactory {
 public:
  virtual ~FDocWindowFactory() = default;
  // A new window owned by the pane.
  virtual FDocWindow* CreateDocWindow(FTocTree* owner) = 0;
};

// A tab's document window, as the tab's Tag holds it.
inline void SetSheetWindow(QWidget* sheet, FDocWindow* window) {
  sheet->setProperty("kvDocWindow", QVariant::fromValue(static_cast<void*>(window)));
}
inline FDocWindow* SheetWindow(const QWidget* sheet) {
  return sheet ? static_cast<FDocWindow*>(sheet->property("kvDocWindow").value<void*>()) : nullptr;
}

}  // namespace kv
