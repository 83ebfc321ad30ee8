/*
 * Decides which local files a document page may load, and serves them by address. Addresses are
 * built by pageurl::Make from this instance's token, an area and a path, and Open parses them
 * back, answering only those that carry the same token. There are five areas: page parts held in
 * memory by SetPage, the library and qz folders set by AllowLibrary and AllowQz, and the single
 * background and document files. One mutex guards these places; Open copies the folder it needs
 * under the lock and opens the file after releasing it.
 */
#include "pageaccess.h"

#include <cerrno>

#include "pageurl.h"
#include "paths.h"

namespace kv {
namespace {

using namespace pagearea;

// The part of a GBK path below a held folder, when it stays there by its text.
std::optional<std::string> below(const HeldFolderPtr& folder, const std::string& gbkPath) {
  if (!folder) return std::nullopt;
  // A path is used only when it lies below the folder by its text, is not empty and does not climb
  // out.
  std::optional<std::string> rel = folder->Below(path::slashes(gbkPath));
  if (!rel || rel->empty() || !path::staysInside(*rel)) return std::nullopt;
  return std::string(path::belowFolder(*rel));
}

FPageReply fileReply(const HeldFolderPtr& folder, const std::string& rel) {
  FPageReply r;
  if (!folder || rel.empty() || !path::staysInside(rel)) return r;
  r.file = folder->OpenFile(rel);
  r.name = rel;
  // errno is read right after OpenFile, so a missing file is told apart from other failures, which
  // leave the reply's kind as constructed.
  if (r.file.isOpen())
    r.kind = FPageReply::File;
  else if (errno == ENOENT)
    r.kind = FPageReply::Missing;
  return r;
}

}  // namespace

// The token is fixed for the instance's life, so addresses stay valid across Clear.
FPageAccess::FPageAccess() : token_(pageurl::NewToken()) {}

void FPageAccess::Clear() {
  std::lock_guard lock(mutex_);
  library_.reset();
  qz_.reset();
  background_ = {};
  document_ = {};
  pageName_.clear();
  parts_.clear();
}

void FPageAccess::AllowLibrary(HeldFolderPtr folder) {
  std::lock_guard lock(mutex_);
  library_ = std::move(folder);
}

void FPageAccess::AllowQz(HeldFolderPtr folder) {
  std::lock_guard lock(mutex_);
  qz_ = std::move(folder);
}

// Splits the path into a held folder and a file name. An empty name or a folder that cannot be
// opened gives an empty area, which Address and Open never match.
FPageAccess::FFileArea FPageAccess::fileArea(const std::string& gbkPath) {
  FFileArea a;
  const std::string p = path::slashes(gbkPath);
  a.name = path::nameOf(p);
  if (a.name.empty()) return {};
  a.folder = HeldFolder::Open(path::dirOf(p));
  if (!a.folder) return {};
  a.text = p;
  return a;
}

void FPageAccess::AllowBackground(const std::string& gbkPath) {
  FFileArea a = fileArea(gbkPath);
  // The folder is opened before the lock is taken, so opening it never holds the mutex.
  std::lock_guard lock(mutex_);
  background_ = std::move(a);
}

void FPageAccess::AllowDocument(const std::string& gbkPath) {
  FFileArea a = fileArea(gbkPath);
  std::lock_guard lock(mutex_);
  document_ = std::move(a);
}

void FPageAccess::SetPage(const std::string& name, std::shared_ptr<const std::string> bytes) {
  std::vector<std::shared_ptr<const std::string>> parts;
  if (bytes) parts.push_back(std::move(bytes));
  SetPage(name, std::move(parts));
}

void FPageAccess::SetPage(const std::string& name, std::vector<std::shared_ptr<const std::string>> parts) {
  std::lock_guard lock(mutex_);
  // An empty list also drops the name, so PageAddress then returns nothing.
  pageName_ = parts.empty() ? std::string() : name;
  parts_ = std::move(parts);
}

std::shared_ptr<const std::string> FPageAccess::partNamed(const std::string& name) const {
  // The caller must hold mutex_; parts are found by comparing names, with no lookup table.
  for (std::size_t i = 0; i < parts_.size(); ++i)
    if (name == PagePartName(pageName_, i)) return parts_[i];
  return nullptr;
}

std::string PagePartName(const std::string& pageName, std::size_t index) {
  // Index 0 keeps the name, and later parts put "-" and their 1-based number before the extension:
  // "page.html" at index 2 gives "page-3.html", and "page" at index 1 gives "page-2".
  if (index == 0) return pageName;
  const std::size_t dot = pageName.rfind('.');
  const std::size_t stem = dot == std::string::npos ? pageName.size() : dot;
  return pageName.substr(0, stem) + "-" + std::to_string(index + 1) + pageName.substr(stem);
}

std::string FPageAccess::Address(const std::string& gbkPath) const {
  std::lock_guard lock(mutex_);
  const std::string p = path::slashes(gbkPath);
  // The single files are compared by exact text before the folders are tried, and qz comes before
  // the library.
  if (document_.folder && p == document_.text) return pageurl::Make(token_, kDocument, document_.name);
  if (background_.folder && p == background_.text)
    return pageurl::Make(token_, kBackground, background_.name);
  if (auto rel = below(qz_, p)) return pageurl::Make(token_, kQz, *rel);
  if (auto rel = below(library_, p)) return pageurl::Make(token_, kLibrary, *rel);
  return {};
}

std::string FPageAccess::PageAddress() const {
  std::lock_guard lock(mutex_);
  return parts_.empty() ? std::string() : pageurl::Make(token_, kPage, pageName_);
}

bool FPageAccess::IsPageAddress(const QUrl& url) const {
  const std::optional<pageurl::Parts> parts = pageurl::Parse(url);
  // Parsing is done before the lock is taken; only the part lookup needs it.
  if (!parts || parts->Token != token_ || parts->Area != kPage) return false;
  std::lock_guard lock(mutex_);
  return partNamed(parts->Path) != nullptr;
}

bool FPageAccess::Allows(const QUrl& url) const {
  const QString scheme = url.scheme().toLower();
  // Only the scheme and token are checked here; the area and path are checked by Open.
  if (scheme == "about" || scheme == "data") return true;
  return scheme == QLatin1String(pageurl::kScheme) && url.host().toStdString() == token_;
}

FPageReply FPageAccess::Open(const QUrl& url) const {
  const std::optional<pageurl::Parts> parts = pageurl::Parse(url);
  if (!parts || parts->Token != token_) return {};
  // What the places are now; the files are opened outside the lock.
  HeldFolderPtr folder;
  std::string rel = parts->Path;
  {
    std::lock_guard lock(mutex_);
    // Page parts are answered from memory while the lock is still held.
    if (parts->Area == kPage) {
      FPageReply r;
      if ((r.bytes = partNamed(rel))) {
        r.kind = FPageReply::Bytes;
        r.name = rel;
      }
      return r;
    }
    if (parts->Area == kLibrary) {
      folder = library_;
    } else if (parts->Area == kQz) {
      folder = qz_;
    } else if (parts->Area == kBackground || parts->Area == kDocument) {
      const FFileArea& a = parts->Area == kBackground ? background_ : document_;
      // A single-file area answers only its own file name.
      if (rel != a.name) return {};
      folder = a.folder;
    }
  }
  // An unknown area leaves folder empty, which gives an empty reply.
  return fileReply(folder, rel);
}

}  // namespace kv
