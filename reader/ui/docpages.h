#pragma once
// The main window's side of the document windows: the row of document tabs
// (one tab per window, the tab's window in its Tag) and the document window
// as the contents pane and the saved state see it.
#include <QPointer>
#include <QTabWidget>
#include <functional>
#include <map>

#include "docstate.h"
#include "doctabs.h"
#include "docwindow.h"
#include "frmrv.h"

class QMdiArea;

namespace kv {

class FMyConfig;
class FTocTree;

// The tab row. The contents pane sees it as a tab widget whose pages are the
// tab sheets it makes; the document windows see the page-control model. The
// pages themselves are empty: the documents live in the work area below.
class TDocPageControl : public QTabWidget, public TPageControl {
  Q_OBJECT
 public:
  explicit TDocPageControl(QWidget* parent = nullptr);

  // Puts sheet into the row, bound to tab (the window's side of it).
  void BindSheet(QWidget* sheet, TTabSheet* tab);
  TTabSheet* TabOf(int index) const { return Pages(index); }
  // Brings the active tab's window forward, maximized when asked.
  void ShowActiveDocument(bool maximized);

  // A tab chosen by the user (PageControl1Change).
  std::function<void()> OnChange;
  // A mouse button released over the tab row (PageControl1MouseUp).
  std::function<void(Qt::MouseButton button, Qt::KeyboardModifiers shift)> OnMouseUp;

 protected:
  void PageInserted(TTabSheet* tab, int index) override;
  void PageRemoved(TTabSheet* tab, int index) override;
  void PageChanged(TTabSheet* tab, int index) override;
  void ActivePageChanged(TTabSheet* tab) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fitHeight();
  std::map<const TTabSheet*, QPointer<QWidget>> sheets_;
  bool syncing_ = false;
};

// A document window of the main window: the browser window, in a sub-window
// of the work area, bound to one tab.
class TDocForm : public TFrmRv, public FDocWindow, public FDocumentView {
  Q_OBJECT
 public:
  TDocForm(FTocTree* pane, TDocPageControl* pages, const FMyConfig* config);
  ~TDocForm() override;

  // FDocWindow
  QWidget* Form() override;
  void SetEncoding(std::int32_t code) override { Encoding = code; }
  void SetLineSpace(std::int32_t lineSpace) override { TFrmRv::SetLineSpace(lineSpace); }
  void SetIcon(const QImage& icon) override;
  void SetStyle(TRPStyle* style) override { TFrmRv::SetStyle(style); }
  void SetBkBitmap(const QImage* bitmap) override { TFrmRv::SetBkBitmap(bitmap); }
  void SetNode(FNode* node) override { TFrmRv::Node = node; }
  void SetFileName(const AnsiString& fileName) override { TFrmRv::FileName = fileName; }
  void SetCaption(const AnsiString& caption) override;
  void SetQz(FQzClass* qz, std::int32_t qzHeight, std::int32_t qzWidth) override;
  void SetPicDir(const AnsiString& picDir) override { PicDir = picDir; }
  void SetEvents(FDocWindowEvents events) override;
  void SetMarkText(const AnsiString& mark) override { TFrmRv::MarkText = mark; }
  void SetMaxOpen(std::int32_t maxOpen) override { MaxOpen = maxOpen; }
  void SetTabSheet(QWidget* sheet) override;
  void SetDictPresent(bool present) override { DictPresent = present; }
  FNode* Node() const override { return TFrmRv::Node; }
  AnsiString FileName() const override { return TFrmRv::FileName; }
  AnsiString MarkText() const override { return TFrmRv::MarkText; }
  void LoadFile() override { TFrmRv::LoadFile(); }
  void Activate() override { TFrmRv::Activate(); }
  void ReleaseView() override;
  void UpdateView() override { TFrmRv::UpdateView(); }
  void ShowAnchor(const AnsiString& fragment) override { TFrmRv::ShowAnchor(fragment); }
  void Close() override { TFrmRv::Close(); }

  // FDocumentView
  AnsiString DocFileName() const override { return TFrmRv::FileName; }
  AnsiString DocCaption() const override;
  bool IsStartPage() const override;
  bool IsMaximized() const override;
  FWindowBounds Bounds() const override;
  void Maximize() override;
  void SetBounds(const FWindowBounds& b) override;
  std::int32_t GetPosition() override { return TFrmRv::GetPosition(); }
  void GoToPosition(std::int32_t position) override { TFrmRv::GoToPosition(position); }

  // The window of a tab, or null.
  static TDocForm* OfTab(const TTabSheet* tab);

 protected:
  // Follows the sub-window's normal bounds.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class TDocFormFactory;
  // Cascaded within the work area, then maximized.
  void PlaceIn(QMdiArea* work);
  QRect normal_;
  QPointer<FTocTree> pane_;
  QPointer<TDocPageControl> pages_;
  QPointer<QWidget> sheet_;
};

// Makes the document windows for the contents pane, inside work.
class TDocFormFactory : public FDocWindowFactory {
 public:
  TDocFormFactory(QMdiArea* work, TDocPageControl* pages, const FMyConfig* config)
      : work_(work), pages_(pages), config_(config) {}
  FDocWindow* CreateDocWindow(FTocTree* owner) override;
  void SetConfig(const FMyConfig* config) { config_ = config; }

 private:
  QMdiArea* work_;
  TDocPageControl* pages_;
  const FMyConfig* config_;
};

}  // namespace kv
