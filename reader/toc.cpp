/*
 * Builds the contents tree from the tables of a library folder. ReadTocDirectory decides which
 * table to read: on a top-level call it records the library, resets the counters and opens the
 * held folder; it skips folders already being read or nested too deep; then it reads toc.xml, or
 * toc.ini when there is no toc.xml. Both readers get their bytes through readTocFile, which counts
 * files and bytes against the limits, and add nodes through addNode, which counts nodes. Any node
 * path that leaves the library is stored as empty by inside(). Folder entries in toc.ini recurse
 * through ReadTocDirectory, while DIR elements in toc.xml recurse through ReadTocElements without
 * reading another table.
 */
#include "toc.h"

#include <cerrno>
#include <cstring>

#include "file.h"
#include "inifile.h"
#include "myconfig.h"
#include "paths.h"
#include "pathtext.h"
#include "readertexts.h"
#include "textline.h"
#include "xmldom.h"

namespace kv {
namespace {

AnsiString fromWide(const QString& s) {
  return gbk::fromQString(s);
}

// Returns the named attribute, or throws ETocError naming the element and the attribute, so a
// missing NAME, DIRNAME or FILE ends the whole read.
const QString& required(const XmlNode& e, const char* name) {
  const QString* v = e.attribute(QString::fromLatin1(name));
  if (!v) throw ETocError(fromWide(e.name) + " " + gbk::lit("缺少属性") + " " + name);
  return *v;
}

// The text of an ITEM: nothing, or exactly one text.
AnsiString itemText(const XmlNode& item) {
  if (item.children.empty()) return {};
  if (item.children.size() == 1 && item.children[0].kind == XmlNode::Text)
    return AnsiString(trimBlanks(oneLine(fromWide(item.children[0].text))));
  // Two or more children, or one child that is not text, end the read.
  throw ETocError("ITEM " + gbk::lit("的内容不是单一文本"));
}

}  // namespace

// The new node is owned by parent->Children, or by roots_ for a null parent; the returned raw
// pointer stays valid as long as the tree keeps that node.
TocTreeNode* TocTree::Add(TocTreeNode* parent, AnsiString text, int image, int selectedImage,
                          std::unique_ptr<FNode> data) {
  auto node = std::make_unique<TocTreeNode>();
  node->Text = std::move(text);
  node->ImageIndex = image;
  node->SelectedIndex = selectedImage;
  node->Parent = parent;
  node->Data = std::move(data);
  // The back-pointer lets the FNode find its own tree node.
  if (node->Data) node->Data->TreeNode = node.get();
  TocTreeNode* raw = node.get();
  (parent ? parent->Children : roots_).push_back(std::move(node));
  return raw;
}

void TocTree::ForEach(const std::function<void(TocTreeNode&)>& f) const {
  // Iterative, so a deep tree cannot exhaust the stack.
  std::vector<TocTreeNode*> stack;
  // Roots are pushed in reverse, and so are children below, so the first sibling is popped first;
  // with roots A and B, all of A's subtree is visited before B.
  for (auto it = roots_.rbegin(); it != roots_.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    TocTreeNode* n = stack.back();
    stack.pop_back();
    f(*n);
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
}

// A name's index in the table is its code, so "UTF-8" gives 2 and "UTF-16B" gives 4; the match is
// exact, which is why ReadTocXml upper-cases the name first.
std::int32_t TocEncodingCode(const AnsiString& name) {
  static const char* names[] = {"DEFAULT", "UTF-7", "UTF-8", "UTF-16", "UTF-16B"};
  for (std::int32_t i = 0; i < 5; ++i)
    if (name == names[i]) return i;
  return -1;
}

bool FTocReader::IsDirectory(const AnsiString& path) {
  return path::dirExists(path);
}

bool FTocReader::fileExists(const AnsiString& p) const {
  // When no folder is held, or the path lies outside it, the plain disk check is used.
  if (!Folder || !Folder->Holds(p)) return path::fileExists(p);
  // A table there that leads out of the library is one that cannot be
  // read, not a missing one.
  return Folder->FileExists(p) || errno == EACCES;
}

bool FTocReader::isDirectory(const AnsiString& p) const {
  return Folder && Folder->Holds(p) ? Folder->DirExists(p) : path::dirExists(p);
}

// With no library set, every path passes unchanged; otherwise p must begin with the library text,
// its remainder must pass staysInside, and isInside must accept it against the cached folders.
AnsiString FTocReader::inside(const AnsiString& p) const {
  if (library_.empty()) return p;
  if (p.compare(0, library_.size(), library_) != 0) return {};
  if (!path::staysInside(path::belowFolder(std::string_view(p).substr(library_.size())))) return {};
  // Nor through a link that leads out of it.
  return path::isInside(library_, p, &folders_) ? p : AnsiString();
}

TocTreeNode* FTocReader::addNode(TocTreeNode* parent, const AnsiString& caption, std::int32_t type,
                                 const AnsiString& p) {
  // The count is raised before the node is made, so the node that would pass MaxNodes throws
  // instead of being added.
  if (++nodes_ > MaxNodes) throw ETocError(gbk::lit("目录太大"));
  auto data = std::make_unique<FNode>();
  data->NodeType = type;
  data->Path = p;
  bool doc = type == FNode::Document;
  return tree_.Add(parent, caption, doc ? imgDocument : imgFolder, doc ? imgSelectedDocument : imgFolder,
                   std::move(data));
}

FileData FTocReader::readTocFile(const AnsiString& p, const AnsiString& folder) {
  // Opened below the held library, following no link that leads out.
  ReadFile file = Folder && Folder->Holds(p)
                      ? Folder->OpenFile(p)
                      : path::openInside(library_.empty() ? folder : library_, p, &folders_);
  FileData d;
  if (!file.isOpen()) {
    // errno is read at once, before any later call could change it.
    d.errnum = errno;
    d.error = std::strerror(d.errnum);
  }
  const std::int64_t size = file.size();
  // A non-positive size adds nothing, yet the file still counts toward MaxTocFiles below.
  if (size > 0) tocBytes_ += static_cast<std::uint64_t>(size);
  // The limits are checked before the bytes are read, so a table that breaks one throws without
  // being loaded; readWhole caps a single file at MaxTocFileBytes.
  if (++tocFiles_ > MaxTocFiles || tocBytes_ > MaxTocBytes) throw ETocError(p + ": " + gbk::lit("目录太大"));
  return file.isOpen() ? readWhole(file, MaxTocFileBytes) : d;
}

void FTocReader::ReadTocDirectory(TocTreeNode* parent, const AnsiString& d) {
  // An empty chain means no read is in progress, so this call starts a new reading.
  if (chain_.empty()) {
    library_ = d;
    nodes_ = tocFiles_ = 0;
    tocBytes_ = 0;
    folders_ = {};
    if (!Folder || Folder->Text() != path::withTrailingSep(d)) Folder = HeldFolder::Open(d);
  }
  // Past the depth limit the folder is left out silently rather than ending the read.
  if (static_cast<int>(chain_.size()) >= MaxFolderDepth) return;
  // A folder already being read (through ".", links or two tables naming
  // each other) is not read again.
  auto id = fileIdentity(path::toFs(d.empty() ? AnsiString(".") : d));
  if (!id) return;
  for (const FileIdentity& f : chain_)
    if (f == *id) return;
  chain_.push_back(*id);
  // The guard pops this folder on every exit, including an ETocError thrown below, so chain_
  // always holds exactly the folders still being read.
  struct Pop {
    std::vector<FileIdentity>& c;
    ~Pop() { c.pop_back(); }
  } pop{chain_};

  if (fileExists(d + "toc.xml"))
    ReadTocXml(parent, d + "toc.xml");
  else if (fileExists(d + "toc.ini"))
    readTocIni(parent, d);
}

void FTocReader::readTocIni(TocTreeNode* parent, const AnsiString& d) {
  // A table that cannot be read lists nothing.
  const FileData contents = readTocFile(d + "toc.ini", d);
  // An unreadable toc.ini gives an empty view, so only the folder node with the default title
  // appears.
  TIniFile ini(d + "toc.ini", contents.ok ? std::string_view(contents.bytes) : std::string_view());
  TocTreeNode* node = addNode(parent, ini.ReadString("this", "title", GetText(29)), FNode::Folder, inside(d));
  for (const AnsiString& name : ini.ReadSectionKeys("toc")) {
    if (name.empty()) continue;
    AnsiString target = d + name;
    // Only a name that leads to a folder inside the library recurses; anything else, including a
    // folder outside it, becomes a document node whose stored path inside() makes empty.
    if (!inside(target).empty() && isDirectory(target)) {
      ReadTocDirectory(node, withTrailingSep(target));
    } else {
      addNode(node, ini.ReadString("toc", name, ""), FNode::Document, inside(target));
    }
  }
}

void FTocReader::ReadTocXml(TocTreeNode* parent, const AnsiString& p) {
  AnsiString r = path::dirOf(p);
  const FileData bytes = readTocFile(p, r);
  // Unlike toc.ini, a toc.xml that cannot be read ends the whole reading.
  if (!bytes.ok) throw ETocError(p + ": " + bytes.error);
  XmlDocument doc = parseXml(QByteArray(bytes.bytes.data(), static_cast<qsizetype>(bytes.bytes.size())));
  if (!doc.ok) throw ETocError(p + ": " + fromWide(doc.error));
  const XmlNode& root = doc.root;
  if (root.name != QLatin1String("TOC")) {
    if (OnMessage) OnMessage(GetText(28));
    return;
  }
  Title = fromWide(required(root, "NAME"));
  const QString* home = root.attribute(QStringLiteral("HOME"));
  HomePage = home ? fromWide(*home) : AnsiString();
  // A start page outside the library counts as missing.
  const AnsiString base = library_.empty() ? r : library_;
  // The start page is checked against the library, or against the table's own folder when no
  // library is set.
  if (!path::staysInside(path::belowFolder(HomePage)) || !path::isInside(base, base + HomePage, &folders_))
    HomePage.clear();
  const QString* enc = root.attribute(QStringLiteral("ENCODING"));
  if (enc) {
    EncodingName = gbk::upper(fromWide(*enc));
    std::int32_t code = TocEncodingCode(EncodingName);
    // For an unknown name, EncodingName keeps that name while EncodingCode keeps its earlier
    // value.
    if (code >= 0) EncodingCode = code;
  } else {
    std::int32_t code = Config ? Config->DefaultEncode : 0;
    // With no ENCODING attribute, the name is the default code written as a number, such as "0".
    EncodingName = std::to_string(code);
    EncodingCode = code;
  }

  TocTreeNode* node = addNode(parent, Title, FNode::Folder, inside(r));
  ReadTocElements(root, node, r);
  // The start page opens only after the whole subtree has been added.
  if (!HomePage.empty() && OnOpenHome) OnOpenHome(node->Data.get());
}

void FTocReader::ReadTocElements(const XmlNode& e, TocTreeNode* node, const AnsiString& c) {
  for (const XmlNode& child : e.children) {
    if (child.kind != XmlNode::Element) continue;
    if (child.name == QLatin1String("DIR")) {
      AnsiString caption = fromWide(required(child, "NAME"));
      // Each DIR's folder becomes the base for the paths of the items nested in it, so a FILE
      // inside DIR "a" inside DIR "b" resolves under c + "b/a/".
      AnsiString sub = c + fromWide(required(child, "DIRNAME")) + PathSep;
      TocTreeNode* n = addNode(node, caption, FNode::Folder, inside(sub));
      ReadTocElements(child, n, sub);
    } else if (child.name == QLatin1String("ITEM")) {
      AnsiString caption = itemText(child);
      AnsiString file = fromWide(required(child, "FILE"));
      addNode(node, caption, FNode::Document, inside(c + file));
    }
  }
}

}  // namespace kv
