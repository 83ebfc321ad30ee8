#include "webbrowser.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QWebEnginePage>
#include <QWebEngineProfile>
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

}  // namespace

QWebEngineProfile* TCppWebBrowser::PageProfile() {
  // Off the record: no cache, cookies or history on disk. It lives as long
  // as the application, after every page.
  static QWebEngineProfile* profile = [] {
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
