#include "singleinstance.h"

#include <QUtf8StringView>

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
  if (RegisterInstance()) return true;
  WindowToken running = FindRunningInstance();
  if (running != 0 && word) SendWord(running, *word);
  return false;
}

bool SingleInstance::RegisterInstance() {
  ShareMem1.AccessMode = AM_RDWR;
  ShareMem1.ShareMemName = blockName_;
  ShareMem1.ShareMemSize = kInstanceBlockSize;
  if (ShareMem1.CreateShareMem(1) != SM_OK) return false;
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

void SingleInstance::SendWord(WindowToken target, const AnsiString& word) {
  // A message to the own window is a direct call: the word is looked up
  // before the window is first shown.
  if (target == Handle) {
    WMCopyData(CopyDataMessage{Handle, 0, word});
    return;
  }
  sender_->SendCopyData(target, 0, Handle, word);  // waits until handled; result unused
}

std::int32_t SingleInstance::WMCopyData(const CopyDataMessage& message) {
  // The bytes are ours already; the text ends at its first NUL.
  AnsiString word = message.bytes.substr(0, message.bytes.find('\0'));
  if (OnSetLookUpText) OnSetLookUpText(word);
  if (OnSearching && OnSearching()) return 1;  // the running look-up goes on
  if (OnLookUp) OnLookUp();
  return 1;
}

}  // namespace kv
