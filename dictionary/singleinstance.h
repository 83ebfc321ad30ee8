#pragma once
// The dictionary runs as one instance. The first start makes the named
// block and writes its main window's handle there; a later start reads that
// handle, hands its command-line word to the running window as WM_COPYDATA
// and quits once the window has taken it (whatever its handler then waits
// for). Where no block can be had at all (no session folder), a start
// runs on its own rather than leave the user without a dictionary. The main
// window owns this, binds it to its message window and gives it the look-up
// box, the running flag and the look-up button.
#include <chrono>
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
  // How long a later start keeps trying to hand its word over (a block just
  // made holds no handle yet; a running instance may close meanwhile, or
  // hang, or be stopped) before it runs on its own, so the word is never
  // lost.
  std::chrono::milliseconds HandOffLimit = kSendTimeout;
  // Whether the process was asked to end (a quit signal): a later start
  // that waits to hand its word over then quits at once. Give the sender
  // the signal's descriptor too, so that a wait for the window ends with it.
  std::function<bool()> OnQuitRequested;

  // The look-up box's text := word.
  std::function<void(const AnsiString& word)> OnSetLookUpText;
  // Whether a look-up runs.
  std::function<bool()> OnSearching;
  // The look-up button: looks up the box's text (or tells why not).
  std::function<void()> OnLookUp;

  // Takes the window's handle and routes its WM_COPYDATA here.
  void Bind(MessageWindow& window);

  // The start-up's first step. True: this is the first instance (its
  // handle is in the block, or no block can be had here, or the running
  // instance never took the word); go on, the word (if any) waiting for
  // Ready(). False: another instance runs and took the word, if there was
  // one, or a quit request ended the wait for it: quit without any further
  // set-up.
  bool Start(const std::optional<AnsiString>& word);
  // The end of the start-up, the window built: the word that waits goes to
  // the own window and is looked up, before the window is first shown.
  // Words handed over meanwhile (a notice of the start-up runs a loop that
  // takes them) were answered and waited; the newest one wins, as each
  // would have replaced the one before in the look-up box.
  void Ready();
  // Between a first instance's Start and Ready: its window is not whole
  // yet, and shows only once it is.
  bool Starting() const { return starting_; }

  // False only when a live block of another instance exists; true when this
  // process made the block and wrote its handle there, or runs unregistered.
  bool RegisterInstance();
  WindowToken FindRunningInstance();
  // Whether the target took the word.
  bool SendWord(WindowToken target, const AnsiString& word);
  std::int32_t WMCopyData(const CopyDataMessage& message);
  // The first step of the window's close: from here on a new start is a
  // first instance again.
  void CloseInstance() { ShareMem1.CloseShareMem(); }

  void SetSender(std::shared_ptr<MessageSender> sender) { sender_ = std::move(sender); }

 private:
  bool started(const std::optional<AnsiString>& word);
  bool quitRequested() const;

  AnsiString blockName_;
  std::shared_ptr<MessageSender> sender_;
  bool starting_ = false;
  std::optional<AnsiString> waiting_;
};

}  // namespace kv
