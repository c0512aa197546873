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

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <string>

#include "console/console.h"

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

// Set before RunChild: the child starts with SIGTERM ignored, as under nohup or in a background
// job.
bool g_child_ignores_sigterm = false;

// Becomes the session leader of the pty in the child and runs the body there.
[[noreturn]] void ChildMain(int slave, int master, int out, int err, void (*body)(),
                            console::RescueFunction rescue) {
  ::setsid();
  ::ioctl(slave, TIOCSCTTY, 0);
  ::close(master);
  ::dup2(out, STDOUT_FILENO);
  ::dup2(err, STDERR_FILENO);
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  if (g_child_ignores_sigterm) std::signal(SIGTERM, SIG_IGN);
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
  if (child == 0) ChildMain(slave, master, out[1], err[1], body, rescue);
  ::close(out[1]);
  ::close(err[1]);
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

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), b.c_cc);
}

// The terminal was restored: mouse modes off and the rest of the restore string, modes as found.
void ExpectRestored(const ChildRun& run) {
  EXPECT_TRUE(run.finished) << "the child did not end";
  EXPECT_NE(run.terminal.find(std::string("\x1b[?1006l\x1b[?1003l\x1b[?1000l") + kRestore),
            std::string::npos)
      << run.terminal;
  EXPECT_TRUE(SameSettings(run.before, run.after));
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
  g_child_ignores_sigterm = true;
  const ChildRun run = RunChild(WaitForAKey, TerminateThenTypeWhenStarted);
  g_child_ignores_sigterm = false;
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

}  // namespace
