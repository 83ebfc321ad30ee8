#include "msgwindow.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "sessionfolder.h"

namespace kv {

namespace {

using Clock = std::chrono::steady_clock;

// Frame: magic, message, dwData, sender, cbData (32-bit little-endian each),
// then cbData bytes. Answer: the receipt, written once the whole frame is
// read and before the handler runs, then the 32-bit result. One frame a
// connection.
constexpr std::uint32_t kMagic = 0x314D564B;    // "KVM1"
constexpr std::uint32_t kReceipt = 0x524D564B;  // "KVMR"
constexpr std::size_t kHeaderSize = 20;
// Not a window message of the platform: only our own windows understand it.
constexpr std::uint32_t kMsgBringToTop = 0x8000BB01;
constexpr std::size_t kMaxPeers = 64;
constexpr int kBacklog = 16;
constexpr std::string_view kSocketPrefix = "kvwin-";

void putLe(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint32_t getLe(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

std::optional<sockaddr_un> addressOf(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return std::nullopt;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return addr;
}

std::optional<sockaddr_un> socketAddress(WindowToken token) {
  auto found = WindowSocketPath(token);
  if (!found) return std::nullopt;
  return addressOf(*found);
}

// The token of a socket name of ours, written as WindowSocketPath writes it.
std::optional<WindowToken> tokenOfSocketName(std::string_view name) {
  if (name.substr(0, kSocketPrefix.size()) != kSocketPrefix) return std::nullopt;
  std::string_view digits = name.substr(kSocketPrefix.size());
  if (digits.empty() || digits.size() > 10 || digits[0] == '0') return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // Tokens are process ids.
  if (value > static_cast<std::uint64_t>(INT32_MAX)) return std::nullopt;
  return static_cast<WindowToken>(value);
}

bool refusesConnections(const sockaddr_un& addr) {
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return false;
  while (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINTR) return errno == ECONNREFUSED;
  }
  return false;
}

// Sockets that windows of killed processes left in the session folder. Only
// our own names, only sockets (never through a link), and only where nobody
// listens and no process runs under the token: a starting window's socket
// refuses connections until it listens, but its process is there.
void removeStaleSockets(const std::string& folder, WindowToken own) {
  int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dirFd < 0) return;
  DIR* dir = ::fdopendir(dirFd);
  if (!dir) {
    ::close(dirFd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    std::optional<WindowToken> token = tokenOfSocketName(entry->d_name);
    if (!token || *token == own) continue;
    struct stat seen {};
    if (::fstatat(dirFd, entry->d_name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISSOCK(seen.st_mode)) continue;
    auto addr = addressOf(folder + "/" + entry->d_name);
    if (!addr || !refusesConnections(*addr)) continue;
    if (::kill(static_cast<pid_t>(*token), 0) == 0 || errno != ESRCH) continue;
    // A process that took the id meanwhile has made a socket of its own.
    struct stat now {};
    if (::fstatat(dirFd, entry->d_name, &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != seen.st_dev ||
        now.st_ino != seen.st_ino)
      continue;
    ::unlinkat(dirFd, entry->d_name, 0);
  }
  ::closedir(dir);
}

bool peerIsUs(int fd) {
  struct ucred cred {};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred &&
         cred.uid == ::geteuid();
}

// Milliseconds left until the deadline (at least 0), rounded up.
int msLeft(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left > 1000000 ? 1000000 : static_cast<int>(left);
}

// How long a send may wait, and the descriptor that ends the wait at once
// when it becomes readable (-1: none).
struct Wait {
  Clock::time_point deadline;
  int cancelFd = -1;
};

bool canceled(const Wait& wait) {
  if (wait.cancelFd < 0) return false;
  pollfd p{wait.cancelFd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

// Until fd is ready for events (fd -1: until the time runs out); false when
// the time ran out or the wait was canceled.
bool waitFor(int fd, short events, const Wait& wait, int atMostMs = INT_MAX) {
  while (true) {
    int left = std::min(msLeft(wait.deadline), atMostMs);
    if (left == 0 || canceled(wait)) return false;
    pollfd p[2] = {{fd, events, 0}, {wait.cancelFd, POLLIN, 0}};
    int r = ::poll(p, 2, left);
    if (r > 0) return p[1].revents == 0 && fd >= 0;
    if (r == 0 && fd < 0) return msLeft(wait.deadline) > 0;
    if (r < 0 && errno != EINTR) return false;
  }
}

bool connectBefore(int fd, const sockaddr_un& addr, const Wait& wait) {
  while (true) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EAGAIN) {  // the listener's queue is full: it may drain
      if (!waitFor(-1, 0, wait, 10)) return false;
      continue;
    }
    if (errno != EINPROGRESS) return false;
    if (!waitFor(fd, POLLOUT, wait)) return false;
    int err = 0;
    socklen_t len = sizeof err;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
  }
}

bool sendAll(int fd, const unsigned char* p, std::size_t n, const Wait& wait) {
  while (n > 0) {
    ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w > 0) {
      p += w;
      n -= static_cast<std::size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!waitFor(fd, POLLOUT, wait)) return false;
      continue;
    }
    return false;  // the receiver closed: refused, or gone
  }
  return true;
}

bool recvAll(int fd, unsigned char* p, std::size_t n, const Wait& wait) {
  while (n > 0) {
    ssize_t r = ::recv(fd, p, n, MSG_DONTWAIT);
    if (r > 0) {
      p += r;
      n -= static_cast<std::size_t>(r);
      continue;
    }
    if (r == 0) return false;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!waitFor(fd, POLLIN, wait)) return false;
      continue;
    }
    return false;
  }
  return true;
}

// How far a sender follows its frame.
enum class Until { Received, Handled };

// The result once handled; for Until::Received the receipt (any value) once
// the receiver has the whole frame.
std::optional<std::int32_t> sendFrame(WindowToken target, std::uint32_t msg, std::uint32_t dwData,
                                      WindowToken sender, std::string_view bytes,
                                      std::chrono::milliseconds timeout, Until until, int cancelFd = -1) {
  if (target == 0 || bytes.size() > UINT32_MAX) return std::nullopt;
  if (MessageWindow* local = MessageWindow::LocalWindow(target))
    return local->Dispatch(msg, CopyDataMessage{sender, dwData, std::string(bytes)});
  const Wait wait{Clock::now() + timeout, cancelFd};
  auto addr = socketAddress(target);
  if (!addr) return std::nullopt;
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return std::nullopt;
  if (!connectBefore(fd.get(), *addr, wait) || !peerIsUs(fd.get())) return std::nullopt;
  std::array<unsigned char, kHeaderSize> head{};
  putLe(&head[0], kMagic);
  putLe(&head[4], msg);
  putLe(&head[8], dwData);
  putLe(&head[12], sender);
  putLe(&head[16], static_cast<std::uint32_t>(bytes.size()));
  if (!sendAll(fd.get(), head.data(), head.size(), wait)) return std::nullopt;
  if (!sendAll(fd.get(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), wait))
    return std::nullopt;
  unsigned char answer[4];
  if (!recvAll(fd.get(), answer, sizeof answer, wait)) return std::nullopt;
  // A window that writes no receipt answers with the result alone.
  if (until == Until::Received || getLe(answer) != kReceipt) return static_cast<std::int32_t>(getLe(answer));
  if (!recvAll(fd.get(), answer, sizeof answer, wait)) return std::nullopt;
  return static_cast<std::int32_t>(getLe(answer));
}

std::mutex windowMutex;
MessageWindow* processWindow = nullptr;

}  // namespace

WindowToken CurrentWindowToken() {
  return static_cast<WindowToken>(::getpid());
}

std::optional<std::string> WindowSocketPath(WindowToken token) {
  std::optional<std::string> folder = SessionFolder();
  if (!folder) return std::nullopt;
  return *folder + "/" + std::string(kSocketPrefix) + std::to_string(token);
}

std::optional<std::int32_t> SendCopyData(WindowToken target, std::uint32_t dwData, WindowToken sender,
                                         std::string_view bytes, std::chrono::milliseconds timeout) {
  return sendFrame(target, WM_COPYDATA, dwData, sender, bytes, timeout, Until::Handled);
}

bool HandOverCopyData(WindowToken target, std::uint32_t dwData, WindowToken sender, std::string_view bytes,
                      std::chrono::milliseconds timeout, int cancelFd) {
  return sendFrame(target, WM_COPYDATA, dwData, sender, bytes, timeout, Until::Received, cancelFd).has_value();
}

bool BringWindowToTop(WindowToken target, std::chrono::milliseconds timeout) {
  return sendFrame(target, kMsgBringToTop, 0, CurrentWindowToken(), {}, timeout, Until::Handled).has_value();
}

// One connection of a sender: the frame read so far.
struct MessageWindow::Peer {
  int fd = -1;
  QSocketNotifier* notifier = nullptr;
  Clock::time_point since;
  std::array<unsigned char, kHeaderSize> head{};
  std::size_t headGot = 0;
  std::uint32_t cbData = 0;
  std::string body;
};

MessageWindow::MessageWindow(QObject* parent, std::uint32_t maxCopyData)
    : QObject(parent), token_(CurrentWindowToken()), maxCopyData_(maxCopyData) {
  {
    std::lock_guard<std::mutex> lock(windowMutex);
    if (processWindow) return;  // one window a process: its token is taken
    processWindow = this;
  }
  listenOn();
}

MessageWindow::~MessageWindow() {
  for (auto& [fd, peer] : peers_) {
    delete peer->notifier;
    ::close(fd);
  }
  peers_.clear();
  if (listenFd_ >= 0) {
    delete listenNotifier_;
    ::unlink(socketPath_.c_str());
    ::close(listenFd_);
  }
  std::lock_guard<std::mutex> lock(windowMutex);
  if (processWindow == this) processWindow = nullptr;
}

MessageWindow* MessageWindow::LocalWindow(WindowToken token) {
  std::lock_guard<std::mutex> lock(windowMutex);
  if (processWindow && processWindow->token_ == token && processWindow->thread() == QThread::currentThread())
    return processWindow;
  return nullptr;
}

std::int32_t MessageWindow::Dispatch(std::uint32_t msg, const CopyDataMessage& data) {
  // Copies: a handler may close the window that holds it.
  if (msg == WM_COPYDATA) {
    CopyDataHandler handler = OnCopyData;
    return handler ? handler(data) : 0;
  }
  if (msg == kMsgBringToTop) {
    std::function<void()> handler = OnBringToTop;
    if (!handler) return 0;
    handler();
    return 1;
  }
  return 0;
}

void MessageWindow::listenOn() {
  auto path = WindowSocketPath(token_);
  if (!path) return;
  removeStaleSockets(path->substr(0, path->rfind('/')), token_);
  auto addr = addressOf(*path);
  if (!addr) return;
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return;
  const auto* sa = reinterpret_cast<const sockaddr*>(&*addr);
  if (::bind(fd.get(), sa, sizeof *addr) != 0) {
    if (errno != EADDRINUSE) return;
    // A socket left by a process that ended: nobody answers on it. A live
    // one (another process with our id in another namespace) is not taken.
    Fd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (probe.get() < 0 || ::connect(probe.get(), sa, sizeof *addr) == 0 || errno != ECONNREFUSED) return;
    ::unlink(addr->sun_path);
    if (::bind(fd.get(), sa, sizeof *addr) != 0) return;
  }
  socketPath_ = addr->sun_path;
  if (::listen(fd.get(), kBacklog) != 0) {
    ::unlink(socketPath_.c_str());
    return;
  }
  listenFd_ = fd.release();
  listenNotifier_ = new QSocketNotifier(listenFd_, QSocketNotifier::Read, this);
  connect(listenNotifier_, &QSocketNotifier::activated, this, [this] { acceptPeers(); });
  sweep_ = new QTimer(this);
  sweep_->setInterval(1000);
  connect(sweep_, &QTimer::timeout, this, [this] { dropStalePeers(); });
}

void MessageWindow::acceptPeers() {
  while (true) {
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    if (!peerIsUs(fd) || peers_.size() >= kMaxPeers) {
      ::close(fd);
      continue;
    }
    auto peer = std::make_unique<Peer>();
    peer->fd = fd;
    peer->since = Clock::now();
    peer->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(peer->notifier, &QSocketNotifier::activated, this, [this, fd] { readPeer(fd); });
    peers_[fd] = std::move(peer);
    if (!sweep_->isActive()) sweep_->start();
  }
}

void MessageWindow::readPeer(int fd) {
  auto it = peers_.find(fd);
  if (it == peers_.end()) return;
  Peer& p = *it->second;
  while (true) {
    if (p.headGot < kHeaderSize) {
      ssize_t r = ::recv(fd, p.head.data() + p.headGot, kHeaderSize - p.headGot, MSG_DONTWAIT);
      if (r <= 0) {
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        dropPeer(fd);  // closed before a whole frame came
        return;
      }
      p.headGot += static_cast<std::size_t>(r);
      if (p.headGot < kHeaderSize) continue;
      p.cbData = getLe(&p.head[16]);
      // Refused before a byte of it is read or any room is made for it.
      if (getLe(&p.head[0]) != kMagic || p.cbData > maxCopyData_) {
        dropPeer(fd);
        return;
      }
    }
    if (p.body.size() == p.cbData) break;
    char buf[65536];
    std::size_t want = std::min<std::size_t>(sizeof buf, p.cbData - p.body.size());
    ssize_t r = ::recv(fd, buf, want, MSG_DONTWAIT);
    if (r <= 0) {
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      dropPeer(fd);
      return;
    }
    p.body.append(buf, static_cast<std::size_t>(r));
  }

  // A whole frame: the peer leaves the table before the handler runs, since
  // the handler may run a modal loop or even destroy this window.
  std::unique_ptr<Peer> peer = std::move(it->second);
  peers_.erase(it);
  peer->notifier->setEnabled(false);
  peer->notifier->deleteLater();
  CopyDataMessage data{getLe(&peer->head[12]), getLe(&peer->head[8]), std::move(peer->body)};
  // The receipt first: a handler may wait for the user (a message box), and
  // a sender that only hands a word over need not wait with it. Eight bytes
  // fit an empty socket buffer; a sender that gave up is gone.
  unsigned char answer[4];
  putLe(answer, kReceipt);
  (void)!::send(fd, answer, sizeof answer, MSG_NOSIGNAL | MSG_DONTWAIT);
  std::int32_t result = Dispatch(getLe(&peer->head[4]), data);
  putLe(answer, static_cast<std::uint32_t>(result));
  (void)!::send(fd, answer, sizeof answer, MSG_NOSIGNAL | MSG_DONTWAIT);
  ::close(fd);
}

void MessageWindow::dropPeer(int fd) {
  auto it = peers_.find(fd);
  if (it == peers_.end()) return;
  it->second->notifier->setEnabled(false);
  it->second->notifier->deleteLater();
  ::close(fd);
  peers_.erase(it);
}

// A sender gives up after its timeout; a connection that has not brought
// its frame by then only holds a descriptor.
void MessageWindow::dropStalePeers() {
  Clock::time_point limit = Clock::now() - kSendTimeout;
  std::vector<int> stale;
  for (auto& [fd, peer] : peers_)
    if (peer->since < limit) stale.push_back(fd);
  for (int fd : stale) dropPeer(fd);
  if (peers_.empty()) sweep_->stop();
}

bool SocketMessageSender::HandOverCopyData(WindowToken target, std::uint32_t dwData, WindowToken sender,
                                           std::string_view bytes) {
  return kv::HandOverCopyData(target, dwData, sender, bytes, timeout_, cancelFd_);
}

void SocketMessageSender::BringWindowToTop(WindowToken target) {
  kv::BringWindowToTop(target, timeout_);
}

}  // namespace kv
