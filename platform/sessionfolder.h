#pragma once
// The per-user session folder: the one place where the named blocks and the
// windows' sockets of a user's session live. It is private to that user, so
// nobody else can take or feed a name there, and both blocks and sockets are
// found only through it, so two processes either see both or neither.
#include <functional>
#include <optional>
#include <string>

#include "gbk.h"

namespace kv {

// $XDG_RUNTIME_DIR when it is set, else /run/user/<uid>, else our own
// $XDG_CACHE_HOME (or ~/.cache)/kvsession-<host name>, else our own
// $TMPDIR (or /tmp)/kvsession-<uid>; our own are made when missing. A
// candidate that is unset, does not exist, cannot be made (the cache's), or
// whose path is too long for a window's socket in it is passed over; one
// that exists must be a real folder (not a symbolic link) of this user with
// mode 0700, or the search ends there. Nothing then, or when no candidate
// serves, and the session notice is given (once a process): the program
// goes on alone. A file-system path.
std::optional<std::string> SessionFolder();

// What the user is told when there is no session folder; without a handler
// the text goes to the standard error. Called at most once a process.
using SessionNoticeHandler = std::function<void(const AnsiString& text)>;
void SetSessionNoticeHandler(SessionNoticeHandler handler);

}  // namespace kv
