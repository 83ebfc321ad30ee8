#include "sessionfolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <vector>

#include "appdirs.h"
#include "paths.h"

namespace kv {

namespace {

std::mutex noticeMutex;
SessionNoticeHandler noticeHandler;
std::atomic<bool> noticeGiven{false};

// folders: each named in quotes; why: what keeps them from serving.
void notice(const std::vector<std::string>& folders, const char* whyUtf8) {
  if (noticeGiven.exchange(true)) return;
  AnsiString names;
  for (const std::string& folder : folders) {
    if (!names.empty()) names += gbk::lit("、");
    names += gbk::lit("“") + path::fromFs(folder) + gbk::lit("”");
  }
  AnsiString text = gbk::lit("会话文件夹") + names + gbk::lit(whyUtf8) +
                    gbk::lit("，未使用。程序之间不能传递查询的词语，本程序将单独运行。");
  SessionNoticeHandler handler;
  {
    std::lock_guard<std::mutex> lock(noticeMutex);
    handler = noticeHandler;
  }
  if (handler) {
    handler(text);
  } else {
    std::string out = gbk::toUtf8(text) + "\n";
    std::fputs(out.c_str(), stderr);
  }
}

void notice(const std::string& folder, const char* whyUtf8) {
  notice(std::vector<std::string>{folder}, whyUtf8);
}

// A window's socket, "/kvwin-" and up to ten digits of its token, must fit
// a socket address with its NUL; a folder that cannot hold it is no use.
constexpr std::size_t kLongestFolder = sizeof(sockaddr_un::sun_path) - sizeof("/kvwin-4294967295");

enum class Check { Absent, Good, Refused };

// A real folder of ours that nobody else may enter or change; why not, in
// words for the notice.
Check check(const std::string& dir, uid_t uid) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Check::Absent;
    notice(dir, "无法读取");
    return Check::Refused;
  }
  const char* why = nullptr;
  if (S_ISLNK(st.st_mode))
    why = "是符号链接";
  else if (!S_ISDIR(st.st_mode))
    why = "不是文件夹";
  else if (st.st_uid != uid)
    why = "不属于当前用户";
  else if ((st.st_mode & 0777) != 0700)
    why = "的权限不是 0700";
  if (!why) return Check::Good;
  notice(dir, why);
  return Check::Refused;
}

// Makes our own folder unless it is there; false when it is not there
// afterwards for another reason than someone else's making it.
bool makeOwn(const std::string& dir) {
  if (::mkdir(dir.c_str(), 0700) == 0) {
    // The umask may have taken our own bits away: only the folder we have
    // just made is set right, never one that was there.
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      (void)!::fchmod(fd, 0700);
      ::close(fd);
    }
    return true;
  }
  return errno == EEXIST;
}

// The folders above ours in the user's cache, private when we make them.
void makeParents(const std::string& dir) {
  for (std::size_t slash = dir.find('/', 1); slash != std::string::npos; slash = dir.find('/', slash + 1))
    ::mkdir(dir.substr(0, slash).c_str(), 0700);
}

// A home folder may be shared between machines, and a block or a socket
// serves only the machine it was made on.
std::string ownCacheFolder() {
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return {};
  std::string name = host;
  for (char& c : name)
    if (c == '/') c = '_';
  return appdirs::cacheFsPath() + "/kvsession-" + name;
}

}  // namespace

std::optional<std::string> SessionFolder() {
  const uid_t uid = ::geteuid();
  struct Candidate {
    std::string dir;
    bool ours;  // made when missing, and passed over when it cannot be made
  };
  // A relative runtime or temporary folder is as good as none.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* tmp = std::getenv("TMPDIR");
  const Candidate candidates[] = {
      {runtime && runtime[0] == '/' ? runtime : "", false},
      {"/run/user/" + std::to_string(uid), false},
      {ownCacheFolder(), true},
      {std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/kvsession-" + std::to_string(uid), true},
  };
  const Candidate& last = candidates[std::size(candidates) - 1];
  std::vector<std::string> tooLong;
  for (const Candidate& c : candidates) {
    if (c.dir.empty()) continue;
    if (c.dir.size() > kLongestFolder) {
      tooLong.push_back(c.dir);
      continue;
    }
    if (c.ours) {
      if (&c != &last) makeParents(c.dir);
      if (!makeOwn(c.dir)) {
        if (&c != &last) continue;
        notice(c.dir, "无法创建");
        return std::nullopt;
      }
    }
    switch (check(c.dir, uid)) {
      case Check::Good:
        return c.dir;
      case Check::Refused:
        return std::nullopt;
      case Check::Absent:
        if (&c == &last) {
          notice(c.dir, "无法创建");
          return std::nullopt;
        }
        break;
    }
  }
  notice(tooLong, "的路径太长，放不下程序之间通信用的套接字");
  return std::nullopt;
}

void SetSessionNoticeHandler(SessionNoticeHandler handler) {
  std::lock_guard<std::mutex> lock(noticeMutex);
  noticeHandler = std::move(handler);
}

}  // namespace kv
