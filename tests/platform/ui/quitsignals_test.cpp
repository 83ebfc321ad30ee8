// A signal to end closes a program as its user would, without waiting for
// an answer to a box, and a second one ends it at once: a real process and
// real signals.
#include <signal.h>

#include "child_process.h"

namespace {

// /proc/PID/status shows the signal waiting, not yet taken by the handler.
bool pending(qint64 pid, int sig) {
  const std::string status = kvtest::readBytes("/proc/" + std::to_string(pid) + "/status");
  for (const char* field : {"SigPnd:", "ShdPnd:"}) {
    const std::size_t at = status.find(field);
    if (at != std::string::npos && (std::stoull(status.substr(at + 7), nullptr, 16) >> (sig - 1)) & 1)
      return true;
  }
  return false;
}

}  // namespace

// Work that opened a box stops only once the box is answered: the close,
// which waits for the work, answers it rather than waiting for good.
TEST(QuitSignals, ABoxTheWorkOpenedIsAnsweredAndTheWindowClosesAsTheUserWould) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(::strsignal(sig));
    kvtest::Child child(KV_QUIT_CHILD, {"box"});
    ASSERT_EQ(child.line(), "working");
    ASSERT_EQ(::kill(static_cast<pid_t>(child.pid()), sig), 0);
    EXPECT_EQ(child.line(60000), "closed");
    const std::optional<int> ended = child.finished(60000);
    ASSERT_TRUE(ended.has_value()) << "the program still runs";
    EXPECT_EQ(*ended, 0);
  }
}

// Work that never stops holds the close; a second signal ends the program
// at once.
TEST(QuitSignals, ASecondSignalWhileTheCloseWaitsEndsTheProgram) {
  kvtest::Child child(KV_QUIT_CHILD, {"stuck"});
  ASSERT_EQ(child.line(), "working");
  const pid_t pid = static_cast<pid_t>(child.pid());
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  ASSERT_TRUE(kvtest::spinUntil([&] { return !pending(pid, SIGTERM); }, 60000));
  // The close has begun and waits for the work.
  ASSERT_EQ(child.line(60000), "stopping");
  EXPECT_FALSE(child.finished(0).has_value()) << "the close did not wait for the work";
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  const std::optional<int> ended = child.finished(60000);
  ASSERT_TRUE(ended.has_value()) << "the program still runs";
  EXPECT_EQ(*ended, 128 + SIGTERM);
}

// Boxes the start-up shows before its main window exists (a refused
// settings write, a refused session folder) are answered by a signal as
// those of a running program are: the start-up goes on to its end without
// waiting for a click, and the program ends without showing its window.
TEST(QuitSignals, ASignalDuringStartUpAnswersItsBoxesAndTheProgramEnds) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(::strsignal(sig));
    kvtest::Child child(KV_QUIT_CHILD, {"startup"});
    ASSERT_EQ(child.line(), "notice");
    ASSERT_EQ(::kill(static_cast<pid_t>(child.pid()), sig), 0);
    EXPECT_EQ(child.line(60000), "answered") << "the box still waits for its click";
    // A box shown later in the start-up does not wait either.
    EXPECT_EQ(child.line(60000), "notice");
    EXPECT_EQ(child.line(60000), "answered");
    EXPECT_EQ(child.line(60000), "ended");
    const std::optional<int> ended = child.finished(60000);
    ASSERT_TRUE(ended.has_value()) << "the program still runs";
    EXPECT_EQ(*ended, 0);
  }
}

// A signal that came while the start-up worked (a settings lock waited
// for) answers the box the start-up shows next.
TEST(QuitSignals, ASignalBeforeAStartUpBoxAnswersItOnceItShows) {
  kvtest::Child child(KV_QUIT_CHILD, {"noted"});
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(child.line(60000), "notice");
    EXPECT_EQ(child.line(60000), "answered") << "the box waits for its click";
  }
  EXPECT_EQ(child.line(60000), "ended");
  const std::optional<int> ended = child.finished(60000);
  ASSERT_TRUE(ended.has_value()) << "the program still runs";
  EXPECT_EQ(*ended, 0);
}
