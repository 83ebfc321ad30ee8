#include "sysinfo.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>

#include "gbk.h"

namespace kv::sysinfo {

std::string userName() {
  struct passwd pw;
  struct passwd* found = nullptr;
  std::string buf(16384, '\0');
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name &&
      found->pw_name[0])
    return gbk::fromUtf8(found->pw_name);
  const char* user = std::getenv("USER");
  return user ? gbk::fromUtf8(user) : std::string();
}

std::string computerName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return gbk::fromUtf8(name);
}

std::string systemVersion() {
  struct utsname u;
  if (uname(&u) != 0) return {};
  return gbk::fromUtf8(std::string(u.sysname) + " " + u.release + " " + u.machine);
}

}  // namespace kv::sysinfo
