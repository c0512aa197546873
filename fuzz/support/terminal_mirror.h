// A terminal emulator (libvterm) that shows what the renderer sends, so that a fuzzer can check
// that the terminal ends up showing the model and that nothing is drawn outside the terminal.
#pragma once

#include <memory>
#include <string>

#include "console/model.h"
#include "console/renderer.h"
#include "fuzz/support/recording.h"

namespace fuzz {

class TerminalMirror {
 public:
  explicit TerminalMirror(TerminalSize size = {});
  ~TerminalMirror();
  TerminalMirror(const TerminalMirror&) = delete;
  TerminalMirror& operator=(const TerminalMirror&) = delete;

  // The terminal takes another size, as after SIGWINCH.
  void Resize(TerminalSize size);

  // Renders the model onto the terminal; aborts when the frame scrolls the terminal.
  void Show(const console::Model& model);
  // Checks, aborting otherwise, that every cell of the model that fits on the terminal shows its
  // glyph and colours (the pointer's cell inverted), and that the text cursor stands at the
  // model's cursor when that cell is shown and is hidden otherwise.
  void Check(const console::Model& model) const;

 private:
  struct Terminal;
  std::unique_ptr<Terminal> terminal_;
  console::Renderer renderer_;
};

}  // namespace fuzz
