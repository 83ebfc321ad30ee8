#pragma once
// A document window: one open document shown as a page in the browser
// control, bound two ways to a tab of the main window's row of document tabs
// (the tab's Tag holds the window). The contents pane creates, sets up and
// owns these windows.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "gbk.h"
#include "heldfolder.h"
#include "pagebuilder.h"

class QAction;
class QDialog;
class QImage;
class QLineEdit;
class QMenu;

namespace kv {

class FMyConfig;
class FQzClass;
class TCppWebBrowser;
class TPageControl;
class TRPStyle;
class TTabSheet;
struct FNode;
class TFrmRvUIHandler;

class TFrmRv : public QWidget {
  Q_OBJECT
 public:
  // Commands of the page's context menu.
  enum : int { cmdCopy = 15, cmdSelectAll = 31, cmdQryDict = 2139 };

  explicit TFrmRv(QWidget* Owner = nullptr);
  ~TFrmRv() override;  // deletes the temporary page

  TCppWebBrowser* WebBrowser;
  QAction* Action_CopyText;
  QAction* Action_SelectAll;
  QAction* Action_QryDict;
  QAction* Action1_FindTxt;
  QAction* Action_FindNext;

  AnsiString FileName;
  AnsiString PicDir;                // folder of <PIC> pictures, ending with a separator
  AnsiString LibraryDir;            // the library the page may read from; empty: its own file only
  HeldFolderPtr LibraryFolder;      // that library, held open: its files are read through it
  const TRPStyle* Style = nullptr;  // kept, not used
  FNode* Node = nullptr;
  const QImage* BkBitmap = nullptr;  // kept, not used by the page
  FQzClass* Qz = nullptr;
  AnsiString MarkText;        // kept; the page does not use it
  std::int32_t QzWidth = 16;  // also the page's font size
  std::int32_t QzHeight = 16;
  TTabSheet* TabSheet = nullptr;
  std::int64_t LoadTime = 0;  // seconds since 1970 of the last read
  std::int32_t MaxOpen = 10;
  bool DictPresent = false;    // kept; the menu always offers the look-up
  std::int32_t LineSpace = 2;  // kept, not used
  std::int32_t Encoding = 0;
  // The reader's settings; the page takes its FONT values at each rendering.
  const FMyConfig* Config = nullptr;
  std::function<void(TFrmRv* Sender, const AnsiString& Url)> OnLinkClick;
  std::function<void(TFrmRv* Sender, const AnsiString& Text)> OnQryDict;
  std::function<void(TFrmRv* Sender)> OnUnSelect;
  std::function<void(TFrmRv* Sender)> OnSelect;
  // The form's close (the pane releases and frees the window).
  std::function<void(TFrmRv* Sender)> OnClose;
  bool PageLoaded = false;

  // The temporary page shown, as a GBK path; empty when none.
  AnsiString TempPage() const;

  void SetStyle(const TRPStyle* style) { Style = style; }
  void SetBkBitmap(const QImage* bitmap) { BkBitmap = bitmap; }
  void SetLineSpace(std::int32_t space) { LineSpace = space; }
  void SetTabSheet(TTabSheet* sheet);

  // Reads and shows the document; a file that cannot be read changes nothing.
  void LoadFile();
  // Reads and shows the document, whatever the reading gives.
  void Render();
  void ReadText(AnsiString& text);

  void Activate();
  void EnforceMaxOpen(TPageControl* pages);
  void ReleaseView();
  void Close();

  // What the main window calls on the active document; the page scrolls
  // itself and keeps no position.
  bool AutoScroll(int) { return false; }
  void Print() {}
  int GetPosition() { return 0; }
  void GoToPosition(int) {}
  void UpdateView() {}
  void FindNext() {}
  // Once the page has loaded, brings the element that a fragment (as an
  // address carries it) names to the top of the view. Only a page shown as
  // it is has parts of its own: a text's page, or a page without the
  // element, stays where it is.
  void ShowAnchor(const AnsiString& fragment);

  // The browser host.
  void WebBrowserBeforeNavigate2(const QUrl& url, bool& Cancel);
  void WebBrowserDocumentComplete();
  void ShowContextMenu(const QPoint& screenPoint);
  QMenu* CreateContextMenu();  // owned by the caller; each action's data is its id
  void RunContextCommand(int id);
  // The selection's HTML as the browser writes it (tag names in upper case),
  // handed to done later, on the GUI thread; empty without a text selection.
  // browserCopy also puts the selection on the clipboard in the browser's
  // own formats. done is not called when there is no document or the window
  // goes first.
  void GetSelectionHtml(bool browserCopy, std::function<void(const AnsiString& html)> done);
  void CopySelection();
  void LookUpSelection();
  static AnsiString HtmlToMarkup(const AnsiString& html);

  // The find box (a browser has its own): finds the next match in the page.
  void Action1_FindTxtExecute();
  QDialog* FindDialog() const { return findDialog_; }
  void FindText(const QString& text);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private slots:
  // The form's activation: the window is coming forward already.
  void FormActivate();

 private:
  // The document, opened once and checked to lie where it belongs.
  ReadFile OpenDocument() const;
  void render(ReadFile& file);
  void scrollToAnchor(const AnsiString& fragment);

  std::unique_ptr<TFrmRvUIHandler> UIHandler;
  FPageFile page_{std::string()};
  bool direct_ = false;               // the page shown is the document itself
  std::optional<AnsiString> anchor_;  // to show once the page has loaded
  bool activating_ = false;
  bool formActivating_ = false;
  QDialog* findDialog_ = nullptr;
  QLineEdit* findEdit_ = nullptr;
};

}  // namespace kv
