#pragma once
// Where a program finds itself and keeps its files: its own folder, the
// per-user configuration and data folders (XDG), and a private temporary
// folder. Folders are GBK path texts ending in "/", ready for a file name.
#include <string>
#include <string_view>

namespace kv::appdirs {

// The folder of the running executable (from /proc/self/exe).
std::string programDir();
// $XDG_CONFIG_HOME, else ~/.config; created with its parents.
std::string configDir();
// The same folder as a file-system path, not created.
std::string configFsPath();
// $XDG_CACHE_HOME, else ~/.cache, as a file-system path; not created.
std::string cacheFsPath();
// $XDG_DATA_HOME, else ~/.local/share, with programName below it; created.
std::string dataDir(std::string_view programName);
// One folder per process, mode 0700, under $TMPDIR (else /tmp), created on
// first use and removed when the process exits. Empty when it cannot be made.
std::string privateTempDir();
// Removes the private temporary folder now; the next use makes a new one.
void removePrivateTempDir();
// programDir when files can be created in it, else dataDir(programName).
std::string writableDirFor(std::string_view programDir, std::string_view programName);

// The user's home folder as a file-system path ($HOME, else the password
// entry).
std::string homeFsPath();

}  // namespace kv::appdirs
