#pragma once
// The hand-off of a word to the dictionary program. Whether a dictionary is
// installed is read once from the values it leaves in the registry; a word
// then goes to the running dictionary as WM_COPYDATA, or starts the
// dictionary with the word as its one argument. The main window owns this
// and calls it on its GUI thread.
#include <memory>
#include <string>

#include "gbk.h"
#include "instanceblock.h"
#include "msgwindow.h"
#include "registry.h"
#include "sharemem.h"
#include "startprocess.h"

class QObject;

namespace kv {

class DictHandOff {
 public:
  explicit DictHandOff(std::string registryRoot = TRegistry::DefaultRoot());

  // Whether a dictionary of a suitable version is installed, and its path.
  bool DictPresent = false;
  AnsiString DictExeFile;
  // The reader's main window, sent along with every word.
  WindowToken MainWindow = CurrentWindowToken();
  // The dictionary's block; tests give their own name.
  AnsiString BlockName{kInstanceBlockName};
  TShareMem ShareMem1;

  // Reads "ExeFile" and "Version"; never creates or writes the key.
  void ProbeDictionary();
  // The running dictionary's main window, or 0. The block is opened and
  // closed around the read.
  WindowToken GetDictWindow();
  // The pane's look-up event: the word goes on unchanged, even when empty.
  void QryDict(QObject* Sender, const AnsiString& word);

  void SetSender(std::shared_ptr<MessageSender> sender) { sender_ = std::move(sender); }
  void SetStarter(std::shared_ptr<ProcessStarter> starter) { starter_ = std::move(starter); }

 private:
  std::string root_;
  std::shared_ptr<MessageSender> sender_;
  std::shared_ptr<ProcessStarter> starter_;
};

}  // namespace kv
