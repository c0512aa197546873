// The console on a real terminal: raw mode, the alternate screen, mouse reporting, input decoded
// into the model, the model rendered to the terminal, and everything undone at the end.
#pragma once

#include <poll.h>
#include <termios.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "console/device.h"
#include "console/input_decoder.h"
#include "console/renderer.h"
#include "console/terminal_profile.h"

namespace console {

// How long the output at the end of a run (the restore, the last words, the last lines on
// standard output and standard error) waits at most for a terminal or pipe that takes nothing
// (a frozen emulator, a paused multiplexer client, a full pipe): the program must end all the same.
inline constexpr int kEndingWaitMs = 2000;

// A terminal's size in cells.
struct TerminalSize {
  int columns = 0;
  int rows = 0;
};

class TerminalDevice : public Device {
 public:
  // Opens the controlling terminal (/dev/tty); null when there is none.
  static std::unique_ptr<TerminalDevice> OpenControlling(bool mouse);

  // Works on the given descriptors (a pseudo-terminal in tests), which it does not close.
  // `mouse` turns mouse reporting on; `profile` says what the terminal is and can do.
  TerminalDevice(int input_fd, int output_fd, bool mouse, const TerminalProfile& profile);
  ~TerminalDevice() override;
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  // Takes the terminal: output that never blocks the program, raw mode (signals kept, Ctrl-Z
  // disabled), the alternate screen and mouse reporting. Started in a background process group,
  // it first stops once with SIGTTOU, as programs do that need the terminal, and takes the
  // terminal only when it is continued in the foreground.
  void Start();
  // Undoes everything Start did, in reverse order, waiting a bounded time at most for a terminal
  // that does not read; input waiting at the terminal stays there. Safe to call more than once.
  void Restore();
  // Restore, then the model's text from the top to the cursor row repeated on the normal
  // screen, so that the program's last words stay visible.
  void Finish(const Model& model);

  // A stop request (SIGTSTP, SIGTTIN, SIGTTOU): gives the terminal back, stops with the signal
  // and, once continued in the foreground, takes the terminal again and draws the whole screen.
  void Suspend(int signal_number) override;
  // After SIGCONT (also after a SIGSTOP, which the program cannot see): enters raw mode and the
  // modes again and draws the whole screen anew. Continued in a background process group, it
  // gives the terminal back (see GiveBack) and leaves it to the job in front until a continue in
  // the foreground.
  void Resume() override;

  // Wakes every wait when readable: each byte is the number of a signal that arrived.
  void SetSignalPipe(int read_fd) { signal_fd_ = read_fd; }
  // The same pipe, made by `make` at the first wait that watches it (see MakeSignalPipe).
  void SetSignalPipeMaker(int (*make)()) { make_signal_pipe_ = make; }
  // Wakes every wait when readable too: the blocked signals of SignalHandlers, read and recorded
  // there (TakeArrivedSignals).
  void SetBlockedSignals(int fd) { blocked_signals_fd_ = fd; }

  // A monotonic clock in milliseconds.
  using MillisecondClock = std::int64_t (*)();
  // The clock that measures the time the device waits for input (the decoder's clock): the
  // steady clock. A test gives one of its own, and so decides how long the program is busy
  // elsewhere between two waits.
  void SetClock(MillisecondClock clock) { clock_ = clock; }

  void Present(const Model& model) override;
  void Wait(Model& model, InputWanted wanted) override;
  bool InputPending() override;
  void WaitUnread(Model& model) override;

  // The bytes that leave the terminal modes Start entered (the crash handlers get a copy).
  const std::string& RestoreString() const { return restore_string_; }

 private:
  enum class Written : std::uint8_t { kAll, kInterrupted, kRefused };
  // What the poll of a wait saw: its result (and errno when it failed), the terminal's events,
  // and whether the signal pipe has bytes.
  struct Polled {
    int ready = 0;
    int error = 0;
    short input = 0;
    bool signal = false;
  };

  void Take();
  void EnterModes(bool flags_set = false);
  void GiveBack(std::string_view last_words = {});
  void KeepFlags();
  void PutFlagsBack();
  bool InForeground() const;
  // True when a shell is in front, not another job (see console::ShellInFront).
  bool ShellInFront() const;
  void WriteRestoreString();
  Written WriteAll(std::string_view bytes, bool interruptible, int limit_ms);
  void QuerySize();
  void DrainSignalPipe();
  // The descriptors that wake a wait besides the terminal, into `fds`: the pipe that the
  // handlers write to and the descriptor of the blocked signals, where there are; gives their
  // number.
  nfds_t SignalFds(pollfd* fds) {
    if (signal_fd_ < 0 && make_signal_pipe_ != nullptr) {
      signal_fd_ = std::exchange(make_signal_pipe_, nullptr)();
    }
    nfds_t count = 0;
    if (signal_fd_ >= 0) fds[count++] = pollfd{signal_fd_, POLLIN, 0};
    if (blocked_signals_fd_ >= 0) fds[count++] = pollfd{blocked_signals_fd_, POLLIN, 0};
    return count;
  }
  static bool SignalReady(const pollfd* fds, nfds_t count) {
    for (nfds_t at = 0; at < count; ++at) {
      if (fds[at].revents != 0) return true;
    }
    return false;
  }
  void PresentWithResizes(const Model& model);
  void WaitForSignal();
  bool ReadWithoutPoll(Model& model, InputWanted wanted);
  bool ReadInput(Model& model, InputWanted wanted);
  void ReadUpToOneKey(Model& model);
  void DecodeTimeout(Model& model);
  bool OnSizeNotice(int row) const;
  std::optional<TerminalSize> KernelSize() const;
  void AskForRoom(const Model& model);
  std::string SizeRestore() const;
  void Deliver(const InputEvents& events, Model& model);
  int PollTimeoutMs() const;
  int PollInput(pollfd* fds, nfds_t count);
  bool PresentAndPoll(Model& model, Polled& polled);

  int input_fd_;
  int output_fd_;
  int owned_fd_ = -1;
  int signal_fd_ = -1;
  int (*make_signal_pipe_)() = nullptr;
  int blocked_signals_fd_ = -1;
  bool mouse_;
  TerminalProfile profile_;
  Renderer renderer_;
  InputDecoder decoder_;
  // Kept from one frame and one read to the next, so that they keep their room.
  std::string frame_;
  InputEvents events_;
  // The decoder's clock: the time spent waiting for input, so that an unfinished sequence ends
  // only after a pause in which the program waited and no byte came. While the program is busy
  // elsewhere (a save, a frame the terminal takes slowly) the rest of a sequence may already be
  // waiting unread.
  std::int64_t waited_ms_ = 0;
  MillisecondClock clock_;
  termios saved_{};
  bool saved_valid_ = false;
  int input_flags_ = -1;  // file status flags found at Start
  int output_flags_ = -1;
  bool started_ = false;
  bool owned_ = false;
  bool resize_pending_ = false;
  bool read_filled_ = false;  // the last read of the terminal took a full input buffer
  std::string restore_string_;
  TerminalSize found_size_;  // the terminal's size at the start (0 rows: not known)
  TerminalSize asked_size_;  // the size asked for, 0 rows before any request
};

// The text that Finish writes after the restore: the model's rows from the top to the cursor
// row, blanks at row ends trimmed, empty rows at the start and end left out, the start attribute in
// the terminal's own colours and others in colour. Each row ends with a line end but the cursor's
// own, after which the cursor rests where the program left it (a last line written without a line
// end, such as a farewell's notice, keeps the cursor behind it).
std::string FarewellText(const Model& model, ColourMode mode);

}  // namespace console
