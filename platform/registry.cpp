#include "registry.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "appdirs.h"
#include "file.h"
#include "gbk.h"
#include "paths.h"
#include "writefile.h"

namespace kv {

namespace {

// A key's file never grows near this; anything larger is damage.
constexpr std::uint64_t kMaxKeyFile = 16u << 20;
constexpr std::string_view kHeader = "KVREG 1\n";

std::string envOr(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

const char kHex[] = "0123456789ABCDEF";

// Bytes below 0x20, "%" and DEL become %XX, so that tab and line end can
// separate fields and lines whatever the bytes are.
void appendEscaped(std::string& out, std::string_view s) {
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == '%' || c == 0x7F) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool unescape(std::string_view s, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size()) return false;
    int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

// A key path's file: each component in lower case with every byte outside
// [a-z0-9_-] as %XX (so "..", "/" and NUL cannot leave the root), the last
// one with ".reg" added.
std::optional<std::string> keyFile(const std::string& root, std::string_view key) {
  std::string out = root;
  bool any = false;
  std::size_t pos = 0;
  while (pos <= key.size()) {
    // "\" is a separator only as a single-byte character.
    std::size_t end = pos;
    while (end < key.size() && key[end] != '\\' && key[end] != '/') end = gbk::nextChar(key, end);
    std::string part = gbk::lower(key.substr(pos, end - pos));
    if (!part.empty()) {
      out += '/';
      for (char ch : part) {
        auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
          out += ch;
        } else {
          out += '%';
          out += kHex[c >> 4];
          out += kHex[c & 15];
        }
      }
      any = true;
    }
    pos = end + 1;
  }
  if (!any) return std::nullopt;
  return out + ".reg";
}

// How long a writer waits for the lock that another holds. A program of
// the user's that hangs or is stopped while holding it must not hold up a
// start or a close for good.
constexpr std::chrono::milliseconds kLockWait{2000};

// Set when a wait gave up; until a write is made again, writers only try
// the lock, so that a start or a close with many values waits once.
std::atomic<bool> lockGaveUp{false};

void wakeUp(int) {}

// The signal that ends a wait for the lock (its handler does nothing and
// does not restart the wait); 0 when another part of the process has it.
int wakeSignal() {
  static const int sig = [] {
    const int s = SIGRTMAX - 2;
    struct sigaction old {};
    if (::sigaction(s, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL)
      return 0;
    struct sigaction sa {};
    sa.sa_handler = wakeUp;
    sigemptyset(&sa.sa_mask);
    return ::sigaction(s, &sa, nullptr) == 0 ? s : 0;
  }();
  return sig;
}

// Takes the lock on fd, waiting at most `limit`: 0, or -1 (errno;
// EWOULDBLOCK when the time ran out). The wait is the kernel's, so waiters
// are woken as holders let go, and a timer on this thread ends it.
int lockWithin(int fd, std::chrono::milliseconds limit) {
  // A timer of 0 would never fire.
  if (limit <= std::chrono::milliseconds::zero()) return ::flock(fd, LOCK_EX | LOCK_NB);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const int sig = wakeSignal();
  timer_t timer{};
  sigevent ev{};
  ev.sigev_notify = SIGEV_THREAD_ID;
  ev.sigev_signo = sig;
  ev._sigev_un._tid = ::gettid();  // sigev_notify_thread_id, which this C library does not name
  if (sig == 0 || ::timer_create(CLOCK_MONOTONIC, &ev, &timer) != 0) {
    // No timer: asked again and again until the time is up.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EINTR && errno != EWOULDBLOCK) return -1;
      if (std::chrono::steady_clock::now() >= deadline) return errno = EWOULDBLOCK, -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }
  sigset_t wake, mask;
  sigemptyset(&wake);
  sigaddset(&wake, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &wake, &mask);
  // Then again every 10 ms: a tick that comes just before the wait begins
  // does not leave it waiting.
  itimerspec when{};
  when.it_value.tv_sec = limit.count() / 1000;
  when.it_value.tv_nsec = (limit.count() % 1000) * 1000000;
  when.it_interval.tv_nsec = 10 * 1000000;
  ::timer_settime(timer, 0, &when, nullptr);
  int r;
  while ((r = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR && std::chrono::steady_clock::now() < deadline) {
  }
  const int err = r == 0 ? 0 : errno == EINTR ? EWOULDBLOCK : errno;
  ::timer_delete(timer);
  // A tick already sent is taken here, not by what this thread calls next.
  ::pthread_sigmask(SIG_BLOCK, &wake, nullptr);
  const timespec none{};
  while (::sigtimedwait(&wake, nullptr, &none) == sig) {
  }
  ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  errno = err;
  return r == 0 ? 0 : -1;
}

// Held while a writer reads, changes and replaces a key's file, so that two
// writers (in any process) never lose each other's values. A write without
// it is refused.
class RootLock {
 public:
  explicit RootLock(const std::string& root) : path_(root + "/.lock") {
    // Without blocking on a FIFO there; only a regular file is a lock.
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd_ < 0) {
      error_ = errno;
      return;
    }
    struct stat st {};
    int r = ::fstat(fd_, &st);
    if (r == 0 && !S_ISREG(st.st_mode)) {
      r = -1;
      errno = EISDIR;
    }
    if (r == 0)
      while ((r = ::flock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
      }
    if (r != 0 && errno == EWOULDBLOCK && !lockGaveUp) {
      r = lockWithin(fd_, kLockWait);
      if (r != 0 && errno == EWOULDBLOCK) lockGaveUp = true;
    }
    if (r != 0) {
      error_ = errno;
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~RootLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  RootLock(const RootLock&) = delete;
  RootLock& operator=(const RootLock&) = delete;
  bool held() const { return fd_ >= 0; }
  AnsiString refusal() const {
    return gbk::lit("无法锁定“") + path::fromFs(path_) + gbk::lit("”，") + SettingsWriteErrorText(error_);
  }

 private:
  std::string path_;
  int fd_ = -1;
  int error_ = 0;
};

// Creates a folder and its parents: 0, or why not (errno).
int makeFolders(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  return ec ? ec.value() : errno;
}

std::mutex noticeMutex;

RegistryNoticeHandler& noticeHandler() {
  static RegistryNoticeHandler h;
  return h;
}

// Whether this run's first refused write was told.
std::atomic<bool> refusalTold{false};

void notice(const AnsiString& text) {
  RegistryNoticeHandler handler;
  {
    std::lock_guard<std::mutex> lock(noticeMutex);
    handler = noticeHandler();
  }
  if (handler) {
    handler(text);
  } else {
    std::string out = gbk::toUtf8(text) + "\n";
    std::fputs(out.c_str(), stderr);
  }
}

}  // namespace

std::string TRegistry::DefaultRoot() {
  std::string root = envOr("KV_REGISTRY_ROOT");
  if (!root.empty()) return root;
  return appdirs::configFsPath() + "/kv-registry";
}

TRegistry::TRegistry(std::string root) : root_(std::move(root)) {}

namespace {

// Names compare as gbk::upper makes them: ASCII letters of single-byte
// characters without case. These fold on the fly, without a copy.
inline char foldAt(std::string_view s, std::size_t i, std::size_t& nextStart) {
  char c = s[i];
  if (i != nextStart) return c;  // the second byte of a character
  nextStart = gbk::nextChar(s, i);
  return nextStart == i + 1 && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::uint64_t foldedHash(std::string_view s) {
  std::uint64_t h = 14695981039346656037ull;
  std::size_t next = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    h ^= static_cast<unsigned char>(foldAt(s, i, next));
    h *= 1099511628211ull;
  }
  return h;
}

bool foldedEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  std::size_t nextA = 0, nextB = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (foldAt(a, i, nextA) != foldAt(b, i, nextB)) return false;
  return true;
}

}  // namespace

// The slot that holds name, or the free one where it would go.
std::size_t TRegistry::Values::slot(std::string_view name) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = foldedHash(name) & mask;; i = (i + 1) & mask)
    if (slots_[i] == 0 || foldedEqual(nameOf(list[slots_[i] - 1]), name)) return i;
}

void TRegistry::Values::rehash(std::size_t count) {
  std::size_t size = 16;
  while (size < count * 2) size *= 2;
  slots_.assign(size, 0);
  for (std::size_t i = 0; i < list.size(); ++i)
    slots_[slot(nameOf(list[i]))] = static_cast<std::uint32_t>(i + 1);
}

void TRegistry::Values::reserve(std::size_t count, std::size_t textBytes) {
  list.reserve(count);
  text.reserve(textBytes);
  if (count * 2 > slots_.size()) rehash(count);
}

std::uint32_t TRegistry::Values::append(std::string_view bytes) {
  const auto at = static_cast<std::uint32_t>(text.size());
  text.append(bytes);
  return at;
}

const TRegistry::Value* TRegistry::Values::find(std::string_view name) const {
  if (slots_.empty()) return nullptr;
  std::uint32_t at = slots_[slot(name)];
  return at ? &list[at - 1] : nullptr;
}

bool TRegistry::Values::add(std::string_view name, bool isString, std::string_view str, std::int32_t num) {
  if ((list.size() + 1) * 2 > slots_.size()) rehash(std::max<std::size_t>(list.size() + 1, list.size() * 2));
  std::size_t i = slot(name);
  if (slots_[i] != 0) return false;
  Value v;
  v.name = append(name);
  v.nameLength = static_cast<std::uint32_t>(name.size());
  v.isString = isString;
  if (isString) {
    v.str = append(str);
    v.strLength = static_cast<std::uint32_t>(str.size());
  }
  v.num = num;
  list.push_back(v);
  slots_[i] = static_cast<std::uint32_t>(list.size());
  return true;
}

void TRegistry::Values::set(std::string_view name, bool isString, std::string_view str, std::int32_t num) {
  auto* v = const_cast<Value*>(find(name));
  if (!v) {
    add(name, isString, str, num);
    return;
  }
  v->isString = isString;
  v->num = num;
  v->str = isString ? append(str) : 0;
  v->strLength = isString ? static_cast<std::uint32_t>(str.size()) : 0;
}

bool TRegistry::Values::erase(std::string_view name) {
  const Value* v = find(name);
  if (!v) return false;
  list.erase(list.begin() + (v - list.data()));
  rehash(list.size());
  return true;
}

void TRegistry::Values::clear() {
  list.clear();
  text.clear();
  slots_.clear();
}

bool TRegistry::parse(std::string_view bytes, Values& out) {
  out.clear();
  // An editor may have put a byte-order mark, blanks or empty lines before
  // the header, and blanks or a CR after it. Nothing but those is an empty
  // key, not damage.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::size_t pos = 0;
  while (pos < bytes.size() && static_cast<unsigned char>(bytes[pos]) <= 0x20) ++pos;
  if (pos == bytes.size()) return true;
  std::size_t headerEnd = bytes.find('\n', pos);
  if (headerEnd == std::string_view::npos) headerEnd = bytes.size();
  if (trimBlanks(bytes.substr(pos, headerEnd - pos)) != kHeader.substr(0, kHeader.size() - 1)) return false;
  pos = std::min(headerEnd + 1, bytes.size());
  out.reserve(static_cast<std::size_t>(
                  std::count(bytes.begin() + static_cast<std::ptrdiff_t>(pos), bytes.end(), '\n')),
              bytes.size() - pos);
  std::string name, text;
  // A line that does not read (cut short, edited by hand) is skipped: the
  // values around it stay, and the next write keeps them.
  while (pos < bytes.size()) {
    std::size_t nl = bytes.find('\n', pos);
    if (nl == std::string_view::npos) break;  // a last line cut short
    std::string_view line = bytes.substr(pos, nl - pos);
    pos = nl + 1;
    // Values escape CR, so one at the end came from an editor's line end.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // "S" or "I", a tab, the escaped name, a tab, the escaped value.
    if (line.size() < 3 || (line[0] != 'S' && line[0] != 'I') || line[1] != '\t') continue;
    std::string_view rest = line.substr(2);
    std::size_t tab = rest.find('\t');
    if (tab == std::string_view::npos) continue;
    std::string_view field = rest.substr(tab + 1);
    // The writer escapes blanks below 0x20 only: in a string, a blank is
    // data; around a number, an editor left it.
    if (line[0] == 'I') field = trimBlanks(field);
    if (field.find('\t') != std::string_view::npos) continue;
    const bool isString = line[0] == 'S';
    if (!unescape(rest.substr(0, tab), name) || !unescape(field, text)) continue;
    std::int64_t n = 0;
    if (!isString) {
      auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
      if (ec != std::errc() || p != text.data() + text.size() || n < INT32_MIN || n > INT32_MAX) continue;
    }
    out.add(name, isString, isString ? std::string_view(text) : std::string_view(),
            static_cast<std::int32_t>(n));
  }
  return true;
}

TRegistry::FileState TRegistry::load() const {
  values_.clear();
  stamp_.reset();
  if (!open_) return FileState::Missing;
  ReadFile f;
  // Not blocking on a FIFO, and EISDIR for anything but a regular file.
  if (!f.open(file_)) {
    readError_ = errno;
    return errno == ENOENT ? FileState::Missing : FileState::Unreadable;
  }
  struct stat st {};
  if (::fstat(f.fd(), &st) != 0) {
    readError_ = errno;
    return FileState::Unreadable;
  }
  FileData d = readWhole(f, kMaxKeyFile);
  // Far larger than any key file: damage, as much as bytes that do not read.
  if (!d.ok && d.errnum != EFBIG) {
    readError_ = d.errnum;
    return FileState::Unreadable;
  }
  stamp_ = Stamp::of(st);
  if (d.ok && parse(d.bytes, values_)) return FileState::Good;
  values_.clear();
  return FileState::Damaged;
}

const TRegistry::Values& TRegistry::current() const {
  if (stamp_ && open_) {
    struct stat st {};
    if (::stat(file_.c_str(), &st) == 0 && Stamp::of(st) == *stamp_) return values_;
  }
  load();
  return values_;
}

AnsiString TRegistry::save() {
  std::string out(kHeader);
  for (const Value& v : values_.list) {
    out += v.isString ? "S\t" : "I\t";
    appendEscaped(out, values_.nameOf(v));
    out += '\t';
    if (v.isString)
      appendEscaped(out, values_.strOf(v));
    else
      out += std::to_string(v.num);
    out += '\n';
  }
  // A file that the next read would call damaged is never written.
  if (out.size() > kMaxKeyFile) return SettingsWriteErrorText(EFBIG);
  std::filesystem::path dir = std::filesystem::path(file_).parent_path();
  stamp_.reset();
  if (int e = makeFolders(dir.string())) return SettingsWriteErrorText(e);
  if (!writeFileAtomic(file_, out)) return SettingsWriteErrorText(errno);
  // Under the root lock nobody else replaces the file: what is there now is
  // what we hold.
  struct stat st {};
  if (::stat(file_.c_str(), &st) == 0) stamp_ = Stamp::of(st);
  return {};
}

std::optional<std::string> TRegistry::keepAside() const {
  for (int n = 1; n <= 100; ++n) {
    std::string aside = file_ + (n == 1 ? "" : "." + std::to_string(n)) + ".damaged";
    // Never over an earlier damaged file: it may be the one the user wants.
    if (::renameat2(AT_FDCWD, file_.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
    if (errno == EINVAL || errno == ENOSYS) {
      // A file system without the no-replace rename: the root lock keeps
      // our own writers out between the look and the rename.
      struct stat st {};
      if (::lstat(aside.c_str(), &st) == 0) continue;
      if (errno == ENOENT && ::rename(file_.c_str(), aside.c_str()) == 0) return aside;
      return std::nullopt;
    }
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

bool TRegistry::KeyExists(std::string_view key) const {
  auto file = keyFile(root_, key);
  if (!file) return false;
  std::error_code ec;
  // A key exists when it has values of its own or keys below it.
  return std::filesystem::is_regular_file(*file, ec) ||
         std::filesystem::is_directory(file->substr(0, file->size() - 4), ec);
}

bool TRegistry::OpenKey(std::string_view key, bool canCreate) {
  CloseKey();
  auto file = keyFile(root_, key);
  if (!file) return false;
  if (!KeyExists(key)) {
    if (!canCreate) return false;
    AnsiString refused;
    if (int e = makeFolders(root_)) {
      refused = SettingsWriteErrorText(e);
    } else {
      RootLock lock(root_);
      file_ = *file;
      std::error_code ec;
      if (!lock.held())
        refused = lock.refusal();
      else if (!std::filesystem::exists(file_, ec))
        refused = save();
      else  // a folder or a FIFO where the key's file goes
        refused = SettingsWriteErrorText(EISDIR);
      file_.clear();
    }
    if (!refused.empty()) {
      NoticeSettingsNotStored(*file, refused);
      return false;
    }
    lockGaveUp = false;
  }
  file_ = *file;
  open_ = true;
  return true;
}

void TRegistry::CloseKey() {
  open_ = false;
  file_.clear();
  values_.clear();
  stamp_.reset();
}

bool TRegistry::ValueExists(std::string_view name) const {
  return current().find(name) != nullptr;
}

std::optional<std::string> TRegistry::ReadString(std::string_view name) const {
  const Value* v = current().find(name);
  if (!v || !v->isString) return std::nullopt;
  return std::string(values_.strOf(*v));
}

std::optional<std::int32_t> TRegistry::ReadInteger(std::string_view name) const {
  const Value* v = current().find(name);
  if (!v || v->isString) return std::nullopt;
  return v->num;
}

bool TRegistry::WriteString(std::string_view name, std::string_view value) {
  return store(name, true, value, 0);
}

bool TRegistry::WriteInteger(std::string_view name, std::int32_t value) {
  return store(name, false, {}, value);
}

// Adds the value, or replaces the one of that name (keeping its place).
bool TRegistry::store(std::string_view name, bool isString, std::string_view str, std::int32_t num) {
  return change([&](Values& values) {
    values.set(name, isString, str, num);
    return true;
  });
}

bool TRegistry::DeleteValue(std::string_view name) {
  // A missing or damaged file holds no values: nothing to delete, and a
  // damaged file stays as it is.
  return change([&](Values& values) { return values.erase(name); });
}

bool TRegistry::change(const std::function<bool(Values&)>& apply) {
  if (!open_) return false;
  std::optional<std::string> keptAs;
  AnsiString refused;
  if (int e = makeFolders(root_)) {
    refused = SettingsWriteErrorText(e);
  } else {
    RootLock lock(root_);
    if (!lock.held()) {
      refused = lock.refusal();
    } else {
      const FileState state = load();
      if (state == FileState::Unreadable) {
        // Its values may be fine: not ours to replace.
        refused = gbk::lit("无法读取，") + SettingsWriteErrorText(readError_);
      } else {
        if (!apply(values_)) return false;
        if (state == FileState::Damaged) {
          keptAs = keepAside();
          if (!keptAs) refused = SettingsWriteErrorText(errno);
        }
        if (refused.empty()) refused = save();
      }
    }
  }
  // Told with the lock let go: a message box may wait a long time.
  if (keptAs) notice(RegistryKeptAsideText(file_, *keptAs));
  if (!refused.empty()) {
    // What was set in memory is not what the file holds.
    stamp_.reset();
    NoticeSettingsNotStored(file_, refused);
    return false;
  }
  lockGaveUp = false;
  return true;
}

std::vector<std::string> TRegistry::GetValueNames() const {
  std::vector<std::string> names;
  const Values& values = current();
  for (const Value& v : values.list) names.emplace_back(values.nameOf(v));
  return names;
}

AnsiString RegistryKeptAsideText(const std::string& file, const std::string& keptAs) {
  return gbk::lit("设置文件“") + path::fromFs(file) + gbk::lit("”已损坏，无法读取。它已改名保留为“") +
         path::fromFs(keptAs) + gbk::lit("”，设置从默认值重新开始。");
}

AnsiString SettingsNotStoredText(const std::string& file, const AnsiString& reason) {
  return gbk::lit("设置无法保存到“") + path::fromFs(file) + gbk::lit("”：") + reason +
         gbk::lit("。更改的设置只在这次运行中有效。");
}

void NoticeSettingsNotStored(const std::string& file, const AnsiString& reason) {
  // The first tells it; later ones would repeat it at every change.
  if (refusalTold.exchange(true)) return;
  notice(SettingsNotStoredText(file, reason));
}

AnsiString SettingsWriteErrorText(int err) {
  if (err == EFBIG)
    return gbk::lit("写入后文件将超过 ") + std::to_string(kMaxKeyFile >> 20) + gbk::lit(" MB 的上限");
  return WriteErrorText(err);
}

void SetRegistryNoticeHandler(RegistryNoticeHandler handler) {
  std::lock_guard<std::mutex> lock(noticeMutex);
  noticeHandler() = std::move(handler);
  refusalTold = false;
  lockGaveUp = false;
}

}  // namespace kv
