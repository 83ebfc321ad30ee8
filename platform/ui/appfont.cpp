/*
 * Changes the application font and sends every top-level window a font-change event itself.
 * Smoothing is the NoAntialias style strategy on that font.
 */
#include "appfont.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace kv {

void SetApplicationFont(const QFont& font) {
  QApplication::setFont(font);
  for (QWidget* w : QApplication::topLevelWidgets()) {
    QEvent changed(QEvent::ApplicationFontChange);
    QCoreApplication::sendEvent(w, &changed);
  }
}

void ApplyFontSmoothing(bool on) {
  QFont f = QApplication::font();
  f.setStyleStrategy(on ? QFont::PreferDefault : QFont::NoAntialias);
  SetApplicationFont(f);
}

bool AppliedFontSmoothing() {
  // PreferDefault sets no strategy bits, so smoothing is on exactly when NoAntialias is clear.
  return !(QApplication::font().styleStrategy() & QFont::NoAntialias);
}

}  // namespace kv
