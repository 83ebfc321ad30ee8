#include "singleinstance.h"

#include <QUtf8StringView>
#include <thread>
#include <utility>

namespace kv {

std::optional<AnsiString> CommandLineWord(int argc, char** argv) {
  if (argc < 2 || !argv || !argv[1]) return std::nullopt;
  std::string_view raw(argv[1]);
  if (QUtf8StringView(raw.data(), static_cast<qsizetype>(raw.size())).isValidUtf8())
    return gbk::fromUtf8(raw);
  return AnsiString(raw);
}

SingleInstance::SingleInstance(AnsiString blockName)
    : blockName_(std::move(blockName)), sender_(std::make_shared<SocketMessageSender>()) {}

void SingleInstance::Bind(MessageWindow& window) {
  Handle = window.Handle();
  Reachable = window.IsListening();
  window.OnCopyData = [this](const CopyDataMessage& m) { return WMCopyData(m); };
}

bool SingleInstance::Start(const std::optional<AnsiString>& word) {
  const auto limit = std::chrono::steady_clock::now() + HandOffLimit;
  while (true) {
    if (RegisterInstance()) return started(word);
    if (!word) return false;  // a later start without a word only quits
    // The block holds 0 until its maker has written its handle; and an
    // instance that closed since we looked leaves the name to us.
    WindowToken running = FindRunningInstance();
    if (running != 0 && SendWord(running, *word)) return false;
    // Asked to end while it waits: nothing of a start has happened yet.
    if (quitRequested()) return false;
    if (std::chrono::steady_clock::now() >= limit) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (quitRequested()) return false;
  }
  ShareMem1.CloseShareMem();
  return started(word);
}

bool SingleInstance::quitRequested() const {
  return OnQuitRequested && OnQuitRequested();
}

bool SingleInstance::started(const std::optional<AnsiString>& word) {
  starting_ = true;
  waiting_ = word;
  return true;
}

void SingleInstance::Ready() {
  if (!starting_) return;
  starting_ = false;
  if (std::optional<AnsiString> word = std::exchange(waiting_, std::nullopt))
    WMCopyData(CopyDataMessage{Handle, 0, std::move(*word)});
}

bool SingleInstance::RegisterInstance() {
  ShareMem1.AccessMode = AM_RDWR;
  ShareMem1.ShareMemName = blockName_;
  ShareMem1.ShareMemSize = kInstanceBlockSize;
  int status = ShareMem1.CreateShareMem(1);
  if (status == SM_ERR_EXISTS) return false;
  // No block here at all: this start runs on its own (the platform has told
  // the user why) instead of quitting with nobody to hand its word to.
  if (status != SM_OK) return true;
  unsigned char bytes[4];
  TokenToBlock(Handle, bytes);
  if (!Reachable || ShareMem1.OpenShareMem() != SM_OK || !ShareMem1.Write(bytes, 0, 4)) {
    // A block left at 0 would turn every later start into a second
    // instance with nobody to find: give the name up and run unregistered.
    ShareMem1.CloseShareMem();
  }
  return true;
}

WindowToken SingleInstance::FindRunningInstance() {
  ShareMem1.AccessMode = AM_READ;
  ShareMem1.ShareMemName = blockName_;
  ShareMem1.ShareMemSize = kInstanceBlockSize;
  if (ShareMem1.OpenShareMem() != SM_OK) return 0;
  unsigned char bytes[4] = {};
  if (!ShareMem1.Read(bytes, 0, 4)) return 0;
  return TokenFromBlock(bytes);
}

bool SingleInstance::SendWord(WindowToken target, const AnsiString& word) {
  // A message to the own window is a direct call: the word is looked up
  // before the window is first shown.
  if (target == Handle) {
    WMCopyData(CopyDataMessage{Handle, 0, word});
    return true;
  }
  // Delivered once the window has taken it: its handler may then wait for
  // its user (a box saying the word was not found) as long as it likes.
  return sender_->HandOverCopyData(target, 0, Handle, word);
}

std::int32_t SingleInstance::WMCopyData(const CopyDataMessage& message) {
  // The bytes are ours already; the text ends at its first NUL.
  AnsiString word = message.bytes.substr(0, message.bytes.find('\0'));
  // The look-up needs the whole window: until the start-up ends the word
  // waits, and the sender, answered at once, is not held up by a notice.
  if (starting_) {
    waiting_ = std::move(word);
    return 1;
  }
  if (OnSetLookUpText) OnSetLookUpText(word);
  if (OnSearching && OnSearching()) return 1;  // the running look-up goes on
  if (OnLookUp) OnLookUp();
  return 1;
}

}  // namespace kv
