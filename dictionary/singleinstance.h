#pragma once
// The dictionary runs as one instance. The first start makes the named
// block and writes its main window's handle there; a later start reads that
// handle, hands its command-line word to the running window as WM_COPYDATA
// and quits. The main window owns this, binds it to its message window and
// gives it the look-up box, the running flag and the look-up button.
#include <functional>
#include <memory>
#include <optional>

#include "gbk.h"
#include "instanceblock.h"
#include "msgwindow.h"
#include "sharemem.h"

namespace kv {

// The first command-line argument, taken from the raw argv before the
// application object sees (and strips) its options; UTF-8 (the locale's
// encoding) becomes GBK, other bytes are kept as they are. Give the
// application object only the program name afterwards.
std::optional<AnsiString> CommandLineWord(int argc, char** argv);

class SingleInstance {
 public:
  explicit SingleInstance(AnsiString blockName = AnsiString(kInstanceBlockName));

  // This process's main window.
  WindowToken Handle = 0;
  // Whether other processes can reach that window (its message window
  // listens). An unreachable window does not take the name: later starts
  // would hand their words to nobody and quit.
  bool Reachable = true;
  TShareMem ShareMem1;

  // The look-up box's text := word.
  std::function<void(const AnsiString& word)> OnSetLookUpText;
  // Whether a look-up runs.
  std::function<bool()> OnSearching;
  // The look-up button: looks up the box's text (or tells why not).
  std::function<void()> OnLookUp;

  // Takes the window's handle and routes its WM_COPYDATA here.
  void Bind(MessageWindow& window);

  // The start-up's first step. True: this is the first instance, its handle
  // is in the block; go on, and send the word (if any) to the own window at
  // the end of the start-up. False: another instance runs (or the block
  // cannot be made); the word went there, if there was one and a handle to
  // send it to: quit without any further set-up.
  bool Start(const std::optional<AnsiString>& word);

  bool RegisterInstance();
  WindowToken FindRunningInstance();
  void SendWord(WindowToken target, const AnsiString& word);
  std::int32_t WMCopyData(const CopyDataMessage& message);
  // The first step of the window's close: from here on a new start is a
  // first instance again.
  void CloseInstance() { ShareMem1.CloseShareMem(); }

  void SetSender(std::shared_ptr<MessageSender> sender) { sender_ = std::move(sender); }

 private:
  AnsiString blockName_;
  std::shared_ptr<MessageSender> sender_;
};

}  // namespace kv
