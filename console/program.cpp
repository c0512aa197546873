// Running a program on the controlling terminal: signal handlers that only record, crash
// handlers that restore the terminal, and the mapping of every way out to an exit.
#include "console/program.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>

#include "console/console.h"
#include "console/terminal_device.h"

namespace console {
namespace {

volatile std::sig_atomic_t g_pending_signal = 0;

// Written by the handlers, read by the terminal device's waits.
int g_signal_pipe_read = -1;
int g_signal_pipe_write = -1;

// What a crash handler writes and sets, prepared before any crash can happen.
int g_crash_fd = -1;
std::array<char, 256> g_crash_restore{};
std::size_t g_crash_restore_length = 0;
termios g_crash_settings{};
volatile std::sig_atomic_t g_crash_settings_valid = 0;

constexpr std::array<int, 4> kTerminatingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::array<int, 4> kCrashSignals = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE};

// Exit code after a failure of the program itself (EX_SOFTWARE).
constexpr int kInternalFailure = 70;

void NotifyPipe(int signal_number) {
  if (g_signal_pipe_write < 0) return;
  const auto byte = static_cast<unsigned char>(signal_number);
  if (::write(g_signal_pipe_write, &byte, 1) < 0) {
    // A full pipe already holds a wake-up.
  }
}

void OnTerminatingSignal(int signal_number) {
  const int saved_errno = errno;
  g_pending_signal = signal_number;
  NotifyPipe(signal_number);
  errno = saved_errno;
}

void OnResize(int signal_number) {
  const int saved_errno = errno;
  NotifyPipe(signal_number);
  errno = saved_errno;
}

// Puts the terminal back as it was found, then lets the signal take its default course (the
// handler was installed to reset itself).
void OnCrash(int signal_number) {
  if (g_crash_fd >= 0) {
    if (::write(g_crash_fd, g_crash_restore.data(), g_crash_restore_length) < 0) {
      // Nothing more can be done in a crash.
    }
    if (g_crash_settings_valid != 0) ::tcsetattr(g_crash_fd, TCSANOW, &g_crash_settings);
  }
  ::raise(signal_number);
}

// Installs the handlers for the run and puts the previous ones back at its end.
class SignalHandlers {
 public:
  SignalHandlers() {
    std::array<int, 2> fds{-1, -1};
    if (::pipe2(fds.data(), O_CLOEXEC | O_NONBLOCK) == 0) {
      g_signal_pipe_read = fds[0];
      g_signal_pipe_write = fds[1];
    }
    g_pending_signal = 0;
    for (std::size_t at = 0; at < kTerminatingSignals.size(); ++at) {
      Install(kTerminatingSignals[at], OnTerminatingSignal, SA_RESTART, terminating_[at]);
      // A signal ignored by whoever started the program (nohup, a background job) stays ignored.
      if (terminating_[at].sa_handler == SIG_IGN) {
        ::sigaction(kTerminatingSignals[at], &terminating_[at], nullptr);
      }
    }
    Install(SIGWINCH, OnResize, SA_RESTART, resize_);
    for (std::size_t at = 0; at < kCrashSignals.size(); ++at) {
      Install(kCrashSignals[at], OnCrash, static_cast<int>(SA_RESETHAND | SA_NODEFER), crash_[at]);
    }
  }

  ~SignalHandlers() { Uninstall(); }
  SignalHandlers(const SignalHandlers&) = delete;
  SignalHandlers& operator=(const SignalHandlers&) = delete;

  int PipeReadEnd() const { return g_signal_pipe_read; }

  // Copies what a crash handler needs from the started device.
  static void PrepareCrashRestore(const TerminalDevice& device) {
    const std::string& restore = device.RestoreString();
    g_crash_restore_length = std::min(restore.size(), g_crash_restore.size());
    std::memcpy(g_crash_restore.data(), restore.data(), g_crash_restore_length);
    if (device.HasSavedSettings()) g_crash_settings = device.SavedSettings();
    g_crash_settings_valid = device.HasSavedSettings() ? 1 : 0;
    g_crash_fd = device.OutputFd();
  }

  // Puts back the handlers found at the start and closes the pipe.
  void Uninstall() {
    if (!installed_) return;
    installed_ = false;
    g_crash_fd = -1;
    for (std::size_t at = 0; at < kCrashSignals.size(); ++at) {
      ::sigaction(kCrashSignals[at], &crash_[at], nullptr);
    }
    ::sigaction(SIGWINCH, &resize_, nullptr);
    for (std::size_t at = 0; at < kTerminatingSignals.size(); ++at) {
      ::sigaction(kTerminatingSignals[at], &terminating_[at], nullptr);
    }
    const int read_end = g_signal_pipe_read;
    const int write_end = g_signal_pipe_write;
    g_signal_pipe_read = -1;
    g_signal_pipe_write = -1;
    if (read_end >= 0) ::close(read_end);
    if (write_end >= 0) ::close(write_end);
  }

 private:
  static void Install(int signal_number, void (*handler)(int), int flags,
                      struct sigaction& previous) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, &previous);
  }

  std::array<struct sigaction, kTerminatingSignals.size()> terminating_{};
  struct sigaction resize_ {};
  std::array<struct sigaction, kCrashSignals.size()> crash_{};
  bool installed_ = true;
};

// The rescue's line for standard error; a rescue that fails itself gives none.
std::string RunRescue(RescueFunction rescue) {
  if (rescue == nullptr) return "";
  try {
    return rescue();
  } catch (...) {
    return "";
  }
}

void PrintLine(std::FILE* stream, const std::string& line) {
  if (line.empty()) return;
  std::fprintf(stream, "%s\n", line.c_str());
  std::fflush(stream);
}

// Ends the process by the signal itself, with its default action, as if no handler had run.
int RaiseAgain(SignalHandlers& handlers, int signal_number) {
  std::fflush(stdout);
  std::fflush(stderr);
  handlers.Uninstall();
  std::signal(signal_number, SIG_DFL);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(signal_number);
  return 128 + signal_number;
}

// Runs the body and maps its outcome to the exit code.
int RunBody(const ProgramOptions& options, void (*body)(), RescueFunction rescue,
            TerminalDevice& device, SignalHandlers& handlers) {
  try {
    body();
    device.Finish(Screen());
    return 0;
  } catch (const IoHalt& halt) {
    const std::string line = RunRescue(rescue);
    device.Restore();
    PrintLine(stderr, line);
    std::fwrite(halt.report.data(), 1, halt.report.size(), stdout);
    std::fflush(stdout);
    return halt.number;
  } catch (const SignalHalt& halt) {
    const std::string line = RunRescue(rescue);
    device.Restore();
    PrintLine(stderr, line);
    return RaiseAgain(handlers, halt.signal);
  } catch (const std::exception& failure) {
    device.Restore();
    std::fprintf(stderr, "%s: interner Fehler: %s\n", options.name, failure.what());
  } catch (...) {
    device.Restore();
    std::fprintf(stderr, "%s: interner Fehler\n", options.name);
  }
  return kInternalFailure;
}

}  // namespace

void CheckSignals() {
  if (g_pending_signal != 0) {
    const int signal_number = g_pending_signal;
    g_pending_signal = 0;
    throw SignalHalt{signal_number};
  }
}

int RunOnTerminal(const ProgramOptions& options, void (*body)(), RescueFunction rescue) {
  auto device = TerminalDevice::OpenControlling(options.mouse);
  if (!device) {
    std::fprintf(stderr, "%s: kein Terminal (/dev/tty) verfügbar\n", options.name);
    return 1;
  }
  SignalHandlers handlers;
  device->SetSignalPipe(handlers.PipeReadEnd());
  device->Start();
  SignalHandlers::PrepareCrashRestore(*device);
  Attach(device.get(), options.rows);
  const int exit_code = RunBody(options, body, rescue, *device, handlers);
  Attach(nullptr, options.rows);
  return exit_code;
}

}  // namespace console
