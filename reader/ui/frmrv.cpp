#include "frmrv.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <chrono>

#include "clipboard.h"
#include "doctabs.h"
#include "file.h"
#include "htmltomarkup.h"
#include "myconfig.h"
#include "paths.h"
#include "qzclass.h"
#include "readertexts.h"
#include "textdecode.h"
#include "webbrowser.h"

namespace kv {

// The window's side of the browser's context menu.
class TFrmRvUIHandler : public TDocHostUIHandler {
 public:
  explicit TFrmRvUIHandler(TFrmRv* window) : Window(window) {}
  void ShowContextMenu(const QPoint& screenPoint) override { Window->ShowContextMenu(screenPoint); }
  TFrmRv* Window;
};

namespace {

// The selection as the browser would write it: upper-case tag names, values
// quoted only where they must be, entities for the characters HTML reserves.
// A picture's own attributes come first, where the markup looks for them.
const char* const kSelectionScript = R"JS(
(function () {
  var sel = window.getSelection();
  if (!sel || sel.type !== "Range" || sel.rangeCount === 0) return "";
  var voids = {AREA: 1, BASE: 1, BR: 1, COL: 1, EMBED: 1, HR: 1, IMG: 1, INPUT: 1,
               LINK: 1, META: 1, PARAM: 1, SOURCE: 1, TRACK: 1, WBR: 1};
  function text(s) {
    return s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
            .replace(/\u00a0/g, "&nbsp;");
  }
  function value(v) {
    if (v !== "" && !/[\s"'=<>`]/.test(v)) return v.replace(/&/g, "&amp;");
    return '"' + v.replace(/&/g, "&amp;").replace(/"/g, "&quot;") + '"';
  }
  function rank(name) { return name === "alt" ? 0 : name === "ispic" ? 1 : 2; }
  function node(n) {
    if (n.nodeType === 3) return text(n.data);
    if (n.nodeType !== 1 && n.nodeType !== 11) return "";
    var out = "", i;
    if (n.nodeType === 1) {
      var name = n.tagName.toUpperCase();
      var attrs = Array.prototype.slice.call(n.attributes);
      attrs.sort(function (a, b) { return rank(a.name) - rank(b.name); });
      out = "<" + name;
      for (i = 0; i < attrs.length; i++) out += " " + attrs[i].name + "=" + value(attrs[i].value);
      out += ">";
      if (voids[name]) return out;
    }
    for (i = 0; i < n.childNodes.length; i++) out += node(n.childNodes[i]);
    if (n.nodeType === 1) out += "</" + n.tagName.toUpperCase() + ">";
    return out;
  }
  var out = "";
  for (var r = 0; r < sel.rangeCount; r++) out += node(sel.getRangeAt(r).cloneContents());
  return out;
})()
)JS";

// The element a fragment names, found as a browser finds it (an element of
// that id, else an "a" of that name; then the same for the fragment decoded;
// "top" or nothing for the page's top), brought to the top of the view.
const char* const kAnchorScript = R"JS(
(function (fragment) {
  function find(name) {
    var e = document.getElementById(name);
    if (e) return e;
    var links = document.getElementsByTagName("a");
    for (var i = 0; i < links.length; i++)
      if (links[i].getAttribute("name") === name) return links[i];
    return null;
  }
  var e = find(fragment), decoded = null;
  if (!e) {
    try { decoded = decodeURIComponent(fragment); } catch (x) {}
    if (decoded !== null) e = find(decoded);
  }
  if (e) e.scrollIntoView();
  else if (fragment === "" || (decoded !== null && decoded.toLowerCase() === "top")) window.scrollTo(0, 0);
})(%1)
)JS";

struct MenuItem {
  int id;
  const char* text;
};
constexpr MenuItem kMenu[] = {
    {TFrmRv::cmdCopy, "复制(&C)"},
    {TFrmRv::cmdSelectAll, "全选(&A)"},
    {TFrmRv::cmdQryDict, "查辞典(&D)"},
};

QString text(int index) {
  return gbk::toQString(GetText(index));
}

std::int64_t nowSeconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

// A window of its own that its owner frees, as a form owned by a component;
// the main window moves it into a sub-window of its work area.
TFrmRv::TFrmRv(QWidget* Owner) : QWidget(Owner, Qt::Window) {
  setObjectName("FrmRv");
  WebBrowser = new TCppWebBrowser(this);
  WebBrowser->setObjectName("WebBrowser");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(WebBrowser);
  setFocusProxy(WebBrowser);

  auto action = [this](const char* name, int textIndex, const QKeySequence& key,
                       Qt::ShortcutContext context) {
    auto* a = new QAction(text(textIndex), this);
    a->setObjectName(name);
    a->setShortcut(key);
    a->setShortcutContext(context);
    addAction(a);
    return a;
  };
  // Copy, select all and look-up go through the page's context menu; these
  // three leave their keys to the browser (the window itself never has the
  // focus), and do nothing when triggered.
  Action_CopyText = action("Action_CopyText", 49, QKeySequence(Qt::CTRL | Qt::Key_C), Qt::WidgetShortcut);
  Action_SelectAll = action("Action_SelectAll", 50, QKeySequence(Qt::CTRL | Qt::Key_A), Qt::WidgetShortcut);
  Action_QryDict = action("Action_QryDict", 51, QKeySequence(Qt::Key_F8), Qt::WidgetShortcut);
  Action1_FindTxt =
      action("Action1_FindTxt", 22, QKeySequence(Qt::CTRL | Qt::Key_F), Qt::WidgetWithChildrenShortcut);
  Action_FindNext = action("Action_FindNext", 23, QKeySequence(Qt::Key_F3), Qt::WidgetWithChildrenShortcut);
  connect(Action1_FindTxt, &QAction::triggered, this, [this] { Action1_FindTxtExecute(); });
  connect(Action_FindNext, &QAction::triggered, this, [this] { FindNext(); });

  UIHandler = std::make_unique<TFrmRvUIHandler>(this);
  WebBrowser->OnBeforeNavigate2 = [this](const QUrl& url, bool& cancel) {
    WebBrowserBeforeNavigate2(url, cancel);
  };
  WebBrowser->OnDocumentComplete = [this] { WebBrowserDocumentComplete(); };
}

TFrmRv::~TFrmRv() {
  // The browser outlives this body a little: it must not call back.
  WebBrowser->SetUIHandler(nullptr);
  WebBrowser->OnBeforeNavigate2 = nullptr;
  WebBrowser->OnDocumentComplete = nullptr;
  page_.Delete();
}

AnsiString TFrmRv::TempPage() const {
  return page_.TempPage().empty() ? AnsiString() : path::fromFs(page_.TempPage());
}

void TFrmRv::SetTabSheet(TTabSheet* sheet) {
  if (!sheet) return;
  sheet->SetCaption(gbk::fromQString(windowTitle()));
  sheet->Tag = this;
  TabSheet = sheet;
}

ReadFile TFrmRv::OpenDocument() const {
  // A document of the library must be in it when read; one from elsewhere
  // (a bookmark of another library) in its own folder.
  const bool inLibrary = !LibraryDir.empty() && FileName.compare(0, LibraryDir.size(), LibraryDir) == 0;
  if (inLibrary && LibraryFolder && LibraryFolder->Holds(FileName)) return LibraryFolder->OpenFile(FileName);
  return path::openInside(inLibrary ? LibraryDir : AnsiString(), FileName);
}

void TFrmRv::LoadFile() {
  ReadFile file = OpenDocument();
  if (!file.isOpen()) return;
  render(file);
}

void TFrmRv::ReadText(AnsiString& text) {
  ReadFile file = OpenDocument();
  TextDecoder::ReadDocument(file, Encoding, LoadTime, text);
}

void TFrmRv::Render() {
  ReadFile file = OpenDocument();
  render(file);
}

void TFrmRv::render(ReadFile& file) {
  // The page may load the files of its library, the rare characters and its
  // background, nothing else; a document from elsewhere itself besides.
  FPageAccess& access = WebBrowser->Access();
  access.Clear();
  access.AllowLibrary(LibraryFolder ? LibraryFolder
                                    : (LibraryDir.empty() ? nullptr : HeldFolder::Open(LibraryDir)));
  if (Qz && !Qz->Dir.empty()) access.AllowQz(HeldFolder::Open(Qz->Dir));
  if (Config && Config->Font.BkType == 1 && !Config->Font.BkFileName.empty())
    access.AllowBackground(Config->Font.BkFileName);
  if (access.Address(FileName).empty()) access.AllowDocument(FileName);

  FPageBuilder builder;
  builder.Config = Config;
  if (Qz) builder.Qz = QzLookupOf(*Qz);
  builder.QzWidth = QzWidth;
  builder.QzHeight = QzHeight;
  builder.PicDir = PicDir;
  builder.Access = &access;
  FRenderResult shown = kv::Render(builder, FileName, file, Encoding, LoadTime, page_, access);
  // A document shown as it is was read only to see that it can be: that
  // reading is its load time.
  if (shown.Direct) LoadTime = nowSeconds();
  direct_ = shown.Direct;

  PageLoaded = false;
  WebBrowser->SetUIHandler(UIHandler.get());
  WebBrowser->Navigate(QUrl(QString::fromStdString(shown.Address)));
}

void TFrmRv::Activate() {
  if (activating_) return;
  activating_ = true;
  if (TabSheet && TabSheet->PageControl()) {
    TPageControl* pages = TabSheet->PageControl();
    pages->SetActivePage(TabSheet);
    EnforceMaxOpen(pages);
    if (TabSheet) TabSheet->SetHighlighted(true);
  }
  if (formActivating_) {
    // Coming forward already.
  } else if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()); sub && sub->mdiArea()) {
    sub->mdiArea()->setActiveSubWindow(sub);
  } else {
    raise();
    activateWindow();
  }
  activating_ = false;
  if (OnSelect) OnSelect(this);
}

void TFrmRv::EnforceMaxOpen(TPageControl* pages) {
  std::vector<std::optional<std::int64_t>> loadTimes;
  for (int i = 0; i < pages->PageCount(); ++i) {
    TTabSheet* sheet = pages->Pages(i);
    if (sheet->Tag)
      loadTimes.emplace_back(sheet->Tag->LoadTime);
    else
      loadTimes.emplace_back();
    sheet->SetHighlighted(false);
  }
  int oldest = OldestLoaded(loadTimes, nowSeconds());
  TFrmRv* candidate = oldest >= 0 ? pages->Pages(oldest)->Tag : nullptr;
  if (pages->PageCount() > MaxOpen && candidate && candidate != this) candidate->Close();
  if (OnUnSelect) OnUnSelect(this);
}

void TFrmRv::ReleaseView() {
  if (!TabSheet) return;
  delete TabSheet;  // leaves its page control
  TabSheet = nullptr;
}

void TFrmRv::Close() {
  // Inside a sub-window of the main window, the sub-window closes (and
  // closes this first).
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
    sub->close();
  else
    close();
}

void TFrmRv::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (OnClose) OnClose(this);
}

void TFrmRv::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isWindow() && isActiveWindow()) FormActivate();
}

bool TFrmRv::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
      connect(sub, &QMdiSubWindow::aboutToActivate, this, &TFrmRv::FormActivate, Qt::UniqueConnection);
  }
  return QWidget::event(event);
}

void TFrmRv::FormActivate() {
  formActivating_ = true;
  Activate();
  formActivating_ = false;
}

// ---- the browser host ----

void TFrmRv::WebBrowserBeforeNavigate2(const QUrl& url, bool& Cancel) {
  // Addresses as the engine holds them, percent-encoded: a raw GBK name in
  // one keeps its bytes.
  const AnsiString address = url.toEncoded().toStdString();
  // A long text's page is shown in parts, which link to each other.
  if (WebBrowser->Access().IsPageAddress(url)) return;
  if (NavigationAllowed(PageLoaded, address, WebBrowser->url().toEncoded().toStdString())) return;
  Cancel = true;
  if (!OnLinkClick) return;
  QPointer<TFrmRv> self(this);
  WebBrowser->WrittenAddress(url, [self](const std::string& written) {
    if (self && self->OnLinkClick) self->OnLinkClick(self, written);
  });
}

void TFrmRv::WebBrowserDocumentComplete() {
  PageLoaded = true;
  // Shown on the page that has just loaded, never on one still coming.
  if (anchor_) {
    const AnsiString fragment = std::move(*anchor_);
    anchor_.reset();
    if (direct_) scrollToAnchor(fragment);
  }
}

void TFrmRv::ShowAnchor(const AnsiString& fragment) {
  if (PageLoaded) {
    if (direct_) scrollToAnchor(fragment);
  } else {
    anchor_ = fragment;
  }
}

void TFrmRv::scrollToAnchor(const AnsiString& fragment) {
  // The fragment goes into the script as a string of escapes: nothing in it
  // can end the string.
  QString literal = QStringLiteral("\"");
  for (unsigned char c : fragment)
    literal += QStringLiteral("\\u%1").arg(static_cast<unsigned>(c), 4, 16, QLatin1Char('0'));
  literal += QLatin1Char('"');
  // In a world of its own, out of reach of the page's scripts.
  WebBrowser->page()->runJavaScript(QString::fromLatin1(kAnchorScript).arg(literal),
                                    QWebEngineScript::ApplicationWorld);
}

QMenu* TFrmRv::CreateContextMenu() {
  auto* menu = new QMenu;
  for (const MenuItem& item : kMenu) {
    QAction* a = menu->addAction(gbk::toQString(gbk::lit(item.text)));
    a->setData(item.id);
  }
  return menu;
}

void TFrmRv::ShowContextMenu(const QPoint& screenPoint) {
  std::unique_ptr<QMenu> menu(CreateContextMenu());
  // The menu runs an event loop of its own: the window may be closed and
  // freed meanwhile (its document closed).
  QPointer<TFrmRv> self(this);
  QAction* chosen = menu->exec(screenPoint);
  int id = chosen ? chosen->data().toInt() : 0;
  menu.reset();
  if (self) RunContextCommand(id);
}

void TFrmRv::RunContextCommand(int id) {
  switch (id) {
    case cmdCopy:
      CopySelection();
      break;
    case cmdQryDict:
      LookUpSelection();
      break;
    case cmdSelectAll:
      WebBrowser->triggerPageAction(QWebEnginePage::SelectAll);
      break;
    default:
      // A menu dismissed without a choice: nothing for the browser to do.
      break;
  }
}

void TFrmRv::GetSelectionHtml(bool browserCopy, std::function<void(const AnsiString& html)> done) {
  if (WebBrowser->url().isEmpty()) return;  // no document
  if (browserCopy) WebBrowser->triggerPageAction(QWebEnginePage::Copy);
  QPointer<TFrmRv> self(this);
  WebBrowser->page()->runJavaScript(
      QString::fromLatin1(kSelectionScript), [self, done](const QVariant& result) {
        if (!self) return;
        done(result.typeId() == QMetaType::QString ? gbk::fromQString(result.toString()) : AnsiString());
      });
}

void TFrmRv::CopySelection() {
  // The clipboard ends up holding the markup alone, so the browser's own copy
  // (which could land after it) is left out.
  GetSelectionHtml(false, [](const AnsiString& html) { Clipboard().SetAsText(kv::HtmlToMarkup(html)); });
}

void TFrmRv::LookUpSelection() {
  if (!OnQryDict) return;
  // The dictionary looks up text: the selection goes as Copy gives it, its
  // character references read.
  GetSelectionHtml(true, [this](const AnsiString& html) {
    if (OnQryDict) OnQryDict(this, kv::HtmlToLookupText(html));
  });
}

AnsiString TFrmRv::HtmlToMarkup(const AnsiString& html) {
  return kv::HtmlToMarkup(html);
}

// ---- find ----

void TFrmRv::Action1_FindTxtExecute() {
  if (!findDialog_) {
    findDialog_ = new QDialog(this, Qt::Tool);
    findDialog_->setObjectName("FindDialog");
    findDialog_->setWindowTitle(text(22));
    findEdit_ = new QLineEdit(findDialog_);
    auto* next = new QPushButton(text(23), findDialog_);
    next->setDefault(true);
    auto* row = new QHBoxLayout(findDialog_);
    row->addWidget(findEdit_);
    row->addWidget(next);
    connect(next, &QPushButton::clicked, this, [this] { FindText(findEdit_->text()); });
  }
  // The box takes the keyboard, also when it was open already behind the
  // main window: a tool window is not activated by being shown.
  findDialog_->show();
  findDialog_->raise();
  findDialog_->activateWindow();
  findEdit_->setFocus();
  findEdit_->selectAll();
}

void TFrmRv::FindText(const QString& text) {
  WebBrowser->findText(text);
}

}  // namespace kv
