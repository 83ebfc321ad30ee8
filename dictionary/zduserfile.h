#pragma once
// A file the program keeps for its user beside itself ("history.txt",
// "ReUse.txt"). In a shared install the one there may be a colleague's,
// which is rightly not replaced: the user's own copy in the data folder
// then takes it, and is read first from then on (as "Selected.txt" keeps
// the selections a description file cannot take).
#include <functional>
#include <string_view>

#include "gbk.h"

namespace kv {

struct ZdUserFile {
  // One place only (GBK path text).
  ZdUserFile(AnsiString name = {}) : Shared(name), Own(std::move(name)) {}
  ZdUserFile(AnsiString shared, AnsiString own) : Shared(std::move(shared)), Own(std::move(own)) {}
  // fileName where the program keeps its files (the program folder when
  // files can be made there, else the data folder), and in the data folder.
  static ZdUserFile For(std::string_view programDir, std::string_view fileName);

  AnsiString Shared;
  AnsiString Own;

  // The user's copy once there is one, else the shared file.
  const AnsiString& ReadName() const;
  // write(name) to the user's copy once there is one, else to the shared
  // file, and when that cannot be written, to the user's copy. False (errno
  // set by the last write) when neither took it.
  bool Store(const std::function<bool(const AnsiString&)>& write) const;
};

// The words of a notice that a user's file could be stored nowhere.
AnsiString UserFileNotStoredText(const ZdUserFile& file, int err);

}  // namespace kv
