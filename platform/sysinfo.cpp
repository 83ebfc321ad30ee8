/*
 * Answers who and where the program runs from the password database, the host name and uname, and
 * turns each text from UTF-8 into GBK. userMayWrite applies a file's owner, group and other write
 * bits in that order, as the kernel does. passwdOf gives userNameOf and userMayWrite a user's name
 * and primary group from one lookup. Each lookup that fails gives an empty text, the user's number
 * or the other bits, and never an error.
 */
#include "sysinfo.h"

#include <grp.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "gbk.h"

namespace kv::sysinfo {

std::string userName() {
  struct passwd pw;
  struct passwd* found = nullptr;
  // getpwuid_r fails with ERANGE when an entry does not fit these 16384 bytes; that case, like a
  // missing entry or an empty name, falls through to $USER.
  std::string buf(16384, '\0');
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name &&
      found->pw_name[0])
    return gbk::fromUtf8(found->pw_name);
  const char* user = std::getenv("USER");
  return user ? gbk::fromUtf8(user) : std::string();
}

std::string computerName() {
  char name[256] = {};
  // Only size - 1 bytes are offered, so the last byte stays zero and the text is ended even when a
  // long name is cut without a terminator.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return gbk::fromUtf8(name);
}

std::string systemVersion() {
  struct utsname u;
  if (uname(&u) != 0) return {};
  return gbk::fromUtf8(std::string(u.sysname) + " " + u.release + " " + u.machine);
}

namespace {

// The name and primary group of uid; nullopt when the lookup fails, finds nothing or the entry has
// no name.
std::optional<std::pair<std::string, gid_t>> passwdOf(uid_t uid) {
  struct passwd pw;
  struct passwd* found = nullptr;
  std::string buf(16384, '\0');
  if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_name) return std::nullopt;
  return std::make_pair(std::string(found->pw_name), found->pw_gid);
}

}  // namespace

unsigned effectiveUser() {
  return ::geteuid();
}

std::string userNameOf(unsigned uid) {
  const auto pw = passwdOf(uid);
  // A user without a usable entry is shown by number, e.g. uid 1001 gives "1001".
  return pw && !pw->first.empty() ? gbk::fromUtf8(pw->first) : std::to_string(uid);
}

// Only the first class that fits counts: an owner is judged by 0200 alone, so mode 0070 denies the
// owner even when the owner is in the group; root may always write.
bool userMayWrite(unsigned uid, unsigned fileUid, unsigned fileGid, unsigned mode) {
  if (uid == 0) return true;
  if (uid == fileUid) return (mode & 0200) != 0;
  if (uid == ::geteuid()) {
    // This process's own groups, which the group database need not list.
    bool member = ::getegid() == static_cast<gid_t>(fileGid);
    // getgroups(0, nullptr) gives the count; the list is used only when the second call returns
    // that same count.
    const int n = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(n, 0)));
    if (n > 0 && ::getgroups(n, groups.data()) == n)
      member = member || std::find(groups.begin(), groups.end(), static_cast<gid_t>(fileGid)) != groups.end();
    if (member) return (mode & 0020) != 0;
    return (mode & 0002) != 0;
  }
  if (const auto pw = passwdOf(uid)) {
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    // Sixty-four slots first; when they are too few, getgrouplist returns -1 and sets count to the
    // number needed, and one retry uses that. A failed retry leaves no groups, so only the other
    // bits decide.
    if (getgrouplist(pw->first.c_str(), pw->second, groups.data(), &count) < 0) {
      groups.resize(static_cast<std::size_t>(count));
      if (getgrouplist(pw->first.c_str(), pw->second, groups.data(), &count) < 0) count = 0;
    }
    groups.resize(static_cast<std::size_t>(std::max(count, 0)));
    if (std::find(groups.begin(), groups.end(), static_cast<gid_t>(fileGid)) != groups.end())
      return (mode & 0020) != 0;
  }
  // Reached by a user with no password entry or outside the file's group.
  return (mode & 0002) != 0;
}

}  // namespace kv::sysinfo
