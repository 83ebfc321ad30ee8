// A stand-in for the dictionary program in the single-instance tests: the
// start-up's instance logic and the word message, with the look-up box and
// button replaced by lines in a log. Its command line is the dictionary's:
// the first argument is the word. Set up by the environment:
//   KV_CHILD_BLOCK   the block's name (tests use their own)
//   KV_CHILD_LOG     the log; every line starts with the process id:
//                    "first <token>", "second", "text <hex>", "lookup",
//                    "raise", "closed", "notice <text>" (UTF-8)
//   KV_CHILD_BUSY    when set, a look-up counts as running
//   KV_CHILD_GATE    when set, the start waits until that file exists, so
//                    that many starts race
// A first instance runs until SIGTERM (or a minute passed), then closes the
// block as the window's close does.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdlib>
#include <string>

#include "msgwindow.h"
#include "sessionfolder.h"
#include "singleinstance.h"

namespace {

std::string logPath;
int termPipe[2] = {-1, -1};

void log(const std::string& line) {
  std::string out = std::to_string(::getpid()) + " " + line + "\n";
  int fd = ::open(logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  (void)!::write(fd, out.data(), out.size());
  ::close(fd);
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

void onTerm(int) {
  char c = 0;
  (void)!::write(termPipe[1], &c, 1);
}

}  // namespace

int main(int argc, char** argv) {
  const char* block = std::getenv("KV_CHILD_BLOCK");
  const char* logEnv = std::getenv("KV_CHILD_LOG");
  if (!block || !logEnv) return 2;
  logPath = logEnv;
  std::optional<kv::AnsiString> word = kv::CommandLineWord(argc, argv);
  int qtArgc = 1;
  QCoreApplication app(qtArgc, argv);

  kv::SetSessionNoticeHandler([](const kv::AnsiString& text) { log("notice " + kv::gbk::toUtf8(text)); });
  if (const char* gate = std::getenv("KV_CHILD_GATE")) {
    while (::access(gate, F_OK) != 0) ::usleep(1000);
  }

  kv::MessageWindow window;
  kv::SingleInstance instance(block);
  instance.Bind(window);
  instance.OnSetLookUpText = [](const kv::AnsiString& w) { log("text " + hexOf(w)); };
  instance.OnSearching = [] { return std::getenv("KV_CHILD_BUSY") != nullptr; };
  instance.OnLookUp = [] { log("lookup"); };
  window.OnBringToTop = [] { log("raise"); };

  if (!instance.Start(word)) {
    log("second");
    return 0;
  }
  log("first " + std::to_string(instance.Handle));

  if (::pipe2(termPipe, O_CLOEXEC) != 0) return 3;
  ::signal(SIGTERM, onTerm);
  QSocketNotifier term(termPipe[0], QSocketNotifier::Read);
  QObject::connect(&term, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
  QTimer::singleShot(60000, &app, &QCoreApplication::quit);

  // The end of the start-up: the own word goes to the own window.
  instance.Ready();
  int rc = app.exec();
  instance.CloseInstance();
  log("closed");
  return rc;
}
