#include "webbrowser.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

namespace kv {
namespace {

class TPageInterceptor : public QWebEngineUrlRequestInterceptor {
 public:
  TPageInterceptor(std::shared_ptr<FPageAccess> access, QObject* parent)
      : QWebEngineUrlRequestInterceptor(parent), access_(std::move(access)) {}
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    if (!access_->Allows(info.requestUrl())) info.block(true);
  }

 private:
  std::shared_ptr<FPageAccess> access_;
};

class TBrowserPage : public QWebEnginePage {
 public:
  TBrowserPage(QWebEngineProfile* profile, TCppWebBrowser* browser)
      : QWebEnginePage(profile, browser), browser_(browser) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    bool cancel = false;
    if (browser_->OnBeforeNavigate2) browser_->OnBeforeNavigate2(url, cancel);
    return !cancel;
  }
  // Pages open no windows of their own.
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

 private:
  TCppWebBrowser* browser_;
};

// Peer connections are the one way out that the request interceptor never
// sees. Every document, in every frame, loses them before its own scripts run.
const char* const kNoPeerConnections = R"JS(
(function () {
  for (const name of ["RTCPeerConnection", "webkitRTCPeerConnection"]) {
    try { delete window[name]; } catch (e) {}
    try {
      Object.defineProperty(window, name, {value: undefined, writable: false, configurable: false});
    } catch (e) {}
  }
})();
)JS";

// A frame the parent's script fills at once (about:blank, srcdoc) may be
// reached before the script above runs in it. These switches keep its peer
// connections in all the same: no UDP that does not go through a proxy, and
// a proxy that leads nowhere, loopback addresses included, for everything
// else (TURN over TCP).
// A shared worker's requests pass no request interceptor, so it could read
// any file: pages have none.
const char* const kEngineSwitches[] = {
    "--force-webrtc-ip-handling-policy=disable_non_proxied_udp",
    "--proxy-server=127.0.0.1:9",
    "--proxy-bypass-list=<-loopback>",
    "--disable-shared-workers",
};

}  // namespace

void TCppWebBrowser::SealEngine() {
  // The engine reads its switches once, when the first profile starts it;
  // the user's own (such as --no-sandbox) are kept, ours come last and win.
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").trimmed();
  const QList<QByteArray> present = flags.split(' ');
  for (const char* s : kEngineSwitches) {
    if (present.contains(QByteArray(s))) continue;
    if (!flags.isEmpty()) flags += ' ';
    flags += s;
  }
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

QWebEngineProfile* TCppWebBrowser::PageProfile() {
  // Off the record: no cache, cookies or history on disk. It lives as long
  // as the application, after every page.
  static QWebEngineProfile* profile = [] {
    SealEngine();
    auto* p = new QWebEngineProfile(qApp);
    p->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    p->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    QWebEngineSettings* s = p->settings();
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    s->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    // An address of a scheme the engine does not know is never handed to
    // the desktop's opener.
    s->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    QWebEngineScript seal;
    seal.setName(QStringLiteral("kvNoPeerConnections"));
    seal.setSourceCode(QString::fromLatin1(kNoPeerConnections));
    seal.setInjectionPoint(QWebEngineScript::DocumentCreation);
    seal.setWorldId(QWebEngineScript::MainWorld);
    seal.setRunsOnSubFrames(true);
    p->scripts()->insert(seal);
    return p;
  }();
  return profile;
}

TCppWebBrowser::TCppWebBrowser(QWidget* parent) : QWebEngineView(parent) {
  auto* page = new TBrowserPage(PageProfile(), this);
  page->setUrlRequestInterceptor(new TPageInterceptor(access_, page));
  setPage(page);
  connect(page, &QWebEnginePage::loadFinished, this, [this](bool) {
    if (OnDocumentComplete) OnDocumentComplete();
  });
}

void TCppWebBrowser::Navigate(const QUrl& url) {
  page()->load(url);
}

void TCppWebBrowser::contextMenuEvent(QContextMenuEvent* event) {
  if (uiHandler_) uiHandler_->ShowContextMenu(event->globalPos());
  event->accept();
}

}  // namespace kv
