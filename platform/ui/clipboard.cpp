/*
 * Clipboard text goes through a TClipboard: the system one converts between GBK and QClipboard's
 * text, and a replacement is held as a raw pointer.
 */
#include "clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace kv {

namespace {

class SystemClipboard : public TClipboard {
 public:
  void SetAsText(const AnsiString& Text) override {
    // Without a clipboard object the text is dropped, and AsText gives an empty text.
    if (QClipboard* c = QGuiApplication::clipboard()) c->setText(gbk::toQString(Text));
  }
  AnsiString AsText() const override {
    QClipboard* c = QGuiApplication::clipboard();
    return c ? gbk::fromQString(c->text()) : AnsiString();
  }
};

SystemClipboard systemClipboard;
// Null means the system clipboard, so the system's has one representation however it was set.
TClipboard* current = nullptr;

}  // namespace

TClipboard& Clipboard() {
  return current ? *current : systemClipboard;
}

TClipboard* SetClipboard(TClipboard* Replacement) {
  // The system's own address is returned, never null, so passing it back to SetClipboard restores
  // it.
  TClipboard* old = current ? current : &systemClipboard;
  current = Replacement == &systemClipboard ? nullptr : Replacement;
  return old;
}

}  // namespace kv
