// The signals of each kind, for tests that go through all of them.
#pragma once

#include <vector>

#include "console/signals.h"

namespace console {

// Every signal of the kind, in ascending order.
std::vector<int> SignalsOfKind(SignalKind kind);

}  // namespace console
