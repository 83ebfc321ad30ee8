#pragma once
// A folder held open by descriptor while it is in use (a library, the
// rare-character folder, a dictionary's folder). Every file below it is
// opened relative to that descriptor, so a folder renamed or swapped for a
// link after the folder was opened cannot lead a read elsewhere.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "file.h"

namespace kv {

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

  // Opens for reading the regular file that a GBK path names below this
  // folder (relative, or starting with Text()). Each component is found on
  // its own: its UTF-8 form, its raw GBK bytes, then either ignoring case.
  // Links are followed only while they stay inside the folder. Never blocks
  // (a pipe, device or socket is refused). Not open when refused: errno
  // EACCES for a path that leads out, ENOENT when missing, EISDIR when not a
  // regular file. Safe to call from several threads at once.
  ReadFile OpenFile(std::string_view pathGbk) const;

  // Whether a regular file / a folder of that path exists below the folder,
  // found as OpenFile finds it.
  bool FileExists(std::string_view pathGbk) const;
  bool DirExists(std::string_view pathGbk) const;

 private:
  HeldFolder(int fd, std::string text) : fd_(fd), text_(std::move(text)) {}
  int fd_ = -1;
  std::string text_;
};

using HeldFolderPtr = std::shared_ptr<const HeldFolder>;

}  // namespace kv
