#pragma once
// Window handles and WM_COPYDATA between processes of one user. A window's
// handle is a non-zero 32-bit token, the process id, naming a local socket
// in the user's session folder (sessionfolder.h), beside the named blocks. A frame carries the message, dwData, the
// sender's token, cbData and the bytes; the receiver's GUI thread answers
// with a receipt as soon as it has the whole frame, then runs its handler
// and answers with the 32-bit result. The sender blocks until the receipt
// (a hand-over) or the result (a send), giving up after a timeout, so a
// hung peer never freezes the sender.
// The receiver takes frames only from its own user and refuses oversized
// ones before reading their bytes.
#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QSocketNotifier;
class QTimer;

namespace kv {

using WindowToken = std::uint32_t;

inline constexpr std::uint32_t WM_COPYDATA = 74;
inline constexpr std::chrono::milliseconds kSendTimeout{10000};
// The largest cbData a window takes from another process.
inline constexpr std::uint32_t kMaxCopyData = 1u << 20;

// What a window receives: COPYDATASTRUCT with the sender's window (WParam).
struct CopyDataMessage {
  WindowToken sender = 0;
  std::uint32_t dwData = 0;
  std::string bytes;  // cbData bytes, the receiver's own copy
};

// This process's token (its process id).
WindowToken CurrentWindowToken();

// The socket of a window: "kvwin-<token>" in the session folder; nothing
// without a session folder.
std::optional<std::string> WindowSocketPath(WindowToken token);

// Sends WM_COPYDATA and returns the receiver's result; nothing when the
// window does not exist, refuses the frame, or has not answered in time. A
// window of this process on the calling thread is called directly, as the
// platform does.
std::optional<std::int32_t> SendCopyData(WindowToken target, std::uint32_t dwData, WindowToken sender,
                                         std::string_view bytes,
                                         std::chrono::milliseconds timeout = kSendTimeout);
// Hands WM_COPYDATA over: true once the window has taken the whole frame,
// before its handler runs (which may wait for its user); false when it does
// not exist, refuses the frame, has not taken it in time, or cancelFd became
// readable meanwhile (the wait then ends at once). A window of this process
// on the calling thread is called directly.
bool HandOverCopyData(WindowToken target, std::uint32_t dwData, WindowToken sender, std::string_view bytes,
                      std::chrono::milliseconds timeout = kSendTimeout, int cancelFd = -1);
// Asks the window to raise itself (one process cannot raise another's
// window on the desktop); false when it was not reached.
bool BringWindowToTop(WindowToken target, std::chrono::milliseconds timeout = kSendTimeout);

// The receiving side: the window's handle and its message map for
// WM_COPYDATA. Lives on the GUI thread and handles frames there, from its
// event loop (or any modal loop running on it). One per process.
class MessageWindow : public QObject {
  Q_OBJECT
 public:
  using CopyDataHandler = std::function<std::int32_t(const CopyDataMessage&)>;

  // Before it listens, removes the sockets that windows of killed
  // processes left in the session folder.
  explicit MessageWindow(QObject* parent = nullptr, std::uint32_t maxCopyData = kMaxCopyData);
  ~MessageWindow() override;

  // The token, whether or not the socket could be made.
  WindowToken Handle() const { return token_; }
  bool IsListening() const { return listenFd_ >= 0; }

  // Unassigned: the result is 0.
  CopyDataHandler OnCopyData;
  std::function<void()> OnBringToTop;

  // The window of this process with that token, when it lives on the
  // calling thread.
  static MessageWindow* LocalWindow(WindowToken token);
  std::int32_t Dispatch(std::uint32_t msg, const CopyDataMessage& data);

 private:
  struct Peer;
  void listenOn();
  void acceptPeers();
  void readPeer(int fd);
  void dropPeer(int fd);
  void dropStalePeers();

  WindowToken token_ = 0;
  std::uint32_t maxCopyData_;
  int listenFd_ = -1;
  std::string socketPath_;
  QSocketNotifier* listenNotifier_ = nullptr;
  QTimer* sweep_ = nullptr;
  std::map<int, std::unique_ptr<Peer>> peers_;
};

// Sending, behind an interface so that callers can be tested with a fake.
class MessageSender {
 public:
  virtual ~MessageSender() = default;
  // Whether the window took the word (HandOverCopyData).
  virtual bool HandOverCopyData(WindowToken target, std::uint32_t dwData, WindowToken sender,
                                std::string_view bytes) = 0;
  virtual void BringWindowToTop(WindowToken target) = 0;
};

class SocketMessageSender : public MessageSender {
 public:
  // A hand-over gives up at once when cancelFd becomes readable.
  explicit SocketMessageSender(std::chrono::milliseconds timeout = kSendTimeout, int cancelFd = -1)
      : timeout_(timeout), cancelFd_(cancelFd) {}
  bool HandOverCopyData(WindowToken target, std::uint32_t dwData, WindowToken sender,
                        std::string_view bytes) override;
  void BringWindowToTop(WindowToken target) override;

 private:
  std::chrono::milliseconds timeout_;
  int cancelFd_;
};

}  // namespace kv
