// The console on a real terminal.
#include "console/terminal_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <variant>

#include "console/cp437.h"
#include "console/program.h"

namespace console {
namespace {

constexpr std::string_view kEnterAlternateScreen = "\x1b[?1049h";
constexpr std::string_view kLeaveAlternateScreen = "\x1b[?1049l";
// Any-motion tracking with SGR coordinates. Press-and-release tracking (1000) comes first for
// terminals that ignore 1003, the Linux console among them; those that know both take the later
// one. The modes are left in reverse order.
constexpr std::string_view kMouseOn = "\x1b[?1000h\x1b[?1003h\x1b[?1006h";
constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1003l\x1b[?1000l";
constexpr std::string_view kResetAttributes = "\x1b[0m";
constexpr std::string_view kShowCursor = "\x1b[?25h";

constexpr std::uint8_t kDefaultAttribute = 0x07;
constexpr std::size_t kReadChunk = 4096;

std::int64_t NowMs() {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  return duration_cast<milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Writes all bytes, going on after partial writes and interruptions; false when the terminal
// refuses them.
bool WriteFully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd out{fd, POLLOUT, 0};
      if (::poll(&out, 1, -1) < 0 && errno != EINTR) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Raw input and output as the PC console needs them, but Ctrl-C still raises SIGINT and Ctrl-Z
// arrives as a key instead of stopping the program.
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
  return settings;
}

bool IsBlank(const Cell& cell) {
  return (cell.ch == ' ' || cell.ch == 0 || cell.ch == 255) && (cell.attr & 0x70) == 0;
}

// Columns of a row up to its last cell that is not blank.
int TrimmedLength(const Model& model, int row) {
  int length = kColumns;
  while (length > 0 && IsBlank(model.At(length, row))) --length;
  return length;
}

// One row of the farewell, in colour where it is not the default light grey on black.
void AppendFarewellRow(std::string& out, const Model& model, int row, ColourMode mode) {
  std::uint8_t pen = kDefaultAttribute;
  const int length = TrimmedLength(model, row);
  for (int column = 1; column <= length; ++column) {
    const Cell& cell = model.At(column, row);
    if (cell.attr != pen) {
      out += cell.attr == kDefaultAttribute ? std::string(kResetAttributes)
                                            : AttributeSgr(cell.attr, mode);
      pen = cell.attr;
    }
    AppendUtf8(out, Cp437ToUnicode(cell.ch));
  }
  if (pen != kDefaultAttribute) out += kResetAttributes;
  out += '\n';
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
  for (int row = first; row <= last; ++row) AppendFarewellRow(out, model, row, mode);
  return out;
}

std::unique_ptr<TerminalDevice> TerminalDevice::OpenControlling(bool mouse) {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  auto device = std::make_unique<TerminalDevice>(
      fd, fd, mouse, ColourModeFor(std::getenv("TERM"), std::getenv("COLORTERM")));
  device->owned_fd_ = fd;
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::string_view(term).starts_with("linux")) device->ClearOnLeave();
  return device;
}

TerminalDevice::TerminalDevice(int input_fd, int output_fd, bool mouse, ColourMode colours)
    : input_fd_(input_fd), output_fd_(output_fd), mouse_(mouse), renderer_(colours) {
  if (mouse_) restore_string_ += kMouseOff;
  restore_string_ += kResetAttributes;
  restore_string_ += kShowCursor;
  restore_string_ += kLeaveAlternateScreen;
}

// For terminals without an alternate screen (the Linux console): the program's screen is
// blanked on the way out, so that only the farewell or the report remains.
void TerminalDevice::ClearOnLeave() {
  restore_string_.insert(restore_string_.find(kLeaveAlternateScreen), "\x1b[H\x1b[2J");
}

TerminalDevice::~TerminalDevice() {
  Restore();
  if (owned_fd_ >= 0) ::close(owned_fd_);
}

void TerminalDevice::Start() {
  if (started_) return;
  saved_valid_ = ::tcgetattr(input_fd_, &saved_) == 0;
  if (saved_valid_) {
    const termios raw = RawSettings(saved_);
    ::tcsetattr(input_fd_, TCSANOW, &raw);
  }
  std::string enter(kEnterAlternateScreen);
  if (mouse_) enter += kMouseOn;
  WriteFully(output_fd_, enter);
  started_ = true;
  QuerySize();
}

void TerminalDevice::Restore() {
  if (!started_) return;
  started_ = false;
  WriteFully(output_fd_, restore_string_);
  // TCSANOW, never a flush: a key typed for the shell stays in the input queue.
  if (saved_valid_) ::tcsetattr(input_fd_, TCSANOW, &saved_);
}

void TerminalDevice::Finish(const Model& model) {
  Restore();
  WriteFully(output_fd_, FarewellText(model, renderer_.Mode()));
}

// Takes the terminal's size from the kernel; without one, the screen is assumed to fit.
void TerminalDevice::QuerySize() {
  winsize size{};
  if (::ioctl(output_fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    renderer_.SetTerminalSize(size.ws_col, size.ws_row);
  } else {
    renderer_.SetTerminalSize(kColumns, kMaxRows);
  }
}

// Rendering failures are not reported: a terminal that has gone shows as a hang-up at the next
// read.
void TerminalDevice::Present(const Model& model) {
  const std::string frame = renderer_.Frame(model);
  if (!frame.empty()) WriteFully(output_fd_, frame);
}

int TerminalDevice::PollTimeoutMs() const {
  const auto deadline = decoder_.Deadline();
  if (!deadline) return -1;
  const std::int64_t left = *deadline - NowMs() + 1;
  return left <= 0 ? 0 : static_cast<int>(left);
}

// Presents, then blocks until the terminal has input, a signal arrives or an unfinished
// sequence times out; delivers whatever that brings.
void TerminalDevice::Wait(Model& model) {
  Present(model);
  std::array<pollfd, 2> fds{pollfd{input_fd_, POLLIN, 0}, pollfd{signal_fd_, POLLIN, 0}};
  const nfds_t count = signal_fd_ >= 0 ? 2 : 1;
  const int ready = ::poll(fds.data(), count, PollTimeoutMs());
  if (ready < 0) {
    if (errno == EINTR) return;
    throw std::runtime_error("poll on the terminal failed");
  }
  if (ready == 0) {
    DecodeTimeout(model);
    return;
  }
  if (count == 2 && fds[1].revents != 0) DrainSignalPipe(model);
  if ((fds[0].revents & POLLNVAL) != 0) throw SignalHalt{SIGHUP};
  if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) ReadInput(model);
}

// Reads what the terminal has; end of input or a read error means the terminal has hung up.
void TerminalDevice::ReadInput(Model& model) {
  if (model.Wanted() == InputWanted::kKey) {
    ReadUpToOneKey(model);
    return;
  }
  std::array<char, kReadChunk> buffer{};
  const ssize_t got = ::read(input_fd_, buffer.data(), buffer.size());
  if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
  if (got <= 0) throw SignalHalt{SIGHUP};
  InputEvents events;
  decoder_.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)), NowMs(), events);
  Deliver(events, model);
}

void TerminalDevice::DecodeTimeout(Model& model) {
  InputEvents events;
  decoder_.Timeout(NowMs(), events);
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
    decoder_.Feed(std::string_view(&byte, 1), NowMs(), events);
    Deliver(events, model);
    for (const InputEvent& event : events) {
      if (std::holds_alternative<KeyEvent>(event)) return;
    }
    pollfd more{input_fd_, POLLIN, 0};
    if (::poll(&more, 1, 0) <= 0 || (more.revents & POLLIN) == 0) return;
  }
}

// True for the terminal's last row while the terminal is too small: it shows the size notice.
bool TerminalDevice::OnSizeNotice(const Model& model, int row) const {
  const bool too_small =
      renderer_.TerminalColumns() < kColumns || renderer_.TerminalRows() < model.Rows();
  return too_small && row == renderer_.TerminalRows();
}

void TerminalDevice::Deliver(const InputEvents& events, Model& model) {
  for (const InputEvent& event : events) {
    if (const auto* key = std::get_if<KeyEvent>(&event)) {
      model.PushKey(*key);
    } else if (mouse_) {
      MouseReport report = std::get<MouseReport>(event);
      // A press on the size notice is no press on the screen row hidden beneath it.
      if (report.kind == MouseReport::Kind::kPress && OnSizeNotice(model, report.row)) {
        report.kind = MouseReport::Kind::kMotion;
      }
      model.QueueMouse(report);
    }
  }
}

// Takes the signal numbers from the pipe; a resize re-reads the size and draws everything again.
// The terminating signals have been recorded by their handlers and only needed to wake the wait.
void TerminalDevice::DrainSignalPipe(Model& model) {
  std::array<unsigned char, 64> signals{};
  const ssize_t got = ::read(signal_fd_, signals.data(), signals.size());
  bool resized = false;
  for (ssize_t at = 0; at < got; ++at) {
    resized = resized || signals[static_cast<std::size_t>(at)] == SIGWINCH;
  }
  if (!resized) return;
  QuerySize();
  Present(model);
}

// Polls without reading: whatever is waiting stays for whoever reads the terminal next.
bool TerminalDevice::InputPending() {
  pollfd in{input_fd_, POLLIN, 0};
  if (::poll(&in, 1, 0) <= 0) return false;
  return (in.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void TerminalDevice::WaitUnread(Model& model) {
  Present(model);
  std::array<pollfd, 2> fds{pollfd{input_fd_, POLLIN, 0}, pollfd{signal_fd_, POLLIN, 0}};
  const nfds_t count = signal_fd_ >= 0 ? 2 : 1;
  const int ready = ::poll(fds.data(), count, PollTimeoutMs());
  if (ready == 0) DecodeTimeout(model);
  if (ready > 0 && count == 2 && fds[1].revents != 0) DrainSignalPipe(model);
}

}  // namespace console
