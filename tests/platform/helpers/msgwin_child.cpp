// A second process for the message-window tests.
//   (environment KV_ARGS_OUT=FILE)  write each argument after the program
//                     name as a line of hex to FILE (made by rename), exit
//   serve             a window: print "ready <token>", then for each frame
//                     "frame <dwData> <sender> <hex of bytes>" (or "<n>
//                     bytes" when longer than 256), answering
//                     the byte count + 1000; "raise" when asked to come up;
//                     ends when stdin closes
//   hang              the same, but the handler prints "hanging" and never
//                     returns
//   send-as PATH UID  connect to the socket PATH as user UID, send a frame,
//                     print "answer <n>", "refused" (closed without an
//                     answer) or "cannot connect"
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "msgwindow.h"

namespace {

void say(const std::string& line) {
  std::string out = line + "\n";
  (void)!::write(1, out.data(), out.size());
}

std::string hexOf(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out.empty() ? "-" : out;
}

int writeArgs(const char* file, int argc, char** argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) text += hexOf(argv[i]) + "\n";
  std::string tmp = std::string(file) + ".part";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return 1;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return std::rename(tmp.c_str(), file) == 0 ? 0 : 1;
}

int sendAs(const char* path, uid_t uid) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::setgid(uid) != 0 || ::setuid(uid) != 0) return 1;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path, sizeof addr.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    say(std::string("cannot connect ") + std::strerror(errno));
    return 0;
  }
  // magic "KVM1", WM_COPYDATA, dwData 0, sender 1, cbData 2, "hi"
  const unsigned char frame[] = {'K', 'V', 'M', '1', 74, 0, 0, 0, 0, 0,   0,
                                 0,   1,   0,   0,   0,  2, 0, 0, 0, 'h', 'i'};
  (void)!::send(fd, frame, sizeof frame, MSG_NOSIGNAL);
  unsigned char answer[4];
  if (::recv(fd, answer, 4, MSG_WAITALL) != 4) {
    say("refused");
    return 0;
  }
  say("answer " + std::to_string(answer[0]));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* out = std::getenv("KV_ARGS_OUT")) return writeArgs(out, argc, argv);
  if (argc < 2) return 2;
  std::string cmd = argv[1];
  if (cmd == "send-as" && argc >= 4) return sendAs(argv[2], static_cast<uid_t>(std::atoi(argv[3])));
  if (cmd != "serve" && cmd != "hang") return 2;
  int qtArgc = 1;
  QCoreApplication app(qtArgc, argv);
  kv::MessageWindow window;
  bool hang = cmd == "hang";
  window.OnCopyData = [hang](const kv::CopyDataMessage& m) -> std::int32_t {
    if (hang) {
      say("hanging");
      ::alarm(60);  // ends by itself should the test never kill it
      while (true) ::pause();
    }
    // A long frame only by its size: the test reads our output after the send.
    std::string bytes = m.bytes.size() <= 256 ? hexOf(m.bytes) : std::to_string(m.bytes.size()) + " bytes";
    say("frame " + std::to_string(m.dwData) + " " + std::to_string(m.sender) + " " + bytes);
    return static_cast<std::int32_t>(m.bytes.size()) + 1000;
  };
  window.OnBringToTop = [] { say("raise"); };
  QSocketNotifier input(0, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buf[256];
    if (::read(0, buf, sizeof buf) <= 0) app.quit();
  });
  say(window.IsListening() ? "ready " + std::to_string(window.Handle()) : "not listening");
  return app.exec();
}
