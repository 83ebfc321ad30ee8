#include "sessionfolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "paths.h"

namespace kv {

namespace {

std::mutex noticeMutex;
SessionNoticeHandler noticeHandler;
std::atomic<bool> noticeGiven{false};

void notice(const std::string& folder, const char* whyUtf8) {
  if (noticeGiven.exchange(true)) return;
  AnsiString text = gbk::lit("会话文件夹“") + path::fromFs(folder) + gbk::lit("”") + gbk::lit(whyUtf8) +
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

}  // namespace

std::optional<std::string> SessionFolder() {
  const uid_t uid = ::geteuid();
  // A relative runtime folder is as good as none.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string candidates[] = {runtime && runtime[0] == '/' ? runtime : "",
                              "/run/user/" + std::to_string(uid)};
  for (const std::string& dir : candidates) {
    if (dir.empty()) continue;
    switch (check(dir, uid)) {
      case Check::Good:
        return dir;
      case Check::Refused:
        return std::nullopt;
      case Check::Absent:
        break;
    }
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/kvsession-" + std::to_string(uid);
  if (::mkdir(dir.c_str(), 0700) == 0) {
    // The umask may have taken our own bits away: only the folder we have
    // just made is set right, never one that was there.
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      (void)!::fchmod(fd, 0700);
      ::close(fd);
    }
  } else if (errno != EEXIST) {
    notice(dir, "无法创建");
    return std::nullopt;
  }
  Check c = check(dir, uid);
  if (c == Check::Good) return dir;
  if (c == Check::Absent) notice(dir, "无法创建");
  return std::nullopt;
}

void SetSessionNoticeHandler(SessionNoticeHandler handler) {
  std::lock_guard<std::mutex> lock(noticeMutex);
  noticeHandler = std::move(handler);
}

}  // namespace kv
