// The editor under a job-control shell on a pseudo-terminal: continued in the background it
// stops for the terminal, and a `fg` at any moment of that, even between its look at the
// terminal and its stop, brings it in front at once instead of leaving it stopped after `fg`.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/files.h"
#include "tests/support/pty_session.h"
#include "tests/support/temporary_directory.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using zkterm::Session;
using zkterm::SessionOptions;
using zktest::TemporaryDirectory;

// The `fg`s sweep the time after the `bg` in these steps, over the path from the continue to
// the stop; every sweep is done this often, as far as the time given to the tries allows (an
// idle machine does them all in under a second, a loaded one fewer).
constexpr int kStepsPerSweep = 400;
constexpr std::chrono::nanoseconds kStep = 250ns;
constexpr int kSweeps = 3;
constexpr auto kTriesTime = 30s;
// Every wait for the editor: long, for a loaded machine.
constexpr auto kLongWait = 20s;

// The body's exit codes.
constexpr int kPassed = 0;
constexpr int kStoppedAfterFg = 1;
constexpr int kNoStop = 2;
constexpr int kNotInFront = 3;
constexpr int kNoStart = 4;
constexpr int kNoEnd = 5;

// Busy-waits: a sleep does not come back within microseconds.
void Spin(std::chrono::nanoseconds span) {
  const auto end = Clock::now() + span;
  while (Clock::now() < end) {
  }
}

bool RawMode() {
  termios modes{};
  return tcgetattr(STDIN_FILENO, &modes) == 0 && (modes.c_lflag & ICANON) == 0;
}

// The signal of the job's next stop, as a shell's wait sees it; nullopt when it ended or did not
// stop in time.
std::optional<int> AwaitStop(pid_t job) {
  const auto deadline = Clock::now() + kLongWait;
  while (Clock::now() < deadline) {
    int status = 0;
    const pid_t got = waitpid(job, &status, WNOHANG | WUNTRACED);
    if (got == job && WIFSTOPPED(status)) return WSTOPSIG(status);
    if (got != 0) return std::nullopt;
    std::this_thread::sleep_for(100us);
  }
  return std::nullopt;
}

// True once the job has ended; a job still there after the wait is killed.
bool AwaitEnd(pid_t job) {
  const auto deadline = Clock::now() + kLongWait;
  while (Clock::now() < deadline) {
    int status = 0;
    if (waitpid(job, &status, WNOHANG) == job) return true;
    std::this_thread::sleep_for(1ms);
  }
  kill(job, SIGKILL);
  waitpid(job, nullptr, 0);
  return false;
}

enum class AfterFg { kInFront, kStopped, kTimedOut };

// After `fg`: in front once the editor has put the terminal in raw mode; stopped when the
// shell's wait sees a stop first.
AfterFg AwaitFront(pid_t job) {
  const auto deadline = Clock::now() + kLongWait;
  while (Clock::now() < deadline) {
    int status = 0;
    if (waitpid(job, &status, WNOHANG | WUNTRACED) == job) {
      return WIFSTOPPED(status) ? AfterFg::kStopped : AfterFg::kTimedOut;
    }
    if (RawMode()) return AfterFg::kInFront;
    std::this_thread::sleep_for(50us);
  }
  return AfterFg::kTimedOut;
}

// A shell's `fg`: the terminal to the job's group, then the continue.
void Fg(pid_t job) {
  tcsetpgrp(STDIN_FILENO, job);
  kill(-job, SIGCONT);
}

// Starts the editor in a process group of its own, in the background.
pid_t StartInTheBackground(const std::string& directory) {
  const pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    // As a job-control shell starts its jobs: these with their default actions, whatever the
    // test inherited (a run in the background ignores SIGINT).
    for (const int signal_number : {SIGINT, SIGTSTP, SIGTTIN, SIGTTOU}) {
      signal(signal_number, SIG_DFL);
    }
    const std::string home = "HOME=" + directory;
    char term[] = "TERM=xterm-256color";
    char locale[] = "LC_ALL=C.UTF-8";
    char* envp[] = {term, locale, const_cast<char*>(home.c_str()), nullptr};
    char binary[] = ZK_EDITOR_BINARY;
    char* argv[] = {binary, nullptr};
    execve(binary, argv, envp);
    _exit(127);
  }
  if (job > 0) setpgid(job, job);
  return job;
}

// Over and over, the job in the background and stopped by SIGTSTP: `bg`, and after a delay that
// sweeps its way to its stop for the terminal, `fg`. Each `fg` must bring it in front without a
// stop; what went wrong is written to standard error.
int BackgroundAndFrontTries(pid_t job) {
  int stopped_after_fg = 0;
  int attempt = 0;
  const auto give_up = Clock::now() + kTriesTime;
  for (; attempt < kSweeps * kStepsPerSweep && Clock::now() < give_up; ++attempt) {
    kill(-job, SIGCONT);  // bg
    Spin(kStep * (attempt % kStepsPerSweep));
    Fg(job);
    AfterFg after = AwaitFront(job);
    if (after == AfterFg::kStopped) {
      ++stopped_after_fg;
      std::fprintf(stderr, "stopped after fg at attempt %d\n", attempt);
      Fg(job);  // the user's second `fg`
      after = AwaitFront(job);
    }
    if (after != AfterFg::kInFront) {
      std::fprintf(stderr, "not in front after fg at attempt %d\n", attempt);
      return kNotInFront;
    }
    kill(job, SIGTSTP);
    if (AwaitStop(job) != SIGTSTP) {
      std::fprintf(stderr, "no stop by SIGTSTP at attempt %d\n", attempt);
      return kNoStop;
    }
    tcsetpgrp(STDIN_FILENO, getpgrp());
  }
  std::fprintf(stderr, "%d stops after fg in %d attempts\n", stopped_after_fg, attempt);
  return stopped_after_fg == 0 ? kPassed : kStoppedAfterFg;
}

// The shell's part, played in the pty session's foreground group: the editor started in the
// background stops for the terminal, the tries, then `fg` and Ctrl-C's signal end it.
int BackgroundAndFront(const std::string& directory) {
  signal(SIGTTOU, SIG_IGN);  // the shell takes its terminal back from the background
  const pid_t job = StartInTheBackground(directory);
  if (job < 0) return kNoStart;
  int result = AwaitStop(job) == SIGTTOU ? BackgroundAndFrontTries(job) : kNoStart;
  Fg(job);
  if (result == kPassed && AwaitFront(job) != AfterFg::kInFront) result = kNotInFront;
  kill(job, SIGINT);
  if (!AwaitEnd(job) && result == kPassed) result = kNoEnd;
  return result;
}

TEST(EditorForeground, FgAtAnyMomentOfItsStopForTheTerminalBringsItInFront) {
  const TemporaryDirectory dir;
  SessionOptions options;
  options.directory = dir.path();
  options.stderr_file = dir.path() / "shell-log";
  const std::string directory = dir.path().string();
  options.body = [directory] { return BackgroundAndFront(directory); };
  Session s(options);
  ASSERT_TRUE(s.started()) << s.error();
  const auto status = s.WaitExit(100s);
  const std::string log = zktest::ReadFile(dir.path() / "shell-log").value_or("");
  ASSERT_TRUE(status.has_value()) << log << s.Screen().ScreenText();
  EXPECT_TRUE(status->exited && status->code == kPassed)
      << "exit " << status->code << " signal " << status->signal << "\n"
      << log;
}

}  // namespace
