// Signal handlers of a run on the terminal. The signals that only need recording (most of those
// that end the run, the continue and the resize) are blocked with one call and read from a
// descriptor while the program runs; handlers, one call each, remain for the crashes and the
// stops, whose effects the kernel ties to a handler or the default, and for the four signals
// that end a stuck program. A handler records and wakes; only a crash and a further terminating
// signal after an ending that takes too long act in the handler, with async-signal-safe calls on
// data prepared in advance.
#include "console/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>

namespace console {

namespace signal_flags {
volatile std::sig_atomic_t g_pending = 0;
}  // namespace signal_flags

namespace {

constexpr int kSignalSlots = NSIG;

// Recorded by the handlers, read by the program.
volatile std::sig_atomic_t g_termination = 0;        // the first terminating signal
volatile std::sig_atomic_t g_termination_taken = 0;  // the program has acted on it
volatile std::sig_atomic_t g_stop_request = 0;
volatile std::sig_atomic_t g_continued = 0;
// Set once the run is over and the handlers stay until the process ends: each then does what
// the disposition it replaced (the default) would have done.
volatile std::sig_atomic_t g_as_defaults = 0;
// From this moment on (monotonic milliseconds) a further terminating signal ends the program at
// once: the bound after the first terminating signal, set again when the ending begins.
std::atomic<std::int64_t> g_cut_short_at{0};
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

// The pipe through which the handlers wake the waits, made at the first wait (MakeSignalPipe);
// its write end is read by the handlers.
int g_pipe_read = -1;
volatile std::sig_atomic_t g_pipe_write = -1;

// The descriptor the blocked signals are read from (-1: none; every signal has a handler then),
// the signals blocked for it, whether they are blocked still (until the ending arms their
// handlers), and the mask found at the start.
int g_blocked_fd = -1;
sigset_t g_blocked{};
bool g_masked = false;
sigset_t g_mask_found{};

// What a handler needs to restore the terminal itself, prepared before it can be needed.
int g_restore_fd = -1;
std::array<char, 256> g_restore{};
std::size_t g_restore_length = 0;
termios g_settings{};
volatile std::sig_atomic_t g_settings_valid = 0;
volatile std::sig_atomic_t g_owned = 0;

// The dispositions found at the start, and which of them ignored the signal.
std::array<struct sigaction, kSignalSlots> g_previous{};
std::array<bool, kSignalSlots> g_installed{};
std::array<volatile std::sig_atomic_t, kSignalSlots> g_ignored_at_start{};

constexpr std::array<int, 7> kCrashSignals = {SIGILL, SIGTRAP, SIGABRT, SIGBUS,
                                              SIGFPE, SIGSEGV, SIGSYS};
constexpr std::array<int, 15> kTerminatingSignals = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGUSR1,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
    SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR};
constexpr std::array<int, 3> kStopSignals = {SIGTSTP, SIGTTIN, SIGTTOU};

// Async-signal-safe.
std::int64_t MonotonicMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// The clock of the bound on a hanging ending (SetSignalClock).
std::atomic<SignalClock> g_clock{MonotonicMs};

std::int64_t NowMs() {
  return g_clock.load()();
}

bool Contains(const auto& signals, int signal_number) {
  return std::find(signals.begin(), signals.end(), signal_number) != signals.end();
}

void Notify(int signal_number) {
  if (g_pipe_write < 0) return;
  const auto byte = static_cast<unsigned char>(signal_number);
  if (::write(g_pipe_write, &byte, 1) < 0) {
    // A full pipe already holds a wake-up.
  }
}

// Puts the terminal back from the handler, unless it is given back already or another job is in
// front, whose screen and modes are its own. From the background with a shell in front, only
// the modes are left, with SIGTTOU blocked so that the write cannot stop the process; the
// settings are the shell's by then.
void EmergencyRestore() {
  if (g_owned == 0 || g_restore_fd < 0) return;
  const pid_t front = ::tcgetpgrp(g_restore_fd);
  const bool in_front = front < 0 || front == ::getpgrp();
  if (!in_front && !ShellInFront(g_restore_fd)) return;
  sigset_t no_stop;
  sigset_t previous;
  sigemptyset(&no_stop);
  sigaddset(&no_stop, SIGTTOU);
  ::sigprocmask(SIG_BLOCK, &no_stop, &previous);
  // The descriptor does not block: the terminal takes what it can. In front, a terminal that
  // takes less has its queued frames discarded, and the string goes out alone.
  const auto length = static_cast<ssize_t>(g_restore_length);
  if (::write(g_restore_fd, g_restore.data(), g_restore_length) != length && in_front) {
    ::tcflush(g_restore_fd, TCOFLUSH);
    if (::write(g_restore_fd, g_restore.data(), g_restore_length) < 0) {
      // Nothing more can be done here.
    }
  }
  if (in_front && g_settings_valid != 0) ::tcsetattr(g_restore_fd, TCSANOW, &g_settings);
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  g_owned = 0;
}

// Async-signal-safe: the default action, which then stays the disposition, the signal unblocked
// and raised; returns where that action does not end the process (a stop, once continued).
void RaiseByDefault(int signal_number) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal_number, &fallback, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(signal_number);
}

// Async-signal-safe: ends the process by the signal's default action.
[[noreturn]] void DefaultAndRaise(int signal_number) {
  RaiseByDefault(signal_number);
  ::_exit(128 + signal_number);
}

// True for the SIGXFSZ that the kernel sends when a write of this process goes past the file
// size limit: the write fails with EFBIG, and its caller reports that (a save as a full disk, a
// last line as one that could not be written). Any other SIGXFSZ is sent from outside.
bool FromOwnWrite(int signal_number, const siginfo_t* info) {
  return signal_number == SIGXFSZ && info != nullptr && info->si_code == SI_USER &&
         info->si_pid == ::getpid();
}

// Records the first terminating signal, the start of the bound after which a further one cuts
// the ending short. Async-signal-safe.
void RecordFirstTermination(int signal_number) {
  g_cut_short_at = NowMs() + kCutShortAfterMs;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_termination = signal_number;
  signal_flags::g_pending = 1;
}

// The first terminating signal is recorded. Signals that come with it (a closed terminal sends
// SIGHUP, SIGTERM and SIGCONT together) lead to the same one ending; only once the program has
// not ended within the bound (a rescue that hangs on a dead network file system) does a further
// one end it at once.
void OnTerminatingSignal(int signal_number, siginfo_t* info, void*) {
  if (g_as_defaults != 0) DefaultAndRaise(signal_number);
  if (FromOwnWrite(signal_number, info)) return;
  const int saved_errno = errno;
  if (g_termination == 0) {
    RecordFirstTermination(signal_number);
    Notify(signal_number);
  } else if (NowMs() >= g_cut_short_at) {
    EmergencyRestore();
    DefaultAndRaise(signal_number);
  }
  errno = saved_errno;
}

// A crash restores the terminal and ends the process by the signal. Sent from outside while it
// was ignored at the start, the signal stays without effect.
void OnCrash(int signal_number, siginfo_t* info, void*) {
  const bool sent = info != nullptr && info->si_code <= 0;
  if (sent && g_ignored_at_start[static_cast<std::size_t>(signal_number)] != 0) return;
  EmergencyRestore();
  DefaultAndRaise(signal_number);
}

void OnStopSignal(int signal_number) {
  const int saved_errno = errno;
  if (g_as_defaults != 0) {
    RaiseByDefault(signal_number);
    errno = saved_errno;
    return;
  }
  g_stop_request = signal_number;
  signal_flags::g_pending = 1;
  Notify(signal_number);
  errno = saved_errno;
}

void OnContinue(int signal_number) {
  if (g_as_defaults != 0) return;
  const int saved_errno = errno;
  g_continued = 1;
  signal_flags::g_pending = 1;
  Notify(signal_number);
  errno = saved_errno;
}

void OnResize(int signal_number) {
  if (g_as_defaults != 0) return;
  const int saved_errno = errno;
  Notify(signal_number);
  errno = saved_errno;
}

// Installs the handler of the signal's kind with one call, which also hands back the disposition
// it replaced. A signal ignored at the start is put back to ignored at once (a crash handler stays
// all the same, for faults, which the system never lets be ignored). The caller blocks every
// signal meanwhile, so no handler ever sees a signal that was ignored, and setting it ignored
// again discards one that came in between.
void Install(int signal_number) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  switch (KindOf(signal_number)) {
    case SignalKind::kTerminate:
      action.sa_sigaction = OnTerminatingSignal;
      action.sa_flags = SA_SIGINFO | SA_RESTART;
      break;
    case SignalKind::kCrash:
      action.sa_sigaction = OnCrash;
      action.sa_flags = SA_SIGINFO | SA_NODEFER;
      break;
    case SignalKind::kStop:
      // Not restarted: a read or a mode change from the background then returns EINTR instead
      // of raising the signal again and again.
      action.sa_handler = OnStopSignal;
      break;
    case SignalKind::kContinue:
      action.sa_handler = OnContinue;
      action.sa_flags = SA_RESTART;
      break;
    case SignalKind::kResize:
      action.sa_handler = OnResize;
      action.sa_flags = SA_RESTART;
      break;
    case SignalKind::kUnhandled:
      return;
  }
  const auto slot = static_cast<std::size_t>(signal_number);
  struct sigaction& previous = g_previous[slot];
  if (::sigaction(signal_number, &action, &previous) != 0) return;
  const bool ignored = previous.sa_handler == SIG_IGN && (previous.sa_flags & SA_SIGINFO) == 0;
  g_ignored_at_start[slot] = ignored ? 1 : 0;
  if (ignored && KindOf(signal_number) != SignalKind::kCrash) {
    ::sigaction(signal_number, &previous, nullptr);
    return;
  }
  g_installed[slot] = true;
}

// The signals with which a user, a terminal or the system ends a program: they keep a handler
// for the whole run, so that they reach a program stuck in a step (a file on a dead network file
// system) and a further one cuts it short.
constexpr std::array<int, 4> kEndingSignals = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// The signals read from the descriptor instead of going to a handler: those whose effect is only
// to be recorded, the other terminating ones, the continue and the resize. A stop must stay with
// a handler, as the kernel stops a read or a mode change from the background only with SIGTTIN
// and SIGTTOU unblocked; a crash, as a fault's signal cannot wait.
bool ReadFromDescriptor(int signal_number) {
  switch (KindOf(signal_number)) {
    case SignalKind::kTerminate:
      return !Contains(kEndingSignals, signal_number);
    case SignalKind::kContinue:
    case SignalKind::kResize:
      return true;
    default:
      return false;
  }
}

// The disposition of a signal that was never given a handler of ours: still the one found at the
// start. One call, made only for a signal that has arrived.
bool IgnoredNow(int signal_number) {
  struct sigaction current {};
  if (::sigaction(signal_number, nullptr, &current) != 0) return false;
  return current.sa_handler == SIG_IGN && (current.sa_flags & SA_SIGINFO) == 0;
}

// A signal read from the descriptor, recorded as its handler would record it (a terminating
// signal ignored at the start stays ignored, and the file size signal of an own write only fails
// that write); true for a resize.
bool Arrived(const signalfd_siginfo& info) {
  const int signal_number = static_cast<int>(info.ssi_signo);
  switch (KindOf(signal_number)) {
    case SignalKind::kResize:
      return true;
    case SignalKind::kContinue:
      g_continued = 1;
      signal_flags::g_pending = 1;
      return false;
    case SignalKind::kTerminate:
      if (signal_number == SIGXFSZ && info.ssi_code == SI_USER &&
          static_cast<pid_t>(info.ssi_pid) == ::getpid()) {
        return false;
      }
      if (g_termination == 0 && !IgnoredNow(signal_number)) RecordFirstTermination(signal_number);
      return false;
    default:
      return false;
  }
}

}  // namespace

SignalKind KindOf(int signal_number) {
  if (Contains(kTerminatingSignals, signal_number)) return SignalKind::kTerminate;
  if (signal_number >= SIGRTMIN && signal_number <= SIGRTMAX) return SignalKind::kTerminate;
  if (Contains(kCrashSignals, signal_number)) return SignalKind::kCrash;
  if (Contains(kStopSignals, signal_number)) return SignalKind::kStop;
  if (signal_number == SIGCONT) return SignalKind::kContinue;
  if (signal_number == SIGWINCH) return SignalKind::kResize;
  return SignalKind::kUnhandled;
}

SignalHandlers::SignalHandlers() {
  g_termination = 0;
  g_termination_taken = 0;
  g_cut_short_at = 0;
  g_stop_request = 0;
  g_continued = 0;
  signal_flags::g_pending = 0;
  g_as_defaults = 0;
  g_owned = 0;
  g_restore_fd = -1;
  // Every signal waits while the handlers go in (see Install); the mask found is put back, with
  // the signals read from the descriptor blocked from then on.
  sigset_t every{};
  sigset_t found{};
  sigfillset(&every);
  const bool blocked = ::sigprocmask(SIG_BLOCK, &every, &found) == 0;
  sigemptyset(&g_blocked);
  for (int signal_number = 1; signal_number < kSignalSlots; ++signal_number) {
    if (ReadFromDescriptor(signal_number)) sigaddset(&g_blocked, signal_number);
  }
  g_blocked_fd = blocked ? ::signalfd(-1, &g_blocked, SFD_NONBLOCK | SFD_CLOEXEC) : -1;
  g_masked = g_blocked_fd >= 0;
  for (int signal_number = 1; signal_number < kSignalSlots; ++signal_number) {
    if (!g_masked || !ReadFromDescriptor(signal_number)) Install(signal_number);
  }
  g_mask_found = found;
  // Without the descriptor the resize has a handler, which only wakes the waits and records
  // nothing that a pipe made later could tell: the pipe is there from the start then.
  if (!g_masked) MakeSignalPipe();
  if (blocked) {
    sigset_t mask = found;
    if (g_masked) sigorset(&mask, &found, &g_blocked);
    ::sigprocmask(SIG_SETMASK, &mask, nullptr);
  }
}

int MakeSignalPipe() {
  if (g_pipe_read >= 0) return g_pipe_read;
  std::array<int, 2> fds{-1, -1};
  if (::pipe2(fds.data(), O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  g_pipe_read = fds[0];
  g_pipe_write = fds[1];
  std::atomic_signal_fence(std::memory_order_seq_cst);
  // A handler that ran before the pipe was there has recorded its signal and written nothing:
  // the byte that wakes the wait is written for it.
  if (signal_flags::g_pending != 0) Notify(0);
  return g_pipe_read;
}

SignalHandlers::~SignalHandlers() {
  if (!left_for_exit_) Uninstall();
}

// The handlers may stay when every disposition they replaced was the default (or, for a crash
// signal, ignored, which OnCrash honours for a signal sent from outside).
void SignalHandlers::LeaveForExit() {
  if (!installed_) return;
  for (int signal_number = 1; signal_number < kSignalSlots; ++signal_number) {
    const auto slot = static_cast<std::size_t>(signal_number);
    if (!g_installed[slot]) continue;
    const struct sigaction& previous = g_previous[slot];
    const bool plain = (previous.sa_flags & SA_SIGINFO) == 0;
    const bool ignored_crash =
        previous.sa_handler == SIG_IGN && KindOf(signal_number) == SignalKind::kCrash;
    if (!plain || (previous.sa_handler != SIG_DFL && !ignored_crash)) {
      Uninstall();
      return;
    }
  }
  g_restore_fd = -1;
  g_owned = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_as_defaults = 1;
  left_for_exit_ = true;
  // The blocked signals take the dispositions they always had: one still waiting ends the
  // process now, by its default action.
  Unmask();
}

int SignalHandlers::BlockedSignalsDescriptor() const {
  return g_blocked_fd;
}

void SignalHandlers::Unmask() {
  if (!g_masked) return;
  g_masked = false;
  ::sigprocmask(SIG_SETMASK, &g_mask_found, nullptr);
}

void SignalHandlers::Uninstall() {
  if (!installed_) return;
  installed_ = false;
  g_restore_fd = -1;
  g_owned = 0;
  for (int signal_number = kSignalSlots - 1; signal_number >= 1; --signal_number) {
    const auto slot = static_cast<std::size_t>(signal_number);
    if (!g_installed[slot]) continue;
    ::sigaction(signal_number, &g_previous[slot], nullptr);
    g_installed[slot] = false;
  }
  Unmask();
  if (g_blocked_fd >= 0) ::close(std::exchange(g_blocked_fd, -1));
  const int read_end = std::exchange(g_pipe_read, -1);
  const int write_end = g_pipe_write;
  g_pipe_write = -1;
  if (read_end >= 0) ::close(read_end);
  if (write_end >= 0) ::close(write_end);
}

namespace {

// After the program took a signal: the summary flag cleared, then set again from the records.
// A handler sets its record before the flag, so one that runs meanwhile is never lost: either
// its flag comes after the clearing or the look at the records sees it.
void RecomputePending() {
  signal_flags::g_pending = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if ((g_termination != 0 && g_termination_taken == 0) || g_stop_request != 0 || g_continued != 0) {
    signal_flags::g_pending = 1;
  }
}

}  // namespace

int TakeTermination() {
  if (g_termination == 0 || g_termination_taken != 0) return 0;
  g_termination_taken = 1;
  RecomputePending();
  return g_termination;
}

bool TerminationRecorded() {
  return g_termination != 0;
}

void EndingStarted() {
  g_cut_short_at = NowMs() + kCutShortAfterMs;
  if (!g_masked) return;
  // From now on every further terminating signal goes to its handler at once, which cuts an
  // ending that hangs short; one that waits already joins the first there. The continue and the
  // resize stay blocked: nothing waits for them any more.
  sigset_t terminating;
  sigemptyset(&terminating);
  for (int signal_number = 1; signal_number < kSignalSlots; ++signal_number) {
    if (KindOf(signal_number) != SignalKind::kTerminate || !ReadFromDescriptor(signal_number)) {
      continue;
    }
    Install(signal_number);
    sigaddset(&terminating, signal_number);
  }
  ::sigprocmask(SIG_UNBLOCK, &terminating, nullptr);
}

void SetSignalClock(SignalClock clock) {
  g_clock = clock;
}

bool TakeArrivedSignals() {
  if (g_blocked_fd < 0) return false;
  bool resized = false;
  std::array<signalfd_siginfo, 8> arrived{};
  for (;;) {
    const ssize_t got = ::read(g_blocked_fd, arrived.data(), sizeof arrived);
    if (got <= 0) return resized;
    const auto count = static_cast<std::size_t>(got) / sizeof(signalfd_siginfo);
    for (std::size_t at = 0; at < count; ++at) resized = Arrived(arrived[at]) || resized;
    if (count < arrived.size()) return resized;
  }
}

int TakeStopRequest() {
  const int signal_number = g_stop_request;
  g_stop_request = 0;
  RecomputePending();
  return signal_number;
}

bool TakeContinued() {
  const bool continued = g_continued != 0;
  g_continued = 0;
  RecomputePending();
  return continued;
}

void PrepareEmergencyRestore(int fd, const std::string& restore, const termios* settings) {
  g_restore_fd = -1;
  g_restore_length = std::min(restore.size(), g_restore.size());
  std::memcpy(g_restore.data(), restore.data(), g_restore_length);
  g_settings_valid = 0;
  if (settings != nullptr) {
    g_settings = *settings;
    g_settings_valid = 1;
  }
  g_restore_fd = fd;
}

void SetTerminalOwned(bool owned) {
  g_owned = owned ? 1 : 0;
}

bool ShellInFront(int fd) {
  const pid_t front = ::tcgetpgrp(fd);
  if (front <= 0) return false;
  if (front == ::tcgetsid(fd)) return true;
  const pid_t parent = ::getppid();
  return parent > 1 && front != ::getpgrp() && front == ::getpgid(parent);
}

void StopWith(int signal_number) {
  StopUnless(signal_number, [] { return false; });
}

// The stop is made pending first, with the signal blocked and its default action set, and only
// then is `called_off` asked: a SIGCONT that comes after that question, the second half of a
// shell's `fg` (the terminal given, then the continue), discards the pending stop, so that no
// stop can come after the continue. When `called_off` holds, the pending stop is taken away
// before the signal is unblocked.
void StopUnless(int signal_number, const std::function<bool()>& called_off) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  struct sigaction ours {};
  if (::sigaction(signal_number, &fallback, &ours) != 0) return;
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  ::sigprocmask(SIG_BLOCK, &only, nullptr);
  ::raise(signal_number);
  if (called_off()) {
    const timespec no_wait{};
    while (::sigtimedwait(&only, nullptr, &no_wait) < 0 && errno == EINTR) {
    }
  }
  // A stop still pending takes effect here.
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::sigaction(signal_number, &ours, nullptr);
}

void IgnoreBrokenPipe() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

void RaiseWithDefaultAction(int signal_number) {
  DefaultAndRaise(signal_number);
}

}  // namespace console
