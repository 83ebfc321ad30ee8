/*
 * Adapts the document window to the interface the contents pane holds. Each setter stores the
 * pane's value in the window's own field, and SetEvents routes each of the window's own callbacks
 * to the matching pane handler, with this adapter as the sender. The factory makes each window
 * with the shared settings.
 */
#include "frmrvwindow.h"

#include <QIcon>
#include <QPixmap>

#include "toctree.h"

namespace kv {

void TFrmRvWindow::SetIcon(const QImage& icon) {
  // A null image clears the icon rather than setting an empty one.
  setWindowIcon(icon.isNull() ? QIcon() : QIcon(QPixmap::fromImage(icon)));
}

void TFrmRvWindow::SetCaption(const AnsiString& caption) {
  setWindowTitle(gbk::toQString(caption));
}

void TFrmRvWindow::SetQz(FQzClass* qz, std::int32_t qzHeight, std::int32_t qzWidth) {
  Qz = qz;
  QzHeight = qzHeight;
  QzWidth = qzWidth;
}

void TFrmRvWindow::SetEvents(FDocWindowEvents events) {
  Events_ = std::move(events);
  // Each wrapper reads Events_ when it fires, so a pane handler left empty is skipped.
  OnClose = [this](TFrmRv*) {
    if (Events_.OnClose) Events_.OnClose(this);
  };
  OnLinkClick = [this](TFrmRv*, const AnsiString& url) {
    if (Events_.OnLinkClick) Events_.OnLinkClick(this, url);
  };
  OnUnSelect = [this](TFrmRv*) {
    if (Events_.OnUnSelect) Events_.OnUnSelect(this);
  };
  OnSelect = [this](TFrmRv*) {
    if (Events_.OnSelect) Events_.OnSelect(this);
  };
  OnQryDict = [this](TFrmRv*, const AnsiString& text) {
    if (Events_.OnQryDict) Events_.OnQryDict(this, text);
  };
}

FDocWindow* FFrmRvFactory::CreateDocWindow(FTocTree* owner) {
  // Config is set before the pane can call LoadFile, so the first rendering already uses the
  // settings.
  auto* w = new TFrmRvWindow(owner);
  w->Config = Config;
  return w;
}

}  // namespace kv
