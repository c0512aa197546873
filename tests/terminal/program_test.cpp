// Every way out of RunOnTerminal, in a child process whose controlling terminal is a pty: the
// exit code or signal, the terminal modes and the restore sequence, and what goes to standard
// output and standard error.
#include "console/program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/halts.h"
#include "console/signals.h"
#include "console/testing/signal_kinds.h"
#include "picture/safe_save.h"
#include "tests/support/files.h"
#include "tests/support/pty_session.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/terminal_modes.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kRestore = "\x1b[0m\x1b[?25h\x1b[H\x1b[2J\x1b[?1049l";

// How a child run ended and what it left.
struct ChildRun {
  bool finished = false;  // false: it had to be killed at the bound
  zkterm::ExitStatus status;
  std::string terminal;  // everything written to the pty
  std::string out;       // standard output
  std::string err;       // standard error
  termios before{};
  termios after{};
};

// What the test does at the terminal while the child runs: called again and again with the
// terminal output so far, it may type or signal the child through the session.
using Interaction = void (*)(const std::string& terminal, zkterm::Session& session);

void NoInteraction(const std::string&, zkterm::Session&) {}

// Set before RunChild: the child starts with this signal ignored (0: none), as under nohup or
// in a background job.
int g_child_ignores = 0;
// Set before RunChild: standard output and standard error are pipes whose reading ends are
// closed, so that every write to them fails.
bool g_closed_streams = false;
// Cleared by RunChild: whether the interaction has acted on the program's start in this run.
bool g_acted_on_start = false;

// The clock of the bound in the child, as the test sets it: a value in memory shared with the
// child, which moves only when the test moves it.
std::atomic<std::int64_t>* SharedClock() {
  static auto* const clock = [] {
    void* page = ::mmap(nullptr, sizeof(std::atomic<std::int64_t>), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) throw std::runtime_error("mmap of the shared clock failed");
    return new (page) std::atomic<std::int64_t>(0);
  }();
  return clock;
}
std::int64_t SharedClockMs() {
  return SharedClock()->load();
}
// Set before RunChild: the child's signal handlers read the shared clock.
bool g_child_reads_shared_clock = false;
constexpr std::int64_t kClockStart = 1'000'000;

// The child's start: `body` under RunOnTerminal, standard input from /dev/null, standard output
// and standard error into `streams` (or to closed pipes).
zkterm::SessionOptions ChildOptions(void (*body)(), console::RescueFunction rescue,
                                    const zktest::TemporaryDirectory& streams) {
  zkterm::SessionOptions options;
  options.body = [body, rescue] {
    if (g_child_ignores != 0) std::signal(g_child_ignores, SIG_IGN);
    if (g_child_reads_shared_clock) console::SetSignalClock(SharedClockMs);
    return console::RunOnTerminal({"Probe", true, 25}, body, rescue);
  };
  options.stdin_file = "/dev/null";
  options.stdout_closed_pipe = g_closed_streams;
  options.stderr_closed_pipe = g_closed_streams;
  if (!g_closed_streams) {
    options.stdout_file = streams / "out";
    options.stderr_file = streams / "err";
  }
  return options;
}

// Interacts until the child ends, for at most ten seconds; nullopt when it is still running.
std::optional<zkterm::ExitStatus> Interact(zkterm::Session& session, Interaction interact) {
  std::optional<zkterm::ExitStatus> status;
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (!status && std::chrono::steady_clock::now() < end) {
    session.Pump(20ms);
    interact(session.Output(), session);
    status = session.WaitExit(0ms);
  }
  return status;
}

// Runs `body` under RunOnTerminal in a child process whose controlling terminal is a pty,
// interacting as its output comes; a child still running at the bound is killed.
ChildRun RunChild(void (*body)(), Interaction interact = NoInteraction,
                  console::RescueFunction rescue = nullptr) {
  ChildRun run;
  g_acted_on_start = false;
  const zktest::TemporaryDirectory streams;
  zkterm::Session session(ChildOptions(body, rescue, streams));
  if (!session.started()) {
    ADD_FAILURE() << session.error();
    return run;
  }
  std::optional<zkterm::ExitStatus> status = Interact(session, interact);
  run.finished = status.has_value();
  if (!run.finished) {
    session.Kill(SIGKILL);
    status = session.WaitExit();
  }
  if (status) run.status = *status;
  run.terminal = session.Output();
  if (session.Report()) {
    run.before = session.Report()->before;
    run.after = session.Report()->after;
  }
  run.out = zktest::ReadFile(streams / "out").value_or("");
  run.err = zktest::ReadFile(streams / "err").value_or("");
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

// True once a run, when the program has started (and so waits): the moment to act.
bool FirstTimeStarted(const std::string& terminal) {
  if (g_acted_on_start || !Started(terminal)) return false;
  g_acted_on_start = true;
  return true;
}

void SayGoodbye() {
  console::WriteText(console::FromUtf8("Tschüß."));
  console::WriteLineEnd();
}

TEST(RunOnTerminal, NormalEndRepeatsTheFarewell) {
  const ChildRun run = RunChild(SayGoodbye);
  ExpectRestored(run);
  ASSERT_TRUE(run.status.exited);
  EXPECT_EQ(run.status.code, 0);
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
  ASSERT_TRUE(run.status.exited);
  EXPECT_EQ(run.status.code, 2);
  EXPECT_EQ(run.out, "Runtime error 002 at 0001:0002.\r\n");
  EXPECT_EQ(run.err, "Bild gerettet in RETTUNG.ZKR\n");
}

// A rescue during which a terminating signal arrives.
std::string RescueWhileTerminated() {
  std::raise(SIGTERM);
  return "Bild gerettet in RETTUNG.ZKR";
}

// After a failed step, a terminating signal that came during the rescue ends the run by that
// signal once the report is out, as after a normal end.
TEST(RunOnTerminal, SignalDuringTheRescueOfAnIoHaltEndsByThatSignal) {
  const ChildRun run = RunChild(ThrowIoHalt, NoInteraction, RescueWhileTerminated);
  ExpectRestored(run);
  ASSERT_TRUE(run.status.signalled) << "exit code " << run.status.code;
  EXPECT_EQ(run.status.signal, SIGTERM);
  EXPECT_EQ(run.out, "Runtime error 002 at 0001:0002.\r\n");
  EXPECT_EQ(run.err, "Bild gerettet in RETTUNG.ZKR\n");
}

void WaitForAKey() {
  console::ReadKey();
}

// Sends SIGTERM once the program waits.
void TerminateWhenStarted(const std::string& terminal, zkterm::Session& session) {
  if (FirstTimeStarted(terminal)) session.Kill(SIGTERM);
}

// Types the key once the program waits.
template <char kKey>
void TypeWhenStarted(const std::string& terminal, zkterm::Session& session) {
  if (FirstTimeStarted(terminal) && session.SendWithoutReading(std::string(1, kKey)) != 1) {
    ADD_FAILURE() << "cannot type";
  }
}

TEST(RunOnTerminal, TerminatingSignalWakesTheWaitAndIsRaisedAgain) {
  const ChildRun run = RunChild(WaitForAKey, TerminateWhenStarted, RescueSomething);
  ExpectRestored(run);
  ASSERT_TRUE(run.status.signalled);
  EXPECT_EQ(run.status.signal, SIGTERM);
  EXPECT_EQ(run.err, "Bild gerettet in RETTUNG.ZKR\n");
}

TEST(RunOnTerminal, CtrlCEndsLikeSigint) {
  const ChildRun run = RunChild(WaitForAKey, TypeWhenStarted<'\x03'>);
  ExpectRestored(run);
  ASSERT_TRUE(run.status.signalled);
  EXPECT_EQ(run.status.signal, SIGINT);
}

// Sends SIGTERM, then types a key, once the program waits.
void TerminateThenTypeWhenStarted(const std::string& terminal, zkterm::Session& session) {
  if (FirstTimeStarted(terminal)) {
    session.Kill(SIGTERM);
    if (session.SendWithoutReading("x") != 1) ADD_FAILURE() << "cannot type";
  }
}

TEST(RunOnTerminal, SignalIgnoredAtTheStartStaysIgnored) {
  g_child_ignores = SIGTERM;
  const ChildRun run = RunChild(WaitForAKey, TerminateThenTypeWhenStarted);
  g_child_ignores = 0;
  ExpectRestored(run);
  ASSERT_TRUE(run.status.exited);
  EXPECT_EQ(run.status.code, 0);
}

void EchoKeyCode() {
  console::WriteInt(console::ReadKey(), 0);
  console::WriteLineEnd();
}

// The terminal's suspend and quit characters are keys like any other while the program runs.
TEST(RunOnTerminal, CtrlZAndCtrlBackslashArriveAsKeys) {
  struct KeyCase {
    const char* name;
    Interaction type;
    const char* echoed;
  };
  const KeyCase cases[] = {{"Ctrl-Z", TypeWhenStarted<'\x1a'>, "26\r\n"},
                           {"Ctrl-\\", TypeWhenStarted<'\x1c'>, "28\r\n"}};
  for (const KeyCase& c : cases) {
    const ChildRun run = RunChild(EchoKeyCode, c.type);
    ExpectRestored(run);
    ASSERT_TRUE(run.status.exited) << c.name;
    EXPECT_EQ(run.status.code, 0) << c.name;
    EXPECT_NE(run.terminal.rfind(c.echoed), std::string::npos) << c.name;
  }
}

// Draws screens that differ from one frame to the next and never waits for input: against a
// terminal that does not read, it ends up blocked in the write of a frame. The test for a key
// lets it act on a signal.
void DrawForEver() {
  for (int frame = 0;; ++frame) {
    for (int row = 1; row <= 25; ++row) {
      console::MoveCursor(1, row);
      for (int column = 1; column <= 80; ++column) {
        console::SetTextColour((frame + row + column) % 15 + 1);
        console::WriteChar(static_cast<std::uint8_t>(176 + (frame + column) % 3));
      }
    }
    console::Present();
    console::KeyAvailable();
  }
}

// True while the process is blocked in poll(), as /proc shows its system call.
bool InPoll(pid_t pid) {
  const std::string call =
      zktest::ReadFile("/proc/" + std::to_string(pid) + "/syscall").value_or("");
  return call.rfind(std::to_string(SYS_poll) + " ", 0) == 0;
}

// The bytes the process has written so far, as /proc counts them.
std::string BytesWritten(pid_t pid) {
  const std::string io = zktest::ReadFile("/proc/" + std::to_string(pid) + "/io").value_or("");
  const std::size_t at = io.find("wchar:");
  return at == std::string::npos ? "" : io.substr(at, io.find('\n', at) - at);
}

// A terminal that has stopped reading (its queue full of frames) gets the restore string all
// the same, at once: the frames not yet sent are dropped. The program is stuck once it waits in
// poll() while the terminal's input queue is full, and has written nothing since it was last
// seen so: nothing moves then until the terminal reads.
TEST(RunOnTerminal, RestoreGetsOutToATerminalThatStoppedReading) {
  const zktest::TemporaryDirectory streams;
  zkterm::Session session(ChildOptions(DrawForEver, nullptr, streams));
  ASSERT_TRUE(session.started()) << session.error();
  ASSERT_TRUE(session.WaitUntil([&] { return Started(session.Output()); }));
  // From here on nothing is read: the frames fill the terminal's queue until a write blocks.
  std::string written_when_waiting;
  const auto stuck = [&] {
    const bool waiting = session.BytesUnread() >= 4095 && InPoll(session.pid());
    const std::string written = waiting ? BytesWritten(session.pid()) : "";
    const bool unchanged = waiting && !written.empty() && written == written_when_waiting;
    written_when_waiting = written;
    return unchanged;
  };
  const auto bound = std::chrono::steady_clock::now() + 10s;
  bool blocked = false;
  while (!(blocked = stuck()) && std::chrono::steady_clock::now() < bound) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(blocked) << "the program never blocked in a write";
  session.Kill(SIGTERM);
  const auto ended = session.WaitExitWithoutReading();
  ASSERT_TRUE(ended.has_value()) << "SIGTERM did not end the program";
  EXPECT_TRUE(ended->signalled && ended->signal == SIGTERM);
  // What the terminal finds once it reads again: all the program left in its queue.
  while (session.Pump()) {
  }
  EXPECT_FALSE(session.Screen().AltScreen()) << "alternate screen not left";
  EXPECT_EQ(session.Screen().MouseMode(), 0) << "mouse reporting left on";
  EXPECT_TRUE(session.Screen().CursorVisible());
  ASSERT_TRUE(session.Report().has_value());
  EXPECT_TRUE(zktest::SameModes(session.Report()->before, session.Report()->after));
}

void Crash() {
  std::raise(SIGABRT);
}

TEST(RunOnTerminal, CrashRestoresTheTerminalAndDiesOfTheSignal) {
  const ChildRun run = RunChild(Crash);
  ExpectRestored(run);
  ASSERT_TRUE(run.status.signalled);
  EXPECT_EQ(run.status.signal, SIGABRT);
}

void FailInternally() {
  throw std::runtime_error("kaputt");
}

TEST(RunOnTerminal, OtherFailuresRestoreAndExitWith70) {
  const ChildRun run = RunChild(FailInternally);
  ExpectRestored(run);
  ASSERT_TRUE(run.status.exited);
  EXPECT_EQ(run.status.code, 70);
  EXPECT_EQ(run.err, "Probe: internal error: kaputt\n");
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

// The signal that the interactions below send.
int g_signal_to_send = 0;

void SignalWhenStarted(const std::string& terminal, zkterm::Session& session) {
  if (FirstTimeStarted(terminal)) session.Kill(g_signal_to_send);
}

void SignalThenTypeWhenStarted(const std::string& terminal, zkterm::Session& session) {
  if (FirstTimeStarted(terminal)) {
    session.Kill(g_signal_to_send);
    if (session.SendWithoutReading("x") != 1) ADD_FAILURE() << "cannot type";
  }
}

class EverySignal : public ::testing::TestWithParam<SignalCase> {
 protected:
  void SetUp() override { g_signal_to_send = GetParam().signal; }
};

// A terminating signal rescues, restores and ends the run by itself; a crash signal restores
// and ends it without a rescue, which could not be trusted after a crash.
TEST_P(EverySignal, RestoresTheTerminalAndEndsByTheSignal) {
  const ChildRun run = RunChild(WaitForAKey, SignalWhenStarted, RescueSomething);
  ExpectRestored(run);
  ASSERT_TRUE(run.status.signalled) << "exit code " << run.status.code;
  EXPECT_EQ(run.status.signal, GetParam().signal);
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
  ASSERT_TRUE(run.status.exited) << "signal " << run.status.signal;
  EXPECT_EQ(run.status.code, 0);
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
  ASSERT_TRUE(run.status.exited) << "signal " << run.status.signal;
  EXPECT_EQ(run.status.code, 2);
}

TEST(RunOnTerminal, RescueLineToAClosedPipeKeepsTheEndBySignal) {
  g_signal_to_send = SIGTERM;
  g_closed_streams = true;
  const ChildRun run = RunChild(WaitForAKey, SignalWhenStarted, RescueWithMark);
  g_closed_streams = false;
  ExpectRestored(run);
  EXPECT_NE(run.terminal.find("<rescued>"), std::string::npos);
  ASSERT_TRUE(run.status.signalled);
  EXPECT_EQ(run.status.signal, SIGTERM);
}

// --- a crash while another job has the terminal ------------------------------------------

// The terminal modes of whoever is put in front below: VMIN 7 is set by nobody else.
constexpr cc_t kFrontModesMin = 7;

// Set before RunChild: who is put in front before the crash, another job or the shell.
bool g_front_is_the_shell = false;

// Puts another job (a process group of its own that ends when this program has gone) or the
// shell (the session leader) in front at the terminal, with modes of its own; then crashes.
void CrashWhileInTheBackground() {
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  int alive[2];
  if (tty < 0 || ::pipe(alive) != 0) return;
  pid_t front = ::getsid(0);
  if (!g_front_is_the_shell) {
    front = ::fork();
    if (front == 0) {
      ::close(alive[1]);
      char byte = 0;
      while (::read(alive[0], &byte, 1) < 0 && errno == EINTR) {
      }
      ::_exit(0);
    }
    ::setpgid(front, front);
  }
  ::close(alive[0]);
  termios modes{};
  ::tcgetattr(tty, &modes);
  modes.c_cc[VMIN] = kFrontModesMin;
  ::tcsetattr(tty, TCSANOW, &modes);
  ::tcsetpgrp(tty, front);
  MarkOnTerminal("<in the background>");
  std::raise(SIGSEGV);
}

// A crash in the background leaves a terminal alone that another job has in front: no restore
// string into its screen, its modes as it set them. With the shell in front, the program's
// modes (mouse reporting, the alternate screen) are left, and the settings stay the shell's.
TEST(RunOnTerminal, CrashInTheBackgroundLeavesAnotherJobsTerminalAlone) {
  for (const bool shell : {false, true}) {
    SCOPED_TRACE(shell ? "the shell in front" : "another job in front");
    g_front_is_the_shell = shell;
    const ChildRun run = RunChild(CrashWhileInTheBackground);
    ASSERT_TRUE(run.finished);
    ASSERT_TRUE(run.status.signalled) << "exit code " << run.status.code;
    EXPECT_EQ(run.status.signal, SIGSEGV);
    const std::size_t background = run.terminal.find("<in the background>");
    ASSERT_NE(background, std::string::npos) << run.terminal;
    const std::size_t restored =
        run.terminal.find(std::string("\x1b[?1006l\x1b[?1003l\x1b[?1000l") + kRestore, background);
    EXPECT_EQ(restored != std::string::npos, shell) << run.terminal.substr(background);
    EXPECT_EQ(run.after.c_cc[VMIN], kFrontModesMin);
  }
  g_front_is_the_shell = false;
}

// --- a further terminating signal while the first is handled ---------------------------------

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

// A step that goes on after a terminating signal, marking each handler's run, until a key
// comes, which it takes itself; then the program acts on the signal at its next look for a key.
void StepUntilAKeyThenWait() {
  const int tty = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  sigset_t all;
  sigset_t before;
  ::sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &before);
  MarkOnTerminal("<stepping>");
  pollfd key{tty, POLLIN, 0};
  while (::ppoll(&key, 1, nullptr, &before) <= 0) MarkOnTerminal("<woke>");
  char byte = 0;
  if (::read(tty, &byte, 1) < 0) {
    // The key stays, and the program's own read takes it.
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  ::close(tty);
  console::ReadKey();
}

// Where the first signal goes, and when the program has taken it, so that the further ones are
// sent while the first is being handled.
struct FurtherSignalCase {
  const char* name;
  void (*body)();
  console::RescueFunction rescue;
  const char* first_when;   // terminal text after which SIGTERM is sent
  const char* second_when;  // terminal text after which the first SIGINT is sent
  // For a step that outlasts the first bound: the time on the bound's clock, after the SIGTERM,
  // at which the step is let end (by a key, once it has seen the signal) and the ending begins.
  std::int64_t ending_at = 0;
};

const FurtherSignalCase* g_further_case = nullptr;
// What the interaction below has done: 0 nothing, 1 SIGTERM sent, 2 the first SIGINT sent just
// before the bound, 3 the program went on after it (its hang woke again) and a SIGINT went at the
// bound.
int g_further_stage = 0;
bool g_step_let_end = false;        // the key that ends a step that outlasts the bound is typed
std::size_t g_first_sigint_at = 0;  // terminal output when the first SIGINT was sent

void SignalAgainAndAgain(const std::string& terminal, zkterm::Session& session) {
  const FurtherSignalCase& c = *g_further_case;
  if (g_further_stage == 0 && terminal.find(c.first_when) != std::string::npos) {
    g_further_stage = 1;
    session.Kill(SIGTERM);
  }
  if (g_further_stage == 1 && c.ending_at != 0 && !g_step_let_end &&
      terminal.find("<woke>") != std::string::npos) {
    g_step_let_end = true;
    *SharedClock() = kClockStart + c.ending_at;
    if (session.SendWithoutReading("x") != 1) ADD_FAILURE() << "cannot type";
  }
  if (g_further_stage == 1 && (c.ending_at == 0 || g_step_let_end) &&
      terminal.find(c.second_when) != std::string::npos) {
    g_further_stage = 2;
    g_first_sigint_at = terminal.size();
    *SharedClock() = kClockStart + c.ending_at + console::kCutShortAfterMs - 1;
    session.Kill(SIGINT);
  }
  if (g_further_stage == 2 && terminal.find("<woke>", g_first_sigint_at) != std::string::npos) {
    g_further_stage = 3;
    *SharedClock() = kClockStart + c.ending_at + console::kCutShortAfterMs;
    session.Kill(SIGINT);
  }
}

// A SIGINT just before the bound after the SIGTERM only joins it; once the ending has hung for
// the bound, a further one ends the program at once, with the terminal restored from the
// handler. The bound starts again when the ending begins: a rescue after a step that outlasted
// the first bound has the whole bound too. The bound's clock is the test's: it stands still but
// where the test moves it.
TEST(RunOnTerminal, FurtherSignalEndsAHangingEndingOnlyAfterTheBound) {
  const FurtherSignalCase cases[] = {
      {"hanging rescue", WaitForAKey, HangingRescue, "\x1b[?25h", "<rescuing>"},
      {"hanging file step", HangingStep, nullptr, "<hanging>", "<woke>"},
      {"hanging rescue after a long step", StepUntilAKeyThenWait, HangingRescue, "<stepping>",
       "<rescuing>", 5 * console::kCutShortAfterMs / 2},
  };
  g_child_reads_shared_clock = true;
  for (const FurtherSignalCase& c : cases) {
    g_further_case = &c;
    g_further_stage = 0;
    g_step_let_end = false;
    *SharedClock() = kClockStart;
    const ChildRun run = RunChild(c.body, SignalAgainAndAgain, c.rescue);
    EXPECT_EQ(g_further_stage, 3) << c.name << ": the first SIGINT did not leave it running";
    ExpectRestored(run);
    const std::size_t woke = run.terminal.find("<woke>", g_first_sigint_at);
    EXPECT_NE(run.terminal.find(kRestore, woke), std::string::npos) << c.name;
    ASSERT_TRUE(run.status.signalled) << c.name;
    EXPECT_EQ(run.status.signal, SIGINT) << c.name;
  }
  g_child_reads_shared_clock = false;
}

// --- SIGXFSZ from outside during a save --------------------------------------------------------

// The directory in which the body below saves (set before RunChild).
std::string g_save_directory;

// Saves a picture while its directory sends the program SIGXFSZ at each entry made or renamed in
// it (F_NOTIFY): a signal from outside, during the save. Then waits for a key.
void SaveWhileTheDirectorySignals() {
  if (::chdir(g_save_directory.c_str()) != 0) return;
  const int directory = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0 || ::fcntl(directory, F_SETSIG, SIGXFSZ) != 0 ||
      ::fcntl(directory, F_NOTIFY, DN_CREATE | DN_RENAME | DN_MULTISHOT) != 0) {
    MarkOnTerminal("<no notification>");
    return;
  }
  const std::vector<std::uint8_t> grid(2000, 27);
  const int failure = picture::ReplaceDiskFile("BILD.ZKR", grid.data(), grid.size());
  ::fcntl(directory, F_NOTIFY, 0);
  ::close(directory);
  MarkOnTerminal(failure == 0 ? "<saved>" : "<not saved>");
  console::ReadKey();
}

// The save's own writes may turn a file size limit into an error number; a SIGXFSZ sent from
// outside takes the orderly path, as SIGTERM does, once the save is done.
TEST(RunOnTerminal, SigxfszFromOutsideDuringASaveEndsTheRunInOrder) {
  const zktest::TemporaryDirectory directory;
  g_save_directory = directory.path().string();
  const ChildRun run = RunChild(SaveWhileTheDirectorySignals, NoInteraction, RescueSomething);
  if (run.terminal.find("<no notification>") != std::string::npos) {
    GTEST_SKIP() << "this file system sends no directory notifications";
  }
  ExpectRestored(run);
  EXPECT_NE(run.terminal.find("<saved>"), std::string::npos) << run.terminal;
  EXPECT_EQ(zktest::ReadFile(directory.path() / "BILD.ZKR"), std::string(2000, '\x1b'));
  ASSERT_TRUE(run.status.signalled) << "exit code " << run.status.code;
  EXPECT_EQ(run.status.signal, SIGXFSZ);
  EXPECT_EQ(run.err, "Bild gerettet in RETTUNG.ZKR\n");
}

// --- terminating signals that come together -------------------------------------------------

const std::vector<int>* g_together = nullptr;

void SignalTogetherWhenStarted(const std::string& terminal, zkterm::Session& session) {
  if (!FirstTimeStarted(terminal)) return;
  for (const int signal_number : *g_together) session.Kill(signal_number);
}

// Two or three signals sent back to back (a closed terminal sends SIGHUP, SIGTERM and SIGCONT
// together) end the run once, by one of them, after one rescue.
TEST(RunOnTerminal, SignalsThatComeTogetherLeadToOneRescue) {
  const std::vector<std::vector<int>> cases = {{SIGTERM, SIGHUP},  {SIGHUP, SIGTERM, SIGCONT},
                                               {SIGINT, SIGTERM},  {SIGUSR1, SIGHUP},
                                               {SIGTERM, SIGTERM}, {SIGXFSZ, SIGQUIT}};
  for (const std::vector<int>& together : cases) {
    const std::string name = SignalName(together[0]) + "+" + SignalName(together[1]);
    g_together = &together;
    const ChildRun run = RunChild(WaitForAKey, SignalTogetherWhenStarted, RescueWithMark);
    ExpectRestored(run);
    const std::size_t rescued = run.terminal.find("<rescued>");
    EXPECT_NE(rescued, std::string::npos) << name;
    EXPECT_EQ(run.terminal.find("<rescued>", rescued + 1), std::string::npos) << name;
    EXPECT_EQ(run.err, "Bild gerettet in RETTUNG.ZKR\n") << name;
    ASSERT_TRUE(run.status.signalled) << name << ": exit code " << run.status.code;
    EXPECT_TRUE(run.status.signal == together[0] || run.status.signal == together[1])
        << name << ": " << SignalName(run.status.signal);
  }
}

}  // namespace
