#pragma once
// A named block of shared memory between the processes of one user, the
// stand-in for a named block backed by the page file: a file of that name
// in the user's session folder (sessionfolder.h), mode 0600, mapped shared.
// Only our own private regular file counts; anything else found under the
// name (a link, another user's file) is never used, and a creator replaces
// it.
//
// A block lives while its creator holds an open-file-description lock on it.
// The kernel drops that lock when the creator ends, even when it is killed,
// so a block without a lock holder counts as absent, and the next creator
// replaces it. Descriptors are close-on-exec: a program we start never keeps
// a block alive.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

class SharedBlock {
 public:
  enum class Status {
    Ok,      // created (create) or opened (open)
    Exists,  // create: a live block of that name exists already
    Absent,  // open: no live block of that name
    Failed,  // a system call failed, or the object is not ours
  };

  SharedBlock() = default;
  ~SharedBlock() { close(); }
  SharedBlock(const SharedBlock&) = delete;
  SharedBlock& operator=(const SharedBlock&) = delete;

  // The block's file: "kvblock-" and the name's bytes in the session
  // folder, those outside [A-Za-z0-9_.-] written as %XX; nothing without a
  // session folder.
  static std::optional<std::string> filePath(std::string_view name);

  // Creates a new block of size zeroed bytes and becomes its creator (Ok).
  // When a live block of that name exists: Exists, and with keepExisting the
  // existing block stays open (not mapped, not owned), else nothing is open.
  // Anything held before is released first.
  Status create(std::string_view name, std::size_t size, bool keepExisting);
  // Opens the live block of that name. Anything held before is released.
  Status open(std::string_view name);

  // Maps the whole block (its size as it is now); false when that fails or
  // the block is empty. A view mapped before is unmapped first.
  bool map(bool writable);
  void unmap();
  // Unmaps and closes; the creator removes the name first, so the block is
  // gone for everyone who looks it up afterwards.
  void close();

  bool isOpen() const { return fd_ >= 0; }
  bool isOwner() const { return owner_; }
  bool isMapped() const { return view_ != nullptr; }
  bool isWritable() const { return writable_; }
  unsigned char* data() const { return static_cast<unsigned char*>(view_); }
  std::size_t size() const { return size_; }  // of the mapped view

 private:
  int fd_ = -1;
  bool owner_ = false;
  void* view_ = nullptr;
  std::size_t size_ = 0;
  bool writable_ = false;
  std::string path_;
};

}  // namespace kv
