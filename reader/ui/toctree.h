#pragma once
// The table-of-contents pane: a dockable pane filled by the contents tree.
// It reads a library's table of contents into the tree, and it is the only
// maker and the owner of document windows: it opens a node's document in a
// new window (through the factory the main window gives it) or activates the
// window already showing it, keeps the node images in step with the open
// windows, follows links between documents, and relays the windows'
// notifications to the main window.
#include <QImage>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "docking.h"
#include "docwindow.h"
#include "toc.h"
#include "txtreeview.h"

class QTabWidget;

namespace kv {

class FMyConfig;
class FQzClass;
class TRPStyle;

class FTocTree : public TDockableForm {
  Q_OBJECT
 public:
  explicit FTocTree(QWidget* owner);
  ~FTocTree() override;

  AnsiString Directory;  // the library folder, ending with a separator
  // The library folder held open from the moment its contents load until
  // another library replaces it: every read of the library goes through it.
  HeldFolderPtr Folder;
  TRPStyle* Style = nullptr;
  FMyConfig* Config() const { return Config_; }
  void SetConfig(FMyConfig* config);
  FQzClass* Qz = nullptr;
  std::int32_t QzWidth = 0;
  std::int32_t QzHeight = 0;
  QTabWidget* Pc = nullptr;  // the main window's document tabs; may be null
  bool Zanpel = false;       // the dictionary program is present
  // Makes the document windows.
  FDocWindowFactory* Factory = nullptr;

  std::function<void(QObject* Sender, QWidget* TabSheet)> OnGetTabSheet;
  std::function<void(QObject* Sender, FDocWindow* Window)> OnUnSelect;
  std::function<void(QObject* Sender, FDocWindow* Window)> OnSelect;
  std::function<void(QObject* Sender, const AnsiString& Word)> OnQryDict;
  // Raised before the nodes are freed (a reload, the pane's end): whatever
  // holds FNode pointers (a running search, its result rows) lets go of them.
  TNotifyEvent OnFreeNodes;

  // From the toc.xml read last.
  const AnsiString& Title() const { return Reader_.Title; }
  const AnsiString& HomePage() const { return Reader_.HomePage; }
  const AnsiString& EncodingName() const { return Reader_.EncodingName; }
  std::int32_t EncodingCode() const { return Reader_.EncodingCode; }

  TxTreeView* TreeView;
  std::unique_ptr<QImage> DocBackground;  // null when none

  void ApplyDocBackground();
  void LoadDocBackground();
  void Reload();
  void OpenSelected();
  void OpenSelectedMarked(const AnsiString& mark);
  void OpenNode(FNode* node, const AnsiString& mark);
  // The window made; null when none could be.
  FDocWindow* OpenFile(const AnsiString& path);
  FDocWindow* OpenPath(const AnsiString& path);
  void JumpTo(FDocWindow* window, const AnsiString& target);
  // A node or an open document whose path names the same place, letters in
  // the same case; failing that, ignoring case (libraries made on Windows).
  FNode* FindNode(const AnsiString& path) const;
  FDocWindow* FindOpenDocument(const AnsiString& path) const;
  // The same with one way of comparing only.
  enum class Case { Kept, Ignored };
  FNode* FindNode(const AnsiString& path, Case match) const;
  FDocWindow* FindOpenDocument(const AnsiString& path, Case match) const;
  void FreeNodes();

  // The tree behind the widget, and the way between them.
  const TocTree& Nodes() const { return Nodes_; }
  QTreeWidgetItem* ItemOf(const TocTreeNode* node) const;
  static FNode* NodeOf(const QTreeWidgetItem* item);
  void SetNodeImage(TocTreeNode* node, int image);
  // The windows the pane owns now.
  const std::vector<FDocWindow*>& Windows() const { return Windows_; }

 private:
  void TreeKeyPress(QObject* Sender, char& Key);
  void DocClosed(FDocWindow* window);
  QWidget* NewTabSheet();
  // A document window kept in the list, with the tree's encoding, spacing,
  // icon, style and background; nullptr when none can be made.
  FDocWindow* NewDocWindow();
  void QryDictRelay(FDocWindow* window, const AnsiString& word);
  void UnSelectRelay(FDocWindow* window);
  void SelectRelay(FDocWindow* window);
  FDocWindowEvents WindowEvents();
  void MakeVisible(const FNode* node);
  void BuildItems();
  void FreeWindow(FDocWindow* window, bool now);

  FMyConfig* Config_ = nullptr;
  TocTree Nodes_;
  FTocReader Reader_{Nodes_};
  std::unordered_map<const TocTreeNode*, QTreeWidgetItem*> Items_;
  std::vector<FDocWindow*> Windows_;
};

}  // namespace kv
