#include "searchengine.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "paths.h"
#include "toc.h"

namespace kv {
namespace {

bool isGbkLead(unsigned char c) {
  return c >= 0x81 && c <= 0xFE;
}

}  // namespace

bool SearchMatch(std::string_view text, std::string_view word) {
  if (text.empty() || word.empty() || word.size() > text.size()) return false;
  const char first = word.front();
  const std::size_t last = text.size() - word.size();
  // The characters are counted forward from the start, once for the whole
  // text: a long run of double-byte characters with many matches between
  // two of them costs no more than one pass.
  std::size_t charStart = 0;
  std::size_t pos = 0;
  while (pos <= last) {
    const void* p = std::memchr(text.data() + pos, first, last - pos + 1);
    if (!p) return false;
    pos = static_cast<std::size_t>(static_cast<const char*>(p) - text.data());
    if (std::memcmp(text.data() + pos + 1, word.data() + 1, word.size() - 1) == 0) {
      while (charStart < pos) charStart += isGbkLead(static_cast<unsigned char>(text[charStart])) ? 2 : 1;
      if (charStart == pos) return true;
    }
    ++pos;
  }
  return false;
}

void FSearchEngine::WalkNodes(const std::atomic<bool>& stop, const std::function<void(FNode*)>& found) {
  if (!job_.Tree) return;
  // An explicit stack: a deep tree costs no call depth.
  struct Level {
    const std::vector<std::unique_ptr<TocTreeNode>>* nodes;
    std::size_t next;
  };
  std::vector<Level> levels{{&job_.Tree->Roots(), 0}};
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
  if (!path::fileExists(node.Path)) return false;
  std::int32_t encoding = job_.Encoding;
  std::int64_t loadTime = 0;
  if (!TextDecoder::ReadDocument(node.Path, encoding, loadTime, text_)) return false;
  const std::string_view text(text_.data(), std::min(text_.size(), text_.find('\0')));
  const bool hit = SearchMatch(text, job_.SearchText);
  // A huge document's buffer is not kept for the rest of the walk.
  if (text_.capacity() > (std::size_t(16) << 20)) AnsiString().swap(text_);
  return hit;
}

}  // namespace kv
