// The device of the tests: input from a script of steps, the screen read back from the model.
// Each builder call adds one step; every wait of the program delivers the next step into the
// model. A wait with no step left throws ScriptExhausted, whose message says what the program
// was waiting for, so a test catches it and then reads console::Screen() to see where it stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "console/device.h"
#include "console/events.h"
#include "console/model.h"

namespace console {

// Thrown when the program waits for input and the script has nothing left, so that a test never
// hangs.
class ScriptExhausted : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ScriptedDevice : public Device {
 public:
  // Each call adds one step; Wait() delivers one step into the model.
  ScriptedDevice& Keys(std::string_view cp437);    // these key codes arrive together
  ScriptedDevice& Text(std::string_view utf8);     // typed text, converted to code page 437
  ScriptedDevice& ExtendedKey(std::uint8_t scan);  // a key without a character
  ScriptedDevice& Report(const MouseReport& report);
  ScriptedDevice& MoveTo(int column, int row);  // motion report at that terminal cell
  ScriptedDevice& Press(int column, int row, int button = 0);  // 0 left, 1 middle, 2 right
  ScriptedDevice& Release(int column, int row, int button = 0);
  // Press and release at one cell, arriving together (as one terminal read may bring them).
  ScriptedDevice& Click(int column, int row, int button = 0);
  // Several mouse reports arriving together.
  ScriptedDevice& Reports(const std::vector<MouseReport>& reports);
  // Keys and mouse reports arriving together, as one read of a terminal brings them.
  ScriptedDevice& Input(const std::vector<KeyEvent>& keys, const std::vector<MouseReport>& mouse);

  std::size_t StepsLeft() const { return steps_.size(); }
  int Presents() const { return presents_; }
  int Waits() const { return waits_; }
  int UnreadWaits() const { return unread_waits_; }
  int PendingChecks() const { return pending_checks_; }  // calls of InputPending
  // Whether the last wait was one for a key left unread (WaitUnread) rather than Wait.
  bool LastWaitUnread() const { return last_wait_unread_; }

  void Present(const Model&) override;
  void Wait(Model&, InputWanted) override;  // throws ScriptExhausted when no step is left
  bool InputPending() override;             // true when the next step holds keys
  void WaitUnread(Model&) override;         // returns when a step is left; throws when none

 private:
  struct Step {
    std::vector<KeyEvent> keys;
    std::vector<MouseReport> mouse;
  };

  ScriptedDevice& Add(Step step);
  static void Deliver(const Step& step, Model& model);

  std::deque<Step> steps_;
  int presents_ = 0;
  int waits_ = 0;
  int unread_waits_ = 0;
  int pending_checks_ = 0;
  bool last_wait_unread_ = false;
};

}  // namespace console
