#pragma once
// The clipboard as the programs use it: text in, text out. Behind a small
// interface so that tests put a clipboard of their own in place of the
// system's. Used on the GUI thread only.
#include "gbk.h"

namespace kv {

class TClipboard {
 public:
  virtual ~TClipboard() = default;
  // Empties the clipboard and puts Text (GBK) on it as text.
  virtual void SetAsText(const AnsiString& Text) = 0;
  // The text on the clipboard, as GBK; empty when there is none.
  virtual AnsiString AsText() const = 0;
};

// The clipboard in use: the system's, or one a test has put in its place.
TClipboard& Clipboard();
// Puts Replacement in place of the system's clipboard (null: the system's
// again) and returns the one that was in use. The caller keeps ownership.
TClipboard* SetClipboard(TClipboard* Replacement);

}  // namespace kv
