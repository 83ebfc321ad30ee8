#pragma once
// Drag-and-dock of the reader's panes. A pane (TDockableForm) sits in one of
// the main window's dock panels, in a host window, or floats. Its grabber
// drags it; a rubber band previews where it lands. A drop on the middle of
// another pane makes a tabbed host (TTabDockHost), a drop near its edge a
// side-by-side host (TConjoinDockHost); a drop on a pane that sits in a panel
// goes into that panel. The decisions themselves are in dockrules.h.
#include <QPointer>
#include <QWidget>
#include <functional>

#include "dockrules.h"
#include "gbk.h"

class QLabel;
class QRubberBand;
class QSplitter;
class QTabWidget;
class QToolButton;

namespace kv {

class TDockableForm;
class TDockPanels;

// What closing a form does, as the class library's close action.
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

// Anything a pane can be dropped onto.
class TDockSite {
 public:
  TDockSite();
  virtual ~TDockSite();
  virtual QWidget* SiteWidget() = 0;
  // May source dock here, and where would it land (screen coordinates)?
  virtual bool DockOver(QWidget* source, QPoint global, QRect& preview) = 0;
  // A pane dropped by the user at global.
  virtual void DockDrop(TDockableForm* source, QPoint global) = 0;

  // Clients currently docked here, in order.
  virtual QList<TDockableForm*> DockClients() const = 0;
  int DockClientCount() const { return static_cast<int>(DockClients().size()); }
  // The clients shown here, but for except.
  int VisibleDockClientCount(const TDockableForm* except = nullptr) const;

  // A client leaving for newTarget (null: floating); false keeps it here.
  virtual bool UnDock(TDockableForm* client, TDockSite* newTarget);
  // After a client arrived, by the user or by program.
  virtual void DockDropped(TDockableForm* client);

 protected:
  friend bool DockInto(TDockableForm* client, TDockSite* target, TAlign align);
  friend bool FloatForm(TDockableForm* client, const QRect& screenRect);
  virtual void InsertClient(TDockableForm* client, TAlign align) = 0;
  virtual void RemoveClient(TDockableForm* client) = 0;
};

// Moves client into target (undocking it from where it sits first); false
// when the old site refuses to let it go.
bool DockInto(TDockableForm* client, TDockSite* target, TAlign align);
// Makes client a window of its own at screenRect.
bool FloatForm(TDockableForm* client, const QRect& screenRect);

// The visible dock site under global that source may be dropped on (the
// innermost one; floating windows before the main window), or null.
TDockSite* FindDockTarget(QWidget* source, QPoint global);
// The whole drag in one step: drops form at global onto the site there, or
// floats it with the point grab of it (from its top left corner) at global
// when there is none.
void DragDockTo(TDockableForm* form, QPoint global, QPoint grab = {});

// The bar on top of a pane or a host: its caption and a close button.
// Floating panes and hosts are frameless windows: this bar is their title.
class TCaptionBar : public QWidget {
  Q_OBJECT
 public:
  // closes: the form the close button closes.
  TCaptionBar(QWidget* closes, QWidget* parent);
  void SetCaption(const QString& text);
  QString Caption() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void updateLook();
  QLabel* label_;
  QToolButton* close_;
};

// A pane's caption bar: dragging it docks the pane, docked or floating.
class TDockGrabber : public TCaptionBar {
  Q_OBJECT
 public:
  explicit TDockGrabber(TDockableForm* form);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void endDrag(bool drop, QPoint global);
  TDockableForm* form_;
  QPoint pressPos_;
  QPoint grab_;  // the pressed point of the form, from its top left corner
  bool pressed_ = false;
  bool dragging_ = false;
  QRubberBand* band_ = nullptr;
};

// A host's caption bar: it shows the host's title, and dragging it moves the
// host.
class THostCaption : public TCaptionBar {
  Q_OBJECT
 public:
  explicit THostCaption(QWidget* host);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QWidget* host_;
  QPoint grab_;
  bool pressed_ = false;
};

class TDockableForm : public QWidget, public TDockSite {
  Q_OBJECT
 public:
  // owner: the main window; floating panes are its tool windows.
  explicit TDockableForm(QWidget* owner);
  ~TDockableForm() override;

  // The main window's dock panels, which hear of a pane closing in a panel.
  QPointer<TDockPanels> MainWnd;
  // Other panes may be dropped onto this one.
  bool DockSite = true;
  // The size the pane takes when it floats.
  int UndockWidth = 427;
  int UndockHeight = 291;

  void SetCaption(const AnsiString& caption);
  const AnsiString& Caption() const { return Caption_; }
  // Where the pane's own content goes (below the grabber).
  QWidget* ClientArea() const { return ClientArea_; }
  QWidget* OwnerWindow() const { return Owner_; }
  // What holds the pane: a panel or a host; null when it floats.
  TDockSite* HostDockSite() const { return Host_; }

  std::function<void(TDockableForm* Sender, TCloseAction& Action)> OnClose;

  TAlign ComputeDockingRect(TRect& rect, QPoint client) const;
  bool FormDockOver(QWidget* Source, QPoint client, QRect& preview);
  // A pane dropped onto this one at client (this pane's coordinates).
  void CMDockClient(QWidget* Source, QPoint client);
  void FormClose(QObject* Sender, TCloseAction& Action);
  void FormShow();

  void ManualDock(TDockSite* site, TAlign align = TAlign::alNone) { DockInto(this, site, align); }

  // TDockSite
  QWidget* SiteWidget() override { return this; }
  bool DockOver(QWidget* source, QPoint global, QRect& preview) override;
  void DockDrop(TDockableForm* source, QPoint global) override;
  QList<TDockableForm*> DockClients() const override { return {}; }

 protected:
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void InsertClient(TDockableForm*, TAlign) override {}
  void RemoveClient(TDockableForm*) override {}

 private:
  friend bool DockInto(TDockableForm*, TDockSite*, TAlign);
  friend bool FloatForm(TDockableForm*, const QRect&);
  QWidget* Owner_;
  TDockGrabber* Grabber_;
  QWidget* ClientArea_;
  AnsiString Caption_;
  TDockSite* Host_ = nullptr;
};

// The host caption: UI text 47.
void UpdateCaption(QWidget* host, QWidget* client = nullptr);

// Panes side by side.
class TConjoinDockHost : public QWidget, public TDockSite {
  Q_OBJECT
 public:
  explicit TConjoinDockHost(QWidget* owner);
  ~TConjoinDockHost() override;

  void DoFloat(TDockableForm* client);
  QSplitter* Splitter() const { return Splitter_; }

  QWidget* SiteWidget() override { return this; }
  bool DockOver(QWidget* source, QPoint global, QRect& preview) override;
  void DockDrop(TDockableForm* source, QPoint global) override;
  QList<TDockableForm*> DockClients() const override;
  bool UnDock(TDockableForm* client, TDockSite* newTarget) override;
  void DockDropped(TDockableForm* client) override;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void InsertClient(TDockableForm* client, TAlign align) override;
  void RemoveClient(TDockableForm* client) override;

 private:
  QSplitter* Splitter_;
};

// Panes as tabs.
class TTabDockHost : public QWidget, public TDockSite {
  Q_OBJECT
 public:
  explicit TTabDockHost(QWidget* owner);
  ~TTabDockHost() override;

  QTabWidget* PageControl1;
  // The tab of client, or -1.
  int TabIndexOf(const TDockableForm* client) const;

  QWidget* SiteWidget() override { return this; }
  bool DockOver(QWidget* source, QPoint global, QRect& preview) override;
  void DockDrop(TDockableForm* source, QPoint global) override;
  QList<TDockableForm*> DockClients() const override;
  bool UnDock(TDockableForm* client, TDockSite* newTarget) override;

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void InsertClient(TDockableForm* client, TAlign align) override;
  void RemoveClient(TDockableForm* client) override;
};

}  // namespace kv
