// The console on a real terminal: raw mode, the alternate screen, mouse reporting, input decoded
// into the model, the model rendered to the terminal, and everything undone at the end.
#pragma once

#include <termios.h>

#include <memory>
#include <string>

#include "console/device.h"
#include "console/input_decoder.h"
#include "console/renderer.h"

namespace console {

class TerminalDevice : public Device {
 public:
  // Opens the controlling terminal (/dev/tty); null when there is none.
  static std::unique_ptr<TerminalDevice> OpenControlling(bool mouse);

  // Works on the given descriptors (a pseudo-terminal in tests), which it does not close.
  // `mouse` turns mouse reporting on; colours as the environment announces them unless given.
  TerminalDevice(int input_fd, int output_fd, bool mouse, ColourMode colours);
  ~TerminalDevice() override;
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  // Raw mode (signals kept, Ctrl-Z disabled), the alternate screen and mouse reporting.
  void Start();
  // Blanks the screen when leaving, for terminals that have no alternate screen.
  void ClearOnLeave();
  // Undoes everything Start did, in reverse order; input waiting at the terminal stays there.
  // Safe to call more than once.
  void Restore();
  // Restore, then the model's text from the top to the cursor row repeated on the normal
  // screen, so that the program's last words stay visible.
  void Finish(const Model& model);

  // Wakes Wait and WaitUnread when readable: each byte is the number of a signal that arrived.
  void SetSignalPipe(int read_fd) { signal_fd_ = read_fd; }

  void Present(const Model& model) override;
  void Wait(Model& model) override;
  bool InputPending() override;
  void WaitUnread(Model& model) override;

  // The bytes that leave the terminal modes Start entered (for a crash handler to write).
  const std::string& RestoreString() const { return restore_string_; }
  // The terminal settings found at Start; valid when HasSavedSettings().
  const termios& SavedSettings() const { return saved_; }
  bool HasSavedSettings() const { return saved_valid_; }
  int OutputFd() const { return output_fd_; }

 private:
  void QuerySize();
  void WriteAll(const std::string& bytes);
  void DrainSignalPipe(Model& model);
  void ReadInput(Model& model);
  void ReadUpToOneKey(Model& model);
  void DecodeTimeout(Model& model);
  bool OnSizeNotice(const Model& model, int row) const;
  void Deliver(const InputEvents& events, Model& model);
  int PollTimeoutMs() const;

  int input_fd_;
  int output_fd_;
  int owned_fd_ = -1;
  int signal_fd_ = -1;
  bool mouse_;
  Renderer renderer_;
  InputDecoder decoder_;
  termios saved_{};
  bool saved_valid_ = false;
  bool started_ = false;
  std::string restore_string_;
};

// The text that Finish writes after the restore: the model's rows from the top to the cursor
// row, blanks at row ends trimmed, empty rows at the start and end left out, attribute 0x07 in
// the terminal's own colours and others in colour; ends with a line end when it holds anything.
std::string FarewellText(const Model& model, ColourMode mode);

}  // namespace console
