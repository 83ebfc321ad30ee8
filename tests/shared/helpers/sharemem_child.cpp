// A second process for the shared-memory tests. Commands:
//   create NAME SIZE VALUE       create the block (fail if it exists), write
//                                VALUE (32-bit) at offset 0, print
//                                "created <status>", wait for stdin to close
//   create-exec NAME SIZE VALUE  the same, then replace this program by
//                                "wait" without closing anything
//   race NAME SIZE               print "armed", wait for a line, create the
//                                block (fail if it exists), print the status,
//                                wait for stdin to close
//   wait                         print "waiting", wait for stdin to close
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sharemem.h"

namespace {

void say(const std::string& line) {
  std::string out = line + "\n";
  (void)!::write(1, out.data(), out.size());
}

// Returns after a line ("go") or at the end of stdin.
void waitLine() {
  char c;
  while (::read(0, &c, 1) == 1 && c != '\n') {
  }
}

void waitEnd() {
  char buf[64];
  while (::read(0, buf, sizeof buf) > 0) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string cmd = argv[1];
  if (cmd == "wait") {
    say("waiting");
    waitEnd();
    return 0;
  }
  if (argc < 4) return 2;
  kv::TShareMem mem;
  mem.ShareMemName = argv[2];
  mem.ShareMemSize = std::atoi(argv[3]);
  mem.AccessMode = kv::AM_RDWR;
  if (cmd == "race") {
    say("armed");
    waitLine();
    say(std::to_string(mem.CreateShareMem(1)));
    waitEnd();
    return 0;
  }
  if ((cmd == "create" || cmd == "create-exec") && argc >= 5) {
    int status = mem.CreateShareMem(1);
    if (status == kv::SM_OK) status = mem.OpenShareMem();
    std::int32_t value = static_cast<std::int32_t>(std::strtol(argv[4], nullptr, 10));
    if (status == kv::SM_OK && !mem.Write(&value, 0, 4)) status = -1;
    say("created " + std::to_string(status));
    if (cmd == "create-exec") {
      ::execl(argv[0], argv[0], "wait", static_cast<char*>(nullptr));
      return 3;
    }
    waitEnd();
    return 0;
  }
  return 2;
}
