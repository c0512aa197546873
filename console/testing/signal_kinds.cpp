#include "console/testing/signal_kinds.h"

#include <csignal>

namespace console {

std::vector<int> SignalsOfKind(SignalKind kind) {
  std::vector<int> signals;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (KindOf(signal_number) == kind) signals.push_back(signal_number);
  }
  return signals;
}

}  // namespace console
