#pragma once
// The main window's four dock panels, one along each edge, each with a
// splitter bar, around the client area (the document tabs). An empty panel
// is a 1-pixel strip with its splitter hidden; a pane arriving opens it to a
// quarter of the client size; the last pane leaving or closing collapses it.
// The main window embeds this widget and puts its page control in the middle.
#include <QPointer>
#include <QWidget>
#include <functional>

#include "docking.h"

class QSplitter;

namespace kv {

class TDockPanels;

// One dock panel: its panes stacked with the standard dock manager's layout.
class TDockPanel : public QWidget, public TDockSite {
  Q_OBJECT
 public:
  TDockPanel(TDockEdge edge, TDockPanels* owner);

  TDockEdge Edge() const { return Edge_; }
  // Width of the left and right panels, height of the top and bottom ones,
  // as chosen.
  int Extent() const { return Extent_; }
  // A 1-pixel strip.
  bool Collapsed() const { return Extent_ == 1; }
  void SetExtent(int extent);
  // The extent it has on the screen: less than the chosen one while the
  // window is too small for it.
  int ShownExtent() const;
  QSplitter* Splitter() const { return Splitter_; }

  QWidget* SiteWidget() override { return this; }
  bool DockOver(QWidget* source, QPoint global, QRect& preview) override;
  void DockDrop(TDockableForm* source, QPoint global) override;
  QList<TDockableForm*> DockClients() const override;
  bool UnDock(TDockableForm* client, TDockSite* newTarget) override;
  void DockDropped(TDockableForm* client) override;

 protected:
  void InsertClient(TDockableForm* client, TAlign align) override;
  void RemoveClient(TDockableForm* client) override;

 private:
  TDockEdge Edge_;
  TDockPanels* Owner_;
  QSplitter* Splitter_;
  int Extent_ = 1;
};

// The bar between a panel and the client area; dragging it sizes the panel.
class TSplitterBar : public QWidget {
  Q_OBJECT
 public:
  TSplitterBar(TDockPanel* panel, int thickness, TDockPanels* owner);
  int Thickness() const { return Thickness_; }

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;

 private:
  TDockPanel* Panel_;
  TDockPanels* Owner_;
  int Thickness_;
  QPoint PressPos_;
  int PressExtent_ = 0;
};

class TDockPanels : public QWidget {
  Q_OBJECT
 public:
  explicit TDockPanels(QWidget* parent = nullptr);

  TDockPanel* LeftDockPanel;
  TDockPanel* RightDockPanel;
  TDockPanel* TopDockPanel;
  TDockPanel* BottomDockPanel;
  TSplitterBar* VSplitter;
  TSplitterBar* VSplitter1;
  TSplitterBar* HSplitter;
  TSplitterBar* HSplitter1;

  // The client area between the panels (the main window's page control).
  void SetClient(QWidget* client);
  QWidget* Client() const { return Client_; }

  void CollapseDockPanels();
  void ShowDockPanel(TDockPanel* panel, bool show, QWidget* control);
  // Heard when a pane closes inside a panel.
  void HideDockPanel(TDockPanel* panel);
  // OnClose of both panes: the main window raises its tool button through
  // OnPaneClosing, then the pane's own close rules run.
  void PaneClose(TDockableForm* Sender, TCloseAction& Action);
  std::function<void(TDockableForm* pane)> OnPaneClosing;
  void TogglePane(TDockableForm* pane);

  // The dock events of the four panels.
  bool LeftDockPanelGetSiteInfo(QWidget* client) const;
  bool PanelDockOver(TDockPanel* panel, QWidget* source, QRect& preview) const;
  void LeftDockPanelDockDrop(TDockPanel* panel);
  void LeftDockPanelUnDock(TDockPanel* panel, TDockableForm* client);

  TSplitterBar* SplitterOf(const TDockPanel* panel) const;
  // The extent a splitter drag may give panel: the panel and the client area
  // beside it both keep a minimum.
  int ClampExtent(const TDockPanel* panel, int want) const;
  // The least size the client area keeps while the panels give way.
  QSize ClientMinimum() const;
  void LayoutPanels();

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  // Opens panel to a quarter of the client size, or collapses it.
  void SetPanelOpen(TDockPanel* panel, bool open);
  QPointer<QWidget> Client_;
};

}  // namespace kv
