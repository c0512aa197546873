// Placeholder until the terminal device lands: signal checks and the terminal runner.
#include "console/program.h"

#include <csignal>
#include <cstdio>

namespace console {
namespace {
volatile std::sig_atomic_t g_pending_signal = 0;
}

void CheckSignals() {
  if (g_pending_signal != 0) {
    const int signal = g_pending_signal;
    g_pending_signal = 0;
    throw SignalHalt{signal};
  }
}

int RunOnTerminal(const ProgramOptions& options, void (*body)(), RescueFunction rescue) {
  (void)body;
  (void)rescue;
  std::fprintf(stderr, "%s: no terminal device yet\n", options.name);
  return 1;
}

}  // namespace console
