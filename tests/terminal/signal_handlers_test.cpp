// The handlers left in place at the end of a run (LeaveForExit), in a child process: each signal
// does what the disposition they replaced would do, as if they had been put back. And the file
// size signal read from the descriptor of the blocked signals, as a run meets it.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include "console/signals.h"

namespace {

// How the child ended: by a signal, stopped on the way, or with an exit code.
struct Outcome {
  int signal = 0;  // the signal that ended it, 0 when it exited
  int code = -1;
  bool stopped = false;  // it stopped before it ended (and was continued)
};

volatile std::sig_atomic_t g_own_handler_ran = 0;
void OwnHandler(int) {
  g_own_handler_ran = 1;
}

// The child's disposition before the handlers are installed.
enum class Before { kDefault, kIgnored, kOwnHandler };

struct LeftCase {
  const char* name;
  int signal_number;
  Before before;
  Outcome expected;
};

// In the child: the disposition found, the handlers installed and left for the exit, the signal
// raised, then exit code 3 when a handler of its own ran and 0 otherwise.
// The child has a process group of its own, whose parent is outside it: the group is not
// orphaned, so a stop signal's default action stops it wherever the tests run.
[[noreturn]] void ChildRaises(const LeftCase& c) {
  ::setpgid(0, 0);
  if (c.before == Before::kIgnored) std::signal(c.signal_number, SIG_IGN);
  if (c.before == Before::kOwnHandler) std::signal(c.signal_number, OwnHandler);
  console::SignalHandlers handlers;
  handlers.LeaveForExit();
  std::raise(c.signal_number);
  ::_exit(g_own_handler_ran != 0 ? 3 : 0);
}

Outcome RunChild(const LeftCase& c) {
  const pid_t child = ::fork();
  if (child == 0) ChildRaises(c);
  Outcome outcome;
  int status = 0;
  while (::waitpid(child, &status, WUNTRACED) == child) {
    if (WIFSTOPPED(status)) {
      outcome.stopped = true;
      ::kill(child, SIGCONT);
      continue;
    }
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    if (WIFEXITED(status)) outcome.code = WEXITSTATUS(status);
    break;
  }
  return outcome;
}

class LeftForExit : public ::testing::TestWithParam<LeftCase> {};

TEST_P(LeftForExit, SignalDoesWhatTheReplacedDispositionDoes) {
  const LeftCase& c = GetParam();
  const Outcome got = RunChild(c);
  EXPECT_EQ(got.signal, c.expected.signal);
  EXPECT_EQ(got.code, c.expected.code);
  EXPECT_EQ(got.stopped, c.expected.stopped);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, LeftForExit,
    ::testing::Values(LeftCase{"Term", SIGTERM, Before::kDefault, {SIGTERM, -1, false}},
                      LeftCase{"Hangup", SIGHUP, Before::kDefault, {SIGHUP, -1, false}},
                      LeftCase{
                          "Realtime", SIGRTMIN + 2, Before::kDefault, {SIGRTMIN + 2, -1, false}},
                      LeftCase{"FileSize", SIGXFSZ, Before::kDefault, {SIGXFSZ, -1, false}},
                      LeftCase{"IgnoredInt", SIGINT, Before::kIgnored, {0, 0, false}},
                      LeftCase{"IgnoredAbort", SIGABRT, Before::kIgnored, {0, 0, false}},
                      LeftCase{"Abort", SIGABRT, Before::kDefault, {SIGABRT, -1, false}},
                      LeftCase{"Stop", SIGTSTP, Before::kDefault, {0, 0, true}},
                      LeftCase{"Continue", SIGCONT, Before::kDefault, {0, 0, false}},
                      LeftCase{"Resize", SIGWINCH, Before::kDefault, {0, 0, false}},
                      LeftCase{"OwnHandler", SIGUSR1, Before::kOwnHandler, {0, 3, false}}),
    [](const auto& test) { return std::string(test.param.name); });

// The pipe that wakes the waits is made by the first wait: a signal recorded before it was made
// still wakes that wait, as one recorded after does.
enum class Raised { kBeforeThePipe, kAfterThePipe, kNever };

// In the child: exit code 0 when the pipe is readable at once, 1 when not, 2 without a pipe.
[[noreturn]] void ChildWaitsAfter(Raised raised) {
  console::SignalHandlers handlers;
  if (raised == Raised::kBeforeThePipe) std::raise(SIGTERM);
  const int pipe = console::MakeSignalPipe();
  if (raised == Raised::kAfterThePipe) std::raise(SIGTERM);
  if (pipe < 0) ::_exit(2);
  pollfd ready{pipe, POLLIN, 0};
  ::_exit(::poll(&ready, 1, 0) == 1 ? 0 : 1);
}

int WaitedExitCode(Raised raised) {
  const pid_t child = ::fork();
  if (child == 0) ChildWaitsAfter(raised);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SignalPipe, WakesTheFirstWaitForASignalRecordedBeforeItWasMade) {
  EXPECT_EQ(WaitedExitCode(Raised::kBeforeThePipe), 0);
  EXPECT_EQ(WaitedExitCode(Raised::kAfterThePipe), 0);
  EXPECT_EQ(WaitedExitCode(Raised::kNever), 1);
}

// In the child: the handlers installed, then SIGXFSZ from a write of its own past the file size
// limit or sent by another process, read from the descriptor; exit code 1 when it was taken for
// a termination, 0 when not, 2 without a descriptor, 5 when the write did not fail.
[[noreturn]] void ChildMeetsTheFileSizeSignal(bool own_write) {
  const console::SignalHandlers handlers;
  if (handlers.BlockedSignalsDescriptor() < 0) ::_exit(2);
  if (own_write) {
    const rlimit limit{10, 10};
    std::FILE* file = std::tmpfile();
    std::array<char, 100> bytes{};
    if (file == nullptr || ::setrlimit(RLIMIT_FSIZE, &limit) != 0 ||
        ::write(::fileno(file), bytes.data(), bytes.size()) != 10 ||
        ::write(::fileno(file), bytes.data(), bytes.size()) >= 0 || errno != EFBIG) {
      ::_exit(5);
    }
  } else {
    const pid_t sender = ::fork();
    if (sender == 0) {
      ::kill(::getppid(), SIGXFSZ);
      ::_exit(0);
    }
    ::waitpid(sender, nullptr, 0);
  }
  console::TakeArrivedSignals();
  ::_exit(console::TerminationRecorded() ? 1 : 0);
}

// The signal of the program's own write only fails that write, which its caller reports; one
// sent from outside ends the run as any terminating signal does.
TEST(ArrivedSignals, FileSizeSignalOfAnOwnWriteEndsNothing) {
  for (const bool own_write : {true, false}) {
    const pid_t child = ::fork();
    if (child == 0) ChildMeetsTheFileSizeSignal(own_write);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no descriptor for blocked signals";
    EXPECT_EQ(WEXITSTATUS(status), own_write ? 0 : 1) << (own_write ? "own write" : "sent");
  }
}

// A resize read from the descriptor together with a signal after it (one ignored at the start,
// which ends nothing) is a resize all the same.
TEST(ArrivedSignals, ResizeAmongOtherSignalsIsAResize) {
  const pid_t child = ::fork();
  if (child == 0) {
    std::signal(SIGRTMIN, SIG_IGN);
    const console::SignalHandlers handlers;
    if (handlers.BlockedSignalsDescriptor() < 0) ::_exit(2);
    std::raise(SIGWINCH);
    std::raise(SIGRTMIN);
    const bool resized = console::TakeArrivedSignals();
    ::_exit(resized && !console::TerminationRecorded() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no descriptor for blocked signals";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
