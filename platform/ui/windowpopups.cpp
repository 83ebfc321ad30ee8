/*
 * Installs one application-wide event filter. Whenever a top-level window that is not a popup is
 * hidden, the filter hides every visible completion list whose completer is a descendant of that
 * window.
 */
#include "windowpopups.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QEvent>
#include <QWidget>

namespace kv {

namespace {

class CompletionListCloser : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide && watched->isWidgetType()) {
      auto* window = static_cast<QWidget*>(watched);
      // A completion list is itself a Popup window, so its own hiding is passed over here.
      if (window->isWindow() && window->windowType() != Qt::Popup)
        for (QCompleter* c : window->findChildren<QCompleter*>())
          if (QAbstractItemView* list = c->popup(); list && list->isVisible()) list->hide();
    }
    return false;
  }
};

}  // namespace

void CloseCompletionListsWithTheirWindow() {
  static CompletionListCloser* closer = nullptr;
  if (closer || !qApp) return;
  closer = new CompletionListCloser(qApp);
  qApp->installEventFilter(closer);
}

}  // namespace kv
