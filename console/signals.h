// The signals of a run on the terminal: which kind each one is, handlers that only record it and
// wake the terminal's waits through a pipe, and the few cases in which a handler must act itself
// (a crash, or a further terminating signal once the ending has taken too long): then it writes a
// restore string prepared in advance, puts the terminal modes back and ends the process by the
// signal.
#pragma once

#include <termios.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>

namespace console {

// What a signal does to a run.
enum class SignalKind {
  kTerminate,  // rescue, restore, end by the same signal (SIGINT, SIGTERM, SIGHUP, SIGPIPE, ...)
  kCrash,      // restore from the handler and end by the signal (SIGSEGV, SIGABRT, SIGILL, ...)
  kStop,       // give the terminal back and stop (SIGTSTP, SIGTTIN, SIGTTOU)
  kContinue,   // take the terminal again and draw everything anew (SIGCONT)
  kResize,     // the terminal's size changed (SIGWINCH)
  kUnhandled,  // left as the program found it
};

SignalKind KindOf(int signal_number);

// The read end of the pipe through which the handlers wake the waits, readable when a handler
// has recorded a signal (each byte the number of one, 0 for those recorded before it was made);
// -1 where it cannot be made. It is made at the first call, by the first wait of a run, so that
// a program's first frame does not wait for it: a signal recorded before is written into it
// then.
int MakeSignalPipe();

// Takes the handled signals for as long as it lives: the crashes, the stops and the four that end
// a program stuck in a step (SIGHUP, SIGINT, SIGQUIT, SIGTERM) with a handler each; the other
// terminating signals, the continue and the resize blocked with one call and read from a
// descriptor (BlockedSignalsDescriptor, which the waits watch and TakeArrivedSignals reads),
// until the ending gives the terminating ones their handlers too (EndingStarted). Where the
// system has no such descriptor, every one gets a handler. A signal that is ignored when the
// program starts stays ignored. Only one may exist at a time.
class SignalHandlers {
 public:
  SignalHandlers();
  ~SignalHandlers();
  SignalHandlers(const SignalHandlers&) = delete;
  SignalHandlers& operator=(const SignalHandlers&) = delete;

  // Readable when a blocked signal has arrived (-1 where there is no such descriptor).
  int BlockedSignalsDescriptor() const;
  // Puts back the handlers found at the start and closes the pipe. Safe to call twice.
  void Uninstall();
  // For the end of a run when the process ends right after: from now on each handler does what
  // the disposition it replaced would do (a terminating signal ends the process by its default
  // action, a stop signal stops it), and the handlers and the pipe stay until the process ends
  // instead of being put back one call each. Where a disposition found at the start was a
  // handler of the caller's own, this is Uninstall.
  void LeaveForExit();

 private:
  // The blocked signals back to the mask found at the start.
  static void Unmask();

  bool installed_ = true;
  bool left_for_exit_ = false;
};

// How long after the first terminating signal, and again after the start of the ending (the
// rescue), further terminating signals only join the first. After that a further one ends the
// program at once, with the terminal restored from the handler: for an ending that hangs.
inline constexpr int kCutShortAfterMs = 2000;

// A monotonic clock in milliseconds; async-signal-safe, as the handlers read it.
using SignalClock = std::int64_t (*)();
// The clock of that bound: the monotonic clock, unless a test gives one of its own and so
// decides when the bound has passed.
void SetSignalClock(SignalClock clock);

// The first terminating signal, reported once: its number, then 0. Its record stays, so that
// further terminating signals join it.
int TakeTermination();
// True once a terminating signal has been recorded, taken or not: the program is to end.
bool TerminationRecorded();
// The program begins its ending (the rescue first): the bound after which a further terminating
// signal ends it at once starts again, and such signals go to their handlers from now on.
void EndingStarted();
// Reads the signals that arrived at the descriptor of the blocked ones and records them as their
// handlers would; true when a resize was among them.
bool TakeArrivedSignals();
namespace signal_flags {
// Set by the handlers with each record the program acts on, cleared when it has taken them all.
extern volatile std::sig_atomic_t g_pending;
}  // namespace signal_flags

// True when a signal has been recorded that the program has not yet acted on (a termination not
// yet taken, a stop request, a continue): a wait must return at once. One load: the console asks
// at every reading of the mouse.
inline bool SignalsPending() {
  return signal_flags::g_pending != 0;
}
// A stop request (SIGTSTP, SIGTTIN, SIGTTOU): its number, then 0.
int TakeStopRequest();
// True once after SIGCONT.
bool TakeContinued();

// What a handler writes and sets when it must restore the terminal itself: the bytes that leave
// the terminal modes, and the settings found at the start (null: none).
void PrepareEmergencyRestore(int fd, const std::string& restore, const termios* settings);
// Whether the terminal is in the program's modes now (false while it is given back for a stop).
void SetTerminalOwned(bool owned);

// True when the process group in front at the terminal `fd` is a shell's, not another job's: the
// session leader's (the login shell), or that of the shell that started this program (its
// parent: a shell inside a shell, `su`). A program in the background may then leave its modes;
// while another job is in front it writes nothing, so as never to write over another full-screen
// program. Async-signal-safe.
bool ShellInFront(int fd);

// Stops the process with the signal's default action; returns when it is continued (or at once
// where the system discards the stop, as for an orphaned process group). The handler is put
// back afterwards.
void StopWith(int signal_number);

// As StopWith, unless `called_off` holds once the stop is on its way: then the process goes on at
// once. A SIGCONT that comes after that question means no stop either.
void StopUnless(int signal_number, const std::function<bool()>& called_off);

// From now on a write to a closed pipe fails with EPIPE instead of raising SIGPIPE: for the last
// lines on standard output and standard error.
void IgnoreBrokenPipe();

// Ends the process by the signal with its default action, as if no handler had been there.
[[noreturn]] void RaiseWithDefaultAction(int signal_number);

}  // namespace console
