#include "searchengine.h"

#include <vector>

#include "paths.h"
#include "toc.h"

namespace kv {

bool SearchMatch(std::string_view text, std::string_view word) {
  return FTextScan::Match(text, word);
}

void FSearchEngine::WalkNodes(const std::atomic<bool>& stop, const std::function<void(FNode*)>& found) {
  if (!job_.Tree) return;
  // An explicit stack: a deep tree costs no call depth.
  struct Level {
    const std::vector<std::unique_ptr<TocTreeNode>>* nodes;
    std::size_t next;
  };
  std::vector<Level> levels{{&job_.Tree->Roots(), 0}};
  // The stop flag is the walk's alone: a direct test afterwards has none.
  stop_ = &stop;
  struct Forget {
    const std::atomic<bool>*& p;
    ~Forget() { p = nullptr; }
  } forget{stop_};
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next >= level.nodes->size()) {
      levels.pop_back();
      // The folder whose children ended is done: the stop test of its level.
      if (!levels.empty() && stop.load(std::memory_order_relaxed)) return;
      continue;
    }
    TocTreeNode& node = *(*level.nodes)[level.next++];
    const FNode* f = node.Data.get();
    if (!f || f->NodeType == FNode::Folder) {
      if (!node.Children.empty()) {
        levels.push_back({&node.Children, 0});
        continue;
      }
    } else if (f->NodeType == FNode::Document) {
      if (TestNode(*f)) found(node.Data.get());
    }
    if (stop.load(std::memory_order_relaxed)) return;
  }
}

bool FSearchEngine::TestNode(const FNode& node) {
  switch (job_.SearchMode) {
    case smTitle:
      return MatchTitle(node);
    case smFullText:
      return MatchFile(node);
    case smTitleThenText:
      return MatchTitle(node) || MatchFile(node);
    default:
      return false;
  }
}

bool FSearchEngine::MatchTitle(const FNode& node) const {
  return node.TreeNode && SearchMatch(node.TreeNode->Text, job_.SearchText);
}

bool FSearchEngine::MatchFile(const FNode& node) {
  ReadFile file = job_.Folder && job_.Folder->Holds(node.Path)
                      ? job_.Folder->OpenFile(node.Path)
                      : path::openInside(job_.Library, node.Path, &folders_);
  // A text abandoned at a stop is not reported.
  return scan_.Run(file, job_.Encoding, stop_) == FDocumentScan::Match;
}

}  // namespace kv
