// What the console needs of the thing behind it: a real terminal, or a script in tests.
#pragma once

#include <cstdint>

#include "console/model.h"

namespace console {

// What the program waits for at a wait: a key (ReadKey), the mouse (a reading of the idle mouse
// driver), or anything (a caller that does not say).
enum class InputWanted : std::uint8_t { kAny, kKey, kMouse };

class Device {
 public:
  virtual ~Device() = default;

  // Draws the model as it stands: only what changed since the last call.
  virtual void Present(const Model& model) = 0;

  // Presents, then blocks until input or a signal arrives; decoded keys and mouse reports are
  // delivered into the model (PushKey, QueueMouse). May return with nothing delivered (a signal,
  // a resize); the caller checks its condition and calls again. A wait for a key takes no more
  // input than the first key, so that what was typed after it stays at the device.
  virtual void Wait(Model& model, InputWanted wanted) = 0;

  // True when input is waiting at the device that has not been read (non-blocking). Used to test
  // for a key without taking it, so that it stays for whoever reads the terminal next.
  virtual bool InputPending() = 0;

  // Presents, then blocks until input is pending or a signal arrives, without reading any input.
  virtual void WaitUnread(Model& model) = 0;

  // Job control, for the stop requests and continues that the console acts on: gives the
  // terminal back and stops the program with the signal, and takes the terminal again after a
  // continue. A device without a terminal has nothing to give back.
  virtual void Suspend(int /*signal_number*/) {}
  virtual void Resume() {}
};

}  // namespace console
