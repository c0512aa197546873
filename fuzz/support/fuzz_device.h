// The scripted device of the fuzzers: a recorded terminal session (see recording.h) decoded
// into one step per read, with the console model checked at every wait and mirrored onto an
// emulated terminal of the recorded sizes.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "console/testing/scripted_device.h"
#include "fuzz/support/recording.h"
#include "fuzz/support/terminal_mirror.h"

namespace fuzz {

// One read of a recording as the decoder turns it into the console's input.
struct DecodedRead {
  std::vector<console::KeyEvent> keys;
  std::vector<console::MouseReport> mouse;
  std::optional<TerminalSize> resize_after;
};

// Decodes a recording read by read, as the terminal device would; with `slash_free`, a typed
// '/' arrives as '_', so that no name leaves the working directory.
std::vector<DecodedRead> DecodeRecording(std::string_view recording, bool slash_free);

class FuzzDevice : public console::ScriptedDevice {
 public:
  explicit FuzzDevice(const std::vector<DecodedRead>& reads);

  // Checks the model (screen, window, cursor and pointer within the screen), applies the size
  // changes of the reads delivered so far, and renders onto the mirror; every few frames, and
  // after a size change, it checks that the terminal shows the model.
  void Present(const console::Model& model) override;
  // Renders and checks the terminal now (at the end of a run).
  void CheckTerminal(const console::Model& model);

 private:
  static constexpr int kFramesPerCheck = 4;

  std::size_t steps_ = 0;
  int frames_ = 0;
  std::vector<std::optional<TerminalSize>> resizes_;  // after each step
  std::size_t resizes_applied_ = 0;
  TerminalMirror mirror_;
};

// Checks the console model's own rules: 25 or 50 rows, the window and the cursor inside the
// screen, the cursor inside the window, the pointer on a cell of the screen.
void CheckModel(const console::Model& model);

}  // namespace fuzz
