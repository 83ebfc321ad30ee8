#include "toctree.h"

#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "myconfig.h"
#include "pageaccess.h"
#include "pageurl.h"
#include "paths.h"
#include "pathtext.h"
#include "picture.h"
#include "showmessage.h"

namespace kv {

namespace {
constexpr int NodeRole = Qt::UserRole;
}

FTocTree::FTocTree(QWidget* owner) : TDockableForm(owner) {
  TreeView = new TxTreeView(ClientArea());
  auto* layout = new QVBoxLayout(ClientArea());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(TreeView);
  TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeView->setSelectionBehavior(QAbstractItemView::SelectRows);
  TreeView->setSelectionMode(QAbstractItemView::SingleSelection);
  TreeView->setExpandsOnDoubleClick(true);
  TreeView->OnDblClick = [this](QObject*) { OpenSelected(); };
  TreeView->OnKeyPress = [this](QObject* sender, char& key) { TreeKeyPress(sender, key); };
  Reader_.OnMessage = [this](const AnsiString& text) { ShowMessage(text, this); };
  Reader_.OnOpenHome = [this](FNode* node) { OpenNode(node, AnsiString()); };
}

FTocTree::~FTocTree() {
  FreeNodes();
  // Windows opened without a node go with the pane too.
  while (!Windows_.empty()) FreeWindow(Windows_.back(), true);
}

// ---------------------------------------------------------------- settings

void FTocTree::SetConfig(FMyConfig* config) {
  Config_ = config;
  Reader_.Config = config;
  if (!config) return;
  if (config->Font.BkType != 0)
    LoadDocBackground();
  else
    DocBackground.reset();
}

void FTocTree::LoadDocBackground() {
  if (!Config_ || !path::fileExists(Config_->Font.BkFileName)) return;
  std::optional<QImage> picture = LoadPictureFile(Config_->Font.BkFileName);
  // A picture that cannot be read leaves the earlier one.
  if (!picture || picture->isNull()) return;
  if (!DocBackground) DocBackground = std::make_unique<QImage>();
  *DocBackground = picture->convertToFormat(QImage::Format_RGB32);
}

void FTocTree::ApplyDocBackground() {
  const bool picture = Config_ && Config_->Font.BkType != 0;
  std::vector<FDocWindow*> windows;
  Nodes_.ForEach([&](TocTreeNode& n) {
    if (n.Data && n.Data->Window) windows.push_back(n.Data->Window);
  });
  for (FDocWindow* w : windows) {
    w->SetBkBitmap(picture ? DocBackground.get() : nullptr);
    w->UpdateView();
  }
}

// ---------------------------------------------------------------- the tree

void FTocTree::Reload() {
  FreeNodes();
  if (Config_) Config_->LastToc = Directory;
  // Held before the table is read: the start page opens while it is read.
  Folder = HeldFolder::Open(Directory);
  Reader_.Folder = Folder;
  AnsiString error;
  try {
    Reader_.ReadTocDirectory(nullptr, Directory);
  } catch (const ETocError& e) {
    error = e.what();
  }
  // What was read before an error stays.
  BuildItems();
  if (!error.empty()) ShowMessage(error, this);
}

void FTocTree::BuildItems() {
  TreeView->clear();
  Items_.clear();
  std::vector<std::pair<const TocTreeNode*, QTreeWidgetItem*>> stack;
  for (auto it = Nodes_.Roots().rbegin(); it != Nodes_.Roots().rend(); ++it)
    stack.push_back({it->get(), nullptr});
  std::vector<QTreeWidgetItem*> roots;
  while (!stack.empty()) {
    auto [node, parent] = stack.back();
    stack.pop_back();
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem();
    if (!parent) roots.push_back(item);
    item->setText(0, gbk::toQString(node->Text));
    TxTreeView::SetItemImage(item, node->ImageIndex);
    item->setData(0, NodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(node->Data.get())));
    Items_[node] = item;
    for (auto c = node->Children.rbegin(); c != node->Children.rend(); ++c) stack.push_back({c->get(), item});
  }
  TreeView->addTopLevelItems(QList<QTreeWidgetItem*>(roots.begin(), roots.end()));
}

QTreeWidgetItem* FTocTree::ItemOf(const TocTreeNode* node) const {
  auto it = Items_.find(node);
  return it == Items_.end() ? nullptr : it->second;
}

FNode* FTocTree::NodeOf(const QTreeWidgetItem* item) {
  return item ? reinterpret_cast<FNode*>(item->data(0, NodeRole).value<quintptr>()) : nullptr;
}

void FTocTree::SetNodeImage(TocTreeNode* node, int image) {
  if (!node) return;
  node->ImageIndex = image;
  if (QTreeWidgetItem* item = ItemOf(node)) {
    TxTreeView::SetItemImage(item, image);
    TreeView->viewport()->update();
  }
}

void FTocTree::MakeVisible(const FNode* node) {
  QTreeWidgetItem* item = node ? ItemOf(node->TreeNode) : nullptr;
  if (!item) return;
  for (QTreeWidgetItem* p = item->parent(); p; p = p->parent()) p->setExpanded(true);
  TreeView->scrollToItem(item);
}

void FTocTree::FreeNodes() {
  if (OnFreeNodes) OnFreeNodes(this);
  std::vector<FDocWindow*> open;
  Nodes_.ForEach([&](TocTreeNode& n) {
    if (n.Data && n.Data->Window) {
      open.push_back(n.Data->Window);
      n.Data->Window = nullptr;
    }
  });
  for (FDocWindow* w : open) FreeWindow(w, true);
  TreeView->clear();
  Items_.clear();
  Nodes_.Clear();
}

// ---------------------------------------------------------------- opening

void FTocTree::TreeKeyPress(QObject*, char& Key) {
  if (Key == 13) {
    Key = 0;
    OpenSelected();
  }
}

void FTocTree::OpenSelected() {
  QList<QTreeWidgetItem*> selected = TreeView->selectedItems();
  if (selected.isEmpty()) return;
  QTreeWidgetItem* item = selected.front();
  FNode* node = NodeOf(item);
  if (!node) return;
  if (node->NodeType == FNode::Folder) {
    // Only the table's root opens, and only onto its start page.
    if (item == TreeView->topLevelItem(0) && !HomePage().empty()) OpenNode(node, AnsiString());
    return;
  }
  OpenNode(node, AnsiString());
}

void FTocTree::OpenSelectedMarked(const AnsiString& mark) {
  QList<QTreeWidgetItem*> selected = TreeView->selectedItems();
  if (selected.isEmpty()) return;
  FNode* node = NodeOf(selected.front());
  if (node && node->NodeType != FNode::Folder) OpenNode(node, mark);
}

FDocWindowEvents FTocTree::WindowEvents() {
  FDocWindowEvents e;
  e.OnClose = [this](FDocWindow* w) { DocClosed(w); };
  e.OnLinkClick = [this](FDocWindow* w, const AnsiString& target) { JumpTo(w, target); };
  e.OnUnSelect = [this](FDocWindow* w) { UnSelectRelay(w); };
  e.OnSelect = [this](FDocWindow* w) { SelectRelay(w); };
  e.OnQryDict = [this](FDocWindow* w, const AnsiString& word) { QryDictRelay(w, word); };
  return e;
}

void FTocTree::OpenNode(FNode* node, const AnsiString& mark) {
  if (!node) return;
  FDocWindow* w = node->Window;
  if (w) {
    if (w->MarkText() != mark) {
      w->SetMarkText(mark);
      w->LoadFile();
    }
  } else {
    const bool folder = node->NodeType == FNode::Folder;
    const AnsiString document = folder ? Directory + HomePage() : node->Path;
    if (Folder && Folder->Holds(document) ? !Folder->FileExists(document) : !path::fileExists(document))
      return;
    w = NewDocWindow();
    if (!w) return;
    w->SetNode(node);
    if (!folder) SetNodeImage(node->TreeNode, imgOpenDocument);
    w->SetFileName(document);
    w->SetCaption(node->TreeNode ? node->TreeNode->Text : node->Path);
    w->SetQz(Qz, QzHeight, QzWidth);
    w->SetPicDir(Directory + "images" + PathSep);
    node->Window = w;
    w->SetEvents(WindowEvents());
    w->SetMarkText(mark);
    w->SetMaxOpen(Config_ ? Config_->MaxOpen : 10);
    w->SetTabSheet(NewTabSheet());
    w->SetDictPresent(Zanpel);
    w->LoadFile();
  }
  w->Activate();
}

FDocWindow* FTocTree::NewDocWindow() {
  FDocWindow* w = Factory ? Factory->CreateDocWindow(this) : nullptr;
  if (!w) return nullptr;
  Windows_.push_back(w);
  w->SetEncoding(EncodingCode());
  w->SetLineSpace(Config_ ? Config_->LineSpace : 2);
  w->SetIcon(TreeView->Images() ? TreeView->Images()->Image(imgOpenDocument) : QImage());
  w->SetStyle(Style);
  if (Config_ && Config_->Font.BkType != 0) w->SetBkBitmap(DocBackground.get());
  return w;
}

FDocWindow* FTocTree::OpenFile(const AnsiString& path) {
  FDocWindow* w = NewDocWindow();
  if (!w) return nullptr;
  w->SetNode(nullptr);
  w->SetFileName(path);
  w->SetCaption(path);
  w->SetQz(Qz, QzHeight, QzWidth);
  w->SetPicDir(Directory + "images" + PathSep);
  w->SetEvents(WindowEvents());
  w->SetTabSheet(NewTabSheet());
  w->SetMaxOpen(Config_ ? Config_->MaxOpen : 10);
  w->SetDictPresent(Zanpel);
  w->LoadFile();
  w->Activate();
  return w;
}

FDocWindow* FTocTree::OpenPath(const AnsiString& path) {
  // A text of exactly that name before one that differs only in case.
  for (Case match : {Case::Kept, Case::Ignored}) {
    if (FNode* node = FindNode(path, match)) {
      OpenNode(node, AnsiString());
      MakeVisible(node);
      return node->Window;
    }
    if (FDocWindow* w = FindOpenDocument(path, match)) {
      w->Activate();
      return w;
    }
  }
  OpenFile(path);
  return FindOpenDocument(path);
}

void FTocTree::JumpTo(FDocWindow*, const AnsiString& target) {
  AnsiString t = target;
  std::optional<AnsiString> anchor;
  // A page hands on the address of a link it resolved; an address in its
  // library stands for that file of the library, and its fragment for the
  // part of it to show. An address of any other kind names no file of the
  // library.
  const QUrl url(gbk::toQString(t));
  if (url.scheme().size() > 1) {
    const std::optional<pageurl::Parts> parts = pageurl::Parse(t);
    if (!parts || parts->Area != pagearea::kLibrary || Directory.empty()) return;
    t = Directory + parts->Path;
    anchor = parts->Fragment;
  } else if (!path::fileExists(t)) {
    t = Directory + t;
  }
  // Only files of the library open: a page (or its script) must not open
  // the user's other files, by "..", an absolute path or a link leading out.
  if (Directory.empty() || !path::isInside(Directory, t)) return;
  FDocWindow* shown = nullptr;
  bool found = false;
  // A text of exactly that name before one that differs only in case.
  for (Case match : {Case::Kept, Case::Ignored}) {
    if (FNode* node = FindNode(t, match)) {
      OpenNode(node, AnsiString());
      MakeVisible(node);
      shown = node->Window;
      found = true;
    } else if (FDocWindow* w = FindOpenDocument(t, match)) {
      w->Activate();
      shown = w;
      found = true;
    }
    if (found) break;
  }
  if (!found) shown = OpenFile(t);
  if (shown && anchor) shown->ShowAnchor(*anchor);
}

// A link's path is written with "/", the contents' paths as the library was
// made (with "\" on Windows): they are compared as places, not as texts.
FNode* FTocTree::FindNode(const AnsiString& path) const {
  FNode* node = FindNode(path, Case::Kept);
  return node ? node : FindNode(path, Case::Ignored);
}

FNode* FTocTree::FindNode(const AnsiString& path, Case match) const {
  auto same = match == Case::Kept ? path::samePlace : path::sameNoCase;
  FNode* found = nullptr;
  Nodes_.ForEach([&](TocTreeNode& n) {
    if (!found && n.Data && same(n.Data->Path, path)) found = n.Data.get();
  });
  return found;
}

FDocWindow* FTocTree::FindOpenDocument(const AnsiString& path) const {
  FDocWindow* w = FindOpenDocument(path, Case::Kept);
  return w ? w : FindOpenDocument(path, Case::Ignored);
}

FDocWindow* FTocTree::FindOpenDocument(const AnsiString& path, Case match) const {
  if (!Pc) return nullptr;
  auto same = match == Case::Kept ? path::samePlace : path::sameNoCase;
  for (int i = 0; i < Pc->count(); ++i) {
    FDocWindow* w = SheetWindow(Pc->widget(i));
    if (w && same(w->FileName(), path)) return w;
  }
  return nullptr;
}

QWidget* FTocTree::NewTabSheet() {
  // The main window takes the sheet into its page control; the window's
  // ReleaseView frees it.
  auto* sheet = new QWidget(nullptr);
  if (OnGetTabSheet) OnGetTabSheet(this, sheet);
  return sheet;
}

// ---------------------------------------------------------------- windows

void FTocTree::FreeWindow(FDocWindow* window, bool now) {
  auto it = std::find(Windows_.begin(), Windows_.end(), window);
  if (it == Windows_.end()) return;
  Windows_.erase(it);
  window->ReleaseView();
  QWidget* form = window->Form();
  if (now)
    delete form;
  else
    form->deleteLater();
}

void FTocTree::DocClosed(FDocWindow* window) {
  FNode* node = window->Node();
  // Freed once its own close has run to its end.
  FreeWindow(window, false);
  // A second close of a window already let go must not unbind the node from
  // a window opened on it since.
  if (node && node->Window == window) {
    node->Window = nullptr;
    if (node->NodeType == FNode::Document) SetNodeImage(node->TreeNode, imgDocument);
  }
}

void FTocTree::QryDictRelay(FDocWindow*, const AnsiString& word) {
  if (OnQryDict) OnQryDict(this, word);
}

void FTocTree::UnSelectRelay(FDocWindow* window) {
  if (OnUnSelect) OnUnSelect(this, window);
}

void FTocTree::SelectRelay(FDocWindow* window) {
  if (OnSelect) OnSelect(this, window);
}

}  // namespace kv
