// What the main window keeps across runs: bookmarks, the search history, its
// placement and the documents open at its close.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>

#include "appfont.h"
#include "myconfig.h"
#include "rvmainform.h"
#include "screencenter.h"
#include "toctree.h"

namespace kv {

// ---------------------------------------------------------------- bookmarks

void TMainForm::UpdateBookmarkMenus() {
  for (int n = 0; n < 10; ++n) {
    QString caption = gbk::toQString(BookmarkCaption(*Config, n));
    N_BookMark[n]->setText(caption);
    N01_BookMark[n]->setText(caption);
  }
}

void TMainForm::GotoBookmark(int n) {
  kv::GotoBookmark(*Config, *this, n);
}

void TMainForm::SetBookmark(int n) {
  if (kv::SetBookmark(*Config, *this, n)) UpdateBookmarkMenus();
}

bool TMainForm::BookmarkShortCut(int key, Qt::KeyboardModifiers modifiers) {
  // Digits of the keypad are other keys and do not count.
  const bool digit = key >= Qt::Key_0 && key <= Qt::Key_9 && !(modifiers & Qt::KeypadModifier);
  auto keyDown = [&](int vk) {
    if (vk == vkMenu) return bool(modifiers & Qt::AltModifier);
    if (vk == vkControl) return bool(modifiers & Qt::ControlModifier);
    return digit && vk == vk0 + (key - Qt::Key_0);
  };
  bool handled = false;
  FBookmarkKey k = kv::BookmarkShortCut(keyDown, handled);
  if (k.Act == FBookmarkKey::Goto) GotoBookmark(k.Slot);
  if (k.Act == FBookmarkKey::Set) SetBookmark(k.Slot);
  return handled;
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  // Whoever sets the application's fonts anew (a theme, a style) leaves the
  // smoothing switch as the user has it.
  if (watched == qApp && event->type() == QEvent::ApplicationFontChange &&
      AppliedFontSmoothing() != GetFontSmoothing())
    ApplySmoothing(GetFontSmoothing());
  // Keys meant for this window or one of its panes and documents; a dialog
  // (a name box in the open dialog) keeps its keys, modal or not.
  if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
    QWidget* target = static_cast<QWidget*>(watched);
    QWidget* top = target->window();
    const bool floatingPane = top->parentWidget() == this && !qobject_cast<QDialog*>(top) && !top->isModal();
    const bool ours = top == this || floatingPane || isAncestorOf(target);
    auto* key = static_cast<QKeyEvent*>(event);
    if (ours && !key->isAutoRepeat() && (key->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) &&
        BookmarkShortCut(key->key(), key->modifiers()))
      return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- history

void TMainForm::LoadHistory() {
  History.LoadHistory(Config->HistroyNum);
  EdSearch->clear();
  for (const AnsiString& item : History.Items) EdSearch->addItem(gbk::toQString(item));
  EdSearch->setEditText(QString());
}

void TMainForm::AddHistory() {
  const QString typed = EdSearch->currentText();
  if (!History.AddHistory(gbk::fromQString(typed), Config->HistroyNum)) return;
  EdSearch->clear();
  for (const AnsiString& item : History.Items) EdSearch->addItem(gbk::toQString(item));
  EdSearch->setEditText(typed);
}

void TMainForm::SaveHistory() {
  History.SaveHistory();
}

// ---------------------------------------------------------------- placement

void TMainForm::RestorePlacement() {
  // The stored bounds are the outer rectangle, frame and title bar included.
  // The frame is known only once the window is on the screen (X11), so the
  // place is worked out again then; behind a maximized window, when it is
  // first restored.
  FPlacement p = kv::RestorePlacement(*Config);
  switch (p.Mode) {
    case FPlacement::Centred:
      setWindowState(windowState() & ~Qt::WindowMaximized);
      CenterOnScreen(this);
      break;
    case FPlacement::Maximized:
      setWindowState(windowState() | Qt::WindowMaximized);
      break;
    case FPlacement::Bounds:
      SetFrameBounds(this, QRect(p.Rect.Left, p.Rect.Top, p.Rect.Width, p.Rect.Height));
      if (p.Maximize)
        setWindowState(windowState() | Qt::WindowMaximized);
      else
        setWindowState(windowState() & ~Qt::WindowMaximized);
      break;
  }
  pendingPlacement_ = p;
  placedSize_ = size();
  if (p.Mode == FPlacement::Maximized || placing_) return;
  placing_ = true;
  WhenFramedNormal(this, [this] {
    placing_ = false;
    const FPlacement& q = pendingPlacement_;
    // A size given since by the program stands.
    if (size() != placedSize_) return;
    if (q.Mode == FPlacement::Centred)
      CenterOnScreen(this);
    else if (q.Mode == FPlacement::Bounds)
      SetFrameBounds(this, QRect(q.Rect.Left, q.Rect.Top, q.Rect.Width, q.Rect.Height));
  });
}

void TMainForm::SaveWindowPlacement() {
  const QRect g = FrameBounds(this);
  kv::SaveWindowPlacement(*Config, isMaximized(), FWindowBounds{g.x(), g.y(), g.width(), g.height()});
}

void TMainForm::SaveOpenDocuments() {
  kv::SaveOpenDocuments(*Config, *this);
}

void TMainForm::ReopenDocuments() {
  kv::ReopenDocuments(*Config, *this);
}

// ---------------------------------------------------------------- documents

FDocumentView* TMainForm::OpenPath(const AnsiString& path) {
  if (!TocPane) return nullptr;
  FDocWindow* w = TocPane->OpenPath(path);
  return w ? dynamic_cast<TDocForm*>(w) : nullptr;
}

std::vector<FDocumentView*> TMainForm::Documents() {
  std::vector<FDocumentView*> out;
  for (int i = 0; i < PageControl1->PageCount(); ++i)
    if (TDocForm* w = TDocForm::OfTab(PageControl1->Pages(i))) out.push_back(w);
  return out;
}

FDocumentView* TMainForm::ActiveDocument() {
  return ActiveForm();
}

}  // namespace kv
