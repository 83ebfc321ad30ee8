#include "screencenter.h"

#include <QGuiApplication>
#include <QScreen>

namespace kv {

void CenterOnScreen(QWidget* form) {
  QScreen* screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect area = screen->availableGeometry();
  QSize size = form->frameGeometry().size().expandedTo(form->size());
  form->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

}  // namespace kv
