#include "screencenter.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace kv {

namespace {

QScreen* screenOf(const QRect& bounds) {
  QScreen* screen = QGuiApplication::screenAt(bounds.center());
  return screen ? screen : QGuiApplication::primaryScreen();
}

}  // namespace

QRect FitInto(const QRect& bounds, const QRect& area) {
  if (area.isEmpty()) return bounds;
  const int w = std::min(bounds.width(), area.width());
  const int h = std::min(bounds.height(), area.height());
  const int x = std::clamp(bounds.x(), area.x(), area.x() + area.width() - w);
  const int y = std::clamp(bounds.y(), area.y(), area.y() + area.height() - h);
  return QRect(x, y, w, h);
}

QRect FitToScreen(const QRect& bounds) {
  QScreen* screen = screenOf(bounds);
  return screen ? FitInto(bounds, screen->availableGeometry()) : bounds;
}

void CenterOnScreen(QWidget* form) {
  QScreen* screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect area = screen->availableGeometry();
  // The frame (title bar and borders) counts too when the window has one.
  const QSize frame = form->frameGeometry().size().expandedTo(form->size()) - form->size();
  const QSize fitted = form->size().boundedTo(area.size() - frame);
  if (fitted != form->size()) form->resize(fitted);
  QSize size = form->frameGeometry().size().expandedTo(form->size());
  form->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

}  // namespace kv
