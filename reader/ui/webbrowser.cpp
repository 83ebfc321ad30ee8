#include "webbrowser.h"

#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QRandomGenerator>
#include <QStyleHints>
#include <QTimer>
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
#include "quitsignals.h"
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
      : QWebEnginePage(profile, browser), browser_(browser), newDocument_(NewDocumentMark()) {
    // A new document of the page says so before its own scripts run, in a
    // world they cannot reach, with a mark they cannot know.
    QWebEngineScript said;
    said.setName(QStringLiteral("kvNewDocument"));
    said.setSourceCode(QStringLiteral("console.info('%1');").arg(newDocument_));
    said.setInjectionPoint(QWebEngineScript::DocumentCreation);
    said.setWorldId(QWebEngineScript::ApplicationWorld);
    said.setRunsOnSubFrames(false);
    scripts().insert(said);
  }

  // The user has clicked or typed in the page, or the window's own page has
  // loaded anew: the page's script may ask again.
  void AllowDialogs() { dialogsHeld_ = false; }
  // The window loads its page anew: once the new document is there. The old
  // one may still ask until then.
  void AllowDialogsOnNewDocument() { allowOnNewDocument_ = true; }
  // The view goes. A box of the page that waits for its answer is
  // cancelled; the engine waits inside the page for that answer, so the
  // page stays until it has it and then goes too.
  void LeaveView() {
    browser_ = nullptr;
    if (!box_) return;
    leftAlone_ = true;
    setParent(nullptr);
    box_->reject();
  }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    if (!browser_) return false;
    bool cancel = false;
    if (browser_->OnBeforeNavigate2) browser_->OnBeforeNavigate2(url, cancel);
    return !cancel;
  }
  // Pages open no windows of their own.
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& source) override {
    if (message == newDocument_) {
      if (allowOnNewDocument_) AllowDialogs();
      allowOnNewDocument_ = false;
    } else {
      QWebEnginePage::javaScriptConsoleMessage(level, message, line, source);
    }
  }

  void javaScriptAlert(const QUrl&, const QString& msg) override {
    Ask(Dialog::Alert, msg, QString(), nullptr);
  }
  bool javaScriptConfirm(const QUrl&, const QString& msg) override {
    return Ask(Dialog::Confirm, msg, QString(), nullptr);
  }
  bool javaScriptPrompt(const QUrl&, const QString& msg, const QString& value, QString* result) override {
    return Ask(Dialog::Prompt, msg, value, result);
  }

 private:
  enum class Dialog { Alert, Confirm, Prompt };
  // A script's dialog. Its box leaves the window to the user (nothing is
  // modal to it) and the program ends with the window all the same; after
  // one box, the page's further ones are cancelled unseen until it may ask
  // again, so a script that asks in a loop cannot hold the user. True when
  // the user answered OK.
  bool Ask(Dialog kind, const QString& msg, const QString& value, QString* result);

  static QString NewDocumentMark() {
    QRandomGenerator* random = QRandomGenerator::system();
    return QStringLiteral("kvNewDocument-%1%2")
        .arg(random->generate64(), 16, 16, QLatin1Char('0'))
        .arg(random->generate64(), 16, 16, QLatin1Char('0'));
  }

  TCppWebBrowser* browser_;
  const QString newDocument_;
  bool dialogsHeld_ = false;
  bool allowOnNewDocument_ = false;
  QPointer<QDialog> box_;
  bool leftAlone_ = false;
};

bool TBrowserPage::Ask(Dialog kind, const QString& msg, const QString& value, QString* result) {
  if (dialogsHeld_ || box_ || !browser_) return false;
  dialogsHeld_ = true;
  QWidget* owner = browser_->window();
  QPointer<QInputDialog> input;
  QPointer<QMessageBox> message;
  if (kind == Dialog::Prompt) {
    input = new QInputDialog(owner);
    input->setLabelText(msg);
    input->setTextValue(value);
    box_ = input.data();
  } else {
    message = new QMessageBox(
        kind == Dialog::Alert ? QMessageBox::Information : QMessageBox::Question, QString(), msg,
        kind == Dialog::Alert ? QMessageBox::Ok : QMessageBox::Ok | QMessageBox::Cancel, owner);
    message->setTextFormat(Qt::PlainText);
    box_ = message.data();
  }
  QPointer<QDialog> box = box_;
  box->setObjectName(QStringLiteral("PageScriptDialog"));
  // Named after the document that asks.
  QWidget* named = browser_;
  while (named && named->windowTitle().isEmpty()) named = named->parentWidget();
  box->setWindowTitle(named ? named->windowTitle() : QString());
  box->setWindowModality(Qt::NonModal);
  bool accepted = false;
  QEventLoop loop;
  connect(box, &QDialog::finished, &loop, [&](int code) {
    if (message)
      accepted =
          message->clickedButton() && message->standardButton(message->clickedButton()) == QMessageBox::Ok;
    else
      accepted = code == QDialog::Accepted;
    if (accepted && input && result) *result = input->textValue();
    loop.quit();
  });
  connect(box, &QObject::destroyed, &loop, &QEventLoop::quit);
  // A signal that ends the program finds no modal box to cancel: this one
  // goes of itself.
  QTimer quitWatch;
  connect(&quitWatch, &QTimer::timeout, box, [box] {
    if (QuitRequested()) box->reject();
  });
  quitWatch.start(100);
  box->show();
  // Also left when the program quits (its window closed).
  loop.exec();
  quitWatch.stop();
  delete box.data();
  if (leftAlone_) deleteLater();
  return accepted;
}

// The user's own clicks and keys in a page (they reach the widget the
// engine draws the page in, a child of the view) let its script ask again.
class TPageInputWatch : public QObject {
 public:
  TPageInputWatch(QWidget* view, TBrowserPage* page) : QObject(view), page_(page) {
    view->installEventFilter(this);
    for (QWidget* child : view->findChildren<QWidget*>()) child->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::ChildAdded:
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
          child->installEventFilter(this);
        break;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::KeyPress:
      case QEvent::TouchBegin:
        if (watched != parent() && page_) page_->AllowDialogs();
        break;
      default:
        break;
    }
    return false;
  }

 private:
  QPointer<TBrowserPage> page_;
};

// Peer connections are the one way out that the request interceptor never
// sees. Every document, in every frame, loses them before its own scripts run.
// Notes the address of the last link clicked, as the page resolved it with
// its fragment as written: the engine hands the address on in a form that
// decodes an escape such as "%41" in the fragment. In a world of its own,
// out of reach of the page's scripts.
const char* const kLinkNote = R"JS(
(function () {
  var last = null;
  function note(e) {
    for (var n = e.target; n; n = n.parentNode)
      if (n instanceof HTMLAnchorElement || n instanceof HTMLAreaElement) {
        if (n.hasAttribute("href")) last = n.href;
        return;
      }
  }
  window.addEventListener("click", note, true);
  window.addEventListener("auxclick", note, true);
  window.kvTakeLink = function () { var l = last; last = null; return l; };
})();
)JS";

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
    QWebEngineScript links;
    links.setName(QStringLiteral("kvLinkNote"));
    links.setSourceCode(QString::fromLatin1(kLinkNote));
    links.setInjectionPoint(QWebEngineScript::DocumentCreation);
    links.setWorldId(QWebEngineScript::ApplicationWorld);
    p->scripts()->insert(links);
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
  new TPageInputWatch(this, page);
  connect(page, &QWebEnginePage::loadFinished, this, [this](bool) {
    if (OnDocumentComplete) OnDocumentComplete();
  });
}

TCppWebBrowser::~TCppWebBrowser() {
  viewTokens().Remove(access_->Token());
  if (auto* p = dynamic_cast<TBrowserPage*>(page())) p->LeaveView();
}

void TCppWebBrowser::Navigate(const QUrl& url) {
  if (auto* p = dynamic_cast<TBrowserPage*>(page())) p->AllowDialogsOnNewDocument();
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

void TCppWebBrowser::WrittenAddress(const QUrl& url, std::function<void(const std::string&)> done) {
  std::string address = url.toEncoded().toStdString();
  QPointer<TCppWebBrowser> self(this);
  page()->runJavaScript(
      QStringLiteral("window.kvTakeLink ? window.kvTakeLink() : null"), QWebEngineScript::ApplicationWorld,
      [self, url, address, done = std::move(done)](const QVariant& noted) mutable {
        if (!self) return;
        // Only the link that led to this address; its fragment as written.
        const QString link = noted.toString();
        const qsizetype hash = link.indexOf('#');
        if (url.hasFragment() && hash >= 0 && QUrl(link) == url)
          address = url.toEncoded(QUrl::RemoveFragment).toStdString() + '#' + link.mid(hash + 1).toStdString();
        done(address);
      });
}

}  // namespace kv
