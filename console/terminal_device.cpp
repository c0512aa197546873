// The console on a real terminal.
#include "console/terminal_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <stdexcept>
#include <string_view>
#include <variant>

#include "console/cp437.h"
#include "console/halts.h"
#include "console/sequences.h"
#include "console/signals.h"

namespace console {
namespace {

constexpr std::size_t kReadChunk = 4096;
// A read of this many bytes took all that the terminal's input buffer holds (Linux hands at most
// 4095 bytes of a terminal's input to one read): more of the burst is most likely waiting.
constexpr std::size_t kFullRead = kReadChunk - 1;

// How often a program without the terminal looks whether it is in front again.
constexpr int kBackgroundLookMs = 500;

// Blocks one signal for as long as it lives.
class BlockedSignal {
 public:
  explicit BlockedSignal(int signal_number) {
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, signal_number);
    ::sigprocmask(SIG_BLOCK, &block, &previous_);
  }
  ~BlockedSignal() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  BlockedSignal(const BlockedSignal&) = delete;
  BlockedSignal& operator=(const BlockedSignal&) = delete;

 private:
  sigset_t previous_{};
};

std::int64_t NowMs() {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  return duration_cast<milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Adds O_NONBLOCK to a descriptor whose flags are `flags` (nothing when they are unknown, -1).
void AddNonBlocking(int fd, int flags) {
  if (flags >= 0 && (flags & O_NONBLOCK) == 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Adds O_NONBLOCK to a descriptor's flags as they are now.
void SetNonBlocking(int fd) {
  AddNonBlocking(fd, ::fcntl(fd, F_GETFL));
}

// Raw input and output as the PC console needs them, but Ctrl-C still raises SIGINT; Ctrl-Z and
// Ctrl-\ arrive as keys instead of stopping or quitting the program.
termios RawSettings(termios settings) {
  settings.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  settings.c_lflag |= ISIG;
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  settings.c_cflag |= CS8;
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  settings.c_cc[VSUSP] = _POSIX_VDISABLE;
  settings.c_cc[VQUIT] = _POSIX_VDISABLE;
  return settings;
}

// The window operation that asks the terminal for a size in cells (xterm's CSI 8 ; rows ;
// columns t).
std::string ResizeRequest(const TerminalSize& size) {
  return std::string(kCsi) + "8;" + std::to_string(size.rows) + ";" + std::to_string(size.columns) +
         "t";
}

bool IsBlank(const Cell& cell) {
  return (cell.ch == ' ' || cell.ch == 0 || cell.ch == 255) && BackgroundOf(cell.attr) == 0;
}

// Columns of a row up to its last cell that is not blank.
int TrimmedLength(const Model& model, int row) {
  int length = kColumns;
  while (length > 0 && IsBlank(model.At(length, row))) --length;
  return length;
}

// One row of the farewell, in colour where it is not the default light grey on black, up to
// `length` columns (beyond its last cell that is not blank: blanks).
void AppendFarewellRow(std::string& out, const Model& model, int row, int length, ColourMode mode) {
  std::uint8_t pen = kStartAttribute;
  for (int column = 1; column <= length; ++column) {
    const Cell& cell = model.At(column, row);
    if (cell.attr != pen) {
      out += cell.attr == kStartAttribute ? std::string(kResetAttributes)
                                          : AttributeSgr(cell.attr, mode);
      pen = cell.attr;
    }
    AppendUtf8(out, Cp437ToUnicode(cell.ch));
  }
  if (pen != kStartAttribute) out += kResetAttributes;
}

}  // namespace

std::string FarewellText(const Model& model, ColourMode mode) {
  int first = 0;
  int last = 0;
  for (int row = 1; row <= model.CursorRow(); ++row) {
    if (TrimmedLength(model, row) == 0) continue;
    if (first == 0) first = row;
    last = row;
  }
  std::string out;
  if (first == 0) return out;
  for (int row = first; row <= last; ++row) {
    if (row < model.CursorRow()) {
      AppendFarewellRow(out, model, row, TrimmedLength(model, row), mode);
      out += '\n';
    } else {
      // The cursor's own row: the cursor rests where the program left it, behind its text.
      const int length = std::max(TrimmedLength(model, row), model.CursorColumn() - 1);
      AppendFarewellRow(out, model, row, length, mode);
    }
  }
  return out;
}

std::unique_ptr<TerminalDevice> TerminalDevice::OpenControlling(bool mouse) {
  // A file description of our own: its non-blocking flag touches no other process.
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  auto device = std::make_unique<TerminalDevice>(fd, fd, mouse, ProfileOfEnvironment());
  device->owned_fd_ = fd;
  return device;
}

// The screen is blanked before the alternate screen is left: where there is one, that blank is
// never seen; where there is none (the Linux console, GNU screen as shipped, tmux with its
// alternate screen off), the user sees a blank screen and then only the program's last words.
TerminalDevice::TerminalDevice(int input_fd, int output_fd, bool mouse,
                               const TerminalProfile& profile)
    : input_fd_(input_fd),
      output_fd_(output_fd),
      mouse_(mouse),
      profile_(profile),
      renderer_(profile),
      clock_(NowMs) {
  if (mouse_) restore_string_ += profile_.mouse_off;
  restore_string_ += kResetAttributes;
  restore_string_ += kShowCursor;
  restore_string_ += kCursorHome;
  restore_string_ += kEraseScreen;
  restore_string_ += profile_.leave_alternate_screen;
}

TerminalDevice::~TerminalDevice() {
  Restore();
  if (owned_fd_ >= 0) ::close(owned_fd_);
}

void TerminalDevice::Start() {
  if (started_) return;
  started_ = true;
  saved_valid_ = ::tcgetattr(input_fd_, &saved_) == 0;
  PrepareEmergencyRestore(output_fd_, restore_string_, saved_valid_ ? &saved_ : nullptr);
  Take();
}

void TerminalDevice::Restore() {
  if (!started_) return;
  started_ = false;
  GiveBack(SizeRestore());
}

void TerminalDevice::Finish(const Model& model) {
  if (!started_) return;
  started_ = false;
  GiveBack(FarewellText(model, renderer_.Mode()) + SizeRestore());
}

void TerminalDevice::Suspend(int signal_number) {
  GiveBack();
  // A program about to end does not stop first: nothing might ever continue it.
  if (TerminationRecorded()) return;
  StopWith(signal_number);
  // The continue that ended the stop is handled here.
  DrainSignalPipe();
  TakeContinued();
  Take();
}

void TerminalDevice::Resume() {
  if (!started_) return;
  if (!owned_) {
    Take();
    return;
  }
  if (!InForeground()) {
    // Continued in the background while the modes were on (after a SIGSTOP): the terminal is
    // given back as far as that cannot harm the job in front.
    GiveBack();
    return;
  }
  EnterModes();
}

// True unless another process group is in front at the terminal (a terminal that is not the
// controlling one has no job control and counts as in front).
bool TerminalDevice::InForeground() const {
  const pid_t front = ::tcgetpgrp(input_fd_);
  return front < 0 || front == ::getpgrp();
}

bool TerminalDevice::ShellInFront() const {
  return console::ShellInFront(input_fd_);
}

// Takes the terminal when the program is in front; the first change is announced to the
// handlers before it is made. In the background it stops with SIGTTOU, as programs do that need
// the terminal, until a continue in the foreground; where the system discards that stop (an
// orphaned process group), the waits look again from time to time. The stop is called off when
// the program is in front by the time it is on its way, so that a `fg` just after the first look
// cannot leave the program stopped after it.
void TerminalDevice::Take() {
  if (owned_ || !started_) return;
  // A program about to end takes nothing: a stop for the terminal would keep it from its end.
  if (TerminationRecorded()) return;
  if (!InForeground()) {
    StopUnless(SIGTTOU, [this] { return InForeground() || TerminationRecorded(); });
    DrainSignalPipe();
    TakeContinued();
    if (!InForeground() || TerminationRecorded()) return;
  }
  KeepFlags();
  AddNonBlocking(input_fd_, input_flags_);
  if (output_fd_ != input_fd_) AddNonBlocking(output_fd_, output_flags_);
  owned_ = true;
  SetTerminalOwned(true);
  EnterModes(true);
}

// Non-blocking descriptors (unless `flags_set`: they were made so just now), raw mode, the
// alternate screen and mouse reporting; the next frame draws everything.
void TerminalDevice::EnterModes(bool flags_set) {
  if (!flags_set) {
    SetNonBlocking(input_fd_);
    if (output_fd_ != input_fd_) SetNonBlocking(output_fd_);
  }
  if (saved_valid_) {
    const termios raw = RawSettings(saved_);
    ::tcsetattr(input_fd_, TCSANOW, &raw);
  }
  std::string enter(profile_.enter_alternate_screen);
  if (mouse_) enter += profile_.mouse_on;
  QuerySize();
  renderer_.Invalidate();
  WriteAll(enter, true, -1);
}

// Undoes Take in reverse order: the modes left (then `last_words` on the normal screen), the
// settings found put back, then the descriptors' flags. From the background (after a SIGSTOP,
// a shell in front) only the modes are left, with SIGTTOU blocked so that the write cannot stop
// the program; the settings are the shell's by then and stay. Nothing at all is written while
// another job has the terminal: its screen and modes are its own.
void TerminalDevice::GiveBack(std::string_view last_words) {
  if (!owned_) return;
  owned_ = false;
  if (InForeground()) {
    WriteRestoreString();
    // TCSANOW, never a flush: a key typed for the shell stays in the input queue.
    if (saved_valid_) ::tcsetattr(input_fd_, TCSANOW, &saved_);
    if (!last_words.empty()) WriteAll(last_words, false, kEndingWaitMs);
  } else if (ShellInFront()) {
    const BlockedSignal no_stop(SIGTTOU);
    WriteAll(restore_string_, false, kEndingWaitMs);
  }
  PutFlagsBack();
  SetTerminalOwned(false);
}

// The restore string, which must get out even to a terminal that has stopped reading (a frozen
// emulator, a paused multiplexer client): where the terminal does not take it at once, the frames
// still queued for it are discarded and the string is written again, alone. A frame cut short
// there shows nothing the restore does not blank.
void TerminalDevice::WriteRestoreString() {
  if (WriteAll(restore_string_, false, 0) == Written::kAll) return;
  ::tcflush(output_fd_, TCOFLUSH);
  WriteAll(restore_string_, false, kEndingWaitMs);
}

// One descriptor for both directions (the terminal opened by the program) is asked once.
void TerminalDevice::KeepFlags() {
  input_flags_ = ::fcntl(input_fd_, F_GETFL);
  output_flags_ = output_fd_ == input_fd_ ? input_flags_ : ::fcntl(output_fd_, F_GETFL);
}

void TerminalDevice::PutFlagsBack() {
  if (output_flags_ >= 0 && output_fd_ != input_fd_) ::fcntl(output_fd_, F_SETFL, output_flags_);
  if (input_flags_ >= 0) ::fcntl(input_fd_, F_SETFL, input_flags_);
}

// Writes all bytes to the non-blocking terminal. While the terminal takes nothing, it waits for
// it and for the signal pipe: an interruptible write gives up when a signal asks the program to
// act (a termination, a stop), and any write gives up after `limit_ms` (-1: no limit).
TerminalDevice::Written TerminalDevice::WriteAll(std::string_view bytes, bool interruptible,
                                                 int limit_ms) {
  const std::int64_t deadline = limit_ms < 0 ? -1 : NowMs() + limit_ms;
  while (!bytes.empty()) {
    if (interruptible && SignalsPending()) return Written::kInterrupted;
    const ssize_t written = ::write(output_fd_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return Written::kRefused;
    int timeout = -1;
    if (deadline >= 0) {
      timeout = static_cast<int>(deadline - NowMs());
      if (timeout <= 0) return Written::kRefused;
    }
    std::array<pollfd, 3> fds{pollfd{output_fd_, POLLOUT, 0}};
    const nfds_t count = 1 + SignalFds(&fds[1]);
    if (::poll(fds.data(), count, timeout) < 0 && errno != EINTR) return Written::kRefused;
    if (SignalReady(&fds[1], count - 1)) DrainSignalPipe();
  }
  return Written::kAll;
}

// Takes the terminal's size from the kernel; without one, the screen is assumed to fit. The
// first size known is the one the terminal is given back with.
void TerminalDevice::QuerySize() {
  const std::optional<TerminalSize> size = KernelSize();
  renderer_.SetTerminalSize(size ? size->columns : kColumns, size ? size->rows : kMaxRows);
  if (size && found_size_.rows == 0) found_size_ = *size;
}

std::optional<TerminalSize> TerminalDevice::KernelSize() const {
  winsize size{};
  if (::ioctl(output_fd_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return std::nullopt;
  }
  return TerminalSize{size.ws_col, size.ws_row};
}

// Where the terminal is too small for what the screen holds, asks it once for the room, by
// the window operation of xterm (which VTE's terminals, GNOME Terminal and xfce4-terminal among
// them, follow too): the screen's 80 columns (or more, as it has) and the rows needed. A terminal
// that allows it grows, and its resize draws everything anew; one that does not (a multiplexer's
// pane, a terminal that forbids window operations) ignores the request and keeps the notice.
void TerminalDevice::AskForRoom(const Model& model) {
  const int columns = renderer_.TerminalColumns();
  const int rows = renderer_.TerminalRows();
  const TerminalSize wanted{std::max(columns, kColumns),
                            std::max(rows, renderer_.RowsNeeded(model))};
  if ((wanted.columns == columns && wanted.rows == rows) ||
      (wanted.columns <= asked_size_.columns && wanted.rows <= asked_size_.rows)) {
    return;
  }
  asked_size_ = {std::max(wanted.columns, asked_size_.columns),
                 std::max(wanted.rows, asked_size_.rows)};
  WriteAll(ResizeRequest(asked_size_), true, -1);
  // Should the program crash, its handler gives the terminal its size back too.
  PrepareEmergencyRestore(output_fd_, restore_string_ + ResizeRequest(found_size_),
                          saved_valid_ ? &saved_ : nullptr);
}

// At the end: the size the terminal had at the start, where the program's request changed it
// and the user has not set another one since.
std::string TerminalDevice::SizeRestore() const {
  if (asked_size_.rows == 0 || found_size_.rows == 0) return "";
  const std::optional<TerminalSize> now = KernelSize();
  if (!now || now->columns != asked_size_.columns || now->rows != asked_size_.rows) return "";
  return ResizeRequest(found_size_);
}

// A frame that does not reach the terminal whole (a signal to act on, a terminal that has gone)
// leaves the renderer unsure of what is shown: the next frame draws everything.
void TerminalDevice::Present(const Model& model) {
  if (!owned_) return;
  if (renderer_.TerminalColumns() < kColumns || renderer_.TerminalRows() < model.Rows()) {
    AskForRoom(model);
  }
  renderer_.Frame(model, frame_);
  if (!frame_.empty() && WriteAll(frame_, true, -1) != Written::kAll) renderer_.Invalidate();
}

// Presents, and again after every resize that arrived meanwhile.
void TerminalDevice::PresentWithResizes(const Model& model) {
  Present(model);
  while (resize_pending_ && owned_) {
    resize_pending_ = false;
    QuerySize();
    Present(model);
  }
}

int TerminalDevice::PollTimeoutMs() const {
  const auto deadline = decoder_.Deadline();
  if (!deadline) return -1;
  const std::int64_t left = *deadline - waited_ms_ + 1;
  return left <= 0 ? 0 : static_cast<int>(left);
}

// Polls the terminal's input (and the signal pipe) until an unfinished sequence is due; the time
// spent here is time waited for input.
int TerminalDevice::PollInput(pollfd* fds, nfds_t count) {
  const std::int64_t started = clock_();
  const int ready = ::poll(fds, count, PollTimeoutMs());
  waited_ms_ += clock_() - started;
  return ready;
}

// While the terminal is given back: blocks until a signal arrives or the next look at the
// terminal is due (a shell's `fg` of a job that runs sends no signal), then takes the terminal
// if the program is in front.
void TerminalDevice::WaitForSignal() {
  std::array<pollfd, 2> fds{};
  const nfds_t count = SignalFds(fds.data());
  if (::poll(fds.data(), count, kBackgroundLookMs) > 0) DrainSignalPipe();
  if (!SignalsPending()) Take();
}

// Presents, then blocks until the terminal has input, a signal arrives or an unfinished
// sequence times out; delivers whatever that brings. Returns at once when a signal waits to be
// acted on.
// The start both waits share: the pending frame drawn, then, unless a signal is already pending
// or the terminal is not the program's (then the wait is one for a signal alone), one poll on the
// terminal and the signal pipe. False when the wait ended before the poll.
bool TerminalDevice::PresentAndPoll(Model& model, Polled& polled) {
  PresentWithResizes(model);
  if (SignalsPending()) return false;
  if (!owned_) {
    WaitForSignal();
    return false;
  }
  std::array<pollfd, 3> fds{pollfd{input_fd_, POLLIN, 0}};
  const nfds_t count = 1 + SignalFds(&fds[1]);
  polled.ready = PollInput(fds.data(), count);
  polled.error = polled.ready < 0 ? errno : 0;
  polled.input = fds[0].revents;
  polled.signal = SignalReady(&fds[1], count - 1);
  return true;
}

void TerminalDevice::Wait(Model& model, InputWanted wanted) {
  if (ReadWithoutPoll(model, wanted)) return;
  Polled polled;
  if (!PresentAndPoll(model, polled)) return;
  if (polled.ready < 0) {
    if (polled.error == EINTR) return;
    throw std::runtime_error("poll on the terminal failed");
  }
  if (polled.ready == 0) {
    DecodeTimeout(model);
    return;
  }
  if (polled.signal) DrainSignalPipe();
  if (SignalsPending()) return;
  PresentWithResizes(model);
  if ((polled.input & POLLNVAL) != 0) throw SignalHalt{SIGHUP};
  if ((polled.input & (POLLIN | POLLHUP | POLLERR)) != 0) ReadInput(model, wanted);
}

// After a read that took a full input buffer (kFullRead) the rest of such a burst is most likely
// waiting already: the wait draws the frame and reads at once,
// without a poll first. True when that read brought input; a read that finds nothing leaves the
// wait to its poll. Signals to act on are seen by their records; a resize that arrives during a
// burst is seen by the poll that follows the burst's last read.
bool TerminalDevice::ReadWithoutPoll(Model& model, InputWanted wanted) {
  if (!read_filled_ || wanted == InputWanted::kKey || !owned_) return false;
  // No poll sees the blocked signals during a burst: they are taken here.
  if (blocked_signals_fd_ >= 0 && TakeArrivedSignals()) resize_pending_ = true;
  PresentWithResizes(model);
  if (SignalsPending() || !owned_) return false;
  return ReadInput(model, wanted);
}

// Reads what the terminal has; end of input or a read error means the terminal has hung up.
// The descriptor does not block: input that the terminal discarded after poll (as it does when
// Ctrl-C raises SIGINT) leaves the read empty instead of stuck.
bool TerminalDevice::ReadInput(Model& model, InputWanted wanted) {
  read_filled_ = false;
  if (wanted == InputWanted::kKey) {
    ReadUpToOneKey(model);
    return true;
  }
  std::array<char, kReadChunk> buffer;  // not cleared: the read fills what is used
  const ssize_t got = ::read(input_fd_, buffer.data(), buffer.size());
  if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return false;
  if (got <= 0) throw SignalHalt{SIGHUP};
  read_filled_ = static_cast<std::size_t>(got) >= kFullRead;
  events_.clear();
  decoder_.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)), waited_ms_,
                events_);
  Deliver(events_, model);
  return true;
}

void TerminalDevice::DecodeTimeout(Model& model) {
  InputEvents events;
  decoder_.Timeout(waited_ms_, events);
  Deliver(events, model);
}

// While the program waits for a key: reads byte by byte until one key is complete or nothing
// more is waiting, so that keys typed ahead stay in the terminal's input queue, as in a PC's
// keyboard buffer, for whoever reads next (the shell, once the viewer has ended).
void TerminalDevice::ReadUpToOneKey(Model& model) {
  for (;;) {
    char byte = 0;
    const ssize_t got = ::read(input_fd_, &byte, 1);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (got <= 0) throw SignalHalt{SIGHUP};
    InputEvents events;
    decoder_.Feed(std::string_view(&byte, 1), waited_ms_, events);
    Deliver(events, model);
    for (const InputEvent& event : events) {
      if (std::holds_alternative<KeyEvent>(event)) return;
    }
    if (SignalsPending()) return;
    pollfd more{input_fd_, POLLIN, 0};
    if (::poll(&more, 1, 0) <= 0 || (more.revents & POLLIN) == 0) return;
  }
}

// True for the terminal's last row while it shows the size notice.
bool TerminalDevice::OnSizeNotice(int row) const {
  return renderer_.ShowsNotice() && row == renderer_.TerminalRows();
}

void TerminalDevice::Deliver(const InputEvents& events, Model& model) {
  for (const InputEvent& event : events) {
    if (const auto* key = std::get_if<KeyEvent>(&event)) {
      model.PushKey(*key);
    } else if (mouse_) {
      MouseReport report = std::get<MouseReport>(event);
      // A press on the size notice is no press on the screen row hidden beneath it.
      if (report.kind == MouseReport::Kind::kPress && OnSizeNotice(report.row)) {
        report.kind = MouseReport::Kind::kMotion;
      }
      model.QueueMouse(report);
    }
  }
}

// Takes the signal numbers from the pipe (those of the handlers, which have recorded them and
// only needed to wake the wait) and the blocked signals from their descriptor (recorded here),
// and remembers a resize for the next frame.
void TerminalDevice::DrainSignalPipe() {
  if (signal_fd_ >= 0) {
    std::array<unsigned char, 64> signals{};
    const ssize_t got = ::read(signal_fd_, signals.data(), signals.size());
    for (ssize_t at = 0; at < got; ++at) {
      if (signals[static_cast<std::size_t>(at)] == SIGWINCH) resize_pending_ = true;
    }
  }
  if (blocked_signals_fd_ >= 0 && TakeArrivedSignals()) resize_pending_ = true;
}

// Polls without reading: whatever is waiting stays for whoever reads the terminal next.
bool TerminalDevice::InputPending() {
  if (!owned_) return false;
  pollfd in{input_fd_, POLLIN, 0};
  if (::poll(&in, 1, 0) <= 0) return false;
  return (in.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void TerminalDevice::WaitUnread(Model& model) {
  Polled polled;
  if (!PresentAndPoll(model, polled)) return;
  if (polled.ready == 0) DecodeTimeout(model);
  if (polled.ready > 0 && polled.signal) DrainSignalPipe();
  if (!SignalsPending()) PresentWithResizes(model);
}

}  // namespace console
