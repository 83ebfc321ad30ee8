#include "pageviewsurface.h"

#include <QQuickWidget>

namespace kv {

void PrepareForPageViews(QWidget* window) {
  // A page view draws through a child of the same kind, made when its first
  // page starts: Qt chooses a window's surface from the children it has when
  // the native window is made. A hidden one chooses the same surface, with
  // whatever scene-graph back end the page views will use.
  auto* stand = new QQuickWidget(window);
  stand->setObjectName(QStringLiteral("kvPageViewSurface"));
  stand->setFocusPolicy(Qt::NoFocus);
  stand->setAttribute(Qt::WA_TransparentForMouseEvents);
  stand->hide();
}

}  // namespace kv
