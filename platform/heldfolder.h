#pragma once
// A folder held open by descriptor while it is in use (a library, the
// rare-character folder, a dictionary's folder). Every file below it is
// opened relative to that descriptor, so a folder renamed or swapped for a
// link after the folder was opened cannot lead a read elsewhere.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "file.h"
#include "folderlistings.h"

namespace kv {

namespace path {
class FolderNames;
}

class HeldFolder {
 public:
  // Opens the folder a GBK path text names (found as path::toFs finds it).
  // Null (errno set) when it is not a folder or cannot be opened.
  static std::shared_ptr<const HeldFolder> Open(std::string_view dirGbk);

  ~HeldFolder();
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  int fd() const { return fd_; }
  // The GBK text it was opened as, ending with a separator.
  const std::string& Text() const { return text_; }

  // The part of a GBK path below this folder: the path without the folder's
  // own text in front (a relative path is taken as is); nothing when the
  // path does not start with the folder's text.
  std::optional<std::string> Below(std::string_view pathGbk) const;
  // Whether a GBK path is written as one below this folder: it starts with
  // Text() (or is relative, for a folder opened as the current one).
  bool Holds(std::string_view pathGbk) const;

  // Opens for reading the regular file that a GBK path names below this
  // folder (relative, or starting with Text()). Each component is found on
  // its own: its UTF-8 form, its raw GBK bytes, then either ignoring case.
  // Links are followed only while they stay inside the folder. Never blocks
  // (a pipe, device or socket is refused). Not open when refused: errno
  // EACCES for a path that leads out or holds a NUL byte, ENOENT when
  // missing, EISDIR when not a regular file. Safe to call from several
  // threads at once.
  ReadFile OpenFile(std::string_view pathGbk) const;

  // Whether a regular file / a folder of that path exists below the folder,
  // found as OpenFile finds it.
  bool FileExists(std::string_view pathGbk) const;
  bool DirExists(std::string_view pathGbk) const;

  // OpenFile, after creating the file empty (by its UTF-8 name) when no
  // name of it exists; its folder must exist.
  ReadFile OpenOrCreateFile(std::string_view pathGbk) const;

  // How many symbolic links one look-up follows at most (then ELOOP).
  static constexpr int MaxLinks = 40;
  // Folder levels a path may go down (a library nests a few dozen at most).
  static constexpr std::size_t MaxDepth = 256;

 private:
  enum class Want { Read, Create, File, Folder };
  HeldFolder(int fd, std::string text) : fd_(fd), text_(std::move(text)) {}
  // Finds the path below the folder component by component and opens its
  // end: for Read and Create for reading, else as a path only. -1 (errno
  // set) when refused or missing.
  int walk(std::string_view pathGbk, Want want) const;
  // The remainder below this folder of an absolute link target that names
  // a place in it, by the path the folder has now or the one it was opened
  // by; nothing when it names a place elsewhere.
  std::optional<std::string> belowRoot(std::string_view target) const;

  int fd_ = -1;
  std::string text_;
  std::string rootReal_, rootGiven_;  // file-system paths, no trailing "/"

  FolderListings listings_;
};

using HeldFolderPtr = std::shared_ptr<const HeldFolder>;

}  // namespace kv
