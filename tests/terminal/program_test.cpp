// Every way out of RunOnTerminal, in a child process whose controlling terminal is a pty: the
// exit code or signal, the terminal modes and the restore sequence, and what goes to standard
// output and standard error.
#include "console/program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/halts.h"
#include "console/signals.h"
#include "console/testing/signal_kinds.h"
#include "tests/support/terminal_modes.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kRestore = "\x1b[0m\x1b[?25h\x1b[H\x1b[2J\x1b[?1049l";

// How a child run ended and what it left.
struct ChildRun {
  bool finished = false;  // false: it had to be killed at the bound
  int status = 0;
  std::string terminal;  // everything written to the pty
  std::string out;       // standard output
  std::string err;       // standard error
  termios before{};
  termios after{};
};

// What the test does at the terminal while the child runs: called with each new piece of
// terminal output, it may type (write to the master) or signal the child.
using Interaction = void (*)(const std::string& terminal, int master, pid_t child);

void NoInteraction(const std::string&, int, pid_t) {}

std::string DrainPipe(int fd) {
  std::string text;
  char buffer[1024];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

// Set before RunChild: the child starts with this signal ignored (0: none), as under nohup or
// in a background job.
int g_child_ignores = 0;
// Set before RunChild: standard output and standard error are pipes whose reading ends are
// closed, so that every write to them fails.
bool g_closed_streams = false;

// Becomes the session leader of the pty in the child and runs the body there.
[[noreturn]] void ChildMain(int slave, int master, const int (&out)[2], const int (&err)[2],
                            void (*body)(), console::RescueFunction rescue) {
  ::setsid();
  ::ioctl(slave, TIOCSCTTY, 0);
  ::close(master);
  ::close(out[0]);
  ::close(err[0]);
  ::dup2(out[1], STDOUT_FILENO);
  ::dup2(err[1], STDERR_FILENO);
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  if (g_child_ignores != 0) std::signal(g_child_ignores, SIG_IGN);
  ::_exit(console::RunOnTerminal({"Probe", true, 25}, body, rescue));
}

ChildRun RunChild(void (*body)(), Interaction interact = NoInteraction,
                  console::RescueFunction rescue = nullptr) {
  ChildRun run;
  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 25;
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) return run;
  ::tcgetattr(slave, &run.before);
  int out[2];
  int err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) return run;
  const pid_t child = ::fork();
  if (child == 0) ChildMain(slave, master, out, err, body, rescue);
  ::close(out[1]);
  ::close(err[1]);
  if (g_closed_streams) {
    ::close(out[0]);
    ::close(err[0]);
    out[0] = ::open("/dev/null", O_RDONLY);
    err[0] = ::open("/dev/null", O_RDONLY);
  }
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (!run.finished && std::chrono::steady_clock::now() < end) {
    pollfd in{master, POLLIN, 0};
    if (::poll(&in, 1, 20) > 0 && (in.revents & POLLIN) != 0) {
      char buffer[4096];
      const ssize_t got = ::read(master, buffer, sizeof buffer);
      if (got > 0) {
        run.terminal.append(buffer, static_cast<std::size_t>(got));
        interact(run.terminal, master, child);
      }
    }
    run.finished = ::waitpid(child, &run.status, WNOHANG) == child;
  }
  if (!run.finished) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &run.status, 0);
  }
  for (pollfd in{master, POLLIN, 0}; ::poll(&in, 1, 0) > 0 && (in.revents & POLLIN) != 0;) {
    char buffer[4096];
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    run.terminal.append(buffer, static_cast<std::size_t>(got));
  }
  ::tcgetattr(slave, &run.after);
  run.out = DrainPipe(out[0]);
  run.err = DrainPipe(err[0]);
  for (const int fd : {master, slave, out[0], err[0]}) ::close(fd);
  return run;
}

// The terminal was restored: mouse modes off and the rest of the restore string, modes as found.
void ExpectRestored(const ChildRun& run) {
  EXPECT_TRUE(run.finished) << "the child did not end";
  EXPECT_NE(run.terminal.find(std::string("\x1b[?1006l\x1b[?1003l\x1b[?1000l") + kRestore),
            std::string::npos)
      << run.terminal;
  EXPECT_TRUE(zktest::SameModes(run.before, run.after));
}

bool Started(const std::string& terminal) {
  return terminal.find("\x1b[?25h") != std::string::npos;  // the first frame is out
}

void SayGoodbye() {
  console::WriteText(console::FromUtf8("Tschüß."));
  console::WriteLineEnd();
}

TEST(RunOnTerminal, NormalEndRepeatsTheFarewell) {
  const ChildRun run = RunChild(SayGoodbye);
  ExpectRestored(run);
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  const std::size_t restored = run.terminal.find(kRestore);
  ASSERT_NE(restored, std::string::npos);
  EXPECT_EQ(run.terminal.substr(restored + std::string(kRestore).size()), "Tschüß.\r\n");
  EXPECT_EQ(run.out, "");
}

void ThrowIoHalt() {
  throw console::IoHalt{2, "Runtime error 002 at 0001:0002.\r\n"};
}

std::string RescueSomething() {
  return "Bild gerettet in RETTUNG.ZKR";
}

TEST(RunOnTerminal, IoHaltReportsOnStandardOutput) {
  const ChildRun run = RunChild(ThrowIoHalt, NoInteraction, RescueSomething);
  ExpectRestored(run);
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 2);
  EXPECT_EQ(run.out, "Runtime error 002 at 0001:0002.\r\n");
  EXPECT_EQ(run.err, "Bild gerettet in RETTUNG.ZKR\n");
}

void WaitForAKey() {
  console::ReadKey();
}

// Sends SIGTERM once the program waits (once only: a second one would end it at once).
void TerminateWhenStarted(const std::string& terminal, int, pid_t child) {
  static bool sent = false;
  if (Started(terminal) && !sent) {
    sent = true;
    ::kill(child, SIGTERM);
  }
}

// Types Ctrl-C once the program waits.
void CtrlCWhenStarted(const std::string& terminal, int master, pid_t) {
  static bool typed = false;
  if (Started(terminal) && !typed) {
    typed = true;
    if (::write(master, "\x03", 1) != 1) ADD_FAILURE() << "cannot type";
  }
}

TEST(RunOnTerminal, TerminatingSignalWakesTheWaitAndIsRaisedAgain) {
  const ChildRun run = RunChild(WaitForAKey, TerminateWhenStarted, RescueSomething);
  ExpectRestored(run);
  ASSERT_TRUE(WIFSIGNALED(run.status));
  EXPECT_EQ(WTERMSIG(run.status), SIGTERM);
  EXPECT_EQ(run.err, "Bild gerettet in RETTUNG.ZKR\n");
}

TEST(RunOnTerminal, CtrlCEndsLikeSigint) {
  const ChildRun run = RunChild(WaitForAKey, CtrlCWhenStarted);
  ExpectRestored(run);
  ASSERT_TRUE(WIFSIGNALED(run.status));
  EXPECT_EQ(WTERMSIG(run.status), SIGINT);
}

// Sends SIGTERM, then types a key, once the program waits.
void TerminateThenTypeWhenStarted(const std::string& terminal, int master, pid_t child) {
  static bool done = false;
  if (Started(terminal) && !done) {
    done = true;
    ::kill(child, SIGTERM);
    if (::write(master, "x", 1) != 1) ADD_FAILURE() << "cannot type";
  }
}

TEST(RunOnTerminal, SignalIgnoredAtTheStartStaysIgnored) {
  g_child_ignores = SIGTERM;
  const ChildRun run = RunChild(WaitForAKey, TerminateThenTypeWhenStarted);
  g_child_ignores = 0;
  ExpectRestored(run);
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
}

void EchoKeyCode() {
  console::WriteInt(console::ReadKey(), 0);
  console::WriteLineEnd();
}

// Types Ctrl-Z once the program waits.
void CtrlZWhenStarted(const std::string& terminal, int master, pid_t) {
  static bool typed = false;
  if (Started(terminal) && !typed) {
    typed = true;
    if (::write(master, "\x1a", 1) != 1) ADD_FAILURE() << "cannot type";
  }
}

TEST(RunOnTerminal, CtrlZArrivesAsAKey) {
  const ChildRun run = RunChild(EchoKeyCode, CtrlZWhenStarted);
  ExpectRestored(run);
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  EXPECT_NE(run.terminal.rfind("26\r\n"), std::string::npos);
}

void Crash() {
  std::raise(SIGABRT);
}

TEST(RunOnTerminal, CrashRestoresTheTerminalAndDiesOfTheSignal) {
  const ChildRun run = RunChild(Crash);
  ExpectRestored(run);
  ASSERT_TRUE(WIFSIGNALED(run.status));
  EXPECT_EQ(WTERMSIG(run.status), SIGABRT);
}

void FailInternally() {
  throw std::runtime_error("kaputt");
}

TEST(RunOnTerminal, OtherFailuresRestoreAndExitWith70) {
  const ChildRun run = RunChild(FailInternally);
  ExpectRestored(run);
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 70);
  EXPECT_EQ(run.err, "Probe: interner Fehler: kaputt\n");
}

// --- every signal, by kind ---------------------------------------------------------------

using console::SignalKind;

struct SignalCase {
  int signal;
  SignalKind kind;
};

// "Sigterm", "Sigsegv", "Rtmin0", ... for the test names.
std::string SignalName(int signal_number) {
  if (signal_number >= SIGRTMIN && signal_number <= SIGRTMAX) {
    return "Rtmin" + std::to_string(signal_number - SIGRTMIN);
  }
  const char* abbreviation = ::sigabbrev_np(signal_number);
  if (abbreviation == nullptr) return "Signal" + std::to_string(signal_number);
  std::string name = "Sig";
  for (const char* at = abbreviation; *at != '\0'; ++at) {
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(*at)));
  }
  return name;
}

std::vector<SignalCase> SignalsOf(std::initializer_list<SignalKind> kinds) {
  std::vector<SignalCase> cases;
  for (const SignalKind kind : kinds) {
    for (const int signal_number : console::SignalsOfKind(kind)) {
      cases.push_back({signal_number, kind});
    }
  }
  return cases;
}

std::string CaseName(const ::testing::TestParamInfo<SignalCase>& info) {
  return SignalName(info.param.signal);
}

// The signal that the interactions below send, and whether they have sent it.
int g_signal_to_send = 0;
bool g_signal_sent = false;

void SignalWhenStarted(const std::string& terminal, int, pid_t child) {
  if (Started(terminal) && !g_signal_sent) {
    g_signal_sent = true;
    ::kill(child, g_signal_to_send);
  }
}

void SignalThenTypeWhenStarted(const std::string& terminal, int master, pid_t child) {
  if (Started(terminal) && !g_signal_sent) {
    g_signal_sent = true;
    ::kill(child, g_signal_to_send);
    if (::write(master, "x", 1) != 1) ADD_FAILURE() << "cannot type";
  }
}

class EverySignal : public ::testing::TestWithParam<SignalCase> {
 protected:
  void SetUp() override {
    g_signal_to_send = GetParam().signal;
    g_signal_sent = false;
  }
};

// A terminating signal rescues, restores and ends the run by itself; a crash signal restores
// and ends it without a rescue, which could not be trusted after a crash.
TEST_P(EverySignal, RestoresTheTerminalAndEndsByTheSignal) {
  const ChildRun run = RunChild(WaitForAKey, SignalWhenStarted, RescueSomething);
  ExpectRestored(run);
  ASSERT_TRUE(WIFSIGNALED(run.status)) << "exit code " << WEXITSTATUS(run.status);
  EXPECT_EQ(WTERMSIG(run.status), GetParam().signal);
  if (GetParam().kind == SignalKind::kTerminate) {
    EXPECT_EQ(run.err, "Bild gerettet in RETTUNG.ZKR\n");
  } else {
    EXPECT_EQ(run.err, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    TerminatingAndCrash, EverySignal,
    ::testing::ValuesIn(SignalsOf({SignalKind::kTerminate, SignalKind::kCrash})), CaseName);

class EveryIgnoredSignal : public EverySignal {};

TEST_P(EveryIgnoredSignal, StaysIgnored) {
  g_child_ignores = GetParam().signal;
  const ChildRun run = RunChild(WaitForAKey, SignalThenTypeWhenStarted);
  g_child_ignores = 0;
  ExpectRestored(run);
  ASSERT_TRUE(WIFEXITED(run.status)) << "signal " << WTERMSIG(run.status);
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
}

INSTANTIATE_TEST_SUITE_P(AtTheStart, EveryIgnoredSignal,
                         ::testing::ValuesIn(SignalsOf({SignalKind::kTerminate, SignalKind::kCrash,
                                                        SignalKind::kStop})),
                         CaseName);

TEST(SignalKinds, EverySignalThatEndsOrStopsTheProcessIsHandled) {
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    const SignalKind kind = console::KindOf(signal_number);
    const bool handled = kind != SignalKind::kUnhandled;
    // Left alone: SIGKILL and SIGSTOP (which cannot be caught), those whose default is to be
    // ignored, and the two that the C library keeps for itself.
    const bool left_alone = signal_number == SIGKILL || signal_number == SIGSTOP ||
                            signal_number == SIGCHLD || signal_number == SIGURG ||
                            (signal_number > SIGSYS && signal_number < SIGRTMIN);
    EXPECT_EQ(handled, !left_alone) << SignalName(signal_number);
  }
  EXPECT_EQ(console::KindOf(SIGXFSZ), SignalKind::kTerminate);
  EXPECT_EQ(console::KindOf(SIGPIPE), SignalKind::kTerminate);
  EXPECT_EQ(console::KindOf(SIGSYS), SignalKind::kCrash);
  EXPECT_EQ(console::KindOf(SIGTTOU), SignalKind::kStop);
}

// --- last lines to closed pipes ------------------------------------------------------------

// Writes straight to the terminal, so that the test sees that the rescue ran.
void MarkOnTerminal(const char* marker) {
  const int tty = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return;
  if (::write(tty, marker, std::strlen(marker)) < 0) {
    // The test then misses the marker and fails.
  }
  ::close(tty);
}

std::string RescueWithMark() {
  MarkOnTerminal("<rescued>");
  return "Bild gerettet in RETTUNG.ZKR";
}

TEST(RunOnTerminal, ReportToAClosedPipeKeepsTheRescueAndTheErrorNumber) {
  g_closed_streams = true;
  const ChildRun run = RunChild(ThrowIoHalt, NoInteraction, RescueWithMark);
  g_closed_streams = false;
  ExpectRestored(run);
  EXPECT_NE(run.terminal.find("<rescued>"), std::string::npos);
  ASSERT_TRUE(WIFEXITED(run.status)) << "signal " << WTERMSIG(run.status);
  EXPECT_EQ(WEXITSTATUS(run.status), 2);
}

TEST(RunOnTerminal, RescueLineToAClosedPipeKeepsTheEndBySignal) {
  g_signal_to_send = SIGTERM;
  g_signal_sent = false;
  g_closed_streams = true;
  const ChildRun run = RunChild(WaitForAKey, SignalWhenStarted, RescueWithMark);
  g_closed_streams = false;
  ExpectRestored(run);
  EXPECT_NE(run.terminal.find("<rescued>"), std::string::npos);
  ASSERT_TRUE(WIFSIGNALED(run.status));
  EXPECT_EQ(WTERMSIG(run.status), SIGTERM);
}

// --- a second terminating signal -----------------------------------------------------------

// Hangs as a step on a dead network file system would, saying so on the terminal each time a
// signal handler has run. Signals wait blocked until sigsuspend, so that one sent as soon as the
// marker shows cannot slip in before the wait and leave it sleeping for good.
[[noreturn]] void HangWithMarks(const char* marker) {
  sigset_t all;
  sigset_t before;
  ::sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &before);
  MarkOnTerminal(marker);
  for (;;) {
    ::sigsuspend(&before);
    MarkOnTerminal("<woke>");
  }
}

std::string HangingRescue() {
  HangWithMarks("<rescuing>");
}

void HangingStep() {
  HangWithMarks("<hanging>");
}

// Where the first signal goes, and when the program has taken it, so that the second one is
// sent while the first is being handled.
struct SecondSignalCase {
  const char* name;
  void (*body)();
  console::RescueFunction rescue;
  const char* first_when;   // terminal text after which SIGTERM is sent
  const char* second_when;  // terminal text after which SIGINT is sent
};

const SecondSignalCase* g_second_case = nullptr;
int g_signals_sent = 0;

void SignalTwice(const std::string& terminal, int, pid_t child) {
  if (g_signals_sent == 0 && terminal.find(g_second_case->first_when) != std::string::npos) {
    g_signals_sent = 1;
    ::kill(child, SIGTERM);
  }
  if (g_signals_sent == 1 && terminal.find(g_second_case->second_when) != std::string::npos) {
    g_signals_sent = 2;
    ::kill(child, SIGINT);
  }
}

TEST(RunOnTerminal, SecondSignalWhileTheFirstIsHandledEndsAtOnceWithTheTerminalRestored) {
  const SecondSignalCase cases[] = {
      {"hanging rescue", WaitForAKey, HangingRescue, "\x1b[?25h", "<rescuing>"},
      {"hanging file step", HangingStep, nullptr, "<hanging>", "<woke>"},
  };
  for (const SecondSignalCase& c : cases) {
    g_second_case = &c;
    g_signals_sent = 0;
    const ChildRun run = RunChild(c.body, SignalTwice, c.rescue);
    EXPECT_EQ(g_signals_sent, 2) << c.name;
    ExpectRestored(run);
    const std::size_t second = run.terminal.find(c.second_when);
    EXPECT_NE(run.terminal.find(kRestore, second), std::string::npos) << c.name;
    ASSERT_TRUE(WIFSIGNALED(run.status)) << c.name;
    EXPECT_EQ(WTERMSIG(run.status), SIGINT) << c.name;
  }
}

}  // namespace
