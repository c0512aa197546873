// The handlers left in place at the end of a run (LeaveForExit), in a child process: each signal
// does what the disposition they replaced would do, as if they had been put back.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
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

}  // namespace
