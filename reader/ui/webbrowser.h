#pragma once
// The browser control of a document window: a web view whose page asks its
// host before every navigation, loads only what the host's access list
// holds, served by our own code under the view's token, and leaves its
// context menu to the host's UI handler.
#include <QWebEngineView>
#include <functional>
#include <memory>
#include <string>

#include "pageaccess.h"

class QWebEngineProfile;

namespace kv {

// The host side of the browser's context menu.
class TDocHostUIHandler {
 public:
  virtual ~TDocHostUIHandler() = default;
  virtual void ShowContextMenu(const QPoint& screenPoint) = 0;
};

class TCppWebBrowser : public QWebEngineView {
  Q_OBJECT
 public:
  explicit TCppWebBrowser(QWidget* parent = nullptr);
  ~TCppWebBrowser() override;

  // Before every navigation of any frame; setting Cancel stops it.
  std::function<void(const QUrl& url, bool& Cancel)> OnBeforeNavigate2;
  // A page (any frame) has finished loading, well or not.
  std::function<void()> OnDocumentComplete;

  void Navigate(const QUrl& url);
  // The address a navigation goes to, percent-encoded, with its fragment as
  // the link the user followed wrote it, handed to done once known (never
  // once the view is gone).
  void WrittenAddress(const QUrl& url, std::function<void(const std::string& address)> done);
  // Null: the browser shows no context menu at all.
  void SetUIHandler(TDocHostUIHandler* handler) { uiHandler_ = handler; }
  FPageAccess& Access() { return *access_; }

  // The one profile of every document page: nothing kept on disk, no way
  // to the network, no download; the page scheme's handler answers from
  // each view's access list. The scheme must be registered before the
  // application object exists (RegisterPageScheme).
  static QWebEngineProfile* PageProfile();
  // Adds the engine's switches that keep pages off the network to
  // QTWEBENGINE_CHROMIUM_FLAGS; the first profile (PageProfile) does it
  // before the engine starts.
  static void SealEngine();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  // Tab past the page's last element that takes the focus, or Shift+Tab
  // before its first, leaves the page for the window's next control.
  bool focusNextPrevChild(bool next) override;

 private:
  // Shared with the page's interceptor, which may outlive the view briefly.
  std::shared_ptr<FPageAccess> access_ = std::make_shared<FPageAccess>();
  TDocHostUIHandler* uiHandler_ = nullptr;
};

}  // namespace kv
