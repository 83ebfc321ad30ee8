#pragma once
// Who and where the program runs: the user's login name, the computer's
// name and the system's version, as GBK texts.
#include <string>

namespace kv::sysinfo {

std::string userName();       // the password entry's name, else $USER
std::string computerName();   // the host name
std::string systemVersion();  // e.g. "Linux 6.1.0-18-amd64 x86_64"
// The user the program acts as (its effective user id).
unsigned effectiveUser();
// The login name of a user (GBK), else the number.
std::string userNameOf(unsigned uid);
// Whether the user may write a file of that owner, group and mode, as the
// kernel judges it: this process's groups for its own user, the group
// database's for another.
bool userMayWrite(unsigned uid, unsigned fileUid, unsigned fileGid, unsigned mode);

}  // namespace kv::sysinfo
