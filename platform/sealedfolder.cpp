/*
 * Resolves and opens every file name relative to one held folder descriptor, using fdio's
 * beneath-opens. Find turns a GBK path into the on-disk relative name that the other methods take.
 * Most of those methods call openParent, which opens the folder holding the last component below
 * the held descriptor, or returns -2 for the held folder itself; an Fd wraps the result so a newly
 * opened descriptor closes on return. Lock files use open-file-description locks through
 * FileLock::Take, which owns the descriptor once the lock is held and closes it when taking fails.
 * Folder listings made by pick are kept in listings_ across look-ups.
 */
#include "sealedfolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "fdio.h"
#include "gbk.h"
#include "paths.h"
#include "replacefile.h"

namespace kv {

namespace {

// A descriptor this code opened, closed on leaving; -2 stands for the held
// folder's own, which is never closed here.
class Fd {
 public:
  // fd is -1 after a failed open, -2 for the held folder, or a descriptor this object closes.
  Fd(int fd, int held) : fd_(fd), held_(held) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_ == -2 ? held_ : fd_; }
  // True for -2 as well, so the held folder passes as opened.
  bool ok() const { return fd_ != -1; }

 private:
  int fd_;
  int held_;
};

FileFacts factsOfStat(const struct stat& st) {
  FileFacts f;
  f.regular = S_ISREG(st.st_mode);
  f.device = static_cast<std::uint64_t>(st.st_dev);
  f.inode = static_cast<std::uint64_t>(st.st_ino);
  f.size = static_cast<std::int64_t>(st.st_size);
  f.uid = st.st_uid;
  f.gid = st.st_gid;
  // Keeps the permission, set-id and sticky bits and drops the file type bits.
  f.mode = st.st_mode & 07777;
  return f;
}

bool existsAt(int dirFd, const std::string& name) {
  struct stat st;
  // Not following links means a dangling link still counts as something at the name.
  return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

FileLock& FileLock::operator=(FileLock&& o) noexcept {
  if (this != &o) {
    // The lock this object held is dropped before it takes over the other's descriptor.
    Release();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

FileLock::State FileLock::Take(int fd) {
  // Any earlier lock goes first, so a failed Take leaves nothing held.
  Release();
  if (fd < 0) return Failed;
  // An open-file-description lock: it belongs to this descriptor alone, so
  // no other close in the process lets it go, and it ends with the process.
  struct flock fl {};
  // The zeroed struct gives start 0 and length 0, meaning the whole file, and the zero pid that
  // these locks require.
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  int rc;
  while ((rc = ::fcntl(fd, F_OFD_SETLK, &fl)) != 0 && errno == EINTR) {
  }
  if (rc != 0) {
    // close may change errno, so the fcntl error is kept and restored for the caller.
    const int e = errno;
    ::close(fd);
    errno = e;
    // EAGAIN or EACCES means another open file description holds a conflicting lock.
    return e == EAGAIN || e == EACCES ? Busy : Failed;
  }
  fd_ = fd;
  return Held;
}

void FileLock::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::optional<FileFacts> FactsOf(int fd) {
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) return std::nullopt;
  return factsOfStat(st);
}

std::optional<std::string> SealedFolder::pick(int dirFd, const std::string& comp) const {
  for (std::string& form : path::diskForms(comp))
    if (existsAt(dirFd, form)) return form;
  // A listing taken for an earlier look-up serves this one while the folder
  // is unchanged: an entry naming thousands of pictures that are missing, or
  // written in another case, lists their folder once.
  auto names = listings_.namesOf(dirFd);
  // When the folder cannot be listed, namesOf gives nothing and the look-up fails.
  const std::string* m = names ? names->matchNoCase(comp) : nullptr;
  return m ? std::optional<std::string>(*m) : std::nullopt;
}

std::shared_ptr<const SealedFolder> SealedFolder::Open(std::string_view dirGbk) {
  if (path::hasNul(dirGbk)) {
    errno = EINVAL;
    return nullptr;
  }
  std::string text = path::withTrailingSep(std::string(dirGbk));
  // An empty path stays empty as text and opens the current folder.
  const std::string fs = path::toFs(text.empty() ? std::string(".") : text);
  // Readable, so that it can be listed and synced through the descriptor.
  const int fd = ::open(fs.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // The constructor is private, so std::make_shared cannot reach it.
  return std::shared_ptr<const SealedFolder>(new SealedFolder(fd, std::move(text)));
}

SealedFolder::~SealedFolder() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> SealedFolder::Find(std::string_view p) const {
  // A NUL byte would end a component for the kernel: "..\0" is no name.
  if (path::hasNul(p)) return std::nullopt;
  std::string rel;
  // The prefix is stripped only when something follows it; any other absolute path is refused.
  if (!text_.empty() && p.size() > text_.size() && p.compare(0, text_.size(), text_) == 0)
    rel = path::slashes(p.substr(text_.size()));
  else if (!p.empty() && p[0] != '/' && p[0] != '\\')
    rel = path::slashes(p);
  else
    return std::nullopt;
  std::vector<std::string> comps;
  // The bound includes rel.size() so the last component is visited; empty and "." components are
  // dropped. For example, "a/./../b/" gives ["b"], and "../x" is refused.
  for (std::size_t i = 0; i <= rel.size();) {
    std::size_t j = rel.find('/', i);
    if (j == std::string::npos) j = rel.size();
    std::string comp = rel.substr(i, j - i);
    i = j + 1;
    // With no link on the way, ".." is the folder before it, as written.
    if (comp == "..") {
      if (comps.empty()) return std::nullopt;
      comps.pop_back();
    } else if (!comp.empty() && comp != ".") {
      comps.push_back(std::move(comp));
    }
  }
  if (comps.empty()) return std::nullopt;
  std::string out;
  int cur = fd_;
  // owned is the descriptor this loop opened and must close; cur may instead be the held fd_,
  // which is never closed.
  int owned = -1;
  bool missing = false;
  for (std::size_t k = 0; k < comps.size(); ++k) {
    if (!out.empty()) out += '/';
    // Once one component is missing, none after it is looked up.
    std::optional<std::string> name = missing ? std::nullopt : pick(cur, comps[k]);
    if (!name) {
      missing = true;
      out += path::diskForms(comps[k]).front();
      continue;
    }
    out += *name;
    // The last component is not opened as a folder.
    if (k + 1 == comps.size()) break;
    // Matching goes on inside the folder found; one that cannot be entered
    // (a link, a file) leaves the rest as written, and the open then fails.
    const int next = fdio::openBeneath(cur, *name, O_RDONLY | O_DIRECTORY);
    // The previous folder is closed only after the next one has been opened from it.
    if (owned >= 0) ::close(owned);
    owned = next;
    if (next < 0) {
      missing = true;
      cur = -1;
    } else {
      cur = next;
    }
  }
  if (owned >= 0) ::close(owned);
  return out;
}

int SealedFolder::openParent(const std::string& fsRel, std::string& leaf) const {
  if (path::hasNul(fsRel)) {
    errno = EINVAL;
    return -1;
  }
  const std::size_t slash = fsRel.rfind('/');
  // A name with no slash lies in the held folder itself; an empty name gives an empty leaf, which
  // is how Files and Sync reach the folder.
  if (slash == std::string::npos) {
    leaf = fsRel;
    return -2;
  }
  leaf = fsRel.substr(slash + 1);
  // A name ending in a slash gives an empty leaf, which callers that need a leaf refuse.
  return fdio::openBeneath(fd_, fsRel.substr(0, slash), O_RDONLY | O_DIRECTORY);
}

ReadFile SealedFolder::OpenRead(const std::string& fsRel) const {
  return ReadFile::adopt(fdio::openRegularBeneath(fd_, fsRel, O_RDONLY));
}

WriteFile SealedFolder::OpenWrite(const std::string& fsRel) const {
  return WriteFile::adopt(fdio::openRegularBeneath(fd_, fsRel, O_RDWR));
}

FileData SealedFolder::ReadWhole(const std::string& fsRel, std::uint64_t maxBytes) const {
  ReadFile f = OpenRead(fsRel);
  if (!f.isOpen()) {
    FileData r;
    r.errnum = errno;
    r.error = std::strerror(r.errnum);
    return r;
  }
  return readWhole(f, maxBytes);
}

int SealedFolder::CreateNew(const std::string& fsRel) const {
  const int fd = fdio::openBeneath(fd_, fsRel, O_WRONLY | O_CREAT | O_EXCL, fdio::kNewFileMode);
  // If errno is unset, EIO is reported, so a failure is never returned as 0.
  if (fd < 0) return errno ? errno : EIO;
  return ::close(fd) == 0 ? 0 : errno;
}

WriteFile SealedFolder::CreateWith(const std::string& fsRel, std::uint32_t mode, const FileFacts& like) const {
  WriteFile f = WriteFile::adopt(fdio::openBeneath(fd_, fsRel, O_RDWR | O_CREAT | O_EXCL, mode));
  if (!f.isOpen()) return f;
  if (::geteuid() == 0) (void)!::fchown(f.fd(), like.uid, like.gid);
  // The mode is set again after creation because the umask narrowed it. If this fails, the file is
  // removed and f comes back closed with the fchmod errno.
  if (::fchmod(f.fd(), mode) != 0) {
    const int e = errno;
    f.close();
    Remove(fsRel);
    errno = e;
  }
  return f;
}

FileLock::State SealedFolder::TakeLockFile(const std::string& fsRel, const FileFacts& like,
                                           const std::function<bool(const FileFacts&)>& safe, FileLock& lock,
                                           std::optional<FileFacts>& found, int attempts) const {
  found.reset();
  // An existing regular file is opened first; a new one is made only when nothing is at the name.
  int fd = fdio::openRegularBeneath(fd_, fsRel, O_WRONLY);
  if (fd < 0 && errno == ENOENT) {
    // The file is made with owner write only and is widened below.
    fd = fdio::openBeneath(fd_, fsRel, O_WRONLY | O_CREAT | O_EXCL, 0200);
    if (fd >= 0) {
      // Root's would shut the owner of `like` out.
      if (::geteuid() == 0) (void)!::fchown(fd, like.uid, like.gid);
      // The group's write bit only for the file's own group.
      std::uint32_t mode = 0200 | (like.mode & 0002);
      // Group write is added only when like has it and the file's group is, or can be changed to,
      // like's group.
      struct stat st;
      if ((like.mode & 0020) && ::fstat(fd, &st) == 0 &&
          (st.st_gid == like.gid || ::fchown(fd, -1, like.gid) == 0))
        mode |= 0020;
      ::fchmod(fd, mode);
      SyncBeside(fsRel);
    } else if (errno == EEXIST) {
      // Another process made it between the two opens, so its file is opened instead.
      fd = fdio::openRegularBeneath(fd_, fsRel, O_WRONLY);
    }
  }
  // This is the errno of the last failing open, saved before the fact look-ups change it.
  const int e = errno;
  found = fd >= 0 ? FactsOf(fd) : Facts(fsRel);
  if (fd >= 0 && found && safe(*found)) {
    const FileLock::State state = lock.Take(fd);
    // Its holder removes the file before letting go: one taken after that
    // is no longer at the name, and the name's file is tried instead.
    const auto now = Facts(fsRel);
    // Busy and Failed return as they are, since Take has already closed fd; Held stands only while
    // the name still refers to the locked file.
    if (state != FileLock::Held || (now && now->SameFile(*found))) return state;
    lock.Release();
    // Releasing closes the descriptor. When no attempts are left, the result is Busy.
    return attempts > 1 ? TakeLockFile(fsRel, like, safe, lock, found, attempts - 1) : FileLock::Busy;
  }
  // Reached when the facts could not be read or safe refused the file.
  if (fd >= 0) ::close(fd);
  errno = e;
  return FileLock::Failed;
}

bool SealedFolder::WriteWhole(const std::string& fsRel, std::string_view bytes) const {
  std::string leaf;
  Fd dir(openParent(fsRel, leaf), fd_);
  if (!dir.ok() || leaf.empty()) return false;
  Replacement out;
  if (!out.open(dir.get(), leaf)) return false;
  // On a short write the new file is discarded, and the write's errno is kept for the caller.
  if (!fdio::writeAll(out.fd(), bytes.data(), bytes.size())) {
    const int e = errno;
    out.discard();
    errno = e;
    return false;
  }
  return out.commit();
}

bool SealedFolder::Remove(const std::string& fsRel) const {
  std::string leaf;
  Fd dir(openParent(fsRel, leaf), fd_);
  // A missing parent folder means the file is already gone.
  if (!dir.ok()) return errno == ENOENT;
  // Flags 0 makes unlinkat refuse a folder.
  return ::unlinkat(dir.get(), leaf.c_str(), 0) == 0 || errno == ENOENT;
}

std::vector<std::string> SealedFolder::FilesBeside(const std::string& fsRel) const {
  std::string leaf;
  Fd dir(openParent(fsRel, leaf), fd_);
  std::vector<std::string> files;
  if (!dir.ok()) return files;
  // A listing that fails gives no names.
  for (std::string& n : fdio::namesIn(dir.get()).value_or(std::vector<std::string>())) {
    struct stat st;
    // Names removed between the listing and the stat are skipped.
    if (::fstatat(dir.get(), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      files.push_back(std::move(n));
  }
  return files;
}

bool SealedFolder::SyncBeside(const std::string& fsRel) const {
  std::string leaf;
  Fd dir(openParent(fsRel, leaf), fd_);
  return dir.ok() && ::fsync(dir.get()) == 0;
}

bool SealedFolder::Exists(const std::string& fsRel) const {
  std::string leaf;
  Fd dir(openParent(fsRel, leaf), fd_);
  return dir.ok() && existsAt(dir.get(), leaf);
}

bool SealedFolder::SameFile(const std::string& fsRelA, const std::string& fsRelB) const {
  struct stat st[2];
  const std::string* names[2] = {&fsRelA, &fsRelB};
  for (int i = 0; i < 2; ++i) {
    std::string leaf;
    Fd dir(openParent(*names[i], leaf), fd_);
    // Both names must exist and have a leaf, or the answer is false.
    if (!dir.ok() || leaf.empty() || ::fstatat(dir.get(), leaf.c_str(), &st[i], AT_SYMLINK_NOFOLLOW) != 0)
      return false;
  }
  return st[0].st_dev == st[1].st_dev && st[0].st_ino == st[1].st_ino;
}

std::optional<FileFacts> SealedFolder::Facts(const std::string& fsRel) const {
  std::string leaf;
  Fd dir(openParent(fsRel, leaf), fd_);
  struct stat st;
  if (!dir.ok()) return std::nullopt;
  // An empty leaf names no file, so ENOENT is set by hand.
  if (leaf.empty()) {
    errno = ENOENT;
    return std::nullopt;
  }
  if (::fstatat(dir.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return factsOfStat(st);
}

FileLock::State SealedFolder::TryLock(const std::string& fsRel, FileLock& lock) const {
  const int fd = fdio::openRegularBeneath(fd_, fsRel, O_RDWR);
  // Once Take holds the lock, it owns fd.
  return fd < 0 ? FileLock::Failed : lock.Take(fd);
}

std::optional<std::string> SealedFolder::SetAside(const std::string& fsRel, const std::string& suffix) const {
  std::string leaf;
  Fd dir(openParent(fsRel, leaf), fd_);
  if (!dir.ok() || leaf.empty()) return std::nullopt;
  // folder keeps its trailing slash, so the result has fsRel's form. For example, "a/b.dic" with
  // suffix "bak" tries "a/b.dic.bak", then "a/b.dic.2.bak", up to ".100.bak".
  const std::string folder = fsRel.substr(0, fsRel.size() - leaf.size());
  for (int n = 1; n <= 100; ++n) {
    const std::string aside = leaf + (n == 1 ? "" : "." + std::to_string(n)) + "." + suffix;
    // Never over an earlier one: it may be the one the user wants.
    if (::renameat2(dir.get(), leaf.c_str(), dir.get(), aside.c_str(), RENAME_NOREPLACE) == 0) {
      ::fsync(dir.get());
      return folder + aside;
    }
    // EINVAL or ENOSYS means this file system lacks the no-replace rename.
    if (errno == EINVAL || errno == ENOSYS) {
      // A file system without the no-replace rename: look, then rename.
      if (existsAt(dir.get(), aside)) continue;
      // The errno test makes sure the look-up failed because nothing was there, not for another
      // error.
      if (errno != ENOENT || ::renameat(dir.get(), leaf.c_str(), dir.get(), aside.c_str()) != 0)
        return std::nullopt;
      ::fsync(dir.get());
      return folder + aside;
    }
    // EEXIST moves on to the next number; any other error ends the search.
    if (errno != EEXIST) return std::nullopt;
  }
  // All hundred names are taken.
  errno = EEXIST;
  return std::nullopt;
}

}  // namespace kv
