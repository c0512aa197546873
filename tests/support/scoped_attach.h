// Binds the program-wide console to a device for a scope and detaches it at the end, so that no
// test leaves the console bound to a device that no longer exists.
#pragma once

#include "console/console.h"
#include "console/device.h"

namespace zktest {

class ScopedAttach {
 public:
  // Attaches `device` with a console of `rows` rows in its start-up state; `device` must outlive
  // this object.
  explicit ScopedAttach(console::Device& device, int rows = 25) { console::Attach(&device, rows); }
  // Detaches whatever device is attached by then (a test may have attached another in between).
  ~ScopedAttach() { console::Attach(nullptr); }

  ScopedAttach(const ScopedAttach&) = delete;
  ScopedAttach& operator=(const ScopedAttach&) = delete;
};

}  // namespace zktest
