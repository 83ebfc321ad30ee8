#include "dicthandoff.h"

namespace kv {

DictHandOff::DictHandOff(std::string registryRoot)
    : root_(std::move(registryRoot)),
      sender_(std::make_shared<SocketMessageSender>()),
      starter_(std::make_shared<DetachedProcessStarter>()) {}

void DictHandOff::ProbeDictionary() {
  DictPresent = false;
  DictExeFile.clear();
  TRegistry reg(root_);
  if (!reg.KeyExists(kDictRegistryKey) || !reg.OpenKey(kDictRegistryKey, false)) return;
  std::optional<std::string> exe = reg.ReadString("ExeFile");
  std::optional<std::int32_t> version = reg.ReadInteger("Version");
  // A value of the other type reads as missing: a missing "ExeFile" is an
  // empty path, a wrong one means no dictionary, as does any bad "Version".
  if (!exe && reg.ValueExists("ExeFile")) return;
  if (!version) return;
  DictExeFile = exe.value_or("");
  DictPresent = *version > 0x30000;
}

WindowToken DictHandOff::GetDictWindow() {
  ShareMem1.AccessMode = AM_READ;
  ShareMem1.ShareMemName = BlockName;
  ShareMem1.ShareMemSize = kInstanceBlockSize;
  if (ShareMem1.OpenShareMem() != SM_OK) return 0;
  unsigned char bytes[4];
  bool ok = ShareMem1.Read(bytes, 0, 4);
  ShareMem1.CloseShareMem();
  return ok ? TokenFromBlock(bytes) : 0;
}

void DictHandOff::QryDict(QObject* /*Sender*/, const AnsiString& word) {
  if (!DictPresent || DictExeFile.empty()) return;
  WindowToken dict = GetDictWindow();
  if (dict != 0) {
    // Delivered once the dictionary has taken it; its look-up (or a box
    // saying why none runs) goes on there without the reader waiting. One
    // that took nothing in time is not asked to come up: that would only
    // wait again.
    if (sender_->HandOverCopyData(dict, 0, MainWindow, word)) {
      sender_->BringWindowToTop(dict);
      return;
    }
    // One that closed between the look and the send would lose the word: it
    // is started again with it. One still there (hung) is left alone.
    if (GetDictWindow() == dict) return;
  }
  // Not running (or between making its block and writing its handle).
  std::vector<AnsiString> args;
  if (!word.empty()) args.push_back(word);
  starter_->StartDetached(DictExeFile, args);
}

}  // namespace kv
