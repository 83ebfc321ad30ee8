#pragma once
// The search of the reader: a word sought in the captions of the contents
// tree's documents or in their texts, tested in tree order. Widget-free; the
// search thread runs it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>

#include "gbk.h"
#include "heldfolder.h"
#include "paths.h"
#include "textdecode.h"
#include "textscan.h"

namespace kv {

struct FNode;
class TocTree;

enum FSearchMode : std::int32_t {
  smTitle = 1,          // captions
  smFullText = 2,       // the documents' texts
  smTitleThenText = 3,  // the text only when the caption does not match
};

// The match rule: text holds the bytes of word at a position that starts a
// character, counting from the start of the text (a GBK lead byte, 0x81 to
// 0xFE, takes the byte after it). Exact bytes; an empty text or word never
// matches.
bool SearchMatch(std::string_view text, std::string_view word);

// One search: what the GUI thread hands the search thread.
struct FSearchJob {
  AnsiString SearchText;
  std::int32_t SearchMode = smTitle;
  const TocTree* Tree = nullptr;
  // The contents' encoding code, as the document windows read the files.
  std::int32_t Encoding = encDefault;
  // The library folder: a text is read only where it lies in it (empty: in
  // its own folder).
  AnsiString Library;
  // The library folder held open: the texts in it are read through it.
  HeldFolderPtr Folder;
};

class FSearchEngine {
 public:
  explicit FSearchEngine(const FSearchJob& job) : job_(job), scan_(job.SearchText) {}

  // Tests the documents in tree order, depth first, and calls found for each
  // hit (a document at most once). stop is looked at after each node: a stop
  // takes effect after the document under test, or abandons a long text under
  // test (not reported) within a block of its file.
  void WalkNodes(const std::atomic<bool>& stop, const std::function<void(FNode*)>& found);

  // One document node by the job's mode.
  bool TestNode(const FNode& node);
  bool MatchTitle(const FNode& node) const;
  // Reads the file as its window would (in the contents' encoding, or the
  // one its byte-order mark shows) and tests its text, block by block. A
  // missing, unreadable or empty file does not match.
  bool MatchFile(const FNode& node);

 private:
  const FSearchJob& job_;
  FDocumentScan scan_;
  const std::atomic<bool>* stop_ = nullptr;  // the walk's
  // The disk as this search finds it: each folder listed and resolved once.
  path::FolderCache folders_;
};

}  // namespace kv
