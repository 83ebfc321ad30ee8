#include "webbrowser.h"

#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>
#include <mutex>
#include <unordered_map>

#include "filedevice.h"
#include "pagescheme.h"
#include "pageurl.h"
#include "tabstops.h"

namespace kv {
namespace {

// The second layer: a page's requests go nowhere but to its own view's
// addresses (the handler is the first, and opens the files).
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

// The views by their tokens: one profile serves them all, the token in an
// address tells whose places it may be answered from.
class TViewTokens {
 public:
  void Add(const std::shared_ptr<FPageAccess>& access) {
    std::lock_guard lock(mutex_);
    views_[access->Token()] = access;
  }
  void Remove(const std::string& token) {
    std::lock_guard lock(mutex_);
    views_.erase(token);
  }
  std::shared_ptr<FPageAccess> Find(const std::string& token) const {
    std::lock_guard lock(mutex_);
    auto it = views_.find(token);
    return it == views_.end() ? nullptr : it->second.lock();
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::weak_ptr<FPageAccess>> views_;
};

TViewTokens& viewTokens() {
  static TViewTokens* tokens = new TViewTokens;  // asked until the engine ends
  return *tokens;
}

// Answers the scheme's requests from what the view of the token holds: a
// file opened below one of its places, read through that descriptor, or
// its page in memory. Nothing is ever opened by a path the engine names.
class TPageSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    if (job->requestMethod() != "GET") return job->fail(QWebEngineUrlRequestJob::RequestDenied);
    const QUrl url = job->requestUrl();
    const std::optional<pageurl::Parts> parts = pageurl::Parse(url);
    if (!parts) return job->fail(QWebEngineUrlRequestJob::UrlInvalid);
    // A page of one view never reads another's places.
    const QUrl from = job->initiator();
    if (from.scheme() == QLatin1String(pageurl::kScheme) && from.host().toStdString() != parts->Token)
      return job->fail(QWebEngineUrlRequestJob::RequestDenied);
    const std::shared_ptr<FPageAccess> access = viewTokens().Find(parts->Token);
    if (!access) return job->fail(QWebEngineUrlRequestJob::RequestDenied);
    FPageReply r = access->Open(url);
    switch (r.kind) {
      case FPageReply::Refused:
        return job->fail(QWebEngineUrlRequestJob::RequestDenied);
      case FPageReply::Missing:
        return job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      case FPageReply::Bytes: {
        auto* buffer = new QBuffer(job);
        buffer->setData(r.bytes->data(), static_cast<qsizetype>(r.bytes->size()));
        buffer->open(QIODevice::ReadOnly);
        return job->reply(PageContentType(r.name), buffer);
      }
      case FPageReply::File: {
        // The engine reads the file through the descriptor opened here, up
        // to the size it had then.
        auto* file = new TFileDevice(std::move(r.file), job);
        if (!file->isOpen()) {
          delete file;
          return job->fail(QWebEngineUrlRequestJob::RequestFailed);
        }
        return job->reply(PageContentType(r.name), file);
      }
    }
  }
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
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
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
    p->installUrlSchemeHandler(pageurl::kScheme, new TPageSchemeHandler(p));
    // Nothing a page offers is saved anywhere.
    QObject::connect(p, &QWebEngineProfile::downloadRequested, p,
                     [](QWebEngineDownloadRequest* download) { download->cancel(); });
    return p;
  }();
  return profile;
}

TCppWebBrowser::TCppWebBrowser(QWidget* parent) : QWebEngineView(parent) {
  viewTokens().Add(access_);
  auto* page = new TBrowserPage(PageProfile(), this);
  page->setUrlRequestInterceptor(new TPageInterceptor(access_, page));
  setPage(page);
  connect(page, &QWebEnginePage::loadFinished, this, [this](bool) {
    if (OnDocumentComplete) OnDocumentComplete();
  });
}

TCppWebBrowser::~TCppWebBrowser() {
  viewTokens().Remove(access_->Token());
}

void TCppWebBrowser::Navigate(const QUrl& url) {
  page()->load(url);
}

void TCppWebBrowser::contextMenuEvent(QContextMenuEvent* event) {
  if (uiHandler_) uiHandler_->ShowContextMenu(event->globalPos());
  event->accept();
}

bool TCppWebBrowser::focusNextPrevChild(bool next) {
  // The page asks this when Tab goes past its last element that takes the
  // focus (Shift+Tab before its first, or it has none). Qt alone would cycle
  // within the work area's sub-window, back into the page: the keyboard could
  // never leave it. It goes on to the window's next control instead.
  if (QWidget* w = NextTabStop(this, next, true)) {
    w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }
  return QWebEngineView::focusNextPrevChild(next);
}

}  // namespace kv
