// Running a program on the controlling terminal: the signal handlers installed for the run and
// the mapping of every way out to an exit.
#include "console/program.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/halts.h"
#include "console/message_language.h"
#include "console/signals.h"
#include "console/terminal_device.h"

namespace console {
namespace {

// Exit code after a failure of the program itself (EX_SOFTWARE).
constexpr int kInternalFailure = 70;

// The rescue's line for standard error; a rescue that fails itself gives none.
std::string RunRescue(RescueFunction rescue) {
  if (rescue == nullptr) return "";
  try {
    return rescue();
  } catch (...) {
    return "";
  }
}

// Writes one of the last lines to a standard stream: a stream that takes nothing within the
// bound loses it, a closed pipe fails it (SIGPIPE is ignored by then), and the program goes on
// to its end.
void WriteLastLine(int fd, std::string_view text) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kEndingWaitMs);
  while (!text.empty()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return;
    pollfd out{fd, POLLOUT, 0};
    const int ready = ::poll(&out, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (out.revents & POLLOUT) == 0) return;
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

// After the terminal has been restored: the rescue line on standard error, then `report` on
// standard output.
void WriteLastLines(const std::string& rescue_line, std::string_view report = {}) {
  std::fflush(stdout);
  std::fflush(stderr);
  IgnoreBrokenPipe();
  if (!rescue_line.empty()) WriteLastLine(STDERR_FILENO, rescue_line + "\n");
  if (!report.empty()) WriteLastLine(STDOUT_FILENO, report);
}

// Ends the process by the signal itself, with its default action, as if no handler had run.
[[noreturn]] void EndBySignal(SignalHandlers& handlers, int signal_number) {
  std::fflush(stdout);
  std::fflush(stderr);
  handlers.Uninstall();
  RaiseWithDefaultAction(signal_number);
}

// "NAME: internal error" in the user's language, for a failure the program did not expect.
std::string InternalErrorLine(const char* name) {
  return std::string(name) + ": " + std::string(InLanguage("internal error", "interner Fehler"));
}

// Runs the body and maps its outcome to the exit code.
int RunBody(const ProgramOptions& options, void (*body)(), RescueFunction rescue,
            TerminalDevice& device, SignalHandlers& handlers) {
  try {
    body();
    device.Finish(Screen());
    // From here on a terminating signal ends the process by its default action from the handler;
    // one that came while the program was ending ends it now.
    handlers.LeaveForExit();
    if (const int signal_number = TakeTermination()) EndBySignal(handlers, signal_number);
    return 0;
  } catch (const IoHalt& halt) {
    EndingStarted();
    const std::string line = RunRescue(rescue);
    device.Restore();
    WriteLastLines(line, halt.report);
    // A terminating signal that came meanwhile (during the rescue, say) ends the process by that
    // signal, as after a normal end.
    if (const int signal_number = TakeTermination()) EndBySignal(handlers, signal_number);
    return halt.number;
  } catch (const SignalHalt& halt) {
    EndingStarted();
    const std::string line = RunRescue(rescue);
    device.Restore();
    WriteLastLines(line);
    EndBySignal(handlers, halt.signal);
  } catch (const std::exception& failure) {
    device.Restore();
    WriteLastLines(InternalErrorLine(options.name) + ": " + failure.what());
  } catch (...) {
    device.Restore();
    WriteLastLines(InternalErrorLine(options.name));
  }
  return kInternalFailure;
}

}  // namespace

int RunOnTerminal(const ProgramOptions& options, void (*body)(), RescueFunction rescue) {
  auto device = TerminalDevice::OpenControlling(options.mouse);
  if (!device) {
    const std::string_view text =
        InLanguage("no terminal (/dev/tty) available", "kein Terminal (/dev/tty) verfügbar");
    std::fprintf(stderr, "%s: %.*s\n", options.name, static_cast<int>(text.size()), text.data());
    return 1;
  }
  SignalHandlers handlers;
  device->SetSignalPipeMaker(MakeSignalPipe);
  device->SetBlockedSignals(handlers.BlockedSignalsDescriptor());
  device->Start();
  Attach(device.get(), options.rows);
  const int exit_code = RunBody(options, body, rescue, *device, handlers);
  Attach(nullptr, options.rows);
  return exit_code;
}

}  // namespace console
