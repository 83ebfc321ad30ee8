#pragma once
// Tables of contents: "toc.xml" or the simpler "toc.ini" in a library
// folder, read into a tree of nodes that the contents pane shows. Every tree
// node carries one FNode. Nothing here needs a widget.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "file.h"
#include "fileops.h"
#include "gbk.h"
#include "heldfolder.h"
#include "paths.h"

namespace kv {

class FDocWindow;
class FMyConfig;
struct XmlNode;
struct TocTreeNode;

// The data of one contents node.
struct FNode {
  enum : std::int32_t { Folder = 1, Document = 2 };
  std::int32_t NodeType = 0;  // 1 folder or table root, 2 document
  AnsiString Path;            // folder: its directory with a separator; document: its file
  TocTreeNode* TreeNode = nullptr;
  FDocWindow* Window = nullptr;  // the document window showing it, if any
};

// Images of the contents tree.
enum TocImage : int { imgFolder = 0, imgDocument = 1, imgOpenDocument = 2, imgSelectedDocument = 3 };

// One node of the contents tree.
struct TocTreeNode {
  AnsiString Text;
  int ImageIndex = imgFolder;
  int SelectedIndex = imgFolder;
  TocTreeNode* Parent = nullptr;
  std::vector<std::unique_ptr<TocTreeNode>> Children;
  std::unique_ptr<FNode> Data;
};

// The tree: owns every node and every FNode.
class TocTree {
 public:
  // Appends a node as the last child of parent (a root when parent is null).
  TocTreeNode* Add(TocTreeNode* parent, AnsiString text, int image, int selectedImage,
                   std::unique_ptr<FNode> data);
  void Clear() { roots_.clear(); }
  const std::vector<std::unique_ptr<TocTreeNode>>& Roots() const { return roots_; }
  bool Empty() const { return roots_.empty(); }
  // Every node in tree order: parents before children, siblings in order.
  void ForEach(const std::function<void(TocTreeNode&)>& f) const;

 private:
  std::vector<std::unique_ptr<TocTreeNode>> roots_;
};

// An error that ends the reading of the whole table of contents; the nodes
// added before it stay.
class ETocError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FTocReader {
 public:
  static constexpr int MaxFolderDepth = 32;

  // Limits of one reading. Tables that name the same folders again and again
  // (no loop needed) would multiply the tree without end; past a limit the
  // reading ends with an error.
  std::size_t MaxNodes = 1'000'000;
  std::size_t MaxTocFiles = 10'000;
  std::uint64_t MaxTocBytes = 256u << 20;
  std::uint64_t MaxTocFileBytes = 64u << 20;  // one table file

  explicit FTocReader(TocTree& tree) : tree_(tree) {}

  const FMyConfig* Config = nullptr;  // THIS DEFAULTENCODE
  // Set by each toc.xml read: the last one read decides them.
  AnsiString Title;
  AnsiString HomePage;  // relative to the library folder; empty when none
  AnsiString EncodingName;
  std::int32_t EncodingCode = 0;
  // The library folder, held open: every table file is read through it. A
  // top-level read opens it unless it already holds that folder.
  HeldFolderPtr Folder;
  // A message for the user (a toc.xml whose root is not TOC).
  std::function<void(const AnsiString&)> OnMessage;
  // Opens the start page of the table's root node, at once.
  std::function<void(FNode*)> OnOpenHome;

  // Reads the table of contents of folder d (ending with a separator) under
  // parent. A top-level call (no read in progress) makes d the library
  // folder: paths that leave it count as missing. Throws ETocError.
  void ReadTocDirectory(TocTreeNode* parent, const AnsiString& d);
  void ReadTocXml(TocTreeNode* parent, const AnsiString& path);
  void ReadTocElements(const XmlNode& element, TocTreeNode* node, const AnsiString& directory);
  static bool IsDirectory(const AnsiString& path);

  const AnsiString& LibraryDirectory() const { return library_; }

 private:
  void readTocIni(TocTreeNode* parent, const AnsiString& d);
  // Whether a regular file / a folder of that path exists, found through
  // the held library when it lies in it.
  bool fileExists(const AnsiString& path) const;
  bool isDirectory(const AnsiString& path) const;
  // path itself when it stays inside the library folder, else empty.
  AnsiString inside(const AnsiString& path) const;
  TocTreeNode* addNode(TocTreeNode* parent, const AnsiString& caption, std::int32_t type,
                       const AnsiString& path);
  // The bytes of a table file, counted against the limits: opened through
  // the held library (in folder when no library read is in progress).
  // Throws ETocError past a limit.
  FileData readTocFile(const AnsiString& path, const AnsiString& folder);

  TocTree& tree_;
  AnsiString library_;
  std::vector<FileIdentity> chain_;  // folders being read, outermost first
  std::size_t nodes_ = 0;
  std::size_t tocFiles_ = 0;
  std::uint64_t tocBytes_ = 0;
  // The disk as one reading finds it: each folder listed and resolved once.
  mutable path::FolderCache folders_;
};

// Encoding code of a table-of-contents ENCODING name (upper case), or -1.
std::int32_t TocEncodingCode(const AnsiString& name);

}  // namespace kv
