#pragma once
// What a shown page may load, and the addresses it loads it by. A view's
// pages are served through the program's own scheme (pageurl.h) under the
// view's token, from a few places: its library, the rare-character folder,
// the background picture, its document when that lies outside the library,
// and the page built from a text, held in memory. Every file is opened below
// a folder held open, at the moment it is asked for: the page engine is
// never handed a path.
#include <QUrl>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "file.h"
#include "heldfolder.h"

namespace kv {

// The places of a view's addresses, the first component of their path.
namespace pagearea {
inline constexpr char kLibrary[] = "lib";
inline constexpr char kQz[] = "qz";
inline constexpr char kBackground[] = "bk";
inline constexpr char kDocument[] = "doc";
inline constexpr char kPage[] = "page";
}  // namespace pagearea

// What a request of the page is answered with.
struct FPageReply {
  enum Kind { Refused, Missing, File, Bytes };
  Kind kind = Refused;
  ReadFile file;                             // File: opened below its place
  std::shared_ptr<const std::string> bytes;  // Bytes: the page held
  std::string name;                          // the name served (its type)
};

class FPageAccess {
 public:
  FPageAccess();  // with a token of its own
  const std::string& Token() const { return token_; }

  // Nothing may load any more.
  void Clear();
  // Folders every file below which may load; null ones are ignored.
  void AllowLibrary(HeldFolderPtr folder);
  void AllowQz(HeldFolderPtr folder);
  // Single files (GBK paths), each found below its folder, held from now on.
  void AllowBackground(const std::string& gbkPath);
  void AllowDocument(const std::string& gbkPath);
  // The page made from a text, served from these bytes under its name.
  void SetPage(const std::string& name, std::shared_ptr<const std::string> bytes);
  // The same for a page served in parts: the first under the name, each
  // other under PagePartName.
  void SetPage(const std::string& name, std::vector<std::shared_ptr<const std::string>> parts);

  // The address of a GBK path in one of the places; empty when it lies in
  // none (or climbs out of one by its text).
  std::string Address(const std::string& gbkPath) const;
  // The address of the page held; empty when none.
  std::string PageAddress() const;
  // Whether the address is the page held or one of its parts.
  bool IsPageAddress(const QUrl& url) const;

  // Whether a request for the address may go ahead: one of this view's own
  // addresses, or "about:" and "data:", which read nothing. Every other
  // address, a file's among them, is refused.
  bool Allows(const QUrl& url) const;
  // Answers a request of this view's scheme: the file opened below its
  // place (a regular file only, never waiting on a pipe), the page held, or
  // a refusal.
  FPageReply Open(const QUrl& url) const;

 private:
  struct FFileArea {
    HeldFolderPtr folder;  // its folder
    std::string text;      // the whole path as given
    std::string name;      // its name below the folder
  };
  static FFileArea fileArea(const std::string& gbkPath);

  const std::string token_;
  mutable std::mutex mutex_;  // the engine may ask from another thread
  HeldFolderPtr library_, qz_;
  FFileArea background_, document_;
  std::string pageName_;
  std::vector<std::shared_ptr<const std::string>> parts_;
  // The part served under a name of the page area; null when none.
  std::shared_ptr<const std::string> partNamed(const std::string& name) const;
};

// The name part `index` (from 0) of a page is served under: the page's own
// for the first, "kirvan_3-2.html" for the second of "kirvan_3.html".
std::string PagePartName(const std::string& pageName, std::size_t index);

}  // namespace kv
