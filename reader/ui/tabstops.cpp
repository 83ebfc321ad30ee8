#include "tabstops.h"

#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyleHints>
#include <QWidget>

namespace kv {
namespace {

// The sub-window (a document of a work area) that holds w; null when none.
QMdiSubWindow* subWindowOf(QWidget* w) {
  for (; w && !w->isWindow(); w = w->parentWidget())
    if (w->windowType() == Qt::SubWindow) return qobject_cast<QMdiSubWindow*>(w);
  return nullptr;
}

// The document its work area shows in front.
bool inFront(QMdiSubWindow* sub) {
  QMdiArea* work = sub->mdiArea();
  return work && work->currentSubWindow() == sub;
}

QWidget* deepestProxy(QWidget* w) {
  while (w->focusProxy()) w = w->focusProxy();
  return w;
}

}  // namespace

QWidget* NextTabStop(QWidget* from, bool next, bool whole) {
  QWidget* const top = from->window();
  QWidget* const start = deepestProxy(from);
  QMdiSubWindow* const home = subWindowOf(start);
  const Qt::FocusPolicy wanted = QGuiApplication::styleHints()->tabFocusBehavior() == Qt::TabFocusAllControls
                                     ? Qt::TabFocus
                                     : Qt::StrongFocus;
  for (QWidget* w = next ? start->nextInFocusChain() : start->previousInFocusChain(); w && w != start;
       w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
    QWidget* proxy = deepestProxy(w);
    if (w == from || proxy == start) continue;
    // The control left, and what hands its focus to it (the form around it).
    if (whole && from != top && (from->isAncestorOf(w) || from->isAncestorOf(proxy))) continue;
    // The frame of a document, and the documents behind the one in front:
    // the focus going into one would bring it forward.
    if (w->windowType() == Qt::SubWindow) continue;
    QMdiSubWindow* sub = subWindowOf(w);
    if (sub && sub != home && !inFront(sub)) continue;
    // As in Qt's own Tab order, a control whose focus goes to a part of it
    // (or to the control around it) is one stop, not two.
    const bool compound = proxy != w && (next ? proxy->isAncestorOf(w) : w->isAncestorOf(proxy));
    if (compound || w->window() != top || !w->isVisibleTo(top) || !w->isEnabled() || !proxy->isEnabled() ||
        (proxy->focusPolicy() & wanted) != wanted)
      continue;
    return w;
  }
  return nullptr;
}

}  // namespace kv
