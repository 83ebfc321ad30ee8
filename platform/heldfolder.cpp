#include "heldfolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <vector>

#include "fdio.h"
#include "paths.h"

namespace kv {

namespace {

// One component still to find: from the path asked for (a GBK text, found
// as toFs finds names), or from a link's target (bytes on disk, exact).
struct Component {
  std::string name;
  bool disk = false;
};

// Puts the components of p in front of what is still to find, in order;
// empty ones and "." name no step.
void putFront(std::deque<Component>& todo, std::string_view p, bool disk) {
  std::vector<Component> parts;
  std::size_t i = 0;
  while (i <= p.size()) {
    std::size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    const std::string_view c = p.substr(i, j - i);
    if (!c.empty() && c != ".") parts.push_back({std::string(c), disk});
    i = j + 1;
  }
  todo.insert(todo.begin(), parts.begin(), parts.end());
}

// The folders entered below the held one; each closed when left.
class FolderStack {
 public:
  explicit FolderStack(int root) : root_(root) {}
  ~FolderStack() { toRoot(); }
  FolderStack(const FolderStack&) = delete;
  FolderStack& operator=(const FolderStack&) = delete;
  int top() const { return fds_.empty() ? root_ : fds_.back(); }
  std::size_t depth() const { return fds_.size(); }
  void push(int fd) { fds_.push_back(fd); }
  // False at the held folder: ".." there would climb out.
  bool pop() {
    if (fds_.empty()) return false;
    ::close(fds_.back());
    fds_.pop_back();
    return true;
  }
  void toRoot() {
    for (int fd : fds_) ::close(fd);
    fds_.clear();
  }

 private:
  int root_;
  std::vector<int> fds_;
};

// The target of the link dirFd/name (name empty: dirFd is the link).
bool readLink(int dirFd, const std::string& name, std::string& target) {
  target.assign(4096, '\0');
  const ssize_t n = ::readlinkat(dirFd, name.c_str(), target.data(), target.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return false;
  target.resize(static_cast<std::size_t>(n));
  return true;
}

std::string withoutTrailingSlash(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

}  // namespace

std::shared_ptr<const HeldFolder> HeldFolder::Open(std::string_view dirGbk) {
  if (path::hasNul(dirGbk)) {
    errno = EINVAL;
    return nullptr;
  }
  std::string text = path::withTrailingSep(std::string(dirGbk));
  const std::string fs = path::toFs(text.empty() ? std::string(".") : text);
  const int fd = ::open(fs.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::shared_ptr<HeldFolder> held(new HeldFolder(fd, std::move(text)));
  // Only to read absolute links that name a place inside: the folder is
  // never opened by these paths again.
  held->rootReal_ = withoutTrailingSlash(fdio::realPathOf(fd));
  std::error_code ec;
  const std::filesystem::path given = std::filesystem::absolute(fs, ec);
  if (!ec) held->rootGiven_ = withoutTrailingSlash(given.lexically_normal().string());
  if (held->rootGiven_ == held->rootReal_) held->rootGiven_.clear();
  return held;
}

HeldFolder::~HeldFolder() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> HeldFolder::Below(std::string_view p) const {
  if (!text_.empty() && p.compare(0, text_.size(), text_) == 0) return std::string(p.substr(text_.size()));
  if (!p.empty() && (p[0] == '/' || p[0] == '\\')) return std::nullopt;
  return std::string(p);
}

bool HeldFolder::Holds(std::string_view p) const {
  if (text_.empty()) return p.empty() || (p[0] != '/' && p[0] != '\\');
  return p.compare(0, text_.size(), text_) == 0;
}

std::optional<std::string> HeldFolder::belowRoot(std::string_view target) const {
  for (const std::string* root : {&rootReal_, &rootGiven_}) {
    if (root->empty()) continue;  // not known
    if (*root == "/") return std::string(target);
    if (target.compare(0, root->size(), *root) == 0 &&
        (target.size() == root->size() || target[root->size()] == '/'))
      return std::string(target.substr(root->size()));
  }
  return std::nullopt;
}

int HeldFolder::walk(std::string_view p, Want want) const {
  auto rel = Below(p);
  // A NUL byte would end a component for the kernel: "..\0" is no name.
  if (!rel || path::hasNul(p) || !path::staysInside(*rel)) {
    errno = EACCES;
    return -1;
  }
  std::deque<Component> todo;
  putFront(todo, path::slashes(*rel), false);
  FolderStack folders(fd_);
  int links = 0;
  bool created = false;
  while (!todo.empty()) {
    const Component c = std::move(todo.front());
    todo.pop_front();
    if (c.name == "..") {
      if (!folders.pop()) {
        errno = EACCES;
        return -1;
      }
      continue;
    }
    const bool last = todo.empty();
    const bool read = last && (want == Want::Read || want == Want::Create);
    const int dir = folders.top();
    // The names this component may have, tried in turn; the listing only
    // when none of its own forms exists.
    std::vector<std::string> forms = c.disk ? std::vector<std::string>{c.name} : path::diskForms(c.name);
    bool listed = c.disk;
    int fd = -1, err = ENOENT;
    std::string name;
    for (std::size_t k = 0;; ++k) {
      if (k == forms.size()) {
        if (listed) break;
        listed = true;
        auto names = listings_.namesOf(dir);
        const std::string* m = names ? names->matchNoCase(c.name) : nullptr;
        if (!m || std::find(forms.begin(), forms.end(), *m) != forms.end()) break;
        forms.push_back(*m);
      }
      // Never through a link (each is judged below), never waiting on a
      // pipe or a device.
      fd = read ? ::openat(dir, forms[k].c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)
                : ::openat(dir, forms[k].c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
      err = fd < 0 ? errno : 0;
      if (fd >= 0 || err != ENOENT) {
        name = forms[k];
        break;
      }
    }
    if (fd < 0 && err == ENOENT && want == Want::Create && last && !created && !c.disk) {
      created = true;
      const int made =
          ::openat(dir, forms[0].c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
      if (made >= 0) ::close(made);
      todo.push_front(c);
      continue;
    }
    std::string target;
    if (fd < 0) {
      // A link met by the open for reading; a socket refuses every open.
      if (err != ELOOP || !readLink(dir, name, target)) {
        errno = err == ENXIO ? EISDIR : err;
        return -1;
      }
    } else {
      struct stat st;
      if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
      }
      if (S_ISLNK(st.st_mode)) {
        const bool ok = readLink(fd, "", target);
        ::close(fd);
        if (!ok) {
          errno = ENOENT;
          return -1;
        }
      } else if (!last) {
        if (!S_ISDIR(st.st_mode)) {
          ::close(fd);
          errno = ENOENT;
          return -1;
        }
        // Each level holds a descriptor until the walk ends: a hostile depth
        // must not use up the process's descriptors for other threads.
        if (folders.depth() >= MaxDepth) {
          ::close(fd);
          errno = ENAMETOOLONG;
          return -1;
        }
        folders.push(fd);
        continue;
      } else {
        const bool fits = want == Want::Folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
        if (!fits) {
          ::close(fd);
          errno = want == Want::Folder ? ENOTDIR : EISDIR;
          return -1;
        }
        if (read) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
      }
    }
    // A link: its target is found from here, as the kernel would, but only
    // while it stays inside the held folder.
    if (++links > MaxLinks) {
      errno = ELOOP;
      return -1;
    }
    if (target.empty()) {
      errno = ENOENT;
      return -1;
    }
    if (target[0] == '/') {
      auto below = belowRoot(target);
      if (!below) {
        errno = EACCES;
        return -1;
      }
      folders.toRoot();
      putFront(todo, *below, true);
    } else {
      putFront(todo, target, true);
    }
  }
  // The path ends at a folder (empty, "a/..", a link to ".").
  if (want != Want::Folder) {
    errno = EISDIR;
    return -1;
  }
  return ::fcntl(folders.top(), F_DUPFD_CLOEXEC, 0);
}

ReadFile HeldFolder::OpenFile(std::string_view p) const {
  const int fd = walk(p, Want::Read);
  return fd < 0 ? ReadFile() : ReadFile::adopt(fd);
}

ReadFile HeldFolder::OpenOrCreateFile(std::string_view p) const {
  const int fd = walk(p, Want::Create);
  return fd < 0 ? ReadFile() : ReadFile::adopt(fd);
}

bool HeldFolder::FileExists(std::string_view p) const {
  const int fd = walk(p, Want::File);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool HeldFolder::DirExists(std::string_view p) const {
  const int fd = walk(p, Want::Folder);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace kv
